// A line's UTF-8 text as the terminal shows it: the code points read, the
// columns each takes, and what of a line is drawn on a row of a given
// width, where the cursor must stay in sight.
#include <gtest/gtest.h>

#include <string>

#include "platform/line_text.h"

namespace {

struct decode_case {
    const char* name;
    std::string bytes;
    long cp;  // -1: no character
    std::size_t len;
    std::size_t columns;
};

const decode_case decode_cases[] = {
    {"ASCII", "7", 0x37, 1, 1},
    {"a control character", "\x07", 0x07, 1, 1},
    {"two bytes", "\xc3\xa9", 0xe9, 2, 1},
    {"a C1 control", "\xc2\x85", 0x85, 2, 1},
    {"a combining mark", "\xcc\x81", 0x301, 2, 0},
    {"three bytes, wide", "\xe6\x97\xa5", 0x65e5, 3, 2},
    {"three bytes, narrow", "\xe2\x82\xac", 0x20ac, 3, 1},
    {"four bytes, wide", "\xf0\x9f\x98\x80", 0x1f600, 4, 2},
    {"four bytes, narrow", "\xf0\x9d\x94\xb8", 0x1d538, 4, 1},
    {"the last code point", "\xf4\x8f\xbf\xbf", 0x10ffff, 4, 1},
    {"past the last code point", "\xf4\x90\x80\x80", -1, 1, 1},
    {"a surrogate", "\xed\xa0\x80", -1, 1, 1},
    {"overlong, two bytes", "\xc1\xbf", -1, 1, 1},
    {"overlong, three bytes", "\xe0\x9f\xbf", -1, 1, 1},
    {"overlong, four bytes", "\xf0\x8f\xbf\xbf", -1, 1, 1},
    {"cut short", "\xf0\x9f\x98", -1, 1, 1},
    {"a continuation byte first", "\x80", -1, 1, 1},
    {"a lead byte and ASCII",
     "\xc3"
     "a",
     -1, 1, 1},
    {"no lead byte", "\xff", -1, 1, 1},
};

TEST(LineText, DecodesAndMeasures) {
    for (const decode_case& c : decode_cases) {
        SCOPED_TRACE(c.name);
        std::size_t len = 0;
        EXPECT_EQ(utf8_decode(c.bytes.data(), c.bytes.size(), len), c.cp);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(utf8_columns(c.cp), c.columns);
    }
}

// The row drawn for a line at a width: the prompt "> ", the characters
// shown ("?" for what is not shown as it is), the cursor's column. The line
// is drawn from where the last row began (`from`, at the start for a line
// drawn afresh).
struct row {
    std::string shown;
    std::size_t cursor_column;
    std::size_t from;
};

row draw(const std::string& text, std::size_t cursor, std::size_t cols, std::size_t from = 0) {
    const std::size_t room = line_room(cols, 2);
    row r{"> ", 0, line_scroll(text.data(), text.size(), from, cursor, room)};
    const std::size_t end = line_shown_end(text.data(), text.size(), r.from, room);
    for (std::size_t at = r.from; at < end;) {
        std::size_t len;
        const long cp = utf8_decode(text.data() + at, text.size() - at, len);
        r.shown += utf8_shown_as_is(cp) ? text.substr(at, len) : "?";
        at += len;
    }
    r.cursor_column = 2 + line_columns(text.data(), text.size(), r.from, cursor);
    return r;
}

const std::string wide = "\xe6\x97\xa5";  // two columns

struct draw_case {
    const char* name;
    std::string text;
    std::size_t cursor;  // npos: at the end
    std::size_t cols;
    std::size_t from;
    std::string shown;
    std::size_t cursor_column;
};

constexpr std::size_t at_end = std::string::npos;

std::string times(std::size_t n, const std::string& s) {
    std::string r;
    for (std::size_t i = 0; i < n; ++i) r += s;
    return r;
}

const draw_case draw_cases[] = {
    // 20 columns: 17 for the line, the last for the cursor
    {"as wide as the room", "12345678901234567", at_end, 20, 0, "> 12345678901234567", 19},
    {"a column wider, the cursor at its end", "123456789012345678", at_end, 20, 0, "> 23456789012345678", 19},
    {"a column wider, the cursor at its start", "123456789012345678", 0, 20, 0, "> 12345678901234567", 2},
    {"a column wider, scrolled, the cursor back", "123456789012345678", 5, 20, 1, "> 23456789012345678", 6},
    {"the cursor back before the row's start", "123456789012345678", 0, 20, 1, "> 12345678901234567", 2},
    {"at 80 columns", times(78, "1"), at_end, 80, 0, "> " + times(77, "1"), 79},
    {"wide characters that fill the room", "1" + times(8, wide), at_end, 20, 0, "> 1" + times(8, wide), 19},
    {"a wide character that would pass the room's end", "12" + times(8, wide), 0, 20, 0, "> 12" + times(7, wide), 2},
    {"scrolled by a wide character", "12" + times(8, wide), at_end, 20, 0, "> 2" + times(8, wide), 19},
    {"a combining mark takes no column", times(16, "1") + "e\xcc\x81", at_end, 20, 0,
     "> " + times(16, "1") + "e\xcc\x81", 19},
    {"control characters and broken bytes as \"?\"",
     "1\x07\xff"
     "2",
     at_end, 20, 0, "> 1??2", 6},
    {"a row too narrow for the prompt: one column", "123", at_end, 3, 0, "> 3", 3},
};

TEST(LineText, DrawsWhatFitsWithTheCursorInSight) {
    for (const draw_case& c : draw_cases) {
        SCOPED_TRACE(c.name);
        const row r = draw(c.text, c.cursor == at_end ? c.text.size() : c.cursor, c.cols, c.from);
        EXPECT_EQ(r.shown, c.shown);
        EXPECT_EQ(r.cursor_column, c.cursor_column);
    }
}

}  // namespace
