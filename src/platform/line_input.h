// Standard input read one line at a time, for running many expressions in
// one run. A line ends at a newline, and a carriage return right before the
// newline is dropped; the last line needs no newline. A line longer than the
// caller's buffer keeps its first characters and is read past to its end, so
// that memory stays the same whatever the input holds. A UTF-8 byte-order
// mark at the very start of the input is skipped. Reading from a file
// descriptor, or from a text handed in (tests and fuzzers).
#pragma once

#include <cstddef>

// Reads from file descriptor fd from now on; a non-blocking one is waited
// for. With closed, the process was started without fd (another file holds
// its number): reading fails at once with EBADF.
void line_input_open(int fd, bool closed);

// Reads from the text [data, data + len) from now on; the text must stay
// valid while lines are read.
void line_input_text(const char* data, std::size_t len);

enum line_status {
    LINE_OK,        // a whole line, in buf
    LINE_TOO_LONG,  // the line's first cap bytes are in buf; the rest was skipped
    LINE_END,       // no line is left
    LINE_ERROR,     // reading failed; errno tells why
};

// The next line's bytes (without its newline, not terminated) into buf,
// which holds cap bytes; its length in len.
line_status line_input_next(char* buf, std::size_t cap, std::size_t& len);

// Whether the input is a terminal.
bool line_input_is_terminal();

// Whether the input is a file descriptor, not a text handed in.
bool line_input_is_stream();
