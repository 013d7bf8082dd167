// The line editor's history: the last lines entered, oldest first, in a
// ring, and what its file needs when a line is added. The file holds one
// line a line; it grows by a line at a time until it would pass the cap,
// and is then written anew with the lines the ring holds.
#pragma once

#include <cstddef>

#include "platform/line_buffer.h"

constexpr std::size_t history_lines = 500;  // the history keeps the last lines entered

struct history_ring {
    char line[history_lines][line_max];
    std::size_t len[history_lines];
    std::size_t first;
    std::size_t count;
    std::size_t in_file;  // the lines the file holds, as far as known
};

// The k-th line kept, oldest first (k < count), and its length.
const char* history_line(const history_ring& h, std::size_t k, std::size_t& n);

// Searching: the nearest line kept from the k-th (k < count) on, toward
// the older ones (older) or the newer, that holds text[0, n); its index in
// found and where the text begins in it in at. false when none does.
bool history_find(const history_ring& h, const char* text, std::size_t n, std::size_t k, bool older, std::size_t& found,
                  std::size_t& at);

// Keeps line[0, n) as the newest, dropping the oldest past the cap; an
// empty line and the newest line again are not kept (false).
bool history_remember(history_ring& h, const char* line, std::size_t n);

// What the file needs after a line entered.
enum history_step {
    HISTORY_UNCHANGED,  // the line was not kept
    HISTORY_APPEND,     // the line at the file's end (in_file one more once written)
    HISTORY_REWRITE,    // the file anew, with history_text (in_file = count once written)
};
history_step history_add(history_ring& h, const char* line, std::size_t n);

// The ring from the file's text[0, len): whole, or its last part only, whose
// first line may be the end of a longer one and is left out. Lines longer
// than the editor keeps are left out; a file read in part is written anew
// at the next line.
void history_load(history_ring& h, const char* text, std::size_t len, bool whole);

// The history file's text anew, for a rewrite past the cap: work[0, len)
// holds its last bytes as read, from past its start when `cut` (then the
// first line, perhaps the end of a longer one, is left out), and has room
// for n + 2 bytes more. A newline is added where the text lacks its last
// one, then `line` (n bytes) and a newline, and only the last `keep` lines
// are kept. The kept text's start in work; len becomes its end, and
// `lines` the number of its lines.
std::size_t history_merged(char* work, std::size_t& len, bool cut, const char* line, std::size_t n, std::size_t keep,
                           std::size_t& lines);

// The file's text of the lines kept into out (history_text_max bytes);
// its length.
constexpr std::size_t history_text_max = history_lines * line_max;
std::size_t history_text(const history_ring& h, char* out);
