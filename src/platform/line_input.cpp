#include "platform/line_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t block_size = 65536;

char block[block_size];
const char* data;      // the unread bytes: [data, data_end)
const char* data_end;
int input_fd = -1;     // -1: a text handed in, nothing more to read
bool input_ended;

// Makes unread bytes available; false at the end of the input (or on an
// error, with errno set and *failed true).
bool fill(bool* failed) {
    if (data != data_end) return true;
    if (input_fd < 0 || input_ended) return false;
    for (;;) {
        ssize_t n = ::read(input_fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) *failed = true;
        if (n <= 0) {
            input_ended = true;
            return false;
        }
        data = block;
        data_end = block + n;
        return true;
    }
}

}  // namespace

void line_input_open(int fd) {
    input_fd = fd;
    input_ended = false;
    data = data_end = block;
}

void line_input_text(const char* text, std::size_t len) {
    input_fd = -1;
    input_ended = true;
    data = text;
    data_end = text + len;
}

line_status line_input_next(char* buf, std::size_t cap, std::size_t& len) {
    len = 0;
    bool failed = false;
    bool any = false;       // a byte of this line was read, or its newline
    bool too_long = false;
    bool pending_cr = false;  // a carriage return not yet known to end the line
    // keeps byte c of the line
    auto keep = [&](char c) {
        if (len < cap)
            buf[len++] = c;
        else
            too_long = true;
    };
    while (fill(&failed)) {
        any = true;
        std::size_t avail = std::size_t(data_end - data);
        const char* nl = static_cast<const char*>(std::memchr(data, '\n', avail));
        const char* stop = nl != nullptr ? nl : data_end;
        for (const char* p = data; p != stop; ++p) {
            if (pending_cr) keep('\r');
            pending_cr = *p == '\r';
            if (!pending_cr) {
                if (len < cap && !too_long) {
                    // copy the run of plain bytes at once
                    const char* cr = static_cast<const char*>(std::memchr(p, '\r', std::size_t(stop - p)));
                    const char* run_end = cr != nullptr ? cr : stop;
                    std::size_t n = std::size_t(run_end - p);
                    std::size_t room = cap - len;
                    std::memcpy(buf + len, p, n < room ? n : room);
                    len += n < room ? n : room;
                    if (n > room) too_long = true;
                    p = run_end - 1;
                } else {
                    too_long = true;
                }
            }
        }
        if (nl != nullptr) {
            data = nl + 1;  // a carriage return right before the newline is dropped
            return too_long ? LINE_TOO_LONG : LINE_OK;
        }
        data = data_end;
    }
    if (failed) return LINE_ERROR;
    if (pending_cr) keep('\r');  // the last line ended in a carriage return alone
    if (!any) return LINE_END;
    return too_long ? LINE_TOO_LONG : LINE_OK;
}

bool line_input_is_terminal() { return input_fd >= 0 && ::isatty(input_fd) == 1; }
