#include "platform/console.h"

#include <cerrno>
#include <cstring>

#include "platform/bytes.h"
#include "platform/streams.h"

namespace {

// Large enough for the longest output a run can produce: the usage screen,
// a report of a 249-character expression, or one library line for each of
// the at most 125 operators and functions of such an expression.
constexpr std::size_t channel_size = 16384;
// What most runs write to a stream fits a small buffer (the banner, the
// result line of the longest expression): a channel starts in it and moves
// to its large one only when it fills, so that a run touches no page of the
// large buffers unless it writes more.
constexpr std::size_t small_size = 288;  // 249 characters, " = " and 24 of a number, a newline

struct channel {
    char* buf;  // small, or large once small has filled
    std::size_t size;
    std::size_t len;
    int fd;       // -1 while capturing
    bool closed;  // the run was started without this stream: every write fails
    int error;    // errno of the first write that failed, 0 while none has
    char small[small_size];
};

channel out_channel;
channel err_channel;
char out_large[channel_size];
char err_large[channel_size];
bool input_closed;  // the run was started without standard input
void (*capture_sink)(console_stream, const char*, std::size_t);

void start(channel& c, int fd) {
    c.buf = c.small;
    c.size = small_size;
    c.len = 0;
    c.fd = fd;
    c.closed = false;
    c.error = 0;
}

void grow(channel& c) {
    char* large = &c == &out_channel ? out_large : err_large;
    std::memcpy(large, c.buf, c.len);
    c.buf = large;
    c.size = channel_size;
}

channel& pick(console_stream s) { return s == CON_OUT ? out_channel : err_channel; }

// After a failed write the stream takes nothing more: what follows the
// gap would be out of order.
void drain(channel& c) {
    if (c.fd < 0) {
        if (capture_sink != nullptr && c.len > 0) capture_sink(&c == &out_channel ? CON_OUT : CON_ERR, c.buf, c.len);
        if (capture_sink != nullptr) c.len = 0;
        return;
    }
    if (c.error == 0 && c.len > 0) c.error = c.closed ? EBADF : stream_write(c.fd, c.buf, c.len);
    c.len = 0;
}

}  // namespace

void console_open(bool capture) {
    start(out_channel, capture ? -1 : 1);
    start(err_channel, capture ? -1 : 2);
    input_closed = false;
    if (!capture) {
        streams_found found = streams_open();
        input_closed = found.in_closed;
        out_channel.closed = found.out_closed;
        err_channel.closed = found.err_closed;
    }
}

namespace {
// The part of con_write for a text that does not fit what is left of the
// buffer: it grows the buffer or writes it out on the way.
[[gnu::noinline]] void write_on(channel& c, const char* text, std::size_t len) {
    while (len > 0) {
        if (c.len == c.size && c.size < channel_size) grow(c);
        if (c.len == channel_size) {
            if (c.fd < 0 && capture_sink == nullptr) return;  // a capture keeps the first channel_size bytes
            drain(c);
        }
        std::size_t room = c.size - c.len;
        std::size_t n = len < room ? len : room;
        copy_bytes(c.buf + c.len, text, n);
        c.len += n;
        text += n;
        len -= n;
    }
}
}  // namespace
void con_write(console_stream s, const char* text, std::size_t len) {
    channel& c = pick(s);
    // what fits the room left is only copied: the loop below would do no more
    if (len <= c.size - c.len) {
        copy_bytes(c.buf + c.len, text, len);
        c.len += len;
        return;
    }
    write_on(c, text, len);
}

void con_puts(console_stream s, const char* text) { con_write(s, text, std::strlen(text)); }

void con_char(console_stream s, char c) {
    channel& k = pick(s);
    if (k.len < k.size) {
        k.buf[k.len++] = c;
        return;
    }
    write_on(k, &c, 1);
}

void con_repeat(console_stream s, char c, std::size_t count) {
    char block[64];
    std::memset(block, c, sizeof block);
    while (count > 0) {
        std::size_t n = count < sizeof block ? count : sizeof block;
        con_write(s, block, n);
        count -= n;
    }
}

int console_flush() {
    drain(err_channel);
    drain(out_channel);
    return out_channel.error;
}

namespace {
bool channel_ready(const channel& c) { return c.fd < 0 || c.closed || c.error != 0 || stream_ready(c.fd, c.len); }
}  // namespace

bool console_ready() { return channel_ready(err_channel) && channel_ready(out_channel); }

bool console_failed() { return out_channel.error != 0; }

bool console_input_closed() { return input_closed; }

bool console_is_terminal(console_stream s) {
    const channel& c = pick(s);
    return c.fd >= 0 && !c.closed && stream_is_terminal(c.fd);
}

void console_capture_sink(void (*sink)(console_stream, const char*, std::size_t)) { capture_sink = sink; }

std::string_view console_text(console_stream s) {
    const channel& c = pick(s);
    return std::string_view(c.buf, c.len);
}
