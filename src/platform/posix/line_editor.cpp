#include "platform/line_editor.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <new>

#include "platform/env_file.h"
#include "platform/environ.h"
#include "platform/history_ring.h"
#include "platform/line_buffer.h"
#include "platform/line_keys.h"
#include "platform/line_text.h"
#include "platform/stop_signals.h"
#include "platform/streams.h"

namespace {

constexpr int in_fd = 0;
constexpr int out_fd = 1;
constexpr char prompt[] = "> ";
constexpr std::size_t history_read = 64 * 1024;
constexpr int escape_wait_ms = 100;  // the longest a key's sequence takes after its Escape

// The signals whose default action ends the process and that the editor
// catches while the terminal is raw, to put it back before the signal
// ends the process after all: a quit, the user's, the timers', the
// limits', and the real-time ones. Interrupt, termination and hang-up are
// the batch's (platform/stop_signals.h); faults stay as they are.
constexpr std::size_t ending_max = 80;
std::size_t ending_signals(int* out) {
    std::size_t n = 0;
    for (int sig : {
             SIGQUIT,
             SIGUSR1,
             SIGUSR2,
             SIGALRM,
             SIGVTALRM,
             SIGPROF,
             SIGXCPU,
             SIGXFSZ,
#ifdef SIGPWR
             SIGPWR,
#endif
#ifdef SIGSTKFLT
             SIGSTKFLT,
#endif
#ifdef SIGIO
             SIGIO,
#endif
         })
        out[n++] = sig;
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && n < ending_max; ++sig) out[n++] = sig;
#endif
    return n;
}

// ---------------------------------------------------------------- the editor's state

// All of it lies in memory of its own, mapped when the editor starts, so
// that a run without the editor has none of it among its pages.
struct editor_state {
    const char* (*completion)(std::size_t i);  // the words Tab completes

    line_buffer line;        // the line being edited
    std::size_t shown_from;  // its first byte on the screen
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

    // What has been read from the terminal and not used yet, and what the
    // keys read so far leave for the next.
    char pending[4096];
    std::size_t pending_at;
    std::size_t pending_end;
    key_reader keys;

    termios cooked;  // the terminal's modes outside a read
    bool raw;

    // Output of one refresh, written at once.
    char out[4096];
    std::size_t out_len;

    // What the signals that the editor catches did before it: a signal
    // that was ignored stays so.
    struct sigaction before_winch, before_tstp;
    struct sigaction before_ending[ending_max];
    bool catching_ending[ending_max];

    // The history file's text as read or written.
    char file_text[history_text_max];
};

editor_state* ed;
bool plain;  // a terminal that takes no escapes: the prompt alone, no editing

volatile sig_atomic_t resized;
volatile sig_atomic_t suspend_asked;
volatile sig_atomic_t ending_signal;  // the first of the ending signals that came

extern "C" void note_resize(int) { resized = 1; }
extern "C" void note_suspend(int) { suspend_asked = 1; }
extern "C" void note_ending(int sig) {
    if (ending_signal == 0) ending_signal = sig;
}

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

// ---------------------------------------------------------------- the letters Tab completes

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// ---------------------------------------------------------------- the screen

