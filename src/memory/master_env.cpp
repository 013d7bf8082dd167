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

// The file's bytes as a run reads them: a window at a time, the first one
// a page (the file's head, where the value's line mostly is, and where a
// store then reads nothing more), the others as large as the cap; and the
// whole file, for a store that writes it anew.
// Each buffer is small where what it holds fits, so that a run of a file of
// a few lines touches no page of the large ones, which lie apart.
constexpr std::size_t page = 4096;
constexpr std::size_t small_text = 256;
// window: what was read of the file; value: the value a lookup found, and
// its terminator; block: the name's lines that a store writes, the
// value's and the stamp's, padded; old: those it replaces.
struct small_buffers {
    char window[small_text];
    char value[small_text + 1];
    char block[small_text];
    char old[small_text];
} small;
struct large_buffers {
    char window[master_env_cap];
    char value[master_env_cap + 1];
    char block[page];
    char old[page];
} large;
char* window = small.window;  // the one read last

// A store's stamp line: NAME_STAMP=N, the count of stores.
constexpr char stamp_suffix[] = "_STAMP";
constexpr std::size_t stamp_size = 12;
constexpr std::size_t stamp_name_size = 64;
constexpr std::size_t stamp_digits_max = 9;
// The value's room in the lines that a store writes anew: its line and the
// stamp's, with the stamp line's blank padding, take as many bytes as a
// value of value_reserve characters and a stamp of 9 digits would.
constexpr std::size_t value_reserve = 24;

// The run's open file.
struct run_file {
    bool open;           // there is a file to use
    bool writable;       // opened for writing
    bool locked;         // the lock was had in time
    bool held;           // opened by a lookup that goes on to store
    std::uint64_t size;  // its size when opened
};

const run_file no_file = {false, false, false, false, 0};
run_file file = no_file;

// The run's lookup: the name, and what it found (nullptr: none).
const char* looked_up;
const char* found;

// What window holds: the file's bytes from window_from on, window_len of
// them (none when window_len is npos).
std::uint64_t window_from;
std::size_t window_len = std::size_t(-1);

void master_env_close_file() {
    if (file.open) env_file_close();
    file = no_file;
    window_len = std::size_t(-1);
}

// Opens the file for the run, under the lock `how`.
void open_file(bool update, bool create, env_lock how) {
    file = no_file;
    window_len = std::size_t(-1);
    file.open = env_file_open(update, create, how, file.writable, file.locked);
    if (file.open && !env_file_size(file.size)) master_env_close_file();
}

constexpr std::size_t npos = std::size_t(-1);
constexpr std::uint64_t no_line = std::uint64_t(-1);

// The first line of text that begins with name=: where it starts, or npos.
// `at_line_start`: the text begins a line (else only a line after a
// newline counts).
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

// Up to `want` bytes of the file from `from` on: what the file holds
// there, no more than it held when opened. Read into window, unless what
// the window holds has them.
text_span read_window(std::uint64_t from, std::size_t want) {
    std::uint64_t room = from < file.size ? file.size - from : 0;
    if (want > room) want = std::size_t(room);
    if (window_len != npos && from >= window_from && from - window_from <= window_len) {
        std::size_t skip = std::size_t(from - window_from);
        if (window_len - skip >= want) return {window + skip, want};
    }
    window_from = from;
    window = want <= sizeof small.window ? small.window : large.window;
    window_len = env_file_read(from, window, want);
    return {window, window_len};
}

// Where the open file's first line for name starts, or no_line: read a
// window at a time, each window overlapping the one before by the length
// of "\nNAME=", so that no line start is missed. The windows after the
// first are a few pages, read again and again into the same pages, so that
// a line far into a large file costs the reads, not a fault for every page
// of the file.
constexpr std::size_t scan_window = 8 * page;
std::uint64_t find_line_at(text_span name) {
    if (name.len + 2 > page) return no_line;
    std::uint64_t from = 0;
    for (std::size_t want = page;; want = scan_window) {
        text_span text = read_window(from, want);
        std::size_t at = find_line(text, name, from == 0);
        if (at != npos) return from + at;
        if (text.len < want || text.len <= name.len + 1) return no_line;  // the file's end
        from += text.len - (name.len + 1);
    }
}

// The text from the line at `at` on, into window: a page, or as much as
// the window holds where the line goes on past the page.
text_span read_from(std::uint64_t at) {
    if (window_len != npos && at >= window_from && at - window_from < window_len) {
        // what the window holds already, when that has the line and the next, or the file's end
        text_span held = {window + (at - window_from), window_len - std::size_t(at - window_from)};
        std::size_t first = line_end(held, 0);
        if (window_from + window_len == file.size || (first < held.len && line_end(held, first + 1) < held.len))
            return held;
    }
    text_span text = read_window(at, page);
    if (text.len == page && line_end(text, 0) == text.len) text = read_window(at, sizeof large.window);
    return text;
}

