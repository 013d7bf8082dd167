#include "memory/master_env.h"

#include <cstdint>
#include <cstring>

#include "platform/console.h"
#include "platform/env_file.h"
#include "runtime/chars.h"

namespace {

// A text as a pointer and a length; it may hold any bytes.
struct text_span {
    const char* data;
    std::size_t len;
};

// The file as read: the whole file, or its first master_env_cap bytes.
// A file of a few lines, as most are, is read into the small buffer, which
// lies with the run's other small state: a run then touches no page of
// the large ones.
constexpr std::size_t small_text = 256;
char file_small[small_text];
char file_large[master_env_cap];
// The part of the file that a store writes, from the changed line on; and
// before the store, the value a lookup found, and its terminator (a store
// ends the run's use of it). Small where that fits.
char new_small[small_text + 1];
char new_large[master_env_cap + 1];
// The text a store writes, whole (its padding where the host rewrites in
// place: room for the old text's length).
char stamp_small[small_text + 1];
char stamp_large[master_env_cap + 1];

// A store's stamp line: NAME_STAMP=N, the count of stores.
constexpr char stamp_suffix[] = "_STAMP";
constexpr std::size_t stamp_size = 12;
constexpr std::size_t stamp_name_size = 64;

// The run's open file.
struct run_file {
    bool open;        // there is a file to use
    bool writable;    // opened for writing
    bool locked;      // the lock was had in time
    bool held;        // opened by a lookup that goes on to store
    char* text;       // file_small or file_large
    std::size_t len;  // the bytes of the file in text
    bool whole;       // text holds the whole file
};

const run_file no_file = {false, false, false, false, file_small, 0, false};
run_file file = no_file;

// The run's lookup: the name, and what it found (nullptr: none).
const char* looked_up;
const char* found;

void master_env_close_file() {
    if (file.open) env_file_close();
    file = no_file;
}

// Opens the file for the run and reads it (its first master_env_cap bytes
// when it is larger), under the lock `how`.
void open_and_read(bool update, bool create, env_lock how) {
    file = no_file;
    file.open = env_file_open(update, create, how, file.writable, file.locked);
    if (!file.open) return;
    std::uint64_t size;
    if (!env_file_size(size)) {
        master_env_close_file();
        return;
    }
    file.whole = size <= sizeof file_large;
    file.text = size <= small_text ? file_small : file_large;
    file.len = env_file_read(0, file.text, file.whole ? std::size_t(size) : sizeof file_large);
}

// The first line of text that begins with name=: where it starts, or npos.
// `at_line_start`: the text begins a line (else only a line after a
// newline counts).
constexpr std::size_t npos = std::size_t(-1);

std::size_t find_line(text_span text, text_span name, bool at_line_start) {
    if (at_line_start && text.len > name.len && std::memcmp(text.data, name.data, name.len) == 0 &&
        text.data[name.len] == '=')
        return 0;
    for (std::size_t at = 0; at < text.len;) {
        const void* nl = std::memchr(text.data + at, '\n', text.len - at);
        if (nl == nullptr) break;
        at = std::size_t(static_cast<const char*>(nl) - text.data) + 1;
        if (text.len - at > name.len && std::memcmp(text.data + at, name.data, name.len) == 0 &&
            text.data[at + name.len] == '=')
            return at;
    }
    return npos;
}

// The end of the line that starts at `at`: its newline, or the text's end.
std::size_t line_end(text_span text, std::size_t at) {
    const void* nl = std::memchr(text.data + at, '\n', text.len - at);
    return nl != nullptr ? std::size_t(static_cast<const char*>(nl) - text.data) : text.len;
}

// Copies the value of the line at `at` into the value buffer: small when
// the file was.
const char* value_of(text_span text, std::size_t at, std::size_t name_len) {
    std::size_t from = at + name_len + 1;
    std::size_t n = line_end(text, from) - from;
    char* value_text = file.text == file_small ? new_small : new_large;
    std::memcpy(value_text, text.data + from, n);
    value_text[n] = '\0';
    return value_text;
}

// The value of name in the open file: in the file's text when that holds the whole
// file, else read a window at a time, each window overlapping the one
// before by the length of "\nNAME=", so that no line start is missed.
const char* find_value(text_span name) {
    if (!file.whole) file.len = env_file_read(0, file.text, sizeof file_large);  // the head again
    const std::size_t step = sizeof file_large - name.len - 1;
    text_span text = {file.text, file.len};
    for (std::uint64_t window = 0;;) {
        std::size_t at = find_line(text, name, window == 0);
        if (at != npos) {
            if (!file.whole && at > 0 && line_end(text, at) == text.len) {
                // the line may go on past the window: read it from its start
                text = {file.text, env_file_read(window + at, file.text, sizeof file_large)};
                at = 0;
            }
            return value_of(text, at, name.len);
        }
        if (file.whole || text.len < sizeof file_large || name.len + 2 > sizeof file_large) return nullptr;
        window += step;
        text = {file.text, env_file_read(window, file.text, sizeof file_large)};
    }
}

// The size that the messages name.
static_assert(master_env_cap == 512 * 1024);

void say(const char* why) {
    con_puts(CON_ERR, "plovik: ");
    con_puts(CON_ERR, why);
    con_puts(CON_ERR, "; the result is not stored\n");
}

// The same with the host's words for why the file could not be written.
void say_why() {
    const char* why = env_file_failure();
    say(why != nullptr ? why : "the memory file cannot be written");
}

// The text with name set to value (removed when value is empty) into out,
// which has room for master_env_cap bytes: the name's first line gives way
// to the new one, or the new line is appended, and every other byte stays.
// Its length, or npos when it would be larger than master_env_cap.
std::size_t with_line(text_span old, text_span name, text_span value, char* out) {
    std::size_t from = find_line(old, name, true);
    std::size_t to = from;
    if (from != npos) {
        to = line_end(old, from);
        to += to < old.len ? 1 : 0;  // and its newline
    } else {
        from = to = old.len;
    }
    bool newline_first = from == old.len && old.len > 0 && old.data[old.len - 1] != '\n';
    std::size_t line_len = value.len == 0 ? 0 : newline_first + name.len + 1 + value.len + 1;
    std::size_t rest = old.len - to;
    if (from + line_len + rest > master_env_cap) return npos;
    std::memcpy(out, old.data, from);
    std::size_t n = from;
    if (line_len > 0) {
        if (newline_first) out[n++] = '\n';
        std::memcpy(out + n, name.data, name.len);
        n += name.len;
        out[n++] = '=';
        std::memcpy(out + n, value.data, value.len);
        n += value.len;
        out[n++] = '\n';
    }
    std::memcpy(out + n, old.data + to, rest);
    return n + rest;
}

// The stamp of the store after the one whose stamp is `old` (the digits
// it begins with; none count as 0), as text: one more, from 1 to 10^9 - 1
// and round again. A shell integration that has mirrored a value knows its
// stamp, and so tells a new store of the same value from the one it saw.
std::size_t next_stamp(const char* old, char (&out)[stamp_size]) {
    unsigned long n = 0;
    for (int i = 0; i < 9 && is_digit(old[i]); ++i) n = n * 10 + unsigned(old[i] - '0');
    n = n >= 999999999ul ? 1 : n + 1;
    char digits[stamp_size];
    std::size_t len = 0;
    for (; n != 0; n /= 10) digits[len++] = char('0' + n % 10);
    for (std::size_t i = 0; i < len; ++i) out[i] = digits[len - 1 - i];
    out[len] = '\0';
    return len;
}

// The stamp line's name for a name: NAME_STAMP.
std::size_t stamp_name_of(text_span name, char (&out)[stamp_name_size]) {
    if (name.len + sizeof stamp_suffix > stamp_name_size) return 0;
    std::memcpy(out, name.data, name.len);
    std::memcpy(out + name.len, stamp_suffix, sizeof stamp_suffix);
    return name.len + sizeof stamp_suffix - 1;
}

// Sets name to value in the open file, and its stamp line to the next
// stamp; removes both when value is empty. One replace of the file.
void set(text_span name, text_span value) {
    if (!file.locked) return say("the memory stayed locked by another run");
    if (!file.writable) return say_why();
    if (!file.whole) return say("the memory file is larger than 512 KiB");
    text_span old = {file.text, file.len};
    char stamp_name[stamp_name_size];
    text_span stamp_key = {stamp_name, stamp_name_of(name, stamp_name)};
    if (stamp_key.len == 0) return;
    char stamp[stamp_size];
    text_span stamp_value = {stamp, 0};
    if (value.len > 0) {
        std::size_t at = find_line(old, stamp_key, true);
        const char* old_stamp = "";
        char old_digits[stamp_size] = "";
        if (at != npos) {
            std::size_t from = at + stamp_key.len + 1, end = line_end(old, from);
            std::size_t k = end - from < stamp_size - 1 ? end - from : stamp_size - 1;
            std::memcpy(old_digits, old.data + from, k);
            old_digits[k] = '\0';
            old_stamp = old_digits;
        }
        stamp_value.len = next_stamp(old_stamp, stamp);
    } else if (find_line(old, name, true) == npos) {
        return;  // nothing to remove
    }
    // the value's line, then the stamp's: small where both fit
    const bool small = old.len + name.len + value.len + stamp_key.len + stamp_size + 4 <= small_text;
    char* step = small ? new_small : new_large;
    char* out = small ? stamp_small : stamp_large;
    std::size_t n1 = with_line(old, name, value, step);
    std::size_t n = n1 == npos ? npos : with_line({step, n1}, stamp_key, stamp_value, out);
    if (n == npos) return say("the memory file would grow past 512 KiB");

    // from the first byte that differs
    std::size_t at = 0;
    while (at < n && at < old.len && out[at] == old.data[at]) ++at;
    if (at == n && n == old.len) return;  // it says so already
    if (!env_file_replace(old.data, at, out + at, n - at, old.len)) say_why();
}

// The digits that the stamp line of name begins with, in the file as read
// ("" when there is none, or the file was too large to read whole).
void read_stamp(text_span name, char (&out)[stamp_size]) {
    out[0] = '\0';
    char stamp_name[stamp_name_size];
    text_span key = {stamp_name, stamp_name_of(name, stamp_name)};
    if (!file.whole || key.len == 0) return;
    text_span text = {file.text, file.len};
    std::size_t at = find_line(text, key, true);
    if (at == npos) return;
    std::size_t from = at + key.len + 1, end = line_end(text, from), k = 0;
    while (from + k < end && k < stamp_size - 1 && is_digit(text.data[from + k])) ++k;
    std::memcpy(out, text.data + from, k);
    out[k] = '\0';
}

// What a run that let go of the memory while it wrote its result saw of
// it: the stamp and the value of its lookup (their first bytes).
struct hold_mark {
    bool let_go;
    char stamp[stamp_size];
    bool had_value;
    char value[64];
    std::size_t value_len;
};
hold_mark kept;

// Whether another run stored since the run let go: the stamp, or the value,
// is not what the lookup saw.
bool changed_since_let_go(text_span name) {
    char stamp[stamp_size];
    read_stamp(name, stamp);
    const char* now = find_value(name);
    if (std::strcmp(stamp, kept.stamp) != 0 || (now != nullptr) != kept.had_value) return true;
    if (now == nullptr) return false;
    std::size_t len = std::strlen(now);
    return len != kept.value_len ||
           std::memcmp(now, kept.value, len < sizeof kept.value ? len : sizeof kept.value) != 0;
}

bool name_start(char c) { return is_letter(c) || c == '_'; }
bool name_char(char c) { return name_start(c) || is_digit(c); }

}  // namespace

