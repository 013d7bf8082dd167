// The line editor of "plovik -i" at a terminal: a prompt, editing keys,
// the history of earlier sessions and Tab completion of the words it is
// given. The terminal is in raw mode only while a line is read, and is put
// back as it was whichever way the read ends. Each system has its own
// file: platform/posix/line_editor.cpp, platform/win32/line_editor.cpp.
#pragma once

#include <cstddef>

#include "platform/line_input.h"

// Whether the editor can run: standard input and output are both
// terminals. On a POSIX terminal that TERM does not name, or names as
// "dumb", it writes the prompt alone and the terminal reads the line.
bool line_editor_usable();

// Readies the editor: word(i) is the i-th of the names Tab completes (each
// followed by "("), nullptr after the last; the history of
// earlier sessions is read. false when the editor cannot run (no memory
// for it): the lines are then read as --stdin reads them.
bool line_editor_open(const char* (*word)(std::size_t i));

// The next line the user enters (without its newline, not terminated) into
// buf, which holds cap bytes, its length in len: LINE_OK, LINE_TOO_LONG
// when more was typed than buf holds (its first bytes in buf), LINE_END at
// the end of the input (Ctrl-D on an empty line), LINE_ERROR when the
// terminal could not be read or a stop signal (platform/stop_signals.h)
// came. A line entered is added to the history, unless it is blank or too
// long.
line_status line_editor_next(char* buf, std::size_t cap, std::size_t& len);

// Lets go of what the editor holds.
void line_editor_close();
