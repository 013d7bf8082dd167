// The line editor of "plovik -i" at a Windows console: the console's key
// events (ReadConsoleInputW) turned into the bytes a terminal elsewhere
// sends for the same keys, read by the same key decoder, edited with the
// same actions and history as on a POSIX terminal (platform/line_keys.h,
// line_buffer.h, history_ring.h, line_text.h), and the line drawn with the
// console's terminal sequences where it takes them, by plain text
// otherwise. The console's modes are changed only while a line is read and
// put back as they were whichever way the read ends: Enter, Ctrl-D or
// Ctrl-Z on an empty line, Ctrl-Break, the console closed. Ctrl-C drops the
// line being typed, as at a terminal elsewhere. Where the console's modes
// cannot be changed, the console's own line editing reads the lines, as
// --stdin does (platform/win32/streams.cpp).
#include "platform/line_editor.h"

#define NOGDI  // wingdi.h's ERROR would stand for key_input::ERROR
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/env_file.h"
#include "platform/history_ring.h"
#include "platform/line_buffer.h"
#include "platform/line_keys.h"
#include "platform/line_text.h"
#include "platform/stop_signals.h"
#include "platform/streams.h"

namespace {

constexpr int out_fd = 1;
constexpr char prompt[] = "> ";
constexpr std::size_t history_read = 64 * 1024;
constexpr DWORD wait_step_ms = 50;  // how often a wait for a key looks for a stop

// ---------------------------------------------------------------- the editor's state

// All of it lies in memory of its own, allocated when the editor starts,
// so that a run without the editor has none of it.
struct editor_state {
    const char* (*completion)(std::size_t i);  // the words Tab completes

    line_buffer line;        // the line being edited
    std::size_t shown_from;  // its first byte on the screen
    std::size_t drawn_cols;  // the columns drawn last time, prompt included, for a plain redraw to blank
    bool too_long;           // more was typed than the line holds: the rest was dropped
    bool rang_too_long;      // the bell for it has rung, for this line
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

    // The key events looked at in the console's input (events_at of them
    // used, and taken out of it before more are looked at or the line
    // ends: what is typed ahead past the line stays for whoever reads
    // next), and the bytes of the one being read: a key's bytes are all
    // there before its first is read, so that an Escape typed alone is
    // told from a key's sequence.
    INPUT_RECORD events[128];
    INPUT_RECORD used[128];
    DWORD events_at;
    DWORD events_end;
    char pending[64];
    std::size_t pending_at;
    std::size_t pending_end;
    wchar_t high_surrogate;  // the first half of a character whose second is still to come
    key_reader keys;

    HANDLE in;
    HANDLE out;
    DWORD in_mode;  // the console's modes outside a read
    DWORD out_mode;
    bool raw;
    bool sequences;        // the console takes terminal sequences now
    bool probed;           // whether it acts on them has been seen
    bool takes_sequences;  // it does

    // Output of one refresh, written at once.
    char text_out[4096];
    std::size_t out_len;

    // The history file's text as read or written.
    char file_text[history_text_max];
};

editor_state* ed;

// ---------------------------------------------------------------- output

void flush_out() {
    if (ed->out_len > 0) (void)stream_write(out_fd, ed->text_out, ed->out_len);
    ed->out_len = 0;
}

void put(const char* p, std::size_t n) {
    if (ed->out_len + n > sizeof ed->text_out) flush_out();
    if (n > sizeof ed->text_out) {
        (void)stream_write(out_fd, p, n);
        return;
    }
    std::memcpy(ed->text_out + ed->out_len, p, n);
    ed->out_len += n;
}

void put(const char* s) { put(s, std::strlen(s)); }

void put_number(std::size_t n) {
    char digits[24];
    std::size_t len = 0;
    do {
        digits[len++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (len > 0) put(&digits[--len], 1);
}

void put_blanks(std::size_t n) {
    static const char blanks[] = "                                ";
    for (; n > 0;) {
        const std::size_t step = n < sizeof blanks - 1 ? n : sizeof blanks - 1;
        put(blanks, step);
        n -= step;
    }
}

void bell() {
    put("\a");
    flush_out();
}

// ---------------------------------------------------------------- the letters Tab completes

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// ---------------------------------------------------------------- the screen

// The columns of the console's rows as they are shown: the window's width,
// or the buffer's where that is narrower (a row wraps there).
std::size_t screen_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(ed->out, &info)) return 80;
    const int window = info.srWindow.Right - info.srWindow.Left + 1;
    const int buffer = info.dwSize.X;
    const int cols = window > 0 && window < buffer ? window : buffer;
    return cols > 0 ? std::size_t(cols) : 80;
}

// The characters of text[from, to), each as it is shown: as it is, or "?".
void put_shown(const char* text, std::size_t len, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to;) {
        std::size_t n;
        const long cp = utf8_decode(text + at, len - at, n);
        if (utf8_shown_as_is(cp))
            put(text + at, n);
        else
            put("?");
        at += n;
    }
}