const char* master_env_lookup(const char* name, master_env_use use) {
    // what this run looked up already
    if (looked_up != nullptr && std::strcmp(looked_up, name) == 0) return found;
    text_span n = {name, std::strlen(name)};
    if (!file.held) {
        open_and_read(use == ENV_HOLD, false, use == ENV_HOLD ? ENV_LOCK_EXCLUSIVE : ENV_LOCK_SHARED);
        file.held = use == ENV_HOLD;
    }
    found = file.open ? find_value(n) : nullptr;
    looked_up = name;
    if (!file.held) master_env_close_file();
    return found;
}

const char* master_env_mirror(const char* name, const char*& stamp) {
    static char stamp_text[stamp_size];
    stamp_text[0] = '\0';
    stamp = stamp_text;
    master_env_close();
    text_span n = {name, std::strlen(name)};
    open_and_read(false, false, ENV_LOCK_SHARED);
    const char* value = file.open ? find_value(n) : nullptr;
    if (value != nullptr) read_stamp(n, stamp_text);
    master_env_close_file();
    return value;
}

bool master_env_holds() { return file.held && file.open && file.locked; }

void master_env_let_go() {
    if (!master_env_holds()) return;
    kept = hold_mark{};
    kept.let_go = true;
    text_span n = {looked_up, std::strlen(looked_up)};
    read_stamp(n, kept.stamp);
    kept.had_value = found != nullptr;
    if (found != nullptr) {
        kept.value_len = std::strlen(found);
        std::memcpy(kept.value, found, kept.value_len < sizeof kept.value ? kept.value_len : sizeof kept.value);
    }
    master_env_close_file();
}