// A name's lines as a store leaves them: the value's line, then at once
// the stamp's, NAME_STAMP=, its digits and blanks. Offsets from the value
// line's start.
struct name_block {
    std::size_t value_end;   // the value line's newline, or the text's end
    bool has_stamp;          // the stamp line follows, digits and blanks, with its newline
    std::size_t stamp_from;  // where its digits start
    std::size_t stamp_end;   // where they end
    std::size_t end;         // past the stamp line's newline: the block's length
};

name_block block_of(text_span text, text_span stamp_key) {
    name_block b = {line_end(text, 0), false, 0, 0, 0};
    std::size_t s = b.value_end + 1;
    if (s >= text.len || text.len - s <= stamp_key.len ||
        std::memcmp(text.data + s, stamp_key.data, stamp_key.len) != 0 || text.data[s + stamp_key.len] != '=')
        return b;
    std::size_t at = s + stamp_key.len + 1;
    b.stamp_from = at;
    while (at < text.len && is_digit(text.data[at])) ++at;
    b.stamp_end = at;
    while (at < text.len && text.data[at] == ' ') ++at;
    if (at == text.len || text.data[at] != '\n') return b;
    b.has_stamp = true;
    b.end = at + 1;
    return b;
}

// The stamp line's name for a name: NAME_STAMP.
std::size_t stamp_name_of(text_span name, char (&out)[stamp_name_size]) {
    if (name.len + sizeof stamp_suffix > stamp_name_size) return 0;
    std::memcpy(out, name.data, name.len);
    std::memcpy(out + name.len, stamp_suffix, sizeof stamp_suffix);
    return name.len + sizeof stamp_suffix - 1;
}

// The digits that the line at `from` in text begins with, at most
// stamp_size - 1 of them, terminated.
void digits_at(text_span text, std::size_t from, char (&out)[stamp_size]) {
    std::size_t k = 0;
    while (from + k < text.len && k < stamp_size - 1 && is_digit(text.data[from + k])) ++k;
    std::memcpy(out, text.data + from, k);
    out[k] = '\0';
}

// The digits of name's stamp in the open file: those of the stamp line that
// follows the value's line at `at` (no_line: none), else of the file's
// first stamp line for name ("" when there is none).
void read_stamp(text_span name, std::uint64_t at, char (&out)[stamp_size]) {
    out[0] = '\0';
    char stamp_name[stamp_name_size];
    text_span key = {stamp_name, stamp_name_of(name, stamp_name)};
    if (key.len == 0) return;
    if (at != no_line) {
        text_span text = read_from(at);
        name_block b = block_of(text, key);
        if (b.has_stamp) return digits_at(text, b.stamp_from, out);
    }
    std::uint64_t s = find_line_at(key);
    if (s != no_line) digits_at(read_from(s), key.len + 1, out);
}

// The value of name in the open file, terminated, or nullptr; `at` gets
// where its line starts.
const char* find_value(text_span name, std::uint64_t& at) {
    at = find_line_at(name);
    if (at == no_line) return nullptr;
    text_span text = read_from(at);
    std::size_t from = name.len + 1;
    std::size_t n = line_end(text, from) - from;
    char* value_text = n <= small_text ? small.value : large.value;
    std::memcpy(value_text, text.data + from, n);
    value_text[n] = '\0';
    return value_text;
}

