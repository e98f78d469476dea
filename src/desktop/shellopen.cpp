#include "desktop/shellopen.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <QDir>

#include <string>
#else
#include <QDesktopServices>
#include <QUrl>
#endif

#ifdef Q_OS_WIN
bool openInShell(const QString &fileName)
{
    // The shell's own start is taken directly: Qt's platform services only open documents
    // under the Windows platform, not under the offscreen one the tests and the command line
    // use. Some handlers are COM servers, so COM is set up for the call.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring file = QDir::toNativeSeparators(QDir::cleanPath(fileName)).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // No error box of the shell's own: the caller says in German what went wrong. The call
    // returns once the program is started, not while the shell still works on it in the
    // background.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    const bool started = ShellExecuteExW(&info) != FALSE;
    if (SUCCEEDED(com))
        CoUninitialize();
    return started;
}
#else
bool openInShell(const QString &fileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}
#endif
