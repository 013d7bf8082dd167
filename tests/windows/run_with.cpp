// run_with [-m MARK] [-0 ARGV0] NAME=VALUE... -- PROGRAM ARGS...: makes the
// file MARK first thing, so that the caller can tell a run from a start that
// wine lost in its own start-up, before any of this code ran; then runs PROGRAM with
// those variables set (an empty VALUE removes one), its command line as
// this program got it (with ARGV0 in place of PROGRAM's own name), the
// standard handles inherited, and ends with its exit status. Wine sets LOCALAPPDATA of every program it starts from its
// prefix; the tests give each run a memory folder of its own through this.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

// Where the command line's next argument begins, past the one at p.
const wchar_t* skip_argument(const wchar_t* p) {
    while (*p == L' ' || *p == L'\t') ++p;
    bool quoted = false;
    std::size_t backslashes = 0;
    for (; *p != L'\0'; ++p) {
        if (!quoted && (*p == L' ' || *p == L'\t')) break;
        if (*p == L'"' && backslashes % 2 == 0) quoted = !quoted;
        backslashes = *p == L'\\' ? backslashes + 1 : 0;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

// The console's Ctrl-C and Ctrl-Break are the program's to answer: this
// one waits for it to end and ends with its status.
BOOL WINAPI leave_to_program(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const wchar_t* rest = skip_argument(GetCommandLineW());  // past this program
    int i = 1;
    if (argc > 2 && std::wcscmp(argv[1], L"-m") == 0) {
        HANDLE mark = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (mark == INVALID_HANDLE_VALUE) return 125;
        CloseHandle(mark);
        rest = skip_argument(skip_argument(rest));
        i = 3;
    }
    const wchar_t* argv0 = nullptr;
    if (argc > i + 1 && std::wcscmp(argv[i], L"-0") == 0) {
        argv0 = argv[i + 1];
        rest = skip_argument(skip_argument(rest));
        i += 2;
    }
    for (; i < argc && std::wcscmp(argv[i], L"--") != 0; ++i) {
        wchar_t* eq = std::wcschr(argv[i], L'=');
        if (eq == nullptr) return 125;
        *eq = L'\0';
        SetEnvironmentVariableW(argv[i], eq[1] != L'\0' ? eq + 1 : nullptr);
        rest = skip_argument(rest);
    }
    if (i + 1 >= argc) return 125;
    rest = skip_argument(rest);  // past "--"
    static wchar_t line[32768];
    const wchar_t* program = nullptr;
    if (argv0 != nullptr) {
        // the program by its path, and the command line "ARGV0" ARGS
        program = argv[i + 1];
        rest = skip_argument(rest);
        if (std::wcslen(argv0) + std::wcslen(rest) + 4 > 32767) return 125;
        std::swprintf(line, 32768, L"\"%ls\" %ls", argv0, rest);
    } else {
        std::wcsncpy(line, rest, 32767);
    }
    SetConsoleCtrlHandler(leave_to_program, TRUE);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    // Under wine, a start fails now and then with ERROR_INTERNAL_ERROR when
    // the new process dies in wine's own start-up, before any of its code
    // has run; such a start is tried again. Any other failure is final.
    for (int tries = 1;; ++tries) {
        if (CreateProcessW(program, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) break;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || tries == 5) {
            std::fwprintf(stderr, L"run_with: cannot start the program (error %lu)\n", error);
            return 126;
        }
        Sleep(50 * tries);
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(pi.hProcess, &status);
    return int(status);
}
