#include "platform/paths.h"

#include <windows.h>

const char path_separator = '\\';

// The manual, rendered as text, is installed beside plovik.exe.
const char manual_line[] = "See plovik.txt beside plovik.exe for the language, the errors and the memory.";

// The file the process was started from, as the system names it.
bool own_path(const char*, char (&path)[own_path_size]) {
    static wchar_t wide[32768];
    DWORD n = GetModuleFileNameW(nullptr, wide, DWORD(sizeof wide / sizeof wide[0]));
    if (n == 0 || n >= sizeof wide / sizeof wide[0]) return false;
    int len = WideCharToMultiByte(CP_UTF8, 0, wide, int(n), path, int(sizeof path - 1), nullptr, nullptr);
    if (len <= 0) return false;
    path[len] = '\0';
    return true;
}
