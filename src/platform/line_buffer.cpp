/*
 * Edits a line held as bytes plus a cursor. Deletions and kills work out a byte range and hand it
 * to one routine, which closes the gap, moves the cursor and, for kills, fills the buffer that
 * yanking inserts from. Character and word boundaries come from the line_text helpers, so the
 * cursor does not land inside a character. Undo is a separate ring of whole-line snapshots, which
 * has to be given the line before an edit changes it.
 */
#include "platform/line_buffer.h"

#include <cstring>

#include "platform/line_text.h"

// Does not check n against cap, unlike line_insert; n must fit line_max.
void line_set(line_buffer& b, const char* p, std::size_t n) {
    std::memcpy(b.text, p, n);
    b.len = n;
    b.cursor = n;
}

bool line_insert(line_buffer& b, const char* p, std::size_t n) {
    if (b.len + n > b.cap) return false;
    // The tail moves first, since the new bytes would overwrite it; the ranges may overlap, hence
    // memmove.
    std::memmove(b.text + b.cursor + n, b.text + b.cursor, b.len - b.cursor);
    std::memcpy(b.text + b.cursor, p, n);
    b.len += n;
    b.cursor += n;
    return true;
}

void line_delete_text(line_buffer& b, std::size_t from, std::size_t to, bool keep) {
    // An empty range returns before the kill buffer is touched, so Ctrl-K at the end of the line
    // keeps the earlier kill.
    if (from >= to) return;
    if (keep) {
        // Replaces the previous kill; successive kills do not add up.
        std::memcpy(b.killed, b.text + from, to - from);
        b.killed_len = to - from;
    }
    std::memmove(b.text + from, b.text + to, b.len - to);
    b.len -= to - from;
    b.cursor = from;
}

void line_delete_back(line_buffer& b) {
    if (b.cursor > 0) line_delete_text(b, line_prev_char(b.text, b.len, b.cursor), b.cursor, false);
}

void line_delete_forward(line_buffer& b) {
    if (b.cursor < b.len) line_delete_text(b, b.cursor, line_next_char(b.text, b.len, b.cursor), false);
}

void line_kill_to_end(line_buffer& b) { line_delete_text(b, b.cursor, b.len, true); }

void line_kill_to_start(line_buffer& b) { line_delete_text(b, 0, b.cursor, true); }

// Only the space character separates words here. In "foo bar  " with the cursor at 9, the first
// loop stops at 7 and the second at 4, leaving "foo ".
void line_kill_word_back(line_buffer& b) {
    std::size_t at = b.cursor;
    while (at > 0 && b.text[at - 1] == ' ') --at;
    while (at > 0 && b.text[at - 1] != ' ') --at;
    line_delete_text(b, at, b.cursor, true);
}

void line_kill_word_back_punct(line_buffer& b) {
    line_delete_text(b, line_word_back(b.text, b.cursor), b.cursor, true);
}

void line_kill_word_forward(line_buffer& b) {
    line_delete_text(b, b.cursor, line_word_forward(b.text, b.len, b.cursor), true);
}

bool line_yank(line_buffer& b) { return line_insert(b, b.killed, b.killed_len); }

void line_move_char_back(line_buffer& b) {
    if (b.cursor > 0) b.cursor = line_prev_char(b.text, b.len, b.cursor);
}

void line_move_char_forward(line_buffer& b) {
    if (b.cursor < b.len) b.cursor = line_next_char(b.text, b.len, b.cursor);
}

void line_move_word_back(line_buffer& b) { b.cursor = line_word_back(b.text, b.cursor); }

void line_move_word_forward(line_buffer& b) { b.cursor = line_word_forward(b.text, b.len, b.cursor); }

bool line_transpose(line_buffer& b) {
    std::size_t at = b.cursor;
    if (at == b.len && at > 0) at = line_prev_char(b.text, b.len, at);  // at the end: the last two
    // Stops an empty line, a cursor at the start, and a line of one character, where the step back
    // above reached 0.
    if (at == 0 || at == b.len) return false;
    const std::size_t from = line_prev_char(b.text, b.len, at);
    const std::size_t to = line_next_char(b.text, b.len, at);
    // The two characters may differ in byte length, so they are joined in swapped order here and
    // copied back as one block; the line's length stays the same. "abc" with the cursor at 3
    // becomes "acb".
    char swapped[line_max];
    std::memcpy(swapped, b.text + at, to - at);
    std::memcpy(swapped + (to - at), b.text + from, at - from);
    std::memcpy(b.text + from, swapped, to - from);
    b.cursor = to;
    return true;
}

void line_undo_keep(line_undo& u, const line_buffer& b) {
    // Dropping the oldest step frees the slot that is filled next: with first 0 and count 64,
    // first becomes 1, count 63, and the slot is 64 % 64 = 0.
    if (u.count == undo_steps) {
        u.first = (u.first + 1) % undo_steps;
        --u.count;
    }
    const std::size_t at = (u.first + u.count) % undo_steps;
    std::memcpy(u.text[at], b.text, b.len);
    u.len[at] = b.len;
    u.cursor[at] = b.cursor;
    ++u.count;
}

bool line_undo_back(line_undo& u, line_buffer& b) {
    if (u.count == 0) return false;
    const std::size_t top = (u.first + u.count - 1) % undo_steps;
    // Only text, length and cursor come back; the kill buffer keeps what it held.
    std::memcpy(b.text, u.text[top], u.len[top]);
    b.len = u.len[top];
    b.cursor = u.cursor[top];
    --u.count;
    return true;
}