int screen_columns() {
    struct winsize ws;
    if (::ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

// Draws the prompt and as much of the line as fits on one row, scrolled so
// that the cursor is on it, and puts the cursor in its place. A line
// scrolled sideways shows "<" in place of the prompt's last column while
// some of it is hidden to the left, ">" in the row's last column while some
// is hidden to the right.
void refresh() {
    ed->owed = false;
    const line_buffer& b = ed->line;
    // the prompt: "> ", or the search's with what it looks for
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
    const std::size_t cols = std::size_t(screen_columns());
    const std::size_t room = line_room(cols, prompt_width);
    ed->shown_from = line_scroll(b.text, b.len, ed->shown_from, b.cursor, room);
    put("\r");
    if (ed->shown_from > 0 && prompt_len > 0) {
        put(shown_prompt, prompt_len - 1);
        put("<");
    } else {
        put(shown_prompt, prompt_len);
    }
    const std::size_t end = line_shown_end(b.text, b.len, ed->shown_from, room);
    for (std::size_t at = ed->shown_from; at < end;) {
        std::size_t len;
        long cp = utf8_decode(b.text + at, b.len - at, len);
        if (utf8_shown_as_is(cp))
            put(b.text + at, len);
        else
            put("?");
        at += len;
    }
    put("\x1b[K\r");
    if (end < b.len && cols > 1) {  // written after the erase, which would take it at the row's end
        put("\x1b[");
        put_number(cols - 1);
        put("C>\r");
    }
    std::size_t to_cursor = prompt_width + line_columns(b.text, b.len, ed->shown_from, b.cursor);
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

// The ending signals caught while a line is read (on), or as they were
// before (off).
void catch_ending(bool on) {
    int sigs[ending_max];
    const std::size_t n = ending_signals(sigs);
    for (std::size_t i = 0; i < n; ++i) {
        if (!ed->catching_ending[i]) continue;
        if (on)
            catch_signal(sigs[i], note_ending);
        else
            sigaction(sigs[i], &ed->before_ending[i], nullptr);
    }
}

// An ending signal: the terminal as it was, then the signal's own ending,
// once the caller lets it in.
void end_by_signal() {
    const int sig = ending_signal;
    ending_signal = 0;
    leave_raw();
    catch_ending(false);
    ::raise(sig);
}

// The line changed: drawn anew once the keys read ahead are dealt with,
// so that a paste is drawn once, not once a key.
void redraw() { ed->owed = true; }

// ---------------------------------------------------------------- input

// Waits for the terminal, with the signals that wake the editor let in
// only while it waits; a resize, a suspension and a quit are dealt with
// here. false when a stop signal came.
bool wait_for_input() {
    sigset_t set, old;
    sigemptyset(&set);
    static const int waking[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP};
    for (int sig : waking) sigaddset(&set, sig);
    int ending[ending_max];
    const std::size_t ending_count = ending_signals(ending);
    for (std::size_t i = 0; i < ending_count; ++i) sigaddset(&set, ending[i]);
    for (;;) {
        sigprocmask(SIG_BLOCK, &set, &old);
        const bool stop = stop_signal() != 0;
        const bool events = resized || suspend_asked || ending_signal != 0;
        int n = 0;
        if (!stop && !events) {
            pollfd want = {in_fd, POLLIN, 0};
            n = ::ppoll(&want, 1, nullptr, &old);
        }
        int saved_errno = errno;
        sigprocmask(SIG_SETMASK, &old, nullptr);
        errno = saved_errno;
        if (stop_signal() != 0) return false;
        if (ending_signal != 0) end_by_signal();
        if (suspend_asked) suspend();
        if (resized) {
            resized = 0;
            refresh();
        }
        if (n > 0 || (n < 0 && errno != EINTR)) return true;
    }
}

// The next byte typed, or key_input::END, ERROR or STOP.
int read_byte() {
    if (ed->pending_at == ed->pending_end) {
        if (ed->owed) refresh();
        long n;
        do {
            if (!wait_for_input()) return key_input::STOP;
            n = ::read(in_fd, ed->pending, sizeof ed->pending);
        } while (n < 0 && (errno == EINTR || errno == EAGAIN));
        if (n < 0) return stop_signal() != 0 ? key_input::STOP : key_input::ERROR;
        if (n == 0) return key_input::END;
        ed->pending_at = 0;
        ed->pending_end = std::size_t(n);
    }
    return static_cast<unsigned char>(ed->pending[ed->pending_at++]);
}

// The terminal's bytes, as the keys are read from them.
class terminal_input final : public key_input {
public:
    int next_byte() override { return read_byte(); }
    void put_back() override { --ed->pending_at; }
    // The bytes of a key's sequence come together: an Escape that nothing
    // follows within a moment was typed alone.
    bool byte_follows() override {
        if (ed->pending_at < ed->pending_end) return true;
        if (ed->owed) refresh();
        pollfd want = {in_fd, POLLIN, 0};
        return ::poll(&want, 1, escape_wait_ms) != 0;  // interrupted: read on, which tells
    }
};

// ---------------------------------------------------------------- editing

void set_text(const char* p, std::size_t n) {
    line_set(ed->line, p, n);
    ed->shown_from = 0;
    ed->too_long = false;
}

// Text typed: into the line, or, where the line is full, dropped, the
// line marked as too long and the bell rung once for it (once for a whole
// paste).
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
        const char* const* w = &name;
        std::size_t i = 0;
        while (i < typed && (*w)[i] != '\0' && lower(ed->line.text[from + i]) == lower((*w)[i])) ++i;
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
    put("\r\n");
    std::size_t listed = 0;
    for (std::size_t k = 0; const char* name = ed->completion(k); ++k) {
        const char* const* w = &name;
        std::size_t i = 0;
        while (i < typed && lower(ed->line.text[from + i]) == lower((*w)[i])) ++i;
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
        std::size_t lines = history_file_rewrite(line, n, history_lines, ed->file_text, sizeof ed->file_text);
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
    std::size_t len = history_file_read(
        ed->file_text, sizeof ed->file_text < history_read ? sizeof ed->file_text : history_read, whole);
    history_load(ed->history, ed->file_text, len, whole);
}

// Ends the line: the cursor after it on the screen, then a new row.
void finish_line() {
    ed->line.cursor = ed->line.len;
    refresh();
    put("\r\n");
}

}  // namespace

namespace {

// Whether the terminal database under `dir` (of n bytes) has an entry for
// `term`: dir/x/term, or dir/78/term as some systems keep it, for a term
// that begins with x.
bool in_database(const char* dir, std::size_t n, const char* term) {
    static const char hex[] = "0123456789abcdef";
    const std::size_t term_len = std::strlen(term);
    char path[1024];
    if (n == 0 || n + term_len + 5 > sizeof path) return false;
    std::memcpy(path, dir, n);
    const unsigned char first = static_cast<unsigned char>(term[0]);
    for (int hexed = 0; hexed < 2; ++hexed) {
        std::size_t at = n;
        path[at++] = '/';
        if (hexed) {
            path[at++] = hex[first >> 4];
            path[at++] = hex[first & 15];
        } else {
            path[at++] = char(first);
        }
        path[at++] = '/';
        std::memcpy(path + at, term, term_len + 1);
        if (::access(path, R_OK) == 0) return true;
    }
    return false;
}

// Whether TERM names a terminal the system knows: one that a terminal
// database holds, where the system has one at all (without any, every
// name is taken as known).
bool known_terminal(const char* term) {
    if (std::strchr(term, '/') != nullptr || std::strlen(term) > 200) return false;
    bool any = false;  // a database was found
    const auto look = [&](const char* dir, std::size_t n) {
        char probe[1024];
        if (n == 0 || n >= sizeof probe) return false;
        std::memcpy(probe, dir, n);
        probe[n] = '\0';
        if (::access(probe, X_OK) != 0) return false;
        any = true;
        return in_database(dir, n, term);
    };
    if (const char* d = env_lookup("TERMINFO"); d != nullptr && look(d, std::strlen(d))) return true;
    if (const char* home = env_lookup("HOME"); home != nullptr) {
        char dir[1024];
        const std::size_t n = std::strlen(home);
        if (n + 11 < sizeof dir) {
            std::memcpy(dir, home, n);
            std::memcpy(dir + n, "/.terminfo", 11);
            if (look(dir, n + 10)) return true;
        }
    }
    if (const char* dirs = env_lookup("TERMINFO_DIRS"); dirs != nullptr)
        for (const char* d = dirs; *d != '\0';) {
            const char* end = std::strchr(d, ':');
            const std::size_t n = end != nullptr ? std::size_t(end - d) : std::strlen(d);
            if (look(d, n)) return true;
            d += end != nullptr ? n + 1 : n;
        }
    for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo",
                          "/usr/share/lib/terminfo", "/usr/local/share/terminfo"})
        if (look(d, std::strlen(d))) return true;
    return !any;
}

}  // namespace