// Draws the prompt and as much of the line as fits on one row, scrolled so
// that the cursor is on it, and puts the cursor in its place. A line
// scrolled sideways shows "<" in place of the prompt's last column while
// some of it is hidden to the left, ">" in the row's last column while some
// is hidden to the right. Without terminal sequences the row is written
// again from its start, blanks over what was drawn before past the line's
// end, and written again up to the cursor.
void refresh() {
    ed->owed = false;
    const line_buffer& b = ed->line;
    char shown_prompt[line_max + 32];
    std::size_t prompt_len = 0;
    const auto add = [&](const char* p, std::size_t n) {
        if (prompt_len + n > sizeof shown_prompt) n = sizeof shown_prompt - prompt_len;
        std::memcpy(shown_prompt + prompt_len, p, n);
        prompt_len += n;
    };
    if (ed->searching) {
        if (ed->search_failed)
            add("(failed ", 8);
        else
            add("(", 1);
        if (ed->search_older) add("reverse-", 8);
        add("i-search)'", 10);
        add(ed->search_text, ed->search_len);
        add("': ", 3);
    } else {
        add(prompt, sizeof prompt - 1);
    }
    const std::size_t prompt_width = line_columns(shown_prompt, prompt_len, 0, prompt_len);
    const std::size_t cols = screen_columns();
    const std::size_t room = line_room(cols, prompt_width);
    ed->shown_from = line_scroll(b.text, b.len, ed->shown_from, b.cursor, room);
    const std::size_t end = line_shown_end(b.text, b.len, ed->shown_from, room);
    const bool left_hidden = ed->shown_from > 0 && prompt_len > 0;
    const bool right_hidden = end < b.len && cols > 1;
    const auto put_prompt = [&] {
        if (left_hidden) {
            put(shown_prompt, prompt_len - 1);
            put("<");
        } else {
            put(shown_prompt, prompt_len);
        }
    };
    put("\r");
    put_prompt();
    put_shown(b.text, b.len, ed->shown_from, end);
    const std::size_t to_cursor = prompt_width + line_columns(b.text, b.len, ed->shown_from, b.cursor);
    if (ed->sequences) {
        put("\x1b[K\r");
        if (right_hidden) {  // written after the erase, which would take it at the row's end
            put("\x1b[");
            put_number(cols - 1);
            put("C>\r");
        }
        if (to_cursor > 0) {
            put("\x1b[");
            put_number(to_cursor);
            put("C");
        }
    } else {
        std::size_t drawn = prompt_width + line_columns(b.text, b.len, ed->shown_from, end);
        if (right_hidden) {
            put_blanks(cols - 1 - drawn);
            put(">");
            drawn = cols;
        }
        if (ed->drawn_cols > drawn) put_blanks(ed->drawn_cols - drawn);
        ed->drawn_cols = drawn;
        put("\r");
        put_prompt();
        put_shown(b.text, b.len, ed->shown_from, b.cursor);
    }
    flush_out();
}

// The line changed: drawn anew once the keys read ahead are dealt with,
// so that a paste is drawn once, not once a key.
void redraw() { ed->owed = true; }

// ---------------------------------------------------------------- the console

