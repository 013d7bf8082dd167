// The line being edited as bytes, a cursor and what the last kill took:
// the editing keys' actions, apart from any terminal. The cursor stays at
// the first byte of a character (platform/line_text.h).
#pragma once

#include <cstddef>

constexpr std::size_t line_max = 256;  // the longest line the editor keeps, and more

struct line_buffer {
    char text[line_max];
    std::size_t len;
    std::size_t cursor;
    std::size_t cap;  // the most it may hold, at most line_max

    char killed[line_max];  // what Ctrl-K, Ctrl-U, Ctrl-W and Alt-d took, for Ctrl-Y
    std::size_t killed_len;
};

// The line replaced by p[0, n), the cursor at its end.
void line_set(line_buffer& b, const char* p, std::size_t n);

// p[0, n) at the cursor, which moves past it; false (the line unchanged)
// when it would not fit.
bool line_insert(line_buffer& b, const char* p, std::size_t n);

// Takes text[from, to) out of the line, the cursor to `from`, into the
// kill buffer when `keep`.
void line_delete_text(line_buffer& b, std::size_t from, std::size_t to, bool keep);

// Backspace and Delete: the character before and at the cursor.
void line_delete_back(line_buffer& b);
void line_delete_forward(line_buffer& b);

// Ctrl-K, Ctrl-U: to the end and from the start, kept.
void line_kill_to_end(line_buffer& b);
void line_kill_to_start(line_buffer& b);

// Ctrl-W: back over blanks, then to the blank before the word, as a shell
// takes a word; Alt-Backspace: back to the start of the word before the
// cursor, stopping at any character no word holds (platform/line_text.h);
// Alt-d: to the end of the next word. All kept.
void line_kill_word_back(line_buffer& b);
void line_kill_word_back_punct(line_buffer& b);
void line_kill_word_forward(line_buffer& b);

// Ctrl-T: the character before the cursor and the one at it swapped, the
// cursor past both; at the end of the line, the two before it. false (the
// line unchanged) with fewer than two characters to swap.
bool line_transpose(line_buffer& b);

// Ctrl-Y: what was killed last, at the cursor; false when it does not fit.
bool line_yank(line_buffer& b);

// The cursor a character back or on, a word back or on.
void line_move_char_back(line_buffer& b);
void line_move_char_forward(line_buffer& b);
void line_move_word_back(line_buffer& b);
void line_move_word_forward(line_buffer& b);

// The lines before the last edits, for Ctrl-_: the newest last; past its
// room the oldest is dropped.
constexpr std::size_t undo_steps = 64;
struct line_undo {
    char text[undo_steps][line_max];
    std::size_t len[undo_steps];
    std::size_t cursor[undo_steps];
    std::size_t first;
    std::size_t count;
};

// The line as it is, kept as the newest step.
void line_undo_keep(line_undo& u, const line_buffer& b);

// The newest step back into the line and dropped from the steps; false
// (the line unchanged) when none is left.
bool line_undo_back(line_undo& u, line_buffer& b);
