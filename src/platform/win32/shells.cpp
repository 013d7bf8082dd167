#include "platform/shells.h"

#include <windows.h>

#include <cstring>

const char* const system_shells[] = {"cmd", nullptr};
const char system_shell_choices[] = "cmd";
const char system_shell_help[] = "write plovik.cmd, with which \"call plovik\" makes cmd's";
const char system_shell_help_more[] = "PLOVIK follow the stored result (SHELL: cmd)";

// cmd reads a batch file in the console's output code page, and in the OEM
// one when it has no console; a path written in UTF-8 there names another
// file as soon as it holds a letter above 127. At a console the text is
// shown, and the console shows UTF-8 as it is.
bool shell_path_text(const char* path, char* out, std::size_t size, unsigned& code_page) {
    code_page = CP_UTF8;
    DWORD mode;
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    const bool console = h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
    if (!console) {
        code_page = GetConsoleOutputCP();
        if (code_page == 0) code_page = GetOEMCP();
    }
    if (code_page == CP_UTF8) {
        std::size_t len = std::strlen(path);
        if (len >= size) return false;
        std::memcpy(out, path, len + 1);
        return true;
    }
    static wchar_t wide[32768];
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, int(sizeof wide / sizeof wide[0]));
    if (n <= 0) return false;
    BOOL lost = FALSE;
    int len = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide, n, out, int(size), nullptr, &lost);
    return len > 0 && !lost;
}