// Whether the console acts on a terminal sequence, where it has taken the
// mode for them (some consoles take the mode and show the sequences as
// text): a sequence that changes nothing, and the cursor where it was. One
// shown as text is blanked by the plain redraw that follows.
bool takes_sequences() {
    CONSOLE_SCREEN_BUFFER_INFO before, after;
    if (!GetConsoleScreenBufferInfo(ed->out, &before)) return false;
    DWORD written;
    if (!WriteConsoleW(ed->out, L"\x1b[m", 3, &written, nullptr)) return false;
    if (!GetConsoleScreenBufferInfo(ed->out, &after)) return false;
    if (after.dwCursorPosition.X == before.dwCursorPosition.X && after.dwCursorPosition.Y == before.dwCursorPosition.Y)
        return true;
    if (after.dwCursorPosition.Y == before.dwCursorPosition.Y) ed->drawn_cols = std::size_t(after.dwCursorPosition.X);
    return false;
}

// The console's input as key events, and its output taking terminal
// sequences where it can; false when its modes cannot be changed.
bool enter_raw() {
    if (!GetConsoleMode(ed->in, &ed->in_mode) || !GetConsoleMode(ed->out, &ed->out_mode)) return false;
    const DWORD cooked = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;
    if (!SetConsoleMode(ed->in, (ed->in_mode & ~cooked) | ENABLE_WINDOW_INPUT)) return false;
    ed->sequences = SetConsoleMode(ed->out,
                                   ed->out_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    ed->raw = true;
    if (ed->sequences && !ed->probed) ed->takes_sequences = takes_sequences();
    ed->probed = true;
    ed->sequences = ed->sequences && ed->takes_sequences;
    return true;
}

void leave_raw() {
    if (!ed->raw) return;
    flush_out();
    SetConsoleMode(ed->in, ed->in_mode);
    SetConsoleMode(ed->out, ed->out_mode);
    ed->raw = false;
}

// ---------------------------------------------------------------- input

// The UTF-8 bytes of the code point into p (room for 4): how many.
std::size_t utf8_encode(unsigned long cp, char* p) {
    if (cp < 0x80) {
        p[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        p[0] = char(0xc0 | (cp >> 6));
        p[1] = char(0x80 | (cp & 0x3f));
        return 2;
    }
    if (cp < 0x10000) {
        p[0] = char(0xe0 | (cp >> 12));
        p[1] = char(0x80 | ((cp >> 6) & 0x3f));
        p[2] = char(0x80 | (cp & 0x3f));
        return 3;
    }
    p[0] = char(0xf0 | (cp >> 18));
    p[1] = char(0x80 | ((cp >> 12) & 0x3f));
    p[2] = char(0x80 | ((cp >> 6) & 0x3f));
    p[3] = char(0x80 | (cp & 0x3f));
    return 4;
}

// The bytes a terminal sends for the key of the event into p (room for
// 16): how many, none for a key that sends nothing (a shift key alone, a
// key let go). Arrows and the keys beside them are CSI sequences, with
// ";5" for Ctrl and ";3" for Alt; Alt and a character is Escape and the
// character; AltGr (Ctrl and Alt together) types characters as they are.
std::size_t key_bytes(const KEY_EVENT_RECORD& k, char* p) {
    // a character typed as Alt and its code on the keypad, or pasted so,
    // comes as Alt let go
    const bool alt_code = !k.bKeyDown && k.wVirtualKeyCode == VK_MENU && k.uChar.UnicodeChar != 0;
    if (!k.bKeyDown && !alt_code) return 0;
    const DWORD state = k.dwControlKeyState;
    const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    const auto sequence = [&](char fin, bool modified) {
        std::size_t n = 0;
        p[n++] = '\x1b';
        p[n++] = '[';
        if (modified && (ctrl || alt)) {
            p[n++] = '1';
            p[n++] = ';';
            p[n++] = ctrl ? '5' : '3';
        }
        p[n++] = fin;
        return n;
    };
    switch (k.wVirtualKeyCode) {
    case VK_LEFT: return sequence('D', true);
    case VK_RIGHT: return sequence('C', true);
    case VK_UP: return sequence('A', false);
    case VK_DOWN: return sequence('B', false);
    case VK_HOME: return sequence('H', false);
    case VK_END: return sequence('F', false);
    case VK_DELETE: std::memcpy(p, "\x1b[3~", 4); return 4;
    case VK_BACK:  // with Ctrl or Alt, a word back as far as a word goes
        if (ctrl || alt) {
            std::memcpy(p, "\x1b\x7f", 2);
            return 2;
        }
        p[0] = '\x7f';
        return 1;
    case VK_RETURN: p[0] = '\r'; return 1;
    case VK_TAB: p[0] = '\t'; return 1;
    case VK_ESCAPE: p[0] = '\x1b'; return 1;
    default: break;
    }
    wchar_t c = k.uChar.UnicodeChar;
    if (c == 0 && ctrl && k.wVirtualKeyCode >= 'A' && k.wVirtualKeyCode <= 'Z')
        c = wchar_t(k.wVirtualKeyCode - 'A' + 1);  // a Ctrl letter the layout gave no character
    if (c == 0) return 0;
    unsigned long cp = c;
    if (c >= 0xd800 && c < 0xdc00) {  // the second half comes in the next event
        ed->high_surrogate = c;
        return 0;
    }
    if (c >= 0xdc00 && c < 0xe000)  // the second half: with the first, or alone (U+FFFD)
        cp = ed->high_surrogate != 0 ? 0x10000 + ((unsigned long)(ed->high_surrogate - 0xd800) << 10) + (c - 0xdc00)
                                     : 0xfffd;
    ed->high_surrogate = 0;  // a first half that no second followed is dropped
    std::size_t n = 0;
    if (alt && !ctrl && !alt_code) p[n++] = '\x1b';
    return n + utf8_encode(cp, p + n);
}

// The events used so far taken out of the console's input, the rest to be
// looked at again.
bool drop_used() {
    DWORD got = 0;
    const bool ok = ed->events_at == 0 || ReadConsoleInputW(ed->in, ed->used, ed->events_at, &got);
    ed->events_at = ed->events_end = 0;
    return ok;
}

// The next byte typed, or key_input::END, ERROR or STOP. The console is
// waited for a step at a time, so that a stop (Ctrl-Break, the console
// closed) ends the wait.
int read_byte() {
    while (ed->pending_at == ed->pending_end) {
        if (ed->events_at == ed->events_end) {
            if (!drop_used()) return key_input::ERROR;
            if (ed->owed) refresh();
            for (;;) {
                if (stop_signal() != 0) return key_input::STOP;
                const DWORD w = WaitForSingleObject(ed->in, wait_step_ms);
                if (w == WAIT_OBJECT_0) break;
                if (w != WAIT_TIMEOUT) return key_input::ERROR;
            }
            DWORD got = 0;
            if (!PeekConsoleInputW(ed->in, ed->events, sizeof ed->events / sizeof ed->events[0], &got))
                return key_input::ERROR;
            if (got == 0) Sleep(wait_step_ms);  // woken with nothing to read: waited for again
            ed->events_at = 0;
            ed->events_end = got;
            continue;
        }
        const INPUT_RECORD& r = ed->events[ed->events_at++];
        if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            redraw();
        } else if (r.EventType == KEY_EVENT) {
            const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
            std::size_t n = key_bytes(k, ed->pending);
            // a key held down: its bytes again, as many times as fit (an
            // Escape once: two would read as Alt and a key)
            std::size_t times = k.wRepeatCount > 1 && !(n == 1 && ed->pending[0] == '\x1b') ? k.wRepeatCount : 1;
            if (n > 0 && times > sizeof ed->pending / n) times = sizeof ed->pending / n;
            for (std::size_t i = 1; i < times; ++i) std::memcpy(ed->pending + n * i, ed->pending, n);
            n *= times;
            ed->pending_at = 0;
            ed->pending_end = n;
        }
    }
    return static_cast<unsigned char>(ed->pending[ed->pending_at++]);
}

// The console's keys, as bytes. What follows an Escape at once is the
// rest of the same key's bytes: an Escape key's own stand alone.
class console_input final : public key_input {
public:
    int next_byte() override { return read_byte(); }
    void put_back() override { --ed->pending_at; }
    bool byte_follows() override { return ed->pending_at < ed->pending_end; }
};

// ---------------------------------------------------------------- editing

void set_text(const char* p, std::size_t n) {
    line_set(ed->line, p, n);
    ed->shown_from = 0;
    ed->too_long = false;
}

// Text typed: into the line, or, where the line is full, dropped, the
// line marked as too long and the bell rung once for it.
void insert(const char* p, std::size_t n) {
    if (line_insert(ed->line, p, n)) return redraw();
    ed->too_long = true;
    if (ed->rang_too_long) return;
    ed->rang_too_long = true;
    bell();
}

// The line emptied or replaced: nothing of it was dropped.
void forget_dropped() {
    if (ed->line.len == 0) ed->too_long = false;
}

// Up (-1) or down (+1) through the history.
void browse(int step) {
    const std::size_t count = ed->history.count;
    if (step < 0 && ed->history_shown == 0) return bell();
    if (step > 0 && ed->history_shown == count) return bell();
    if (ed->history_shown == count) {
        std::memcpy(ed->draft, ed->line.text, ed->line.len);
        ed->draft_len = ed->line.len;
    }
    ed->history_shown = step < 0 ? ed->history_shown - 1 : ed->history_shown + 1;
    if (ed->history_shown == count) {
        set_text(ed->draft, ed->draft_len);
    } else {
        std::size_t n;
        const char* line = history_line(ed->history, ed->history_shown, n);
        set_text(line, n <= ed->line.cap ? n : ed->line.cap);
    }
}

// Whether the completion word fits the letters typed, text[from, from +
// typed), without regard to case.
bool fits_typed(const char* word, std::size_t from, std::size_t typed) {
    std::size_t i = 0;
    while (i < typed && word[i] != '\0' && lower(ed->line.text[from + i]) == lower(word[i])) ++i;
    return i == typed;
}

// Tab: the function name before the cursor completed, with its "(", in the
// case typed; where several names fit, as far as they agree; the second Tab
// in a row lists them.
void complete(bool again) {
    std::size_t from = ed->line.cursor;
    while (from > 0 && is_ascii_letter(ed->line.text[from - 1])) --from;
    const std::size_t typed = ed->line.cursor - from;
    bool upper_case = typed > 0;
    for (std::size_t i = from; i < ed->line.cursor; ++i)
        if (ed->line.text[i] >= 'a' && ed->line.text[i] <= 'z') upper_case = false;
    const char* first = nullptr;
    std::size_t fits = 0;
    std::size_t agreed = 0;  // the length the fitting names share
    for (std::size_t k = 0; const char* name = ed->completion(k); ++k) {
        if (!fits_typed(name, from, typed)) continue;
        if (fits++ == 0) {
            first = name;
            agreed = std::strlen(name);
        } else {
            std::size_t j = typed;
            while (j < agreed && first[j] == name[j]) ++j;
            agreed = j;
        }
    }
    if (fits == 0) return bell();
    char more[line_max];
    std::size_t n = 0;
    for (std::size_t i = typed; i < agreed && n < sizeof more - 1; ++i)
        more[n++] = upper_case ? upper(first[i]) : first[i];
    if (fits == 1) more[n++] = '(';
    if (n > 0) {
        insert(more, n);
        return refresh();
    }
    if (!again) return bell();
    if (ed->owed) refresh();  // the line as typed, above the names
    put("\r\n");
    std::size_t listed = 0;
    for (std::size_t k = 0; const char* name = ed->completion(k); ++k) {
        if (!fits_typed(name, from, typed)) continue;
        if (listed++ > 0) put("  ");
        for (const char* c = name; *c != '\0'; ++c) {
            const char shown = upper_case ? upper(*c) : *c;
            put(&shown, 1);
        }
        put("(");
    }
    put("\r\n");
    ed->drawn_cols = 0;
    refresh();
}

// A line entered: into the history, and the file's end; past its cap the
// file is written anew with its last lines.
void keep_in_history(const char* line, std::size_t n) {
    switch (history_add(ed->history, line, n)) {
    case HISTORY_UNCHANGED:  // the same as the last
        break;
    case HISTORY_APPEND:
        if (history_file_append(line, n)) ++ed->history.in_file;
        break;
    case HISTORY_REWRITE: {  // what the file holds now, other prompts' lines too, and this line
        const std::size_t lines = history_file_rewrite(line, n, history_lines, ed->file_text, sizeof ed->file_text);
        if (lines > 0) ed->history.in_file = lines;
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

void load_history() {
    bool whole;
    const std::size_t len = history_file_read(
        ed->file_text, sizeof ed->file_text < history_read ? sizeof ed->file_text : history_read, whole);
    history_load(ed->history, ed->file_text, len, whole);
}

// Ends the line: the cursor after it on the screen, then a new row.
void finish_line() {
    ed->line.cursor = ed->line.len;
    refresh();
    put("\r\n");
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
void search_from(std::size_t k) {
    std::size_t found, at;
    const history_ring& h = ed->history;
    if (k < h.count && history_find(h, ed->search_text, ed->search_len, k, ed->search_older, found, at)) {
        std::size_t n;
        const char* line = history_line(h, found, n);
        set_text(line, n <= ed->line.cap ? n : ed->line.cap);
        ed->line.cursor = at;
        ed->search_found = found;
        ed->search_failed = false;
    } else {
        ed->search_failed = true;
        bell();
    }
}

// Ctrl-R (older) or Ctrl-S: the search begun, or the next match in that
// direction; with nothing typed yet, the text looked for last.
void search_again(bool older) {
    const std::size_t count = ed->history.count;
    if (!ed->searching) {
        ed->searching = true;
        ed->search_found = count;
        ed->search_failed = false;
        ed->before_search = ed->line;
        ed->search_older = older;
        if (ed->search_len > 0) ed->search_last_len = ed->search_len;
        ed->search_len = 0;
        return redraw();
    }
    ed->search_older = older;
    if (ed->search_len == 0) ed->search_len = ed->search_last_len;
    if (ed->search_len == 0) return redraw();
    std::size_t k;
    if (ed->search_found == count)
        k = older ? count - 1 : count;
    else
        k = older ? ed->search_found - 1 : ed->search_found + 1;  // past 0: no entry
    search_from(k);
    redraw();
}

// A key while searching: true when it was the search's; false when it ends
// the search with the line found, for the key to act on it.
bool search_key(const line_key& key) {
    const std::size_t count = ed->history.count;
    switch (key.action) {
    case key_action::search_back:
    case key_action::search_forward: search_again(key.action == key_action::search_back); return true;
    case key_action::insert:
        if (ed->search_len + key.len <= sizeof ed->search_text) {
            std::memcpy(ed->search_text + ed->search_len, key.text, key.len);
            ed->search_len += key.len;
        }
        // the entry found so far first: it may hold the longer text too
        search_from(ed->search_found < count ? ed->search_found : ed->search_older ? count - 1 : count);
        redraw();
        return true;
    case key_action::delete_back:  // a character less to look for: from the newest again
        if (ed->search_len > 0) ed->search_len = line_prev_char(ed->search_text, ed->search_len, ed->search_len);
        if (ed->search_len == 0) {
            ed->search_failed = false;
        } else {
            search_from(ed->search_older ? count - 1 : 0);
        }
        redraw();
        return true;
    case key_action::cancel:
    case key_action::escape:
    case key_action::interrupt:  // the line as it was before
        ed->line = ed->before_search;
        ed->shown_from = 0;
        ed->searching = false;
        redraw();
        return key.action != key_action::interrupt;
    case key_action::redraw:
    case key_action::nothing: return true;
    default:
        ed->searching = false;
        ed->history_shown = ed->search_found;
        redraw();
        return false;
    }
}

// What a key does to the line.
void act(const line_key& key) {
    line_buffer& b = ed->line;
    const bool last_was_tab = ed->last_action == key_action::complete;
    switch (key.action) {
    case key_action::insert: return insert(key.text, key.len);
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
        if (!line_transpose(b)) bell();
        break;
    case key_action::escape:
    case key_action::cancel: break;
    case key_action::kill_word_forward: line_kill_word_forward(b); break;
    case key_action::yank:
        if (!line_yank(b)) bell();
        break;
    case key_action::clear_screen:
        if (ed->sequences) put("\x1b[H\x1b[2J");
        break;
    case key_action::history_back: browse(-1); break;
    case key_action::history_forward: browse(+1); break;
    case key_action::interrupt:  // the line is dropped, a new one begins
        b.cursor = b.len;
        refresh();
        put("^C\r\n");
        ed->drawn_cols = 0;
        b.len = b.cursor = ed->shown_from = 0;
        ed->history_shown = ed->history.count;
        ed->undo.count = 0;
        break;
    case key_action::suspend: return bell();  // Ctrl-Z on a line with text: no job control here
    case key_action::search_back:
    case key_action::search_forward: return search_again(key.action == key_action::search_back);
    case key_action::complete: return complete(last_was_tab);
    default: return;
    }
    forget_dropped();
    redraw();
}

// A key that edits the line or moves in it (not one that ends the line),
// kept for Ctrl-_ where it changes the text.
void edit(const line_key& key) {
    line_buffer& b = ed->line;
    if (key.action == key_action::undo) {
        if (!line_undo_back(ed->undo, b)) bell();
        forget_dropped();
        return redraw();
    }
    if (!changes_text(key.action)) return act(key);
    const line_buffer was = b;
    act(key);
    const bool changed = was.len != b.len || std::memcmp(was.text, b.text, b.len) != 0;
    // a run of typing is undone at once
    const bool typing_on = key.action == key_action::insert && ed->last_action == key_action::insert;
    if (changed && !typing_on) line_undo_keep(ed->undo, was);
}

}  // namespace

bool line_editor_usable() { return stream_is_terminal(0) && stream_is_terminal(1); }

bool line_editor_open(const char* (*word)(std::size_t i)) {
    void* room = VirtualAlloc(nullptr, sizeof(editor_state), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (room == nullptr) return false;
    ed = ::new (room) editor_state{};
    ed->completion = word;
    ed->in = GetStdHandle(STD_INPUT_HANDLE);
    ed->out = GetStdHandle(STD_OUTPUT_HANDLE);
    load_history();
    return true;
}

namespace {

// The console's own line editing, where its modes cannot be changed: the
// prompt, and the line as --stdin reads it.
line_status cooked_line(char* buf, std::size_t cap, std::size_t& len) {
    len = 0;
    if (const int failed = stream_write(out_fd, prompt, sizeof prompt - 1)) {
        errno = failed;
        return LINE_ERROR;
    }
    return line_input_next(buf, cap, len);
}

}  // namespace

line_status line_editor_next(char* buf, std::size_t cap, std::size_t& len) {
    line_buffer& b = ed->line;
    len = 0;
    b.cap = cap < line_max ? cap : line_max;
    b.len = b.cursor = ed->shown_from = 0;
    ed->drawn_cols = 0;
    ed->too_long = false;
    ed->rang_too_long = false;
    ed->history_shown = ed->history.count;
    ed->undo.count = 0;
    ed->searching = false;
    ed->last_action = key_action::nothing;
    if (!enter_raw()) return cooked_line(buf, cap, len);
    refresh();
    console_input input;
    line_status st = LINE_OK;
    for (bool done = false; !done;) {
        const line_key key = read_key(ed->keys, input);
        if (ed->searching && search_key(key)) {
            ed->last_action = key.action;
            continue;
        }
        switch (key.action) {
        case key_action::input_stopped: errno = EINTR; [[fallthrough]];
        case key_action::input_error:
            st = LINE_ERROR;
            put("\r\n");
            done = true;
            break;
        case key_action::input_cut:
        case key_action::input_end:
            st = LINE_END;
            put("\r\n");
            done = true;
            break;
        case key_action::enter:
            finish_line();
            done = true;
            break;
        case key_action::end_or_delete:
        case key_action::suspend:  // Ctrl-D, and Ctrl-Z as the console has it, on an empty line: the end
            if (b.len == 0 && !ed->too_long) {
                st = LINE_END;
                put(key.action == key_action::suspend ? "^Z\r\n" : "\r\n");
                done = true;
                break;
            }
            edit(key);
            break;
        case key_action::nothing: break;
        default: edit(key); break;
        }
        ed->last_action = key.action;
    }
    flush_out();
    (void)drop_used();
    leave_raw();
    if (st == LINE_OK) {
        std::memcpy(buf, b.text, b.len);
        len = b.len;
        if (ed->too_long) return LINE_TOO_LONG;  // not kept: what it recalled would be another line
        if (!blank(b.text, b.len)) keep_in_history(b.text, b.len);
    }
    return st;
}

void line_editor_close() {
    leave_raw();
    ed->~editor_state();
    VirtualFree(ed, 0, MEM_RELEASE);
    ed = nullptr;
}
