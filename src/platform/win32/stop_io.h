// Between the console's control handler (platform/win32/stop_signals.cpp),
// which runs on a thread of its own, and the reads and writes of the
// standard streams on the main thread (platform/win32/streams.cpp): a stop
// cancels a read or write that waits, and nothing else the main thread
// does, the memory file's reads and writes least of all.
#pragma once

// Before a read or write of a standard stream that may wait: false when a
// stop has come already (the call is then not made); true otherwise, and
// from now until stop_io_end a stop cancels the call.
bool stop_io_begin();

// After the call: a stop no longer cancels anything.
void stop_io_end();

// A console read that Ctrl-C or Ctrl-Break ended returns before the
// control handler has run: whether a stop comes within a moment, while
// the batch is catching them.
bool stop_io_came();
