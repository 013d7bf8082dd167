/*
 * Holds entered lines in a fixed ring and decides how the history file must change after each one.
 * Loading passes the file's text through the same keeping step as a newly entered line, so both
 * skip empty lines and immediate repeats. The ring's count and in_file differ: in_file counts
 * lines in the file, and adding a line leaves it alone, so it has to be updated after the write.
 * Merging works on raw file text and never touches the ring.
 */
#include "platform/history_ring.h"

#include <cstring>

const char* history_line(const history_ring& h, std::size_t k, std::size_t& n) {
    const std::size_t i = (h.first + k) % history_lines;
    n = h.len[i];
    return h.line[i];
}

bool history_remember(history_ring& h, const char* line, std::size_t n) {
    if (n == 0) return false;
    if (h.count > 0) {
        std::size_t last_len;
        const char* last = history_line(h, h.count - 1, last_len);
        if (last_len == n && std::memcmp(last, line, n) == 0) return false;
    }
    std::size_t slot;
    if (h.count < history_lines) {
        slot = (h.first + h.count++) % history_lines;
    } else {
        // A full ring reuses its oldest slot: with first at 3, the line goes into slot 3 and first
        // becomes 4, which makes slot 3 the newest, k = 499.
        slot = h.first;
        h.first = (h.first + 1) % history_lines;
    }
    // n must not exceed line_max, the size of a slot.
    std::memcpy(h.line[slot], line, n);
    h.len[slot] = n;
    return true;
}

history_step history_add(history_ring& h, const char* line, std::size_t n) {
    if (!history_remember(h, line, n)) return HISTORY_UNCHANGED;
    // With 499 lines in the file the new one is appended as the 500th; with 500 the file is
    // rewritten.
    return h.in_file + 1 > history_lines ? HISTORY_REWRITE : HISTORY_APPEND;
}

void history_load(history_ring& h, const char* text, std::size_t len, bool whole) {
    h.first = h.count = 0;
    std::size_t at = 0;
    if (!whole) {  // the first line read may be the end of a longer one
        const void* nl = std::memchr(text, '\n', len);
        // Without any newline the whole text is one partial line, and nothing is loaded.
        at = nl != nullptr ? std::size_t(static_cast<const char*>(nl) - text) + 1 : len;
    }
    std::size_t lines = 0;
    while (at < len) {
        const void* nl = std::memchr(text + at, '\n', len - at);
        const std::size_t end = nl != nullptr ? std::size_t(static_cast<const char*>(nl) - text) : len;
        const std::size_t n = end - at;
        if (n > 0 && n < line_max) history_remember(h, text + at, n);
        // Skipped lines count too, since they still take up a line in the file.
        ++lines;
        at = end + 1;
    }
    // One past the cap makes the next kept line a HISTORY_REWRITE.
    h.in_file = whole ? lines : history_lines + 1;
}

std::size_t history_text(const history_ring& h, char* out) {
    std::size_t n = 0;
    for (std::size_t k = 0; k < h.count; ++k) {
        std::size_t len;
        const char* line = history_line(h, k, len);
        std::memcpy(out + n, line, len);
        n += len;
        out[n++] = '\n';
    }
    return n;
}

bool history_find(const history_ring& h, const char* text, std::size_t n, std::size_t k, bool older, std::size_t& found,
                  std::size_t& at) {
    for (std::size_t i = k; i < h.count; i = older ? i - 1 : i + 1) {  // past 0, i wraps to no index
        std::size_t len;
        const char* line = history_line(h, i, len);
        // Adding n to from, rather than subtracting it from len, keeps a text longer than the line
        // from wrapping the unsigned bound.
        for (std::size_t from = 0; from + n <= len; ++from)
            if (std::memcmp(line + from, text, n) == 0) {
                found = i;
                at = from;
                return true;
            }
    }
    return false;
}

std::size_t history_merged(char* work, std::size_t& len, bool cut, const char* line, std::size_t n, std::size_t keep,
                           std::size_t& lines) {
    std::size_t start = 0;
    if (cut) {
        const void* nl = std::memchr(work, '\n', len);
        start = nl != nullptr ? std::size_t(static_cast<const char*>(nl) - work) + 1 : len;
    }
    if (len > start && work[len - 1] != '\n') work[len++] = '\n';
    std::memcpy(work + len, line, n);
    len += n;
    work[len++] = '\n';
    // the start of the last `keep` lines
    std::size_t k = 0;
    // The final newline is met with k = 0, so the match is the newline just before the kept lines.
    // For "a\nb\nc\n" and keep = 2 that is the one after "a", and start becomes 2. With fewer
    // newlines start stays put.
    for (std::size_t at = len; at > start; --at)
        if (work[at - 1] == '\n' && k++ == keep) {
            start = at;
            break;
        }
    lines = 0;
    for (std::size_t i = start; i < len; ++i) lines += work[i] == '\n';
    return start;
}
