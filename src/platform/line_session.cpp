#include "platform/line_session.h"

#include <cerrno>
#include <cstring>

#include "platform/env_file.h"
#include "platform/line_text.h"
#include "platform/streams.h"

namespace {

constexpr int out_fd = 1;
constexpr std::size_t history_read = 64 * 1024;

// ---------------------------------------------------------------- output

void put_number(line_session& s, std::size_t n) {
    char digits[24];
    std::size_t len = 0;
    do {
        digits[len++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (len > 0) session_put(s, &digits[--len], 1);
}

void put_blanks(line_session& s, std::size_t n) {
    static const char blanks[] = "                                ";
    for (; n > 0;) {
        const std::size_t step = n < sizeof blanks - 1 ? n : sizeof blanks - 1;
        session_put(s, blanks, step);
        n -= step;
    }
}

// The characters of text[from, to), each as it is shown: as it is, or "?".
void put_shown(line_session& s, const char* text, std::size_t len, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to;) {
        std::size_t n;
        const long cp = utf8_decode(text + at, len - at, n);
        if (utf8_shown_as_is(cp))
            session_put(s, text + at, n);
        else
            session_put(s, "?");
        at += n;
    }
}

// The line changed: drawn anew once the keys read ahead are dealt with,
// so that a paste is drawn once, not once a key.
void redraw(line_session& s) { s.owed = true; }

// ---------------------------------------------------------------- the letters Tab completes

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// ---------------------------------------------------------------- editing

void set_text(line_session& s, const char* p, std::size_t n) {
    line_set(s.line, p, n);
    s.shown_from = 0;
    s.too_long = false;
}

// Text typed: into the line, or, where the line is full, dropped, the
// line marked as too long and the bell rung once for it (once for a whole
// paste).
void insert(line_session& s, const char* p, std::size_t n) {
    if (line_insert(s.line, p, n)) return redraw(s);
    s.too_long = true;
    if (s.rang_too_long) return;
    s.rang_too_long = true;
    session_bell(s);
}

// The line emptied or replaced: nothing of it was dropped.
void forget_dropped(line_session& s) {
    if (s.line.len == 0) s.too_long = false;
}

// Up (-1) or down (+1) through the history.
void browse(line_session& s, int step) {
    const std::size_t count = s.history.count;
    if (step < 0 && s.history_shown == 0) return session_bell(s);
    if (step > 0 && s.history_shown == count) return session_bell(s);
    if (s.history_shown == count) {
        std::memcpy(s.draft, s.line.text, s.line.len);
        s.draft_len = s.line.len;
    }
    s.history_shown = step < 0 ? s.history_shown - 1 : s.history_shown + 1;
    if (s.history_shown == count) {
        set_text(s, s.draft, s.draft_len);
    } else {
        std::size_t n;
        const char* line = history_line(s.history, s.history_shown, n);
        set_text(s, line, n <= s.line.cap ? n : s.line.cap);
    }
}

// Whether the completion word fits the letters typed, text[from, from +
// typed), without regard to case.
bool fits_typed(const line_session& s, const char* word, std::size_t from, std::size_t typed) {
    std::size_t i = 0;
    while (i < typed && word[i] != '\0' && lower(s.line.text[from + i]) == lower(word[i])) ++i;
    return i == typed;
}

// Tab: the function name before the cursor completed, with its "(", in the
// case typed; where several names fit, as far as they agree; the second Tab
// in a row lists them.
void complete(line_session& s, bool again) {
    std::size_t from = s.line.cursor;
    while (from > 0 && is_ascii_letter(s.line.text[from - 1])) --from;
    const std::size_t typed = s.line.cursor - from;
    bool upper_case = typed > 0;
    for (std::size_t i = from; i < s.line.cursor; ++i)
        if (s.line.text[i] >= 'a' && s.line.text[i] <= 'z') upper_case = false;
    const char* first = nullptr;
    std::size_t fits = 0;
    std::size_t agreed = 0;  // the length the fitting names share
    for (std::size_t k = 0; const char* name = s.completion(k); ++k) {
        if (!fits_typed(s, name, from, typed)) continue;
        if (fits++ == 0) {
            first = name;
            agreed = std::strlen(name);
        } else {
            std::size_t j = typed;
            while (j < agreed && first[j] == name[j]) ++j;
            agreed = j;
        }
    }
    if (fits == 0) return session_bell(s);
    char more[line_max];
    std::size_t n = 0;
    for (std::size_t i = typed; i < agreed && n < sizeof more - 1; ++i)
        more[n++] = upper_case ? upper(first[i]) : first[i];
    if (fits == 1) more[n++] = '(';
    if (n > 0) {
        insert(s, more, n);
        return session_refresh(s);
    }
    if (!again) return session_bell(s);
    if (s.system->draw_before_list && s.owed) session_refresh(s);  // the line as typed, above the names
    session_put(s, "\r\n");
    std::size_t listed = 0;
    for (std::size_t k = 0; const char* name = s.completion(k); ++k) {
        if (!fits_typed(s, name, from, typed)) continue;
        if (listed++ > 0) session_put(s, "  ");
        for (const char* c = name; *c != '\0'; ++c) {
            const char shown = upper_case ? upper(*c) : *c;
            session_put(s, &shown, 1);
        }
        session_put(s, "(");
    }
    session_put(s, "\r\n");
    s.drawn_cols = 0;
    session_refresh(s);
}

// A line entered: into the history, and the file's end; past its cap the
// file is written anew with its last lines.
void keep_in_history(line_session& s, const char* line, std::size_t n) {
    switch (history_add(s.history, line, n)) {
    case HISTORY_UNCHANGED:  // the same as the last
        break;
    case HISTORY_APPEND:
        if (history_file_append(line, n)) ++s.history.in_file;
        break;
    case HISTORY_REWRITE: {  // what the file holds now, other prompts' lines too, and this line
        const std::size_t lines = history_file_rewrite(line, n, history_lines, s.file_text, sizeof s.file_text);
        if (lines > 0) s.history.in_file = lines;
        break;
    }
    }
}

// Whether text[0, n) holds nothing but blanks: no line worth recalling.
bool blank(const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (text[i] != ' ' && text[i] != '\t') return false;
    return true;
}

// Ends the line: the cursor after it on the screen, then a new row.
void finish_line(line_session& s) {
    s.line.cursor = s.line.len;
    session_refresh(s);
    session_put(s, "\r\n");
}

// Whether the key may change the line's text, for Ctrl-_ to undo.
bool changes_text(key_action a) {
    switch (a) {
    case key_action::insert:
    case key_action::delete_back:
    case key_action::delete_forward:
    case key_action::end_or_delete:
    case key_action::kill_to_end:
    case key_action::kill_to_start:
    case key_action::kill_word_back:
    case key_action::kill_word_back_punct:
    case key_action::kill_word_forward:
    case key_action::yank:
    case key_action::transpose:
    case key_action::history_back:
    case key_action::history_forward:
    case key_action::complete: return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- searching the history

// Looks for the search text from the entry k on (k < count), in the
// search's direction: the line the entry found, the cursor where the text
// begins; the bell and the line unchanged when none holds it.
void search_from(line_session& s, std::size_t k) {
    std::size_t found, at;
    const history_ring& h = s.history;
    if (k < h.count && history_find(h, s.search_text, s.search_len, k, s.search_older, found, at)) {
        std::size_t n;
        const char* line = history_line(h, found, n);
        set_text(s, line, n <= s.line.cap ? n : s.line.cap);
        s.line.cursor = at;
        s.search_found = found;
        s.search_failed = false;
    } else {
        s.search_failed = true;
        session_bell(s);
    }
}

// Ctrl-R (older) or Ctrl-S: the search begun, or the next match in that
// direction; with nothing typed yet, the text looked for last.
void search_again(line_session& s, bool older) {
    const std::size_t count = s.history.count;
    if (!s.searching) {
        s.searching = true;
        s.search_found = count;
        s.search_failed = false;
        s.before_search = s.line;
        s.search_older = older;
        if (s.search_len > 0) s.search_last_len = s.search_len;
        s.search_len = 0;
        return redraw(s);
    }
    s.search_older = older;
    if (s.search_len == 0) s.search_len = s.search_last_len;
    if (s.search_len == 0) return redraw(s);
    std::size_t k;
    if (s.search_found == count)
        k = older ? count - 1 : count;
    else
        k = older ? s.search_found - 1 : s.search_found + 1;  // past 0: no entry
    search_from(s, k);
    redraw(s);
}

// A key while searching: true when it was the search's; false when it ends
// the search with the line found, for the key to act on it.
bool search_key(line_session& s, const line_key& key) {
    const std::size_t count = s.history.count;
    switch (key.action) {
    case key_action::search_back:
    case key_action::search_forward: search_again(s, key.action == key_action::search_back); return true;
    case key_action::insert:
        if (s.search_len + key.len <= sizeof s.search_text) {
            std::memcpy(s.search_text + s.search_len, key.text, key.len);
            s.search_len += key.len;
        }
        // the entry found so far first: it may hold the longer text too
        search_from(s, s.search_found < count ? s.search_found : s.search_older ? count - 1 : count);
        redraw(s);
        return true;
    case key_action::delete_back:  // a character less to look for: from the newest again
        if (s.search_len > 0) s.search_len = line_prev_char(s.search_text, s.search_len, s.search_len);
        if (s.search_len == 0) {
            s.search_failed = false;
        } else {
            search_from(s, s.search_older ? count - 1 : 0);
        }
        redraw(s);
        return true;
    case key_action::cancel:
    case key_action::escape:
    case key_action::interrupt:  // the line as it was before
        s.line = s.before_search;
        s.shown_from = 0;
        s.searching = false;
        redraw(s);
        return key.action != key_action::interrupt;
    case key_action::redraw:
    case key_action::nothing: return true;
    default:
        s.searching = false;
        s.history_shown = s.search_found;
        redraw(s);
        return false;
    }
}

// What a key does to the line.
void act(line_session& s, const line_key& key) {
    line_buffer& b = s.line;
    const bool last_was_tab = s.last_action == key_action::complete;
    switch (key.action) {
    case key_action::insert: return insert(s, key.text, key.len);
    case key_action::redraw: break;
    case key_action::home: b.cursor = 0; break;
    case key_action::end: b.cursor = b.len; break;
    case key_action::char_back: line_move_char_back(b); break;
    case key_action::char_forward: line_move_char_forward(b); break;
    case key_action::word_back: line_move_word_back(b); break;
    case key_action::word_forward: line_move_word_forward(b); break;
    case key_action::delete_back: line_delete_back(b); break;
    case key_action::delete_forward:
    case key_action::end_or_delete: line_delete_forward(b); break;
    case key_action::kill_to_end: line_kill_to_end(b); break;
    case key_action::kill_to_start: line_kill_to_start(b); break;
    case key_action::kill_word_back: line_kill_word_back(b); break;
    case key_action::kill_word_back_punct: line_kill_word_back_punct(b); break;
    case key_action::transpose:
        if (!line_transpose(b)) session_bell(s);
        break;
    case key_action::escape:
    case key_action::cancel: break;
    case key_action::kill_word_forward: line_kill_word_forward(b); break;
    case key_action::yank:
        if (!line_yank(b)) session_bell(s);
        break;
    case key_action::clear_screen:
        if (s.sequences) session_put(s, "\x1b[H\x1b[2J");
        break;
    case key_action::history_back: browse(s, -1); break;
    case key_action::history_forward: browse(s, +1); break;
    case key_action::interrupt:  // the line is dropped, a new one begins
        b.cursor = b.len;
        session_refresh(s);
        session_put(s, "^C\r\n");
        s.drawn_cols = 0;
        b.len = b.cursor = s.shown_from = 0;
        s.history_shown = s.history.count;
        s.undo.count = 0;
        break;
    case key_action::suspend: return s.system->suspend();
    case key_action::search_back:
    case key_action::search_forward: return search_again(s, key.action == key_action::search_back);
    case key_action::complete: return complete(s, last_was_tab);
    default: return;
    }
    forget_dropped(s);
    redraw(s);
}

// A key that edits the line or moves in it (not one that ends the line),
// kept for Ctrl-_ where it changes the text.
void edit(line_session& s, const line_key& key) {
    line_buffer& b = s.line;
    if (key.action == key_action::undo) {
        if (!line_undo_back(s.undo, b)) session_bell(s);
        forget_dropped(s);
        return redraw(s);
    }
    if (!changes_text(key.action)) return act(s, key);
    const line_buffer was = b;
    act(s, key);
    const bool changed = was.len != b.len || std::memcmp(was.text, b.text, b.len) != 0;
    // a run of typing is undone at once
    const bool typing_on = key.action == key_action::insert && s.last_action == key_action::insert;
    if (changed && !typing_on) line_undo_keep(s.undo, was);
}

}  // namespace

void session_flush(line_session& s) {
    if (s.out_len > 0) (void)stream_write(out_fd, s.out, s.out_len);
    s.out_len = 0;
}

void session_put(line_session& s, const char* p, std::size_t n) {
    if (s.out_len + n > sizeof s.out) session_flush(s);
    if (n > sizeof s.out) {
        (void)stream_write(out_fd, p, n);
        return;
    }
    std::memcpy(s.out + s.out_len, p, n);
    s.out_len += n;
}

void session_put(line_session& s, const char* text) { session_put(s, text, std::strlen(text)); }

void session_bell(line_session& s) {
    session_put(s, "\a");
    session_flush(s);
}

// A line scrolled sideways shows "<" in place of the prompt's last column
// while some of it is hidden to the left, ">" in the row's last column
// while some is hidden to the right. Without terminal sequences the row is
// written again from its start, blanks over what was drawn before past the
// line's end, and written again up to the cursor.
void session_refresh(line_session& s) {
    s.owed = false;
    const line_buffer& b = s.line;
    // the prompt: "> ", or the search's with what it looks for
    char shown_prompt[line_max + 32];
    std::size_t prompt_len = 0;
    const auto add = [&](const char* p, std::size_t n) {
        if (prompt_len + n > sizeof shown_prompt) n = sizeof shown_prompt - prompt_len;
        std::memcpy(shown_prompt + prompt_len, p, n);
        prompt_len += n;
    };
    if (s.searching) {
        if (s.search_failed)
            add("(failed ", 8);
        else
            add("(", 1);
        if (s.search_older) add("reverse-", 8);
        add("i-search)'", 10);
        add(s.search_text, s.search_len);
        add("': ", 3);
    } else {
        add(line_prompt, sizeof line_prompt - 1);
    }
    const std::size_t prompt_width = line_columns(shown_prompt, prompt_len, 0, prompt_len);
    const std::size_t cols = s.system->columns();
    const std::size_t room = line_room(cols, prompt_width);
    s.shown_from = line_scroll(b.text, b.len, s.shown_from, b.cursor, room);
    const std::size_t end = line_shown_end(b.text, b.len, s.shown_from, room);
    const bool left_hidden = s.shown_from > 0 && prompt_len > 0;
    const bool right_hidden = end < b.len && cols > 1;
    const auto put_prompt = [&] {
        if (left_hidden) {
            session_put(s, shown_prompt, prompt_len - 1);
            session_put(s, "<");
        } else {
            session_put(s, shown_prompt, prompt_len);
        }
    };
    session_put(s, "\r");
    put_prompt();
    put_shown(s, b.text, b.len, s.shown_from, end);
    const std::size_t to_cursor = prompt_width + line_columns(b.text, b.len, s.shown_from, b.cursor);
    if (s.sequences) {
        session_put(s, "\x1b[K\r");
        if (right_hidden) {  // written after the erase, which would take it at the row's end
            session_put(s, "\x1b[");
            put_number(s, cols - 1);
            session_put(s, "C>\r");
        }
        if (to_cursor > 0) {
            session_put(s, "\x1b[");
            put_number(s, to_cursor);
            session_put(s, "C");
        }
    } else {
        std::size_t drawn = prompt_width + line_columns(b.text, b.len, s.shown_from, end);
        if (right_hidden) {
            put_blanks(s, cols - 1 - drawn);
            session_put(s, ">");
            drawn = cols;
        }
        if (s.drawn_cols > drawn) put_blanks(s, s.drawn_cols - drawn);
        s.drawn_cols = drawn;
        session_put(s, "\r");
        put_prompt();
        put_shown(s, b.text, b.len, s.shown_from, b.cursor);
    }
    session_flush(s);
}

void session_load_history(line_session& s) {
    bool whole;
    const std::size_t len = history_file_read(
        s.file_text, sizeof s.file_text < history_read ? sizeof s.file_text : history_read, whole);
    history_load(s.history, s.file_text, len, whole);
}

void session_begin(line_session& s, std::size_t cap, bool ring_again) {
    line_buffer& b = s.line;
    b.cap = cap < line_max ? cap : line_max;
    b.len = b.cursor = s.shown_from = 0;
    s.drawn_cols = 0;
    s.too_long = false;
    if (ring_again) s.rang_too_long = false;
    s.history_shown = s.history.count;
    s.undo.count = 0;
    s.searching = false;
    s.last_action = key_action::nothing;
}

bool session_key(line_session& s, const line_key& key, line_status& st) {
    if (s.searching && search_key(s, key)) {
        s.last_action = key.action;
        return false;
    }
    const line_buffer& b = s.line;
    bool done = true;
    switch (key.action) {
    case key_action::input_stopped: errno = EINTR; [[fallthrough]];
    case key_action::input_error:
        st = LINE_ERROR;
        session_put(s, "\r\n");
        break;
    case key_action::input_end:
        if (s.system->end_keeps_text) {
            st = b.len > 0 || s.too_long ? LINE_OK : LINE_END;
            finish_line(s);
            break;
        }
        [[fallthrough]];
    case key_action::input_cut:
        st = LINE_END;
        session_put(s, "\r\n");
        break;
    case key_action::enter:
        st = LINE_OK;
        finish_line(s);
        break;
    case key_action::suspend:
        if (!s.system->suspend_ends_empty) {
            edit(s, key);
            done = false;
            break;
        }
        [[fallthrough]];
    case key_action::end_or_delete:  // Ctrl-D, and Ctrl-Z where the system has it so, on an empty line: the end
        if (b.len == 0 && !s.too_long) {
            st = LINE_END;
            session_put(s, key.action == key_action::suspend ? "^Z\r\n" : "\r\n");
            break;
        }
        edit(s, key);
        done = false;
        break;
    case key_action::nothing: done = false; break;
    default:
        edit(s, key);
        done = false;
        break;
    }
    s.last_action = key.action;
    return done;
}

line_status session_end(line_session& s, line_status st, char* buf, std::size_t& len) {
    const line_buffer& b = s.line;
    if (st == LINE_OK) {
        std::memcpy(buf, b.text, b.len);
        len = b.len;
        if (s.too_long) return LINE_TOO_LONG;  // not kept: what it recalled would be another line
        if (!blank(b.text, b.len)) keep_in_history(s, b.text, b.len);
    }
    return st;
}
