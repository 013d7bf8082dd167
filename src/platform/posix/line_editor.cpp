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

#include "platform/environ.h"
#include "platform/line_keys.h"
#include "platform/line_session.h"
#include "platform/stop_signals.h"
#include "platform/streams.h"

namespace {

constexpr int in_fd = 0;
constexpr int out_fd = 1;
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
    line_session s;  // the line and its history, what the keys do to them, the row drawn

    // What has been read from the terminal and not used yet, and what the
    // keys read so far leave for the next.
    char pending[4096];
    std::size_t pending_at;
    std::size_t pending_end;
    key_reader keys;

    termios cooked;  // the terminal's modes outside a read
    bool raw;

    // What the signals that the editor catches did before it: a signal
    // that was ignored stays so.
    struct sigaction before_winch, before_tstp;
    struct sigaction before_ending[ending_max];
    bool catching_ending[ending_max];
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

// ---------------------------------------------------------------- the screen

void put(const char* text) { session_put(ed->s, text); }
void flush_out() { session_flush(ed->s); }
void bell() { session_bell(ed->s); }
void refresh() { session_refresh(ed->s); }

// The columns of the terminal's rows, 80 where it does not tell.
std::size_t screen_columns() {
    struct winsize ws;
    if (::ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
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
        if (ed->s.owed) refresh();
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
        if (ed->s.owed) refresh();
        pollfd want = {in_fd, POLLIN, 0};
        return ::poll(&want, 1, escape_wait_ms) != 0;  // interrupted: read on, which tells
    }
};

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

// What the session leaves to the terminal: its width, and Ctrl-Z, which
// stops the process; the input's end after text enters the line.
const line_system terminal = {
    .columns = screen_columns,
    .suspend = suspend,
    .end_keeps_text = true,
    .suspend_ends_empty = false,
    .draw_before_list = false,
};

}  // namespace

bool line_editor_usable() { return stream_is_terminal(in_fd) && stream_is_terminal(out_fd); }

bool line_editor_open(const char* (*word)(std::size_t i)) {
    const char* term = env_lookup("TERM");
    plain = term == nullptr || term[0] == '\0' || std::strcmp(term, "dumb") == 0 || !known_terminal(term);
    if (plain) return true;
    void* room = ::mmap(nullptr, sizeof(editor_state), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return false;
    ed = ::new (room) editor_state{};
    ed->s.system = &terminal;
    ed->s.completion = word;
    ed->s.sequences = true;
    resized = 0;
    suspend_asked = 0;
    ending_signal = 0;
    session_load_history(ed->s);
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

line_status line_editor_next(char* buf, std::size_t cap, std::size_t& len) {
    if (plain) {  // the prompt, and the terminal's own line as --stdin reads it
        if (const int failed = stream_write(out_fd, line_prompt, sizeof line_prompt - 1)) {
            len = 0;
            errno = failed;
            return LINE_ERROR;
        }
        const line_status st = line_input_next(buf, cap, len);
        if (st == LINE_END) (void)stream_write(out_fd, "\n", 1);  // the shell's prompt on a row of its own
        return st;
    }
    len = 0;
    session_begin(ed->s, cap, !ed->keys.in_paste);
    if (!enter_raw()) {
        errno = ENOTTY;
        return LINE_ERROR;
    }
    if (!ignored(ed->before_tstp)) catch_signal(SIGTSTP, note_suspend);
    catch_ending(true);
    refresh();
    terminal_input input;
    line_status st = LINE_OK;
    while (!session_key(ed->s, read_key(ed->keys, input), st)) {
    }
    flush_out();
    sigaction(SIGTSTP, &ed->before_tstp, nullptr);
    catch_ending(false);
    leave_raw();
    if (ending_signal != 0) ::raise(ending_signal);  // came as the line ended: the terminal is as it was
    return session_end(ed->s, st, buf, len);
}

void line_editor_close() {
    if (plain) return;
    leave_raw();
    sigaction(SIGWINCH, &ed->before_winch, nullptr);
    ed->~editor_state();
    ::munmap(ed, sizeof(editor_state));
    ed = nullptr;
}