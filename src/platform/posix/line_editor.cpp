#include "platform/line_editor.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/env_file.h"
#include "platform/environ.h"
#include "platform/stop_signals.h"
#include "platform/streams.h"

namespace {

constexpr int in_fd = 0;
constexpr int out_fd = 1;
constexpr char prompt[] = "> ";
constexpr std::size_t prompt_width = sizeof prompt - 1;
constexpr std::size_t text_max = 256;      // the longest line the editor keeps, and more
constexpr std::size_t history_lines = 500; // the history keeps the last lines entered
constexpr std::size_t history_read = 64 * 1024;

// ---------------------------------------------------------------- the editor's state

// All of it lies in memory of its own, mapped when the editor starts, so
// that a run without the editor has none of it among its pages.
struct editor_state {
    const char* (*completion)(std::size_t i);  // the words Tab completes

    // The line being edited: its bytes, the cursor (at a character's first
    // byte), the most it may hold, and its first byte on the screen.
    char text[text_max];
    std::size_t text_len;
    std::size_t cursor;
    std::size_t text_cap;
    std::size_t shown_from;

    char killed[text_max];  // what Ctrl-K, Ctrl-U, Ctrl-W and Alt-d took, for Ctrl-Y
    std::size_t killed_len;

    // The history, oldest first, as a ring; browsing: the entry shown (count:
    // the line being typed, kept in draft meanwhile).
    char history[history_lines][text_max];
    std::size_t history_len[history_lines];
    std::size_t history_first;
    std::size_t history_count;
    std::size_t history_shown;
    std::size_t history_in_file;  // the lines the file holds, as far as known
    char draft[text_max];
    std::size_t draft_len;

    // What has been read from the terminal and not used yet.
    char pending[512];
    std::size_t pending_at;
    std::size_t pending_end;
    bool in_paste;      // between the bracketed paste's start and end marks
    bool skip_newline;  // a pasted carriage return ended the line: its newline goes with it

    termios cooked;  // the terminal's modes outside a read
    bool raw;

    // Output of one refresh, written at once.
    char out[4096];
    std::size_t out_len;

        // What the signals that the editor catches did before it: a signal
        // that was ignored stays so.
        struct sigaction before_winch, before_tstp, before_quit;

        // The history file's text as read or written.
        char file_text[history_lines * text_max];

};

editor_state* ed;

volatile sig_atomic_t resized;
volatile sig_atomic_t suspend_asked;
volatile sig_atomic_t quit_asked;

extern "C" void note_resize(int) { resized = 1; }
extern "C" void note_suspend(int) { suspend_asked = 1; }
extern "C" void note_quit(int) { quit_asked = 1; }

// ---------------------------------------------------------------- output

void flush_out() {
    if (ed->out_len > 0) (void)stream_write(out_fd, ed->out, ed->out_len);
    ed->out_len = 0;
}

void put(const char* p, std::size_t n) {
    if (ed->out_len + n > sizeof ed->out) flush_out();
    if (n > sizeof ed->out) {
        (void)stream_write(out_fd, p, n);
        return;
    }
    std::memcpy(ed->out + ed->out_len, p, n);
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

void bell() {
    put("\a");
    flush_out();
}

// ---------------------------------------------------------------- characters

// The code point of the UTF-8 sequence at s (n bytes available) and its
// length, or -1 for a byte that begins no valid sequence (length 1).
long decode(const char* s, std::size_t n, std::size_t& len) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    len = 1;
    if (c < 0x80) return c;
    std::size_t need;
    long cp;
    long least;
    if (c >= 0xc2 && c <= 0xdf) {
        need = 2, cp = c & 0x1f, least = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
        need = 3, cp = c & 0x0f, least = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
        need = 4, cp = c & 0x07, least = 0x10000;
    } else {
        return -1;
    }
    if (n < need) return -1;
    for (std::size_t i = 1; i < need; ++i) {
        const unsigned char d = static_cast<unsigned char>(s[i]);
        if ((d & 0xc0) != 0x80) return -1;
        cp = (cp << 6) | (d & 0x3f);
    }
    if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return -1;
    len = need;
    return cp;
}

struct range {
    long from, to;
};

// Characters that take no column (combining marks) and two (East Asian
// wide and full-width forms, emoji).
const range zero_width[] = {{0x0300, 0x036f}, {0x0483, 0x0489}, {0x0591, 0x05bd}, {0x0610, 0x061a},
                            {0x064b, 0x065f}, {0x200b, 0x200f}, {0x20d0, 0x20ff}, {0xfe00, 0xfe0f},
                            {0xfe20, 0xfe2f}};
const range double_width[] = {{0x1100, 0x115f},   {0x2e80, 0x303e},   {0x3041, 0x33ff},   {0x3400, 0x4dbf},
                              {0x4e00, 0x9fff},   {0xa000, 0xa4cf},   {0xac00, 0xd7a3},   {0xf900, 0xfaff},
                              {0xfe30, 0xfe4f},   {0xff00, 0xff60},   {0xffe0, 0xffe6},   {0x1f300, 0x1f64f},
                              {0x1f900, 0x1f9ff}, {0x20000, 0x2fffd}, {0x30000, 0x3fffd}};

template <std::size_t N>
bool in(const range (&table)[N], long cp) {
    for (const range& r : table)
        if (cp >= r.from && cp <= r.to) return true;
    return false;
}

// The columns the character takes on the screen; a control character or
// a byte that is no character is shown as one "?".
std::size_t width_of(long cp) {
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return 1;
    if (in(zero_width, cp)) return 0;
    return in(double_width, cp) ? 2 : 1;
}

bool shown_as_is(long cp) { return cp >= 0x20 && !(cp >= 0x7f && cp < 0xa0); }

// The start of the character after the one at `at`, with the marks that
// combine with it.
std::size_t next_char(std::size_t at) {
    std::size_t len;
    decode(ed->text + at, ed->text_len - at, len);
    at += len;
    while (at < ed->text_len) {
        long cp = decode(ed->text + at, ed->text_len - at, len);
        if (cp < 0 || width_of(cp) != 0 || !shown_as_is(cp)) break;
        at += len;
    }
    return at;
}

// The start of the character before `at`.
std::size_t prev_char(std::size_t at) {
    for (;;) {
        std::size_t from = at - 1;
        while (from > 0 && at - from < 4 && (static_cast<unsigned char>(ed->text[from]) & 0xc0) == 0x80) --from;
        std::size_t len;
        long cp = decode(ed->text + from, ed->text_len - from, len);
        if (cp < 0 || from + len != at) from = at - 1;
        at = from;
        if (at == 0 || cp < 0 || width_of(cp) != 0 || !shown_as_is(cp)) return at;
    }
}

std::size_t columns_between(std::size_t from, std::size_t to) {
    std::size_t cols = 0;
    for (std::size_t at = from; at < to;) {
        std::size_t len;
        cols += width_of(decode(ed->text + at, ed->text_len - at, len));
        at += len;
    }
    return cols;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool word_char(char c) {
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80;
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// ---------------------------------------------------------------- the screen

int screen_columns() {
    struct winsize ws;
    if (::ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

// Draws the prompt and as much of the line as fits on one row, scrolled so
// that the cursor is on it, and puts the cursor in its place.
void refresh() {
    const std::size_t cols = std::size_t(screen_columns());
    const std::size_t room = cols > prompt_width + 2 ? cols - prompt_width - 1 : 1;
    if (ed->shown_from > ed->cursor) ed->shown_from = ed->cursor;
    while (columns_between(ed->shown_from, ed->cursor) > room) ed->shown_from = next_char(ed->shown_from);
    put("\r");
    put(prompt);
    std::size_t used = 0;
    for (std::size_t at = ed->shown_from; at < ed->text_len;) {
        std::size_t len;
        long cp = decode(ed->text + at, ed->text_len - at, len);
        std::size_t w = width_of(cp);
        if (used + w > room) break;
        if (cp >= 0 && shown_as_is(cp))
            put(ed->text + at, len);
        else
            put("?");
        used += w;
        at += len;
    }
    put("\x1b[K\r");
    std::size_t to_cursor = prompt_width + columns_between(ed->shown_from, ed->cursor);
    if (to_cursor > 0) {
        put("\x1b[");
        put_number(to_cursor);
        put("C");
    }
    flush_out();
}

// ---------------------------------------------------------------- the terminal

bool enter_raw() {
    if (::tcgetattr(in_fd, &ed->cooked) != 0) return false;
    termios mode = ed->cooked;
    mode.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    mode.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN | ISIG);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    // TCSANOW: what is typed or pasted ahead stays to be read
    if (::tcsetattr(in_fd, TCSANOW, &mode) != 0) return false;
    ed->raw = true;
    put("\x1b[?2004h");  // pastes come between marks
    return true;
}

void leave_raw() {
    if (!ed->raw) return;
    put("\x1b[?2004l");
    flush_out();
    ::tcsetattr(in_fd, TCSANOW, &ed->cooked);
    ed->raw = false;
}


void catch_signal(int sig, void (*handler)(int)) {
    struct sigaction act = {};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
}

bool ignored(const struct sigaction& act) { return act.sa_handler == SIG_IGN; }

// Ctrl-Z: the terminal as it was, the process stopped as the shell expects;
// on its return, raw again and the line drawn anew.
void suspend() {
    suspend_asked = 0;
    if (ignored(ed->before_tstp)) return bell();  // started where no shell could take it back
    leave_raw();
    put("\r\n");
    flush_out();
    sigaction(SIGTSTP, &ed->before_tstp, nullptr);
    ::raise(SIGTSTP);
    catch_signal(SIGTSTP, note_suspend);
    if (enter_raw()) refresh();
}

// A quit signal: the terminal as it was, then the signal's own ending.
void quit() {
    quit_asked = 0;
    leave_raw();
    sigaction(SIGQUIT, &ed->before_quit, nullptr);
    ::raise(SIGQUIT);
}

// ---------------------------------------------------------------- input

enum { KEY_END = -1, KEY_ERROR = -2, KEY_STOP = -3 };

// Waits for the terminal, with the signals that wake the editor let in
// only while it waits; a resize, a suspension and a quit are dealt with
// here. false when a stop signal came.
bool wait_for_input() {
    sigset_t set, old;
    sigemptyset(&set);
    static const int waking[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGQUIT};
    for (int sig : waking) sigaddset(&set, sig);
    for (;;) {
        sigprocmask(SIG_BLOCK, &set, &old);
        const bool stop = stop_signal() != 0;
        const bool events = resized || suspend_asked || quit_asked;
        int n = 0;
        if (!stop && !events) {
            pollfd want = {in_fd, POLLIN, 0};
            n = ::ppoll(&want, 1, nullptr, &old);
        }
        int saved_errno = errno;
        sigprocmask(SIG_SETMASK, &old, nullptr);
        errno = saved_errno;
        if (stop_signal() != 0) return false;
        if (quit_asked) quit();
        if (suspend_asked) suspend();
        if (resized) {
            resized = 0;
            refresh();
        }
        if (n > 0 || (n < 0 && errno != EINTR)) return true;
    }
}

// The next byte typed, or KEY_END, KEY_ERROR or KEY_STOP.
int next_byte() {
    if (ed->pending_at == ed->pending_end) {
        long n;
        do {
            if (!wait_for_input()) return KEY_STOP;
            n = ::read(in_fd, ed->pending, sizeof ed->pending);
        } while (n < 0 && (errno == EINTR || errno == EAGAIN));
        if (n < 0) return stop_signal() != 0 ? KEY_STOP : KEY_ERROR;
        if (n == 0) return KEY_END;
        ed->pending_at = 0;
        ed->pending_end = std::size_t(n);
    }
    return static_cast<unsigned char>(ed->pending[ed->pending_at++]);
}

// ---------------------------------------------------------------- editing

void set_text(const char* p, std::size_t n) {
    std::memcpy(ed->text, p, n);
    ed->text_len = n;
    ed->cursor = n;
    ed->shown_from = 0;
}

bool insert(const char* p, std::size_t n) {
    if (ed->text_len + n > ed->text_cap) {
        bell();
        return false;
    }
    std::memmove(ed->text + ed->cursor + n, ed->text + ed->cursor, ed->text_len - ed->cursor);
    std::memcpy(ed->text + ed->cursor, p, n);
    ed->text_len += n;
    ed->cursor += n;
    return true;
}

// Takes [from, to) out of the line, into the kill buffer when `keep`.
void cut(std::size_t from, std::size_t to, bool keep) {
    if (from >= to) return;
    if (keep) {
        std::memcpy(ed->killed, ed->text + from, to - from);
        ed->killed_len = to - from;
    }
    std::memmove(ed->text + from, ed->text + to, ed->text_len - to);
    ed->text_len -= to - from;
    ed->cursor = from;
}

std::size_t word_back(std::size_t at) {
    while (at > 0 && !word_char(ed->text[at - 1])) --at;
    while (at > 0 && word_char(ed->text[at - 1])) --at;
    return at;
}

std::size_t word_forward(std::size_t at) {
    while (at < ed->text_len && !word_char(ed->text[at])) ++at;
    while (at < ed->text_len && word_char(ed->text[at])) ++at;
    return at;
}

// Up (-1) or down (+1) through the history.
void browse(int step) {
    if (step < 0 && ed->history_shown == 0) return bell();
    if (step > 0 && ed->history_shown == ed->history_count) return bell();
    if (ed->history_shown == ed->history_count) {
        std::memcpy(ed->draft, ed->text, ed->text_len);
        ed->draft_len = ed->text_len;
    }
    ed->history_shown = step < 0 ? ed->history_shown - 1 : ed->history_shown + 1;
    if (ed->history_shown == ed->history_count) {
        set_text(ed->draft, ed->draft_len);
    } else {
        std::size_t i = (ed->history_first + ed->history_shown) % history_lines;
        set_text(ed->history[i], ed->history_len[i] <= ed->text_cap ? ed->history_len[i] : ed->text_cap);
    }
}

// Tab: the function name before the cursor completed, with its "(", in the
// case typed; where several names fit, as far as they agree; the second Tab
// in a row lists them.
void complete(bool again) {
    std::size_t from = ed->cursor;
    while (from > 0 && is_ascii_letter(ed->text[from - 1])) --from;
    const std::size_t typed = ed->cursor - from;
    bool upper_case = typed > 0;
    for (std::size_t i = from; i < ed->cursor; ++i)
        if (ed->text[i] >= 'a' && ed->text[i] <= 'z') upper_case = false;
    const char* first = nullptr;
    std::size_t fits = 0;
    std::size_t agreed = 0;  // the length the fitting names share
    for (std::size_t k = 0; const char* name = ed->completion(k); ++k) {
        const char* const* w = &name;
        std::size_t i = 0;
        while (i < typed && (*w)[i] != '\0' && lower(ed->text[from + i]) == lower((*w)[i])) ++i;
        if (i < typed) continue;
        if (fits++ == 0) {
            first = *w;
            agreed = std::strlen(*w);
        } else {
            std::size_t j = typed;
            while (j < agreed && first[j] == (*w)[j]) ++j;
            agreed = j;
        }
    }
    if (fits == 0) return bell();
    char more[text_max];
    std::size_t n = 0;
    for (std::size_t i = typed; i < agreed && n < sizeof more - 1; ++i)
        more[n++] = upper_case ? upper(first[i]) : first[i];
    if (fits == 1) more[n++] = '(';
    if (n > 0) {
        insert(more, n);
        return refresh();
    }
    if (!again) return bell();
    put("\r\n");
    std::size_t listed = 0;
    for (std::size_t k = 0; const char* name = ed->completion(k); ++k) {
        const char* const* w = &name;
        std::size_t i = 0;
        while (i < typed && lower(ed->text[from + i]) == lower((*w)[i])) ++i;
        if (i < typed) continue;
        if (listed++ > 0) put("  ");
        for (const char* c = *w; *c != '\0'; ++c) {
            char shown = upper_case ? upper(*c) : *c;
            put(&shown, 1);
        }
        put("(");
    }
    put("\r\n");
    refresh();
}

void remember(const char* line, std::size_t n) {
    if (n == 0) return;
    if (ed->history_count > 0) {
        std::size_t last = (ed->history_first + ed->history_count - 1) % history_lines;
        if (ed->history_len[last] == n && std::memcmp(ed->history[last], line, n) == 0) return;
    }
    std::size_t slot;
    if (ed->history_count < history_lines) {
        slot = (ed->history_first + ed->history_count++) % history_lines;
    } else {
        slot = ed->history_first;
        ed->history_first = (ed->history_first + 1) % history_lines;
    }
    std::memcpy(ed->history[slot], line, n);
    ed->history_len[slot] = n;
}


void rewrite_history_file() {
    std::size_t n = 0;
    for (std::size_t k = 0; k < ed->history_count; ++k) {
        std::size_t i = (ed->history_first + k) % history_lines;
        std::memcpy(ed->file_text + n, ed->history[i], ed->history_len[i]);
        n += ed->history_len[i];
        ed->file_text[n++] = '\n';
    }
    if (history_file_replace(ed->file_text, n)) ed->history_in_file = ed->history_count;
}

// A line entered: into the history, and the file's end; past its cap the
// file is written anew with the last lines.
void keep_in_history(const char* line, std::size_t n) {
    const std::size_t before = ed->history_count;
    const std::size_t first_before = ed->history_first;
    remember(line, n);
    if (ed->history_count == before && ed->history_first == first_before) return;  // the same as the last
    if (ed->history_in_file + 1 > history_lines)
        rewrite_history_file();
    else if (history_file_append(line, n))
        ++ed->history_in_file;
}

void load_history() {
    ed->history_first = ed->history_count = 0;
    ed->history_in_file = 0;
    bool whole;
    std::size_t len = history_file_read(ed->file_text, sizeof ed->file_text < history_read ? sizeof ed->file_text : history_read,
                                        whole);
    std::size_t at = 0;
    if (!whole) {  // the first line read may be the end of a longer one
        const void* nl = std::memchr(ed->file_text, '\n', len);
        at = nl != nullptr ? std::size_t(static_cast<const char*>(nl) - ed->file_text) + 1 : len;
    }
    std::size_t lines = 0;
    while (at < len) {
        const void* nl = std::memchr(ed->file_text + at, '\n', len - at);
        std::size_t end = nl != nullptr ? std::size_t(static_cast<const char*>(nl) - ed->file_text) : len;
        std::size_t n = end - at;
        if (n > 0 && n < text_max) remember(ed->file_text + at, n);
        ++lines;
        at = end + 1;
    }
    ed->history_in_file = whole ? lines : history_lines + 1;  // a file read in part is rewritten at the next line
}

// Ends the line: the cursor after it on the screen, then a new row.
void finish_line() {
    ed->cursor = ed->text_len;
    refresh();
    put("\r\n");
}

}  // namespace

bool line_editor_usable() {
    if (!stream_is_terminal(in_fd) || !stream_is_terminal(out_fd)) return false;
    const char* term = env_lookup("TERM");
    return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

bool line_editor_open(const char* (*word)(std::size_t i)) {
    void* room = ::mmap(nullptr, sizeof(editor_state), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return false;
    ed = ::new (room) editor_state{};
    ed->completion = word;
    ed->pending_at = ed->pending_end = 0;
    ed->in_paste = ed->skip_newline = false;
    ed->killed_len = 0;
    resized = 0;
    suspend_asked = 0;
    quit_asked = 0;
    load_history();
    sigaction(SIGWINCH, nullptr, &ed->before_winch);
    sigaction(SIGTSTP, nullptr, &ed->before_tstp);
    sigaction(SIGQUIT, nullptr, &ed->before_quit);
    catch_signal(SIGWINCH, note_resize);
    return true;
}

line_status line_editor_next(char* buf, std::size_t cap, std::size_t& len) {
    len = 0;
    ed->text_cap = cap < text_max ? cap : text_max;
    ed->text_len = ed->cursor = ed->shown_from = 0;
    ed->history_shown = ed->history_count;
    if (!enter_raw()) {
        errno = ENOTTY;
        return LINE_ERROR;
    }
    if (!ignored(ed->before_tstp)) catch_signal(SIGTSTP, note_suspend);
    if (!ignored(ed->before_quit)) catch_signal(SIGQUIT, note_quit);
    refresh();
    line_status st = LINE_OK;
    bool last_was_tab = false;
    for (bool done = false; !done;) {
        int c = next_byte();
        const bool tab = c == '\t' && !ed->in_paste;
        if (c == '\n' && ed->skip_newline) {
            ed->skip_newline = false;
            continue;
        }
        ed->skip_newline = false;
        switch (c) {
        case KEY_STOP:
        case KEY_ERROR:
            errno = c == KEY_STOP ? EINTR : errno;
            st = LINE_ERROR;
            put("\r\n");
            done = true;
            break;
        case KEY_END:
            st = ed->text_len > 0 ? LINE_OK : LINE_END;
            finish_line();
            done = true;
            break;
        case '\r':
        case '\n':  // Enter
            ed->skip_newline = ed->in_paste && c == '\r';
            finish_line();
            done = true;
            break;
        case 0x01:  // Ctrl-A
            ed->cursor = 0;
            refresh();
            break;
        case 0x05:  // Ctrl-E
            ed->cursor = ed->text_len;
            refresh();
            break;
        case 0x02:  // Ctrl-B
            if (ed->cursor > 0) ed->cursor = prev_char(ed->cursor);
            refresh();
            break;
        case 0x06:  // Ctrl-F
            if (ed->cursor < ed->text_len) ed->cursor = next_char(ed->cursor);
            refresh();
            break;
        case 0x7f:
        case 0x08:  // Backspace
            if (ed->cursor > 0) cut(prev_char(ed->cursor), ed->cursor, false);
            refresh();
            break;
        case 0x04:  // Ctrl-D: the end on an empty line, else Delete
            if (ed->text_len == 0) {
                st = LINE_END;
                put("\r\n");
                done = true;
                break;
            }
            if (ed->cursor < ed->text_len) cut(ed->cursor, next_char(ed->cursor), false);
            refresh();
            break;
        case 0x0b:  // Ctrl-K
            cut(ed->cursor, ed->text_len, true);
            refresh();
            break;
        case 0x15:  // Ctrl-U
            cut(0, ed->cursor, true);
            refresh();
            break;
        case 0x17: {  // Ctrl-W: back to the blank before the word
            std::size_t at = ed->cursor;
            while (at > 0 && ed->text[at - 1] == ' ') --at;
            while (at > 0 && ed->text[at - 1] != ' ') --at;
            cut(at, ed->cursor, true);
            refresh();
            break;
        }
        case 0x19:  // Ctrl-Y
            insert(ed->killed, ed->killed_len);
            refresh();
            break;
        case 0x0c:  // Ctrl-L
            put("\x1b[H\x1b[2J");
            refresh();
            break;
        case 0x10:  // Ctrl-P
            browse(-1);
            refresh();
            break;
        case 0x0e:  // Ctrl-N
            browse(+1);
            refresh();
            break;
        case 0x03:  // Ctrl-C: the line is dropped, a new one begins
            ed->cursor = ed->text_len;
            refresh();
            put("^C\r\n");
            ed->text_len = ed->cursor = ed->shown_from = 0;
            ed->history_shown = ed->history_count;
            refresh();
            break;
        case 0x1a:  // Ctrl-Z
            suspend();
            break;
        case '\t':
            if (ed->in_paste) {
                insert("\t", 1);
                refresh();
            } else {
                complete(last_was_tab);
            }
            break;
        case 0x1b: {  // an escape sequence: Alt and a key, or CSI/SS3 and a final byte
            int k = next_byte();
            if (k < 0) {
                st = k == KEY_END ? LINE_END : LINE_ERROR;
                if (k == KEY_STOP) errno = EINTR;
                put("\r\n");
                done = true;
                break;
            }
            if (k == 'b' || k == 'f' || k == 'd') {  // Alt-b, Alt-f, Alt-d
                if (k == 'b') ed->cursor = word_back(ed->cursor);
                if (k == 'f') ed->cursor = word_forward(ed->cursor);
                if (k == 'd') cut(ed->cursor, word_forward(ed->cursor), true);
                refresh();
                break;
            }
            if (k < 0x20) {  // Escape and a control key: the key alone
                --ed->pending_at;
                break;
            }
            if (k != '[' && k != 'O') break;
            char params[16];
            std::size_t np = 0;
            int fin;
            for (;;) {
                fin = next_byte();
                if (fin < 0 || (fin >= 0x40 && fin <= 0x7e)) break;
                if (fin < 0x20 || fin > 0x7e) {  // no part of a sequence: the sequence is dropped, the key read next
                    --ed->pending_at;
                    fin = 0;
                    break;
                }
                if (np < sizeof params - 1) params[np++] = char(fin);
            }
            params[np] = '\0';
            if (fin < 0) {
                st = LINE_ERROR;
                if (fin == KEY_STOP) errno = EINTR;
                if (fin == KEY_END) st = LINE_END;
                put("\r\n");
                done = true;
                break;
            }
            const bool ctrl = std::strcmp(params, "1;5") == 0;
            if (fin == '~' && std::strcmp(params, "200") == 0) {
                ed->in_paste = true;
            } else if (fin == '~' && std::strcmp(params, "201") == 0) {
                ed->in_paste = false;
            } else if (fin == 'D') {  // Left, Ctrl-Left
                if (ctrl) ed->cursor = word_back(ed->cursor);
                else if (ed->cursor > 0) ed->cursor = prev_char(ed->cursor);
            } else if (fin == 'C') {  // Right, Ctrl-Right
                if (ctrl) ed->cursor = word_forward(ed->cursor);
                else if (ed->cursor < ed->text_len) ed->cursor = next_char(ed->cursor);
            } else if (fin == 'A') {  // Up
                browse(-1);
            } else if (fin == 'B') {  // Down
                browse(+1);
            } else if (fin == 'H' || (fin == '~' && (std::strcmp(params, "1") == 0 || std::strcmp(params, "7") == 0))) {
                ed->cursor = 0;  // Home
            } else if (fin == 'F' || (fin == '~' && (std::strcmp(params, "4") == 0 || std::strcmp(params, "8") == 0))) {
                ed->cursor = ed->text_len;  // End
            } else if (fin == '~' && std::strcmp(params, "3") == 0) {  // Delete
                if (ed->cursor < ed->text_len) cut(ed->cursor, next_char(ed->cursor), false);
            }
            refresh();
            break;
        }
        default:
            if (c < 0x20) break;  // another control key: nothing
            char seq[4];
            std::size_t n = 1;
            seq[0] = char(c);
            // the rest of a UTF-8 character
            const unsigned char lead = static_cast<unsigned char>(c);
            std::size_t want = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
            while (n < want && ed->pending_at < ed->pending_end &&
                   (static_cast<unsigned char>(ed->pending[ed->pending_at]) & 0xc0) == 0x80)
                seq[n++] = ed->pending[ed->pending_at++];
            while (n < want) {
                int d = next_byte();
                if (d < 0 || (d & 0xc0) != 0x80) {
                    if (d >= 0) --ed->pending_at;  // not part of it: read it next
                    break;
                }
                seq[n++] = char(d);
            }
            insert(seq, n);
            refresh();
            break;
        }
        last_was_tab = tab;
    }
    sigaction(SIGTSTP, &ed->before_tstp, nullptr);
    sigaction(SIGQUIT, &ed->before_quit, nullptr);
    leave_raw();
    if (st == LINE_OK) {
        std::memcpy(buf, ed->text, ed->text_len);
        len = ed->text_len;
        keep_in_history(ed->text, ed->text_len);
    }
    return st;
}

void line_editor_close() {
    leave_raw();
    sigaction(SIGWINCH, &ed->before_winch, nullptr);
    ed->~editor_state();
    ::munmap(ed, sizeof(editor_state));
    ed = nullptr;
}
