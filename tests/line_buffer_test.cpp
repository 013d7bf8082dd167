// The line editor's editing actions on a plain line: a line is written with
// "|" where the cursor is, before and after the key; what the key kills is
// what Ctrl-Y yanks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/line_buffer.h"

namespace {

constexpr const char smile[] = "\xf0\x9f\x98\x80";  // U+1F600, four bytes
constexpr const char euro[] = "\xe2\x82\xac";       // U+20AC, three bytes
// The mark has no width of its own and joins the character before it, so rows append it straight
// after a base letter, as in "e" + acute: two code points, three bytes, one step for the cursor.
constexpr const char acute[] = "\xcc\x81";          // U+0301, a combining mark

// Turns a picture into a buffer: "12|3" gives the text "123", len 3 and cursor 2. The first bar is
// the cursor and one must be there; without it, find gives npos, npos + 1 wraps to 0, and the text
// would be taken twice. Positions count bytes, not characters.
line_buffer with_cursor(const std::string& shown, const char* killed) {
    line_buffer b{};
    // The cap is what insertion is checked against, so it has to be set before a key that adds
    // text, such as Ctrl-Y, can work.
    b.cap = line_max;
    const std::size_t bar = shown.find('|');
    const std::string text = shown.substr(0, bar) + shown.substr(bar + 1);
    std::memcpy(b.text, text.data(), text.size());
    b.len = text.size();
    b.cursor = bar;
    // The length is kept apart and no NUL is copied, so the kill buffer must be read by
    // killed_len. Being measured by strlen, the killed text given here cannot hold a NUL itself.
    b.killed_len = std::strlen(killed);
    std::memcpy(b.killed, killed, b.killed_len);
    return b;
}

// The reverse of with_cursor, so that a result can be compared with a picture. It needs cursor <=
// len: past that, the unsigned difference would wrap to a huge length.
std::string shown(const line_buffer& b) {
    return std::string(b.text, b.cursor) + "|" + std::string(b.text + b.cursor, b.len - b.cursor);
}

struct edit_case {
    const char* name;
    std::string before;
    // A plain function pointer: the actions that return void fit as they are, while line_transpose
    // and line_yank, whose results can be tested, go through lambdas that capture nothing and drop
    // the result.
    void (*key)(line_buffer&);
    std::string after;
    const char* killed;  // after the key; "old" before it
};

// Makes the first operand a std::string, since two character pointers cannot be joined with +.
std::string s(const char* text) { return text; }

// An "old" in the last column says that the kill buffer was left alone: by deletes and moves, and
// by kills that found nothing to take. The stray byte row starts with 9f 98 80 after the "1"; with
// no lead byte they form no character, so one Backspace takes 80 alone and 9f 98 stay. Ctrl-W
// stops at blanks only, Alt-Backspace at punctuation too: from "2*sin(12" it kills "12", and from
// "2*sin(" the whole "sin(".
const edit_case edit_cases[] = {
    {"Backspace over an ASCII character", "12|3", line_delete_back, "1|3", "old"},
    {"Backspace over two bytes", s("1\xc3\xa9|"), line_delete_back, "1|", "old"},
    {"Backspace over three bytes", s("1") + euro + "|2", line_delete_back, "1|2", "old"},
    {"Backspace over four bytes", s("1") + smile + "|", line_delete_back, "1|", "old"},
    {"Backspace over four bytes mid-line", s("1") + smile + "|" + smile, line_delete_back, s("1|") + smile, "old"},
    {"Backspace over a mark and its base", s("1e") + acute + "|", line_delete_back, "1|", "old"},
    {"Backspace over a byte that is no character", "1\xff|", line_delete_back, "1|", "old"},
    {"Backspace over a stray continuation byte", s("1") + (smile + 1) + "|", line_delete_back,
     s("1") + std::string(smile + 1, 2) + "|", "old"},
    {"Backspace at the start", "|12", line_delete_back, "|12", "old"},
    {"Delete of four bytes", s("1|") + smile + "2", line_delete_forward, "1|2", "old"},
    {"Delete of a base and its mark", s("1|e") + acute + "2", line_delete_forward, "1|2", "old"},
    {"Delete at the end", "12|", line_delete_forward, "12|", "old"},
    {"Ctrl-W: the word before", "3 + 7|", line_kill_word_back, "3 + |", "7"},
    {"Ctrl-W after a blank", "3 + 7 |", line_kill_word_back, "3 + |", "7 "},
    {"Ctrl-W after blanks", "3 +  7  |", line_kill_word_back, "3 +  |", "7  "},
    {"Ctrl-W on blanks alone", "  |", line_kill_word_back, "|", "  "},
    {"Ctrl-W mid-word", "3 +7|8", line_kill_word_back, "3 |8", "+7"},
    {"Ctrl-W at the start", "|3", line_kill_word_back, "|3", "old"},
    {"Alt-Backspace: to punctuation", "2*sin(12|", line_kill_word_back_punct, "2*sin(|", "12"},
    {"Alt-Backspace over punctuation", "2*sin(|", line_kill_word_back_punct, "2*|", "sin("},
    {"Alt-Backspace over blanks", "3 + 7  |", line_kill_word_back_punct, "3 + |", "7  "},
    {"Alt-Backspace mid-word", "ab+cd|ef", line_kill_word_back_punct, "ab+|ef", "cd"},
    {"Alt-Backspace over other characters", s("1+") + euro + euro + "|", line_kill_word_back_punct, "1+|",
     "\xe2\x82\xac\xe2\x82\xac"},
    {"Alt-Backspace at the start", "|3", line_kill_word_back_punct, "|3", "old"},
    {"Ctrl-T mid-line", "12|3", [](line_buffer& b) { line_transpose(b); }, "132|", "old"},
    {"Ctrl-T at the end: the last two", "12|", [](line_buffer& b) { line_transpose(b); }, "21|", "old"},
    {"Ctrl-T over four bytes", s("1|") + smile, [](line_buffer& b) { line_transpose(b); }, s(smile) + "1|", "old"},
    {"Ctrl-T with a mark", s("e") + acute + "|x", [](line_buffer& b) { line_transpose(b); }, s("xe") + acute + "|",
     "old"},
    {"Ctrl-T at the start", "|12", [](line_buffer& b) { line_transpose(b); }, "|12", "old"},
    {"Ctrl-T on one character", "1|", [](line_buffer& b) { line_transpose(b); }, "1|", "old"},
    {"Alt-d: to the end of the next word", "1| + 23*4", line_kill_word_forward, "1|*4", " + 23"},
    {"Ctrl-K", "1+|2*3", line_kill_to_end, "1+|", "2*3"},
    {"Ctrl-K at the end", "1+2|", line_kill_to_end, "1+2|", "old"},
    {"Ctrl-U", "1+|2*3", line_kill_to_start, "|2*3", "1+"},
    {"Ctrl-Y", "2*(|)", [](line_buffer& b) { line_yank(b); }, "2*(old|)", "old"},
    {"Ctrl-B over four bytes", s("1") + smile + "|", line_move_char_back, s("1|") + smile, "old"},
    {"Ctrl-F over four bytes", s("1|") + smile + "2", line_move_char_forward, s("1") + smile + "|2", "old"},
    {"Ctrl-F over a mark", s("|e") + acute + "2", line_move_char_forward, s("e") + acute + "|2", "old"},
    {"Alt-b", "sin(12)|", line_move_word_back, "sin(|12)", "old"},
    {"Alt-b over other characters", s("1+") + euro + euro + "|", line_move_word_back, s("1+|") + euro + euro, "old"},
    {"Alt-f", "|  ab+c", line_move_word_forward, "  ab|+c", "old"},
};

TEST(LineBuffer, EditingKeys) {
    for (const edit_case& c : edit_cases) {
        SCOPED_TRACE(c.name);
        // A new buffer for each row, so that no kill from an earlier row can pass for the "old"
        // expected here.
        line_buffer b = with_cursor(c.before, "old");
        c.key(b);
        EXPECT_EQ(shown(b), c.after);
        EXPECT_EQ(std::string(b.killed, b.killed_len), c.killed);
    }
}

// What was killed comes back where the cursor is, as often as asked.
TEST(LineBuffer, KillThenYankTwice) {
    line_buffer b = with_cursor("4+5|", "");
    // There is no blank in "4+5", so the whole of it is one word; it is killed and the line is
    // left empty.
    line_kill_word_back(b);
    line_kill_to_start(b);  // nothing before the cursor: the kill buffer stays
    ASSERT_TRUE(line_yank(b));
    ASSERT_TRUE(line_yank(b));
    EXPECT_EQ(shown(b), "4+54+5|");
}

// Text that would pass the line's cap is refused whole.
TEST(LineBuffer, InsertStopsAtTheCap) {
    line_buffer b = with_cursor("1|2", "345");
    // Two bytes are in the line, so two more fit. The "x" makes three; then the four bytes of the
    // smile would make seven and the yanked "345" six, and both are refused with the line
    // unchanged.
    b.cap = 4;
    EXPECT_TRUE(line_insert(b, "x", 1));
    EXPECT_FALSE(line_insert(b, smile, 4));
    EXPECT_FALSE(line_yank(b));
    EXPECT_EQ(shown(b), "1x|2");
    // The fourth byte fills the line exactly to its cap, which is still allowed; it also shows
    // that the refusals before it did not use up any room.
    EXPECT_TRUE(line_insert(b, "y", 1));
    EXPECT_EQ(shown(b), "1xy|2");
}

}  // namespace

