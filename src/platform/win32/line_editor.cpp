#include "platform/line_editor.h"

// Windows: the console's own line editing serves -i, which reads as
// --stdin does.
bool line_editor_usable() { return false; }

bool line_editor_open(const char* (*)(std::size_t)) { return false; }

line_status line_editor_next(char*, std::size_t, std::size_t& len) {
    len = 0;
    return LINE_END;
}

void line_editor_close() {}
