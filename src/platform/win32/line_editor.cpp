// The line editor of "plovik -i" at a Windows console: the console's key
// events (ReadConsoleInputW) turned into the bytes a terminal elsewhere
// sends for the same keys, read by the same key decoder, edited with the
// same actions and history as on a POSIX terminal (platform/line_keys.h,
// line_session.h), and the line drawn with the console's terminal
// sequences where it takes them, by plain text otherwise. The console's
// modes are changed only while a line is read and put back as they were
// whichever way the read ends: Enter, Ctrl-D or Ctrl-Z on an empty line,
// Ctrl-Break, the console closed. Ctrl-C drops the line being typed, as at
// a terminal elsewhere. Where the console's modes
// cannot be changed, the console's own line editing reads the lines, as
// --stdin does (platform/win32/streams.cpp).
#include "platform/line_editor.h"

#define NOGDI  // wingdi.h's ERROR would stand for key_input::ERROR
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/line_keys.h"
#include "platform/line_session.h"
#include "platform/stop_signals.h"
#include "platform/streams.h"

namespace {

constexpr int out_fd = 1;
constexpr DWORD wait_step_ms = 50;  // how often a wait for a key looks for a stop

// ---------------------------------------------------------------- the editor's state

// All of it lies in memory of its own, allocated when the editor starts,
// so that a run without the editor has none of it.
struct editor_state {
    line_session s;  // the line and its history, what the keys do to them, the row drawn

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
    bool probed;           // whether the console acts on terminal sequences has been seen
    bool takes_sequences;  // it does
};

editor_state* ed;

// ---------------------------------------------------------------- the screen

void flush_out() { session_flush(ed->s); }
void bell() { session_bell(ed->s); }
void refresh() { session_refresh(ed->s); }

// The line changed: drawn anew once the keys read ahead are dealt with.
void redraw() { ed->s.owed = true; }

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
    if (after.dwCursorPosition.Y == before.dwCursorPosition.Y) ed->s.drawn_cols = std::size_t(after.dwCursorPosition.X);
    return false;
}

// The console's input as key events, and its output taking terminal
// sequences where it can; false when its modes cannot be changed.
bool enter_raw() {
    if (!GetConsoleMode(ed->in, &ed->in_mode) || !GetConsoleMode(ed->out, &ed->out_mode)) return false;
    const DWORD cooked = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;
    if (!SetConsoleMode(ed->in, (ed->in_mode & ~cooked) | ENABLE_WINDOW_INPUT)) return false;
    ed->s.sequences = SetConsoleMode(ed->out,
                                     ed->out_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    ed->raw = true;
    if (ed->s.sequences && !ed->probed) ed->takes_sequences = takes_sequences();
    ed->probed = true;
    ed->s.sequences = ed->s.sequences && ed->takes_sequences;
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
            if (ed->s.owed) refresh();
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

// Ctrl-Z on a line with text: no job control here.
void no_suspend() { bell(); }

// What the session leaves to the console: its width; no job control, but
// Ctrl-Z as the console has it, the end on an empty line; the input's end
// drops the line; the line drawn before Tab's list where it is behind.
const line_system console = {
    .columns = screen_columns,
    .suspend = no_suspend,
    .end_keeps_text = false,
    .suspend_ends_empty = true,
    .draw_before_list = true,
};

}  // namespace

bool line_editor_usable() { return stream_is_terminal(0) && stream_is_terminal(1); }

bool line_editor_open(const char* (*word)(std::size_t i)) {
    void* room = VirtualAlloc(nullptr, sizeof(editor_state), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (room == nullptr) return false;
    ed = ::new (room) editor_state{};
    ed->s.system = &console;
    ed->s.completion = word;
    ed->in = GetStdHandle(STD_INPUT_HANDLE);
    ed->out = GetStdHandle(STD_OUTPUT_HANDLE);
    session_load_history(ed->s);
    return true;
}

namespace {

// The console's own line editing, where its modes cannot be changed: the
// prompt, and the line as --stdin reads it.
line_status cooked_line(char* buf, std::size_t cap, std::size_t& len) {
    len = 0;
    if (const int failed = stream_write(out_fd, line_prompt, sizeof line_prompt - 1)) {
        errno = failed;
        return LINE_ERROR;
    }
    return line_input_next(buf, cap, len);
}

}  // namespace

line_status line_editor_next(char* buf, std::size_t cap, std::size_t& len) {
    len = 0;
    session_begin(ed->s, cap, true);
    if (!enter_raw()) return cooked_line(buf, cap, len);
    refresh();
    console_input input;
    line_status st = LINE_OK;
    while (!session_key(ed->s, read_key(ed->keys, input), st)) {
    }
    flush_out();
    (void)drop_used();
    leave_raw();
    return session_end(ed->s, st, buf, len);
}

void line_editor_close() {
    leave_raw();
    ed->~editor_state();
    VirtualFree(ed, 0, MEM_RELEASE);
    ed = nullptr;
}