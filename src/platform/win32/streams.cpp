// The standard streams on Windows, through the handles the process was
// started with. Output has the console's line ends: each newline is written
// as a carriage return and a newline, except one that a carriage return
// already precedes (the trap report writes its own), which is not doubled.
#include "platform/streams.h"

#include <windows.h>

#include <cerrno>

namespace {

const DWORD handle_ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
HANDLE handles[3];
bool after_cr[3];  // the last byte written to the stream was a carriage return

HANDLE handle_of(int s) { return s >= 0 && s <= 2 ? handles[s] : INVALID_HANDLE_VALUE; }

int errno_of(DWORD error) {
    switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    default:
        return EIO;
    }
}

int write_raw(HANDLE h, const char* p, std::size_t n) {
    while (n > 0) {
        DWORD chunk = n < 0x40000000 ? DWORD(n) : 0x40000000;
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr)) return errno_of(GetLastError());
        if (written == 0) return EIO;
        p += written;
        n -= written;
    }
    return 0;
}

}  // namespace

streams_found streams_open() {
    bool closed[3];
    for (int s = 0; s <= 2; ++s) {
        handles[s] = GetStdHandle(handle_ids[s]);
        closed[s] = handles[s] == nullptr || handles[s] == INVALID_HANDLE_VALUE;
        after_cr[s] = false;
    }
    return {closed[0], closed[1], closed[2]};
}

int stream_write(int s, const char* p, std::size_t n) {
    HANDLE h = handle_of(s);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return EBADF;
    char out[8192];
    std::size_t len = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (len + 2 > sizeof out) {
            if (int error = write_raw(h, out, len)) return error;
            len = 0;
        }
        if (p[i] == '\n' && !after_cr[s]) out[len++] = '\r';
        out[len++] = p[i];
        after_cr[s] = p[i] == '\r';
    }
    return write_raw(h, out, len);
}

long stream_read(int s, char* buf, std::size_t n) {
    HANDLE h = handle_of(s);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    DWORD got = 0;
    DWORD want = n < 0x40000000 ? DWORD(n) : 0x40000000;
    if (ReadFile(h, buf, want, &got, nullptr)) return long(got);
    DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;  // the writer has gone: the end
    errno = errno_of(error);
    return -1;
}

// Windows keeps no count of a pipe's room that a writer may ask for.
bool stream_ready(int, std::size_t) { return true; }

bool stream_is_terminal(int s) {
    HANDLE h = handle_of(s);
    DWORD mode;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR &&
           GetConsoleMode(h, &mode) != 0;
}