void interpreter_execute(const char* record) {
    if (record == nullptr) return;
    std::size_t n = static_cast<unsigned char>(record[0]);
    const char* text = record + 1;
    if (text[n] != '\r' || n < 4 || std::memcmp(text, "SET ", 4) != 0) return;

    const char* name = text + 4;
    const char* end = text + n;
    const char* p = name;
    if (p == end || !name_start(*p)) return;
    while (p != end && name_char(*p)) ++p;
    if (p == end || *p != '=') return;
    const char* value = p + 1;
    for (const char* v = value; v != end; ++v)
        if (*v == '\n' || *v == '\r' || *v == '\0') return;

    // a run that has not looked yet, or let go, opens the file now, and may make it
    if (!file.held || !file.open) open_and_read(true, true, ENV_LOCK_EXCLUSIVE);
    text_span key = {name, std::size_t(p - name)};
    if (file.open && kept.let_go && file.locked && changed_since_let_go(key))
        say("the memory changed while the result was written");
    else if (file.open)
        set(key, {value, std::size_t(end - value)});
    else if (env_file_failure() != nullptr)  // a memory that is there, but refused
        say(env_file_failure());
    master_env_close();
}

void master_env_close() {
    master_env_close_file();
    kept = hold_mark{};
    looked_up = nullptr;
    found = nullptr;
}
