// ctrl_batch EVENT TEXT MEMORY -- PROGRAM ARGS...: runs PROGRAM, with
// LOCALAPPDATA=MEMORY, on the console of this program (which must have one:
// wine makes it for a program started on a terminal), its standard input a
// pipe that is written "6*7" and a newline and then kept open, its output
// the console; once TEXT shows on the console, sends the console's
// processes the control event EVENT (c: Ctrl-C, break: Ctrl-Break, which
// wine's console refuses to send), which this program ignores itself, and
// ends with the program's exit status. 124 when TEXT does not show or the
// program does not end in time, 125 on wrong arguments, 126 when the
// program cannot be started.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

BOOL WINAPI ignore_event(DWORD) { return TRUE; }

// Whether text shows anywhere in the console's screen buffer.
bool shows(HANDLE out, const wchar_t* text) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) return false;
    static wchar_t screen[1 << 20];
    const DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwSize.Y);
    if (cells == 0 || cells >= sizeof screen / sizeof screen[0]) return false;
    DWORD got = 0;
    if (!ReadConsoleOutputCharacterW(out, screen, cells, COORD{0, 0}, &got)) return false;
    screen[got] = L'\0';
    return std::wcsstr(screen, text) != nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 6 || std::wcscmp(argv[4], L"--") != 0) return 125;
    const wchar_t* event = argv[1];
    const bool c = std::wcscmp(event, L"c") == 0, brk = std::wcscmp(event, L"break") == 0;
    if (!c && !brk) return 125;
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        std::fwprintf(stderr, L"ctrl_batch: no console (error %lu)\n", GetLastError());
        return 126;
    }
    SetEnvironmentVariableW(L"LOCALAPPDATA", argv[3]);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return 126;
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE con_out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
    if (con_out == INVALID_HANDLE_VALUE) return 126;

    // the command line: the program and its arguments, as this one got them
    static wchar_t line[32768];
    const wchar_t* rest = GetCommandLineW();
    for (int skip = 0; skip < 6; ++skip) {
        bool quoted = false;
        while (*rest == L' ' || *rest == L'\t') ++rest;
        for (; *rest != L'\0' && (quoted || (*rest != L' ' && *rest != L'\t')); ++rest)
            if (*rest == L'"') quoted = !quoted;
    }
    while (*rest == L' ' || *rest == L'\t') ++rest;
    std::swprintf(line, 32768, L"\"%ls\" %ls", argv[5], rest);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = read_end;
    si.hStdOutput = con_out;
    si.hStdError = con_out;
    PROCESS_INFORMATION pi;
    bool started = false;
    // wine loses a start now and then in its own start-up: tried again
    for (int tries = 1; tries <= 5 && !started; ++tries) {
        started = CreateProcessW(argv[5], line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
        if (!started) Sleep(50 * tries);
    }
    if (!started) return 126;
    CloseHandle(read_end);
    DWORD put;
    WriteFile(write_end, "6*7\n", 4, &put, nullptr);

    const ULONGLONG deadline = GetTickCount64() + 120000;
    while (!shows(out, argv[2])) {
        if (WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0 || GetTickCount64() > deadline) {
            std::fwprintf(stderr, L"ctrl_batch: the text never showed\n");
            TerminateProcess(pi.hProcess, 124);
            return 124;
        }
    }
    SetConsoleCtrlHandler(ignore_event, TRUE);  // this program is not stopped by it
    if (!GenerateConsoleCtrlEvent(c ? CTRL_C_EVENT : CTRL_BREAK_EVENT, 0)) {
        std::fwprintf(stderr, L"ctrl_batch: the event cannot be sent (error %lu)\n", GetLastError());
        TerminateProcess(pi.hProcess, 124);
        return 124;
    }
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
        std::fwprintf(stderr, L"ctrl_batch: the program did not end\n");
        TerminateProcess(pi.hProcess, 124);
        return 124;
    }
    CloseHandle(write_end);
    DWORD status = 1;
    GetExitCodeProcess(pi.hProcess, &status);
    return int(status);
}
