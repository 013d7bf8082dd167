// The standard streams on Windows, through the handles the process was
// started with. Output has the console's line ends: each newline is written
// as a carriage return and a newline, except one that a carriage return
// already precedes (the trap report writes its own), which is not doubled.
// The text is UTF-8; at a console it is written as UTF-16 (WriteConsoleW),
// which every console code page shows alike, and to a file or a pipe as
// the bytes the other systems write. Input typed at a console is read as
// UTF-16 too, and handed on in UTF-8; a file or a pipe keeps its bytes. A
// read or write that waits gives up when a stop comes
// (platform/stop_signals.h), as one does elsewhere.
#include "platform/streams.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/stop_io.h"

namespace {

const DWORD handle_ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
HANDLE handles[3];
bool after_cr[3];  // the last byte written to the stream was a carriage return
bool at_console[3];
// the first bytes of a character that a write split, held for the next
char held[3][4];
std::size_t held_len[3];

HANDLE handle_of(int s) { return s >= 0 && s <= 2 ? handles[s] : INVALID_HANDLE_VALUE; }

int errno_of(DWORD error) {
    switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_OPERATION_ABORTED:  // a stop cancelled the call
        return EINTR;
    default: return EIO;
    }
}

// A write to a pipe whose reader has gone away fails with one of three
// codes: an anonymous pipe's, a broken one's, or that of a pipe no longer
// connected (a named pipe's, and wine's for every pipe); each is EPIPE.
int write_errno_of(DWORD error) { return error == ERROR_PIPE_NOT_CONNECTED ? EPIPE : errno_of(error); }

int write_raw(HANDLE h, const char* p, std::size_t n) {
    while (n > 0) {
        DWORD chunk = n < 0x40000000 ? DWORD(n) : 0x40000000;
        DWORD written = 0;
        if (!stop_io_begin()) return EINTR;
        const BOOL done = WriteFile(h, p, chunk, &written, nullptr);
        const DWORD error = GetLastError();
        stop_io_end();
        if (!done) return write_errno_of(error);
        if (written == 0) return EIO;
        p += written;
        n -= written;
    }
    return 0;
}

// How many of the last bytes of text begin a UTF-8 sequence that they do
// not finish.
std::size_t unfinished(const char* text, std::size_t n) {
    for (std::size_t k = 1; k <= 3 && k <= n; ++k) {
        const unsigned char b = static_cast<unsigned char>(text[n - k]);
        if ((b & 0xC0) == 0x80) continue;
        const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return need > k ? k : 0;
    }
    return 0;
}

// The text at the console, as UTF-16; a byte that is not UTF-8 shows as
// U+FFFD.
int write_console(int s, HANDLE h, const char* p, std::size_t n) {
    char text[8192 + 4];
    wchar_t wide[8192 + 4];
    while (n > 0 || held_len[s] > 0) {
        std::size_t len = held_len[s];
        std::memcpy(text, held[s], len);
        const std::size_t take = n < 8192 ? n : 8192;
        std::memcpy(text + len, p, take);
        len += take;
        p += take;
        n -= take;
        held_len[s] = unfinished(text, len);
        len -= held_len[s];
        std::memcpy(held[s], text + len, held_len[s]);
        if (len == 0) return 0;  // what is held waits for the rest of its character
        int count = MultiByteToWideChar(CP_UTF8, 0, text, int(len), wide, int(sizeof wide / sizeof wide[0]));
        if (count <= 0) return EIO;
        for (const wchar_t* w = wide; count > 0;) {
            DWORD written = 0;
            if (!stop_io_begin()) return EINTR;
            const BOOL done = WriteConsoleW(h, w, DWORD(count), &written, nullptr);
            const DWORD error = GetLastError();
            stop_io_end();
            if (!done) return errno_of(error);
            if (written == 0) return EIO;
            w += written;
            count -= int(written);
        }
    }
    return 0;
}

int write_out(int s, HANDLE h, const char* p, std::size_t n) {
    return at_console[s] ? write_console(s, h, p, n) : write_raw(h, p, n);
}

// What a console read gave, in UTF-8, that the reader has not taken yet.
char typed[3 * 4096];
std::size_t typed_at, typed_len;
wchar_t held_high;   // a high surrogate that ended a read, for the next
bool line_begun;     // the last character read was not a line's end
bool console_ended;  // Ctrl-Z began a line: the input has ended

