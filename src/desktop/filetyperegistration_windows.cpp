/*
 * Writes a file type's association into the current user's part of the Windows registry and then
 * tells Explorer. systemFileTypeRegistrar hands out a RegistryRegistrar, whose install sets each
 * key and value from classRegistryEntries as a key's default value.
 */
#include "desktop/filetyperegistration.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shlobj.h>

#include <string>

namespace {

// Creates the key below HKEY_CURRENT_USER when missing and sets its default value.
bool setDefaultValue(const QString &keyPath, const QString &value)
{
    const std::wstring path = keyPath.toStdWString();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return false;
    const std::wstring text = value.toStdWString();
    const LONG result =
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                       DWORD((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

class RegistryRegistrar final : public FileTypeRegistrar
{
public:
    bool install(const FileTypeRegistration &registration) override
    {
        for (const ClassRegistryEntry &entry : classRegistryEntries(registration)) {
            // A failed entry ends install at once: the entries before it stay written, and
            // Explorer is not notified.
            if (!setDefaultValue(entry.key, entry.value))
                return false;
        }
        // Explorer re-reads the associations only when told.
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
        return true;
    }
};

} // namespace

std::unique_ptr<FileTypeRegistrar> systemFileTypeRegistrar()
{
    return std::make_unique<RegistryRegistrar>();
}
