// hold_lock FILE MARKER MS: takes the memory file's lock as a run that
// stores does (exclusive, on the byte at 2^62, as platform/win32/env_file.cpp
// takes it), makes the file MARKER to say so, and holds the lock MS
// milliseconds.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    HANDLE h = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    OVERLAPPED at = {};
    at.OffsetHigh = 0x40000000;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return 1;
    HANDLE marker = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(marker);
    Sleep(DWORD(std::wcstoul(argv[3], nullptr, 10)));
    CloseHandle(h);
    return 0;
}
