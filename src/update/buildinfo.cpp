/*
 * Converts between version texts and four-number versions, compares them, and reads a file's
 * version. On Windows the version comes from the file's version resource. Elsewhere a file has a
 * version only when its canonical path is the running program's, and then it gets the compiled-in
 * version.
 */
#include "update/buildinfo.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <iterator>

#ifdef Q_OS_WIN
#include <QDir>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>
#endif

std::optional<VersionNumbers> parseVersionText(QByteArrayView text)
{
    quint32 numbers[4] = {};
    qsizetype pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return std::nullopt;
            ++pos;
        }
        const qsizetype start = pos;
        quint64 value = 0;
        // Digits are accumulated in 64 bits and rejected as soon as the value passes 32 bits, so
        // "4294967296" fails and a long run of digits cannot overflow.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + quint64(text[pos] - '0');
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
            ++pos;
        }
        // An empty field fails here, as in "1..0.17", or where a dot or the end of the text comes
        // before the first digit.
        if (pos == start)
            return std::nullopt;
        numbers[i] = quint32(value);
    }
    if (pos != text.size())
        return std::nullopt;
    return VersionNumbers{numbers[0], numbers[1], numbers[2], numbers[3]};
}

QString versionText(const VersionNumbers &version)
{
    return u"%1.%2.%3.%4"_qs.arg(version.Major)
        .arg(version.Minor)
        .arg(version.Ausgabe)
        .arg(version.Built);
}

bool isNewerVersion(const VersionNumbers &published, const VersionNumbers &running)
{
    return published > running;
}

VersionNumbers programVersion()
{
    // VELMARO_FILEVERSION must expand to exactly four comma-separated numbers; the static_assert
    // stops the build otherwise.
    constexpr quint32 numbers[] = {VELMARO_FILEVERSION};
    static_assert(std::size(numbers) == 4);
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

#ifdef Q_OS_WIN

bool GetBuildInfo(const QString &fileName, quint32 &Major, quint32 &Minor, quint32 &Ausgabe,
                  quint32 &Built)
{
    const std::wstring path = QDir::toNativeSeparators(fileName).toStdWString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0)
        return false;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return false;
    VS_FIXEDFILEINFO *info = nullptr;
    UINT length = 0;
    // The root query "\\" yields the fixed file info block; a failed query, a null pointer or a
    // block shorter than VS_FIXEDFILEINFO counts as no version.
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&info), &length)
        || info == nullptr || length < sizeof(VS_FIXEDFILEINFO))
        return false;
    Major = HIWORD(info->dwFileVersionMS);
    Minor = LOWORD(info->dwFileVersionMS);
    Ausgabe = HIWORD(info->dwFileVersionLS);
    Built = LOWORD(info->dwFileVersionLS);
    return true;
}

#else

namespace {

QString runningProgramFile()
{
#ifdef Q_OS_LINUX
    // Works before a QCoreApplication exists, and follows the link to the real file.
    const QString self = QFileInfo(u"/proc/self/exe"_qs).canonicalFilePath();
    if (!self.isEmpty())
        return self;
#endif
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return QString();
}

} // namespace

bool GetBuildInfo(const QString &fileName, quint32 &Major, quint32 &Minor, quint32 &Ausgabe,
                  quint32 &Built)
{
    const QString wanted = QFileInfo(fileName).canonicalFilePath();
    // A file that does not exist has an empty canonical path; rejecting it here keeps it from
    // matching an empty program path.
    if (wanted.isEmpty() || wanted != runningProgramFile())
        return false;
    const VersionNumbers v = programVersion();
    Major = v.Major;
    Minor = v.Minor;
    Ausgabe = v.Ausgabe;
    Built = v.Built;
    return true;
}

#endif