bool line_editor_usable() { return stream_is_terminal(in_fd) && stream_is_terminal(out_fd); }

bool line_editor_open(const char* (*word)(std::size_t i)) {
    const char* term = env_lookup("TERM");
    plain = term == nullptr || term[0] == '\0' || std::strcmp(term, "dumb") == 0 || !known_terminal(term);
    if (plain) return true;
    void* room = ::mmap(nullptr, sizeof(editor_state), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return false;
    ed = ::new (room) editor_state{};
    ed->completion = word;
    resized = 0;
    suspend_asked = 0;
    ending_signal = 0;
    load_history();
    sigaction(SIGWINCH, nullptr, &ed->before_winch);
    sigaction(SIGTSTP, nullptr, &ed->before_tstp);
    int sigs[ending_max];
    const std::size_t n = ending_signals(sigs);
    for (std::size_t i = 0; i < n; ++i) {
        sigaction(sigs[i], nullptr, &ed->before_ending[i]);
        ed->catching_ending[i] = !ignored(ed->before_ending[i]);
    }
    catch_signal(SIGWINCH, note_resize);
    return true;
}

namespace {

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

// A key that edits the line or moves in it (not one that ends the line):
// the line changed, drawn anew later.
void act(const line_key& key);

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
    case key_action::clear_screen: put("\x1b[H\x1b[2J"); break;
    case key_action::history_back: browse(-1); break;
    case key_action::history_forward: browse(+1); break;
    case key_action::interrupt:  // the line is dropped, a new one begins
        b.cursor = b.len;
        refresh();
        put("^C\r\n");
        b.len = b.cursor = ed->shown_from = 0;
        ed->history_shown = ed->history.count;
        ed->undo.count = 0;
        break;
    case key_action::suspend: return suspend();
    case key_action::search_back:
    case key_action::search_forward: return search_again(key.action == key_action::search_back);
    case key_action::complete: return complete(last_was_tab);
    default: return;
    }
    forget_dropped();
    redraw();
}

}  // namespace

