// A line of UTF-8 text as a terminal shows it: its characters (a base
// character with the marks that combine with it), the columns each takes,
// its words, and the part of it that is drawn on one row. A byte that
// begins no valid sequence is a character of its own, shown as one "?".
// The line editor's rules, apart from any terminal.
#pragma once

#include <cstddef>

// The code point of the UTF-8 sequence at s (n > 0 bytes available) and its
// length, or -1 for a byte that begins no valid sequence (length 1).
long utf8_decode(const char* s, std::size_t n, std::size_t& len);

// The columns a code point takes: none for a combining mark, two for East
// Asian wide and full-width forms and emoji, one for the rest; a control
// character or no character (-1) is shown as one "?".
std::size_t utf8_columns(long cp);

// Whether the code point is written as it is (not as "?").
bool utf8_shown_as_is(long cp);

// The start of the character after the one at `at` in text[0, len), past
// the marks that combine with it; the start of the character before `at`
// (at > 0).
std::size_t line_next_char(const char* text, std::size_t len, std::size_t at);
std::size_t line_prev_char(const char* text, std::size_t len, std::size_t at);

// The columns text[from, to) takes on the screen.
std::size_t line_columns(const char* text, std::size_t len, std::size_t from, std::size_t to);

// Words are runs of ASCII letters, digits and bytes of other characters;
// the start of the word before `at`, and the end of the word after it.
bool line_word_char(char c);
std::size_t line_word_back(const char* text, std::size_t at);
std::size_t line_word_forward(const char* text, std::size_t len, std::size_t at);

// The columns of a row of `cols` left for the line after a prompt of
// prompt_cols: all but the last, where the cursor stays; at least one.
std::size_t line_room(std::size_t cols, std::size_t prompt_cols);

// The first byte to draw, from the one drawn last time: the cursor's
// character at the latest, and late enough that the cursor is at most room
// columns on.
std::size_t line_scroll(const char* text, std::size_t len, std::size_t shown_from, std::size_t cursor,
                        std::size_t room);

// The end of what is drawn from `from`: the characters that fit in room.
std::size_t line_shown_end(const char* text, std::size_t len, std::size_t from, std::size_t room);