// A read of the console's input, as UTF-16 (ReadConsoleW), which every
// console code page types alike, handed on in UTF-8: the bytes a UTF-8
// terminal elsewhere gives. A line that Ctrl-Z begins (Ctrl-Z Enter) ends
// the input, as Ctrl-D does at a terminal elsewhere; the console's own
// line editing, in its cooked mode, is kept. An unpaired surrogate becomes
// U+FFFD.
long read_console(HANDLE h, char* buf, std::size_t n) {
    while (typed_at == typed_len) {
        if (console_ended) return 0;
        wchar_t wide[4096 + 1];
        std::size_t have = 0;
        if (held_high != 0) wide[have++] = held_high;
        held_high = 0;
        DWORD got = 0;
        if (!stop_io_begin()) {
            errno = EINTR;
            return -1;
        }
        SetLastError(0);
        const BOOL done = ReadConsoleW(h, wide + have, DWORD(4096 - have), &got, nullptr);
        const DWORD error = GetLastError();
        stop_io_end();
        // Ctrl-C or Ctrl-Break ends the read with nothing read or as a
        // failure, maybe before the control handler has run: a stop
        if (error == ERROR_OPERATION_ABORTED && (!done || got == 0) && stop_io_came()) {
            errno = EINTR;
            return -1;
        }
        if (!done) {
            errno = errno_of(error);
            return -1;
        }
        if (got == 0 && have == 0) return 0;
        have += got;
        if (!line_begun && wide[0] == 0x1A) {
            console_ended = true;
            return 0;
        }
        if (got > 0 && wide[have - 1] >= 0xD800 && wide[have - 1] < 0xDC00) held_high = wide[--have];
        if (have == 0) continue;
        line_begun = wide[have - 1] != L'\n';
        const int count = WideCharToMultiByte(CP_UTF8, 0, wide, int(have), typed, int(sizeof typed), nullptr, nullptr);
        if (count <= 0) {
            errno = EIO;
            return -1;
        }
        typed_at = 0;
        typed_len = std::size_t(count);
    }
    const std::size_t take = n < typed_len - typed_at ? n : typed_len - typed_at;
    std::memcpy(buf, typed + typed_at, take);
    typed_at += take;
    return long(take);
}

}  // namespace

streams_found streams_open() {
    bool closed[3];
    for (int s = 0; s <= 2; ++s) {
        handles[s] = GetStdHandle(handle_ids[s]);
        closed[s] = handles[s] == nullptr || handles[s] == INVALID_HANDLE_VALUE;
        after_cr[s] = false;
        DWORD mode;
        at_console[s] = !closed[s] && GetFileType(handles[s]) == FILE_TYPE_CHAR &&
                        GetConsoleMode(handles[s], &mode) != 0;
        held_len[s] = 0;
    }
    typed_at = typed_len = 0;
    held_high = 0;
    line_begun = console_ended = false;
    return {closed[0], closed[1], closed[2]};
}

int stream_write(int s, const char* p, std::size_t n) {
    HANDLE h = handle_of(s);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return EBADF;
    char out[8192];
    std::size_t len = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (len + 2 > sizeof out) {
            if (int error = write_out(s, h, out, len)) return error;
            len = 0;
        }
        if (p[i] == '\n' && !after_cr[s]) out[len++] = '\r';
        out[len++] = p[i];
        after_cr[s] = p[i] == '\r';
    }
    return write_out(s, h, out, len);
}

long stream_read(int s, char* buf, std::size_t n) {
    HANDLE h = handle_of(s);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    if (s == 0 && at_console[0]) return read_console(h, buf, n);
    DWORD got = 0;
    DWORD want = n < 0x40000000 ? DWORD(n) : 0x40000000;
    if (!stop_io_begin()) {
        errno = EINTR;
        return -1;
    }
    SetLastError(0);
    const BOOL done = ReadFile(h, buf, want, &got, nullptr);
    const DWORD error = GetLastError();
    stop_io_end();
    // Ctrl-C or Ctrl-Break ends a read at the console, with nothing read
    // or as a failure, maybe before the control handler has run: a stop,
    // not the end of the input nor an error
    const bool aborted = error == ERROR_OPERATION_ABORTED && (!done || (got == 0 && at_console[s]));
    if (aborted && stop_io_came()) {
        errno = EINTR;
        return -1;
    }
    if (done) return long(got);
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
