// A Windows program that runs one Linux program (VELMARO_UNIX_PROGRAM) as a Unix process under
// Wine and stands in for it towards QProcess: the Windows tests start the Linux build's
// stand-in server and the system's openssl this way. Its arguments, standard input and output
// and its exit code are the Unix program's; a WM_CLOSE (QProcess::terminate) becomes SIGTERM,
// so the server prints its counts and ends normally. Killed, it leaves the Unix program to end
// by itself (the server's --max-seconds limit).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using SpawnFunction = LONG(WINAPI *)(char *const argv[], int wait);
using UnixNameFunction = char *(CDECL *)(const wchar_t *dosName);
SpawnFunction g_spawn = nullptr;
UnixNameFunction g_unixName = nullptr;
std::string g_folder;
std::vector<std::string> g_arguments;
std::string g_pidFile;
LONG g_exitCode = 255;

std::string utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(size_t(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

// Windows paths ("C:\\…", "C:/…") become the Unix paths Wine maps them to; other arguments
// pass as UTF-8.
std::string unixArgument(const wchar_t *argument)
{
    const bool drivePath = ((argument[0] >= L'A' && argument[0] <= L'Z')
                            || (argument[0] >= L'a' && argument[0] <= L'z'))
                           && argument[1] == L':' && (argument[2] == L'\\' || argument[2] == L'/');
    if (drivePath) {
        if (char *name = g_unixName(argument)) {
            std::string result(name);
            HeapFree(GetProcessHeap(), 0, name);
            return result;
        }
    }
    return utf8(argument);
}

LONG spawn(std::vector<std::string> arguments, bool wait)
{
    std::vector<char *> argv;
    for (std::string &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return g_spawn(argv.data(), wait ? 1 : 0);
}

std::string g_outFile;
std::string g_errFile;
volatile LONG g_finished = 0;

DWORD WINAPI runServer(LPVOID mainThread)
{
    // The shell changes to the current folder, notes its process id (which the program keeps
    // through exec) and sends the output to files that this program passes on: Wine does not
    // hand the pipes of a Windows parent to a Unix process.
    std::vector<std::string> argv = {
        "/bin/sh",
        "-c",
        "cd \"$1\" && out=\"$2\" && err=\"$3\" && echo $$ > \"$0\" && shift 3 && "
        "exec \"$@\" >>\"$out\" 2>>\"$err\" </dev/null",
        g_pidFile,
        g_folder,
        g_outFile,
        g_errFile,
        VELMARO_UNIX_PROGRAM};
    argv.insert(argv.end(), g_arguments.begin(), g_arguments.end());
    g_exitCode = spawn(argv, true);
    InterlockedExchange(&g_finished, 1);
    PostThreadMessageW(DWORD(reinterpret_cast<UINT_PTR>(mainThread)), WM_QUIT, 0, 0);
    return 0;
}

// Copies what the Unix program writes into `file` to `target` as it arrives, until the
// program has ended and everything is passed on.
struct Relay
{
    std::string file;
    HANDLE target;
};

DWORD WINAPI relay(LPVOID parameter)
{
    const Relay *r = static_cast<const Relay *>(parameter);
    const std::wstring name = L"Z:" + std::wstring(r->file.begin(), r->file.end());
    HANDLE source = CreateFileW(name.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE)
        return 1;
    char buffer[4096];
    for (;;) {
        const bool finished = InterlockedCompareExchange(&g_finished, 0, 0) != 0;
        DWORD got = 0;
        bool any = false;
        while (ReadFile(source, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
            DWORD written = 0;
            WriteFile(r->target, buffer, got, &written, nullptr);
            any = true;
        }
        if (finished && !any)
            break;
        if (!any)
            Sleep(10);
    }
    CloseHandle(source);
    return 0;
}

void terminateServer()
{
    spawn({"/bin/sh", "-c", "kill -TERM \"$(cat \"$0\")\"", g_pidFile}, true);
}

} // namespace

int main()
{
    g_spawn = reinterpret_cast<SpawnFunction>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
    g_unixName = reinterpret_cast<UnixNameFunction>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!g_spawn || !g_unixName) {
        std::fputs(VELMARO_UNIX_PROGRAM ": läuft nur unter Wine\n", stderr);
        return 2;
    }
    int count = 0;
    wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i)
        g_arguments.push_back(unixArgument(args[i]));
    LocalFree(args);
    wchar_t folder[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    g_folder = unixArgument(folder);
    const std::string base = "/tmp/velmaro-unixprogram-" + std::to_string(GetCurrentProcessId());
    g_pidFile = base + ".pid";
    g_outFile = base + ".out";
    g_errFile = base + ".err";
    spawn({"/bin/sh", "-c", "rm -f \"$0\" \"$1\" && touch \"$0\" \"$1\"", g_outFile, g_errFile},
          true);
    Relay out{g_outFile, GetStdHandle(STD_OUTPUT_HANDLE)};
    Relay err{g_errFile, GetStdHandle(STD_ERROR_HANDLE)};
    HANDLE relays[] = {CreateThread(nullptr, 0, relay, &out, 0, nullptr),
                       CreateThread(nullptr, 0, relay, &err, 0, nullptr)};

    // A message queue before the server runs, so that WM_CLOSE cannot get lost.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    HANDLE thread =
        CreateThread(nullptr, 0, runServer,
                     reinterpret_cast<LPVOID>(UINT_PTR(GetCurrentThreadId())), 0, nullptr);
    if (!thread)
        return 255;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_CLOSE && message.hwnd == nullptr)
            terminateServer();
    }
    WaitForSingleObject(thread, INFINITE);
    WaitForMultipleObjects(2, relays, TRUE, 10000);
    spawn({"/bin/rm", "-f", g_pidFile, g_outFile, g_errFile}, true);
    return int(g_exitCode);
}
