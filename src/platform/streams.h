// The standard streams as the system gives them to the console and the
// line input: numbered 0 (input), 1 (output) and 2 (error). Each system has
// its own file: platform/posix/streams.cpp, platform/win32/streams.cpp.
#pragma once

#include <cstddef>

// Which of the three streams the process was started without.
struct streams_found {
    bool in_closed;
    bool out_closed;
    bool err_closed;
};

// Readies the streams for a run that writes to them and says which are
// missing. Called once a run, before any other call here.
streams_found streams_open();

// Writes all n bytes to stream `s`, in the system's line ends; 0, or the
// errno of the write that failed. A stream that another process made
// non-blocking is waited for until it takes more.
int stream_write(int s, const char* p, std::size_t n);

// Whether n bytes written to stream `s` now would go out at once, without
// waiting for a reader or a terminal (a write that would fail at once
// counts: it waits for nothing). A system that cannot tell says yes.
bool stream_ready(int s, std::size_t n);

// Reads up to n bytes of stream `s` into buf: how many, 0 at its end, -1
// on an error with errno set. A stream made non-blocking is waited for.
long stream_read(int s, char* buf, std::size_t n);

// Whether stream `s` is a terminal.
bool stream_is_terminal(int s);
