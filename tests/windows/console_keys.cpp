// console_keys SCREEN KEYS -- PROGRAM ARGS...: types KEYS into the console
// of this program (which must have one: wine makes it for a program started
// on a terminal), as the console's key events, which its input holds until
// they are read (a Ctrl-C among them as a key, not as the console's
// control event); runs PROGRAM on that console; and once it has ended
// writes to the file SCREEN, in UTF-8, the console's rows from where the
// cursor was at the start to where it is at the end, each without its
// trailing blanks and ended by a newline: what the console shows, whatever
// a terminal made of it. Ends with the program's exit status; 124 when it
// does not end in time, 125 on wrong arguments, 126 when it cannot be
// started or there is no console.
//
// In KEYS, "~" is Enter and "\X" is Ctrl-X (a capital letter; cmd, which
// starts this program in the tests, would take "^" for its own); a key
// without a character is named in braces, after "C-" for Ctrl or "A-" for
// Alt: "{Up}", "{C-Left}", "{A-BS}", "{A-b}" (Alt and a letter), "{C-_}", "{Tab}",
// "{Space}" (a blank would end the argument), "{=é}" (a character as an
// Alt code on the keypad gives it, when Alt is let go);
// every other character is typed as itself, a surrogate pair as its two
// halves.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void type_key(HANDLE in, wchar_t c, WORD vk, DWORD state) {
    INPUT_RECORD r[2] = {};
    for (int i = 0; i < 2; ++i) {
        KEY_EVENT_RECORD& k = r[i].Event.KeyEvent;
        r[i].EventType = KEY_EVENT;
        k.bKeyDown = i == 0;
        k.wRepeatCount = 1;
        k.wVirtualKeyCode = vk;
        k.uChar.UnicodeChar = c;
        k.dwControlKeyState = state;
    }
    DWORD put = 0;
    WriteConsoleInputW(in, r, 2, &put);
}

// The keys that are named in braces: their virtual key and character.
struct named_key {
    const wchar_t* name;
    WORD vk;
    wchar_t c;
};
constexpr named_key named_keys[] = {
    {L"Up", VK_UP, 0},       {L"Down", VK_DOWN, 0},   {L"Left", VK_LEFT, 0},      {L"Right", VK_RIGHT, 0},
    {L"Home", VK_HOME, 0},   {L"End", VK_END, 0},     {L"Del", VK_DELETE, 0},     {L"BS", VK_BACK, 8},
    {L"Tab", VK_TAB, L'\t'}, {L"Esc", VK_ESCAPE, 27}, {L"Space", VK_SPACE, L' '},
};

// The key named in braces at p (after its "{"): typed, and p past its "}".
bool type_named(HANDLE in, const wchar_t*& p) {
    DWORD state = 0;
    for (;; p += 2) {
        if (p[0] == L'C' && p[1] == L'-')
            state |= LEFT_CTRL_PRESSED;
        else if (p[0] == L'A' && p[1] == L'-')
            state |= LEFT_ALT_PRESSED;
        else
            break;
    }
    const wchar_t* end = std::wcschr(p, L'}');
    if (end == nullptr || end == p) return false;
    const std::size_t n = std::size_t(end - p);
    if (n == 2 && p[0] == L'=') {  // a character as Alt let go brings it, after its code on the keypad
        INPUT_RECORD r = {};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualKeyCode = VK_MENU;
        r.Event.KeyEvent.uChar.UnicodeChar = p[1];
        DWORD put = 0;
        WriteConsoleInputW(in, &r, 1, &put);
        p = end;
        return true;
    }
    bool found = false;
    if (n == 1) {  // a character, with Alt, or with Ctrl as the control character that "@" to "_" make
        const bool control = (state & LEFT_CTRL_PRESSED) != 0 && *p >= L'@' && *p <= L'_';
        type_key(in, control ? wchar_t(*p & 0x1f) : *p, 0, state);
        found = true;
    }
    for (const named_key& k : named_keys)
        if (!found && std::wcslen(k.name) == n && std::wcsncmp(k.name, p, n) == 0) {
            type_key(in, (state & LEFT_CTRL_PRESSED) != 0 && k.vk == VK_BACK ? wchar_t(0x7f) : k.c, k.vk, state);
            found = true;
        }
    p = end;
    return found;
}