const char* find_value(text_span name) {
    std::uint64_t at;
    return find_value(name, at);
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

// The stamp of the store after the one whose stamp is `old` (the digits
// it begins with; none count as 0), as text: one more, from 1 to 10^9 - 1
// and round again. A shell integration that has mirrored a value knows its
// stamp, and so tells a new store of the same value from the one it saw.
std::size_t next_stamp(const char* old, char (&out)[stamp_size]) {
    unsigned long n = 0;
    for (std::size_t i = 0; i < stamp_digits_max && is_digit(old[i]); ++i) n = n * 10 + unsigned(old[i] - '0');
    n = n >= 999999999ul ? 1 : n + 1;
    char digits[stamp_size];
    std::size_t len = 0;
    for (; n != 0; n /= 10) digits[len++] = char('0' + n % 10);
    for (std::size_t i = 0; i < len; ++i) out[i] = digits[len - 1 - i];
    out[len] = '\0';
    return len;
}

// The name's block with value and stamp, `len` bytes long (at most a
// page): the value's line, the stamp line, its digits followed by blanks
// up to the length.
const char* make_block(text_span name, text_span value, text_span stamp_key, text_span stamp, std::size_t len) {
    char* block_text = len <= sizeof small.block ? small.block : large.block;
    char* p = block_text;
    std::memcpy(p, name.data, name.len);
    p += name.len;
    *p++ = '=';
    std::memcpy(p, value.data, value.len);
    p += value.len;
    *p++ = '\n';
    std::memcpy(p, stamp_key.data, stamp_key.len);
    p += stamp_key.len;
    *p++ = '=';
    std::memcpy(p, stamp.data, stamp.len);
    p += stamp.len;
    char* end = block_text + len - 1;
    while (p < end) *p++ = ' ';
    *p = '\n';
    return block_text;
}

// Whether the bytes from `at` to at + len lie within one page of the file.
bool within_one_page(std::uint64_t at, std::size_t len) { return len > 0 && at / page == (at + len - 1) / page; }

// Writes the file anew with name's lines, block, in place of its value
// line (none when value is empty), and its stamp line gone from where it
// stood: the block at the value line's place when it lies
// within one page there, else at the file's start; appended when there
// was no value line. `at`: where the value line starts, or no_line;
// `old_block`: the bytes a failed write in place may have changed there.
void set_anew(text_span value, text_span stamp_key, std::uint64_t at, text_span block, text_span old_block) {
    const std::size_t block_len = block.len;
    if (file.size > sizeof large.window) return say("the memory file is larger than 512 KiB");
    text_span text = read_window(0, std::size_t(file.size));
    const std::size_t len = text.len;
    if (at != no_line && at + old_block.len <= len) std::memcpy(window + at, old_block.data, old_block.len);

    // the ranges that go: the value's line, and the stamp's
    std::size_t cut[2][2] = {{npos, npos}, {npos, npos}};
    std::size_t stamp_at = npos;
    if (at != no_line && at < len) {
        text_span from_value = {text.data + at, len - std::size_t(at)};
        name_block b = block_of(from_value, stamp_key);
        std::size_t value_to = std::size_t(at) + b.value_end + (b.value_end < from_value.len ? 1 : 0);
        cut[0][0] = std::size_t(at);
        cut[0][1] = value_to;
        if (b.has_stamp) {
            cut[0][1] = std::size_t(at) + b.end;  // the two lines together
        } else {
            stamp_at = find_line(text, stamp_key, true);
        }
    } else {
        at = no_line;
        stamp_at = find_line(text, stamp_key, true);
    }
    if (stamp_at != npos) {
        std::size_t e = line_end(text, stamp_at);
        cut[1][0] = stamp_at;
        cut[1][1] = e + (e < len ? 1 : 0);
    }
    if (cut[1][0] < cut[0][0]) {
        std::swap(cut[0][0], cut[1][0]);
        std::swap(cut[0][1], cut[1][1]);
    }
    // what stays: up to three ranges of the old text
    std::size_t keep[3][2];
    std::size_t kept = 0, from = 0;
    for (auto& c : cut) {
        if (c[0] == npos) continue;
        keep[kept][0] = from;
        keep[kept++][1] = c[0];
        from = c[1];
    }
    keep[kept][0] = from;
    keep[kept++][1] = len;

    // where the block goes, in the old text's terms: the value line's
    // start, a boundary of the kept ranges, or the end
    std::size_t insert = at != no_line ? std::size_t(at) : len;
    std::size_t before = 0;  // the bytes kept before it
    for (std::size_t i = 0; i < kept; ++i)
        if (keep[i][1] <= insert) before += keep[i][1] - keep[i][0];
    bool newline_first = false;
    if (value.len > 0 && at == no_line && before > 0) {
        // the last byte kept before the end
        for (std::size_t i = kept; i-- > 0;)
            if (keep[i][1] > keep[i][0]) {
                newline_first = text.data[keep[i][1] - 1] != '\n';
                break;
            }
    }
    if (value.len > 0 && !within_one_page(before + newline_first, block_len)) {
        insert = 0;
        before = 0;
        newline_first = false;
    }
    std::size_t total = 0;
    for (std::size_t i = 0; i < kept; ++i) total += keep[i][1] - keep[i][0];
    if (value.len > 0) total += newline_first + block_len;
    if (total > master_env_cap) return say("the memory file would grow past 512 KiB");

    env_piece pieces[6];
    std::size_t n = 0;
    bool placed = value.len == 0;
    auto place = [&] {
        if (newline_first) pieces[n++] = {"\n", 1};
        pieces[n++] = {block.data, block_len};
        placed = true;
    };
    for (std::size_t i = 0; i < kept; ++i) {
        if (!placed && keep[i][0] >= insert) place();
        if (keep[i][1] > keep[i][0]) pieces[n++] = {text.data + keep[i][0], keep[i][1] - keep[i][0]};
    }
    if (!placed) place();
    if (!env_file_replace(pieces, n)) say_why();
}

// Sets name to value in the open file, and its stamp to the next stamp;
// removes both when value is empty. The name's lines are a block, the
// value's line and the stamp's padded with blanks to the room of a longer
// value: a store that fits them changes those bytes alone, in one write
// within one page; any other writes the file anew.
void set(text_span name, text_span value) {
    if (!file.locked) return say("the memory stayed locked by another run");
    if (!file.writable) return say_why();
    if (file.size > sizeof large.window) return say("the memory file is larger than 512 KiB");
    char stamp_name[stamp_name_size];
    text_span stamp_key = {stamp_name, stamp_name_of(name, stamp_name)};
    if (stamp_key.len == 0) return;

    const std::uint64_t at = find_line_at(name);
    if (value.len == 0 && at == no_line) return;  // nothing to remove
    char old_stamp[stamp_size] = "";
    name_block b = {};
    char* old_block = small.old;
    text_span old = {old_block, 0};
    if (at != no_line) {
        text_span text = read_from(at);
        b = block_of(text, stamp_key);
        if (b.has_stamp) {
            digits_at(text, b.stamp_from, old_stamp);
            if (b.end <= page) {
                old_block = b.end <= sizeof small.old ? small.old : large.old;
                old.data = old_block;
                std::memcpy(old_block, text.data, b.end);
                old.len = b.end;
            }
        }
    }
    if (!b.has_stamp) read_stamp(name, no_line, old_stamp);
    char stamp[stamp_size];
    text_span stamp_value = {stamp, next_stamp(old_stamp, stamp)};

    const std::size_t needed = name.len + 1 + value.len + 1 + stamp_key.len + 1 + stamp_value.len + 1;
    if (value.len > 0 && old.len > 0 && needed <= old.len && within_one_page(at, old.len)) {
        const char* block_text = make_block(name, value, stamp_key, stamp_value, old.len);
        std::size_t first = 0, last = old.len - 1;
        while (first < last && block_text[first] == old_block[first]) ++first;
        while (last > first && block_text[last] == old_block[last]) --last;
        if (env_file_write_in_place(at + first, block_text + first, last - first + 1)) return;
    }
    const std::size_t reserve = name.len + 1 + value_reserve + 1 + stamp_key.len + 1 + stamp_digits_max + 1;
    const std::size_t block_len = needed > reserve ? needed : reserve;
    if (block_len > sizeof large.block) return;  // no value of a command line is so long
    const char* block_text = value.len > 0 ? make_block(name, value, stamp_key, stamp_value, block_len) : nullptr;
    set_anew(value, stamp_key, at, {block_text, block_len}, old);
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
    std::uint64_t at;
    const char* now = find_value(name, at);
    if ((now != nullptr) != kept.had_value) return true;
    std::size_t len = now != nullptr ? std::strlen(now) : 0;
    if (now != nullptr &&
        (len != kept.value_len || std::memcmp(now, kept.value, len < sizeof kept.value ? len : sizeof kept.value) != 0))
        return true;
    char stamp[stamp_size];
    read_stamp(name, at, stamp);
    return std::strcmp(stamp, kept.stamp) != 0;
}

bool name_start(char c) { return is_letter(c) || c == '_'; }
bool name_char(char c) { return name_start(c) || is_digit(c); }

}  // namespace

const char* master_env_lookup(const char* name, master_env_use use) {
    // what this run looked up already
    if (looked_up != nullptr && std::strcmp(looked_up, name) == 0) return found;
    text_span n = {name, std::strlen(name)};
    if (!file.held) {
        open_file(use == ENV_HOLD, false, use == ENV_HOLD ? ENV_LOCK_EXCLUSIVE : ENV_LOCK_SHARED);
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
    open_file(false, false, ENV_LOCK_SHARED);
    std::uint64_t at = no_line;
    const char* value = file.open ? find_value(n, at) : nullptr;
    if (value != nullptr) read_stamp(n, at, stamp_text);
    master_env_close_file();
    return value;
}

bool master_env_holds() { return file.held && file.open && file.locked; }

void master_env_let_go() {
    if (!master_env_holds()) return;
    kept = hold_mark{};
    kept.let_go = true;
    text_span n = {looked_up, std::strlen(looked_up)};
    read_stamp(n, find_line_at(n), kept.stamp);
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
    if (!file.held || !file.open) open_file(true, true, ENV_LOCK_EXCLUSIVE);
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
