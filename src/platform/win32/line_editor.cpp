#include "platform/line_editor.h"

#include "platform/streams.h"

// Windows: the console's own line editing serves -i, in its cooked mode,
// which edits a line and recalls the session's earlier ones; the program
// writes the prompt before each line and reads the lines as --stdin does,
// as UTF-16 from the console; Ctrl-Z Enter ends them (platform/win32/streams.cpp).
// The console has no way to wake its reader on Tab short of reading in
// UTF-16 apart from --stdin's bytes, so names are not completed and no
// history file is kept.
bool line_editor_usable() { return stream_is_terminal(0) && stream_is_terminal(1); }

bool line_editor_open(const char* (*)(std::size_t)) { return true; }

line_status line_editor_next(char* buf, std::size_t cap, std::size_t& len) {
    len = 0;
    if (stream_write(1, "> ", 2) != 0) return LINE_ERROR;
    return line_input_next(buf, cap, len);
}

void line_editor_close() {}