line_status line_editor_next(char* buf, std::size_t cap, std::size_t& len) {
    if (plain) {  // the prompt, and the terminal's own line as --stdin reads it
        if (const int failed = stream_write(out_fd, prompt, sizeof prompt - 1)) {
            len = 0;
            errno = failed;
            return LINE_ERROR;
        }
        const line_status st = line_input_next(buf, cap, len);
        if (st == LINE_END) (void)stream_write(out_fd, "\n", 1);  // the shell's prompt on a row of its own
        return st;
    }
    line_buffer& b = ed->line;
    len = 0;
    b.cap = cap < line_max ? cap : line_max;
    b.len = b.cursor = ed->shown_from = 0;
    ed->too_long = false;
    if (!ed->keys.in_paste) ed->rang_too_long = false;
    ed->history_shown = ed->history.count;
    ed->undo.count = 0;
    ed->searching = false;
    ed->last_action = key_action::nothing;
    if (!enter_raw()) {
        errno = ENOTTY;
        return LINE_ERROR;
    }
    if (!ignored(ed->before_tstp)) catch_signal(SIGTSTP, note_suspend);
    catch_ending(true);
    refresh();
    terminal_input input;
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
            st = LINE_END;
            put("\r\n");
            done = true;
            break;
        case key_action::input_end:
            st = b.len > 0 || ed->too_long ? LINE_OK : LINE_END;
            finish_line();
            done = true;
            break;
        case key_action::enter:
            finish_line();
            done = true;
            break;
        case key_action::end_or_delete:
            if (b.len == 0 && !ed->too_long) {
                st = LINE_END;
                put("\r\n");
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
    sigaction(SIGTSTP, &ed->before_tstp, nullptr);
    catch_ending(false);
    leave_raw();
    if (ending_signal != 0) ::raise(ending_signal);  // came as the line ended: the terminal is as it was
    if (st == LINE_OK) {
        std::memcpy(buf, b.text, b.len);
        len = b.len;
        if (ed->too_long) return LINE_TOO_LONG;  // not kept: what it recalled would be another line
        if (!blank(b.text, b.len)) keep_in_history(b.text, b.len);
    }
    return st;
}

void line_editor_close() {
    if (plain) return;
    leave_raw();
    sigaction(SIGWINCH, &ed->before_winch, nullptr);
    ed->~editor_state();
    ::munmap(ed, sizeof(editor_state));
    ed = nullptr;
}
