// The line editor's session at the prompt of -i, apart from any system:
// the line being edited and its undo, the history with its browsing, its
// search and its file, Tab's completion, what each key does, and the row
// drawn with the prompt and the line. Each system's editor
// (posix/line_editor.cpp, win32/line_editor.cpp) reads the keys, sets its
// terminal's or console's modes, writes the bytes drawn and gives the
// session what only it knows through a line_system.
#pragma once

#include <cstddef>

#include "platform/history_ring.h"
#include "platform/line_buffer.h"
#include "platform/line_input.h"
#include "platform/line_keys.h"

// What the system's editor does its own way.
struct line_system {
    std::size_t (*columns)();  // the columns of a row of the screen
    void (*suspend)();         // Ctrl-Z on a line with text
    bool end_keeps_text;       // the input's end after text enters it (else drops it)
    bool suspend_ends_empty;   // Ctrl-Z on an empty line ends the input, shown as "^Z"
    bool draw_before_list;     // the line drawn, where the screen is behind it, before Tab lists names
};

constexpr char line_prompt[] = "> ";

struct line_session {
    const line_system* system;
    const char* (*completion)(std::size_t i);  // the words Tab completes

    line_buffer line;        // the line being edited
    std::size_t shown_from;  // its first byte on the screen
    std::size_t drawn_cols;  // the columns drawn last time, prompt included, for a plain redraw to blank
    bool sequences;          // the screen takes terminal sequences: else the row is drawn as plain text
    bool too_long;           // more was typed than the line holds: the rest was dropped
    bool rang_too_long;      // the bell for it has rung, for this line or this paste
    bool owed;               // the screen is behind the line: drawn before the next wait
    line_undo undo;          // the line before its last edits
    key_action last_action;  // the key before, for Tab twice and for typing undone at once

    // Ctrl-R and Ctrl-S: searching the history, older or newer, for
    // search_text, found in the entry search_found (history.count: none yet,
    // the line as it was); the line as it was before, for Ctrl-G.
    bool searching;
    bool search_older;
    bool search_failed;
    char search_text[line_max];
    std::size_t search_len;
    std::size_t search_last_len;  // of the text the search before looked for, still in search_text
    std::size_t search_found;
    line_buffer before_search;

    // The history; browsing: the entry shown (count: the line being typed,
    // kept in draft meanwhile).
    history_ring history;
    std::size_t history_shown;
    char draft[line_max];
    std::size_t draft_len;

    // Output of one refresh, written at once to the standard output.
    char out[4096];
    std::size_t out_len;

    // The history file's text as read or written.
    char file_text[history_text_max];
};

// Output, gathered and written at once; the bell, written at once.
void session_put(line_session& s, const char* p, std::size_t n);
void session_put(line_session& s, const char* text);
void session_flush(line_session& s);
void session_bell(line_session& s);

// Draws the prompt (or the search's) and as much of the line as fits on
// one row, scrolled so that the cursor is on it, and puts the cursor in
// its place.
void session_refresh(line_session& s);

// The history from its file, as the session starts.
void session_load_history(line_session& s);

// A new line begun, of at most cap bytes; the bell for a line too long
// rung again (not when the line begins inside the paste that rang it).
void session_begin(line_session& s, std::size_t cap, bool ring_again);

// What the key does; true when it ends the line, with st its status.
bool session_key(line_session& s, const line_key& key, line_status& st);

// The line ended with st: where it was entered (LINE_OK) it is copied to
// buf and kept in the history; the status to return.
line_status session_end(line_session& s, line_status st, char* buf, std::size_t& len);
