/*
 * Turns raw bytes into characters, columns and words so that one row of a long line can be drawn
 * and the cursor moved through it. Everything rests on utf8_decode, whose code point is looked up
 * in the two width tables and whose length moves each scan on. For a row, line_room gives the
 * width, line_scroll picks the first byte from it, and line_shown_end finds where drawing stops.
 * The functions keep no state; callers pass the text and byte offsets each time.
 */
#include "platform/line_text.h"

namespace {

struct range {
    long from, to;
};

// Characters that take no column (combining marks) and two (East Asian
// wide and full-width forms, emoji).
const range zero_width[] = {{0x0300, 0x036f}, {0x0483, 0x0489}, {0x0591, 0x05bd}, {0x0610, 0x061a}, {0x064b, 0x065f},
                            {0x200b, 0x200f}, {0x20d0, 0x20ff}, {0xfe00, 0xfe0f}, {0xfe20, 0xfe2f}};
const range double_width[] = {{0x1100, 0x115f},   {0x2e80, 0x303e},   {0x3041, 0x33ff},  {0x3400, 0x4dbf},
                              {0x4e00, 0x9fff},   {0xa000, 0xa4cf},   {0xac00, 0xd7a3},  {0xf900, 0xfaff},
                              {0xfe30, 0xfe4f},   {0xff00, 0xff60},   {0xffe0, 0xffe6},  {0x1f300, 0x1f64f},
                              {0x1f900, 0x1f9ff}, {0x20000, 0x2fffd}, {0x30000, 0x3fffd}};

template <std::size_t N>
bool in(const range (&table)[N], long cp) {
    for (const range& r : table)
        if (cp >= r.from && cp <= r.to) return true;
    return false;
}

// A mark that joins the character before it.
bool combining(long cp) { return cp >= 0 && utf8_columns(cp) == 0 && utf8_shown_as_is(cp); }

}  // namespace

long utf8_decode(const char* s, std::size_t n, std::size_t& len) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    // Set before any check, so a caller that adds len after a failure still moves on by one byte
    // and its loop ends.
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
    // Rejects overlong forms, surrogates and values past Unicode's end: e0 80 80 gives 0, below
    // the least 0x800 for three bytes, and ed a0 80 gives 0xd800.
    if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return -1;
    len = need;
    return cp;
}

std::size_t utf8_columns(long cp) {
    // Also catches -1, so an invalid byte takes one column and never reaches the tables.
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return 1;
    if (in(zero_width, cp)) return 0;
    return in(double_width, cp) ? 2 : 1;
}

bool utf8_shown_as_is(long cp) { return cp >= 0x20 && !(cp >= 0x7f && cp < 0xa0); }

std::size_t line_next_char(const char* text, std::size_t len, std::size_t at) {
    std::size_t n;
    utf8_decode(text + at, len - at, n);
    at += n;
    while (at < len && combining(utf8_decode(text + at, len - at, n))) at += n;
    return at;
}

std::size_t line_prev_char(const char* text, std::size_t len, std::size_t at) {
    for (;;) {
        // back over at most three continuation bytes to a lead byte
        std::size_t from = at - 1;
        while (from > 0 && at - from < 4 && (static_cast<unsigned char>(text[from]) & 0xc0) == 0x80) --from;
        std::size_t n;
        long cp = utf8_decode(text + from, len - from, n);
        if (cp < 0 || from + n != at) from = at - 1;
        at = from;
        // A mark sends the loop round again to find its base: for "e" followed by cc 81, at goes
        // from 3 to 1, then to 0.
        if (at == 0 || !combining(cp)) return at;
    }
}

std::size_t line_columns(const char* text, std::size_t len, std::size_t from, std::size_t to) {
    std::size_t cols = 0;
    for (std::size_t at = from; at < to;) {
        std::size_t n;
        cols += utf8_columns(utf8_decode(text + at, len - at, n));
        at += n;
    }
    return cols;
}

bool line_word_char(char c) {
    // Counting all bytes from 0x80 up as word bytes means a word's edge never falls inside a
    // multibyte character.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::size_t line_word_back(const char* text, std::size_t at) {
    while (at > 0 && !line_word_char(text[at - 1])) --at;
    while (at > 0 && line_word_char(text[at - 1])) --at;
    return at;
}

std::size_t line_word_forward(const char* text, std::size_t len, std::size_t at) {
    while (at < len && !line_word_char(text[at])) ++at;
    while (at < len && line_word_char(text[at])) ++at;
    return at;
}

std::size_t line_room(std::size_t cols, std::size_t prompt_cols) {
    // The test also keeps the unsigned subtraction from wrapping on a narrow screen: 80 columns
    // and a prompt of 2 leave 77, while 2 columns leave 1.
    return cols > prompt_cols + 2 ? cols - prompt_cols - 1 : 1;
}

std::size_t line_scroll(const char* text, std::size_t len, std::size_t shown_from, std::size_t cursor,
                        std::size_t room) {
    // With room 10 and the cursor at byte 15 of ASCII text, a start of 0 moves on to 5.
    if (shown_from > cursor) shown_from = cursor;
    while (line_columns(text, len, shown_from, cursor) > room) shown_from = line_next_char(text, len, shown_from);
    return shown_from;
}

std::size_t line_shown_end(const char* text, std::size_t len, std::size_t from, std::size_t room) {
    std::size_t used = 0;
    std::size_t at = from;
    while (at < len) {
        std::size_t n;
        const std::size_t w = utf8_columns(utf8_decode(text + at, len - at, n));
        // A wide character is never split: in room 5, two fill 4 columns and a third is left out.
        // A mark adds 0, so it still follows its base in a full row.
        if (used + w > room) break;
        used += w;
        at += n;
    }
    return at;
}
