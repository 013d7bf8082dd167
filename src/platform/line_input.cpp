#include "platform/line_input.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/bytes.h"
#include "platform/streams.h"

namespace {

constexpr std::size_t block_size = 65536;

char block[block_size];
const char* data;  // the unread bytes: [data, data_end)
const char* data_end;
int input_fd = -1;  // -1: a text handed in, nothing more to read
bool input_ended;
bool input_closed;  // the process was started without this descriptor
bool at_start;      // no line has been read yet: a byte-order mark may come

// Makes unread bytes available; false at the end of the input (or on an
// error, with errno set and *failed true).
bool fill(bool* failed) {
    if (data != data_end) return true;
    if (input_fd < 0 || input_ended) return false;
    if (input_closed) {
        errno = EBADF;
        *failed = true;
        input_ended = true;
        return false;
    }
    long n = stream_read(input_fd, block, sizeof block);
    if (n < 0) *failed = true;
    if (n <= 0) {
        input_ended = true;
        return false;
    }
    data = block;
    data_end = block + n;
    return true;
}

// Skips a UTF-8 byte-order mark at the very start of the input, which
// editors on Windows write at the start of a file: reads on while the bytes
// so far begin one, however few bytes each read gives.
bool skip_byte_order_mark(bool* failed) {
    static const char mark[] = "\xEF\xBB\xBF";
    at_start = false;
    while (fill(failed)) {
        const std::size_t avail = std::size_t(data_end - data);
        const std::size_t n = avail < 3 ? avail : 3;
        if (std::memcmp(data, mark, n) != 0) return true;
        if (n == 3) {
            data += 3;
            return true;
        }
        // the mark's first bytes alone: read the rest after them (the block
        // is filled from its start, and they are at its start)
        if (input_fd < 0 || input_ended || data != block) return true;
        long more = stream_read(input_fd, block + avail, sizeof block - avail);
        if (more < 0) *failed = true;
        if (more <= 0) {
            input_ended = true;
            return !*failed;
        }
        data_end += more;
    }
    return !*failed;
}

}  // namespace

void line_input_open(int fd, bool closed) {
    input_fd = fd;
    input_ended = false;
    input_closed = closed;
    at_start = true;
    data = data_end = block;
}

void line_input_text(const char* text, std::size_t len) {
    input_fd = -1;
    input_ended = true;
    input_closed = false;
    at_start = true;
    data = text;
    data_end = text + len;
}

namespace {

// The first newline of p[0, n), or nullptr: an expression's line is short,
// and a look at its first bytes eight at a time costs less than memchr's
// start; a long one goes on with memchr.
const char* find_newline(const char* p, std::size_t n) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t high = 0x8080808080808080u;
    const std::size_t first = n < 32 ? n : 32;
    std::size_t i = 0;
    for (; i + 8 <= first; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, p + i, 8);
        x ^= ones * std::uint64_t('\n');  // a newline's byte is now 0
        // the top bit of each byte that is 0, and of no other (the low
        // seven bits' sum carries into it unless they are 0)
        const std::uint64_t zero = ~(((x & ~high) + ~high) | x | ~high);
        if (zero != 0) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(zero)
                                                                       : std::countl_zero(zero);
            return p + i + std::size_t(bit / 8);
        }
    }
    for (; i < first; ++i)
        if (p[i] == '\n') return p + i;
    return n > first ? static_cast<const char*>(std::memchr(p + first, '\n', n - first)) : nullptr;
}

}  // namespace

line_status line_input_next(char* buf, std::size_t cap, std::size_t& len) {
    len = 0;
    bool failed = false;
    bool any = false;         // a byte of this line was read, or its newline
    bool ends_in_cr = false;  // the line's last byte so far is a carriage return
    std::size_t total = 0;    // the line's length, of which buf keeps the first cap bytes
    bool newline = false;
    if (at_start && !skip_byte_order_mark(&failed)) return LINE_ERROR;
    while (!newline && fill(&failed)) {
        any = true;
        const std::size_t avail = std::size_t(data_end - data);
        const char* nl = find_newline(data, avail);
        const std::size_t n = nl != nullptr ? std::size_t(nl - data) : avail;
        if (total < cap) copy_bytes(buf + total, data, n < cap - total ? n : cap - total);
        if (n > 0) ends_in_cr = data[n - 1] == '\r';
        total += n;
        newline = nl != nullptr;
        data = newline ? nl + 1 : data_end;
    }
    if (failed) return LINE_ERROR;
    if (!any) return LINE_END;
    if (newline && ends_in_cr) --total;  // a carriage return right before the newline is dropped
    len = total < cap ? total : cap;
    return total > cap ? LINE_TOO_LONG : LINE_OK;
}

bool line_input_is_terminal() { return input_fd >= 0 && stream_is_terminal(input_fd); }

bool line_input_is_stream() { return input_fd >= 0; }