namespace {

// Ctrl-_ takes the edits back one at a time, the newest first, and the
// cursor with them; with none left the line stays.
TEST(LineBuffer, UndoStepsBack) {
    auto u = std::make_unique<line_undo>();
    line_buffer b = with_cursor("1+2|", "");
    // The state is kept before the edit, since it is what undo returns to; kept afterwards, it
    // would bring back the edited line.
    line_undo_keep(*u, b);
    line_insert(b, "*3", 2);
    line_undo_keep(*u, b);
    // The cursor moves after the step was kept, so undo must bring back the kept position, 5, and
    // not the 0 from which the kill was made.
    b.cursor = 0;
    line_kill_to_end(b);
    ASSERT_EQ(shown(b), "|");
    ASSERT_TRUE(line_undo_back(*u, b));
    EXPECT_EQ(shown(b), "1+2*3|");
    ASSERT_TRUE(line_undo_back(*u, b));
    EXPECT_EQ(shown(b), "1+2|");
    EXPECT_FALSE(line_undo_back(*u, b));
    EXPECT_EQ(shown(b), "1+2|");
}

// Past its room the oldest step goes; the newest stay, in order.
TEST(LineBuffer, UndoKeepsTheNewestSteps) {
    auto u = std::make_unique<line_undo>();
    line_buffer b = with_cursor("|", "");
    // Round i keeps a line of i ones before adding another. Of the undo_steps + 5 states, the
    // lines of 0 to 4 ones are pushed out, and the oldest one left has five, which is where the
    // last undo must land.
    for (std::size_t i = 0; i < undo_steps + 5; ++i) {
        line_undo_keep(*u, b);
        line_insert(b, "1", 1);
    }
    std::size_t steps = 0;
    while (line_undo_back(*u, b)) ++steps;
    EXPECT_EQ(steps, undo_steps);
    EXPECT_EQ(shown(b), "11111|");
}

}  // namespace
