#pragma once

// Windows only: test_viewer.exe (VELMARO_TEST_VIEWER_EXE) registered with the shell as the
// program that opens PDF files, for the lifetime of a TestPdfViewer; the previous
// association comes back afterwards.

#include "testpaths.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QThread>

#include <optional>
#include <string>
#include <vector>

class TestPdfViewer
{
public:
    struct Opened
    {
        QString file;       // the path the shell handed over, as the viewer got it
        QByteArray content; // the file's bytes as the viewer read them
    };

    // `log` is the file the viewer writes once it ran.
    explicit TestPdfViewer(const QString &log)
        : m_log(log)
    {
        // Windows merges the user's classes into HKEY_CLASSES_ROOT; Wine does not (up to 8 at
        // least) and reads only the machine's, which a test prefix may change freely.
        std::vector<HKEY> roots{HKEY_CURRENT_USER};
        if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
            roots.push_back(HKEY_LOCAL_MACHINE);
        const QString command = u"\"%1\" \"%2\" \"%3\""_qs.arg(
            // The build names it by its Unix path, which lacks the drive under Wine.
            QDir::toNativeSeparators(
                QFileInfo(QString::fromUtf8(VELMARO_TEST_VIEWER_EXE)).absoluteFilePath()),
            QDir::toNativeSeparators(log), u"%1"_qs);
        for (HKEY root : roots) {
            Saved saved{root, false, {}};
            saved.existed = readDefault(root, kExtensionKey, saved.value);
            m_saved.push_back(saved);
            m_ok = setDefault(root, kExtensionKey, kProgId)
                   && setDefault(root, kCommandKey, command.toStdWString()) && m_ok;
        }
    }
    ~TestPdfViewer()
    {
        for (const Saved &saved : m_saved) {
            RegDeleteTreeW(saved.root, kProgIdKey);
            if (saved.value)
                setDefault(saved.root, kExtensionKey, *saved.value);
            else if (saved.existed)
                RegDeleteKeyValueW(saved.root, kExtensionKey, nullptr);
            else
                RegDeleteKeyW(saved.root, kExtensionKey);
        }
    }

    bool registered() const { return m_ok; }

    // A choice the user made in Explorer outranks any registration in the classes.
    static bool userChoiceOverrides()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER,
                          L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\"
                          L".pdf\\UserChoice",
                          0, KEY_READ, &key)
            != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // What the viewer noted, once it ran; nothing if it did not run within `ms`.
    std::optional<Opened> waitForOpened(int ms) const
    {
        QDeadlineTimer deadline(ms);
        while (!QFile::exists(m_log)) {
            if (deadline.hasExpired())
                return std::nullopt;
            QThread::msleep(20);
        }
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray all = file.readAll();
        const qsizetype end = all.indexOf('\n');
        return Opened{QString::fromUtf8(all.left(end)), all.mid(end + 1)};
    }

private:
    static constexpr const wchar_t *kExtensionKey = L"Software\\Classes\\.pdf";
    static constexpr const wchar_t *kProgIdKey = L"Software\\Classes\\Velmaro.Testbetrachter";
    static constexpr const wchar_t *kCommandKey =
        L"Software\\Classes\\Velmaro.Testbetrachter\\shell\\open\\command";
    static constexpr const wchar_t *kProgId = L"Velmaro.Testbetrachter";

    struct Saved
    {
        HKEY root;
        bool existed;
        std::optional<std::wstring> value; // the key's default value, if it had one
    };

    static bool readDefault(HKEY root, const wchar_t *path, std::optional<std::wstring> &value)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        wchar_t buffer[512] = {};
        DWORD size = sizeof(buffer) - sizeof(wchar_t);
        if (RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE *>(buffer),
                             &size)
            == ERROR_SUCCESS)
            value = buffer;
        RegCloseKey(key);
        return true;
    }
    static bool setDefault(HKEY root, const wchar_t *path, const std::wstring &value)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                            &key, nullptr)
            != ERROR_SUCCESS)
            return false;
        const LONG result =
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                           DWORD((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }

    QString m_log;
    std::vector<Saved> m_saved;
    bool m_ok = true;
};
#endif
