// The program's two standard streams. Everything a run writes is gathered
// in fixed buffers and written out when the run ends, standard error first,
// so that a run costs one write per stream. A capturing console keeps the
// text for the caller instead (tests and fuzzers run many expressions in
// one process and inspect each run's output).
#pragma once

#include <cstddef>
#include <string_view>

enum console_stream { CON_OUT, CON_ERR };

// Starts a run's output: to the standard streams 1 and 2, or captured.
// Writing to the streams first readies them (platform/streams.h): on POSIX
// systems the signals of failed writes (SIGPIPE, SIGXFSZ) are ignored, so
// that a failed write is only a failed write, and each of the descriptors
// 0, 1 and 2 that the run was started without is held with /dev/null, so
// that no file the run opens takes its number. A write to a non-blocking
// descriptor waits until it takes more. On Windows each newline is written
// as a carriage return and a newline.
void console_open(bool capture);

void con_write(console_stream s, const char* text, std::size_t len);
void con_puts(console_stream s, const char* text);  // text, no newline added
void con_char(console_stream s, char c);
void con_repeat(console_stream s, char c, std::size_t count);

// Writes out what is buffered (nothing is written while capturing).
// Returns 0, or the errno of the first write to standard output that failed
// since console_open. A failed write to standard error is not returned:
// there is no stream left to tell of it.
int console_flush();

// Whether what is buffered would be written out at once, without waiting
// for a reader or a stopped terminal (always while capturing).
bool console_ready();

// Whether a write to standard output has failed since console_open.
bool console_failed();

// Whether the run was started without standard input (descriptor 0 is then
// /dev/null, which must not be read as an empty input).
bool console_input_closed();

// Whether a stream goes to a terminal (never while capturing).
bool console_is_terminal(console_stream s);

// The text a capturing console holds for a stream since console_open: its
// first 16 KiB, unless a sink takes it.
std::string_view console_text(console_stream s);

// Hands what a capturing console gathers to sink instead, in order, as a
// stream to descriptors would write it (nullptr: keep it for console_text).
// For callers whose runs write more than console_text keeps.
void console_capture_sink(void (*sink)(console_stream s, const char* text, std::size_t len));