bool type_keys(HANDLE in, const wchar_t* keys) {
    for (const wchar_t* p = keys; *p != L'\0'; ++p) {
        if (*p == L'{') {
            ++p;
            if (!type_named(in, p)) return false;
        } else if (*p == L'~') {
            type_key(in, L'\r', VK_RETURN, 0);
        } else if (*p == L'\\') {
            const wchar_t letter = p[1];
            if (letter < L'A' || letter > L'Z') return false;
            type_key(in, wchar_t(letter - L'A' + 1), WORD(letter), LEFT_CTRL_PRESSED);
            ++p;
        } else {
            type_key(in, *p, 0, 0);
        }
    }
    return true;
}

// The rows [first, last] of the screen, as UTF-8 lines without trailing
// blanks.
bool write_screen(HANDLE out, SHORT first, const wchar_t* path) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) return false;
    std::wstring text;
    std::wstring row(std::size_t(info.dwSize.X), L' ');
    for (SHORT y = first; y <= info.dwCursorPosition.Y; ++y) {
        DWORD got = 0;
        if (!ReadConsoleOutputCharacterW(out, row.data(), DWORD(row.size()), COORD{0, y}, &got)) return false;
        std::size_t end = got;
        while (end > 0 && row[end - 1] == L' ') --end;
        text.append(row, 0, end);
        text += L'\n';
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), n, nullptr, nullptr);
    FILE* f = _wfopen(path, L"wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5 || std::wcscmp(argv[3], L"--") != 0) return 125;
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(out, &info)) {
        std::fwprintf(stderr, L"console_keys: no console (error %lu)\n", GetLastError());
        return 126;
    }
    // typed without the console's Ctrl-C processing, so that a Ctrl-C stays
    // in the input as a key, not a control event for the processes on it
    DWORD mode = 0;
    const bool moded = GetConsoleMode(in, &mode) != 0;
    if (moded) SetConsoleMode(in, mode & ~DWORD(ENABLE_PROCESSED_INPUT));
    const bool typed = type_keys(in, argv[2]);
    if (moded) SetConsoleMode(in, mode);
    if (!typed) return 125;

    // the command line: the program and its arguments, as this one got them
    static wchar_t line[32768];
    const wchar_t* rest = GetCommandLineW();
    for (int skip = 0; skip < 5; ++skip) {
        bool quoted = false;
        while (*rest == L' ' || *rest == L'\t') ++rest;
        for (; *rest != L'\0' && (quoted || (*rest != L' ' && *rest != L'\t')); ++rest)
            if (*rest == L'"') quoted = !quoted;
    }
    while (*rest == L' ' || *rest == L'\t') ++rest;
    std::swprintf(line, 32768, L"\"%ls\" %ls", argv[4], rest);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    bool started = false;
    // wine loses a start now and then in its own start-up: tried again
    for (int tries = 1; tries <= 5 && !started; ++tries) {
        started = CreateProcessW(argv[4], line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
        if (!started) Sleep(50 * tries);
    }
    if (!started) return 126;
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
        std::fwprintf(stderr, L"console_keys: the program did not end\n");
        TerminateProcess(pi.hProcess, 124);
        write_screen(out, info.dwCursorPosition.Y, argv[1]);
        return 124;
    }
    DWORD status = 1;
    GetExitCodeProcess(pi.hProcess, &status);
    if (!write_screen(out, info.dwCursorPosition.Y, argv[1])) return 126;
    return int(status);
}
