// The line editor's keys: the bytes a terminal sends, read one key at a
// time into what the key does, as a row of names ("insert:TEXT" for text).
// One reader reads a row's bytes to their end, as the editor reads line
// after line.
#include <gtest/gtest.h>

#include <string>

#include "platform/line_keys.h"

namespace {

// The bytes of a string, then `last` (the end of the input, a failed read,
// a stop signal) for as long as asked.
class bytes_input final : public key_input {
public:
    // Besides the bytes, a row chooses how its input stops: `last` is one of the key_input values
    // that stand for no byte.
    bytes_input(const std::string& bytes, int last) : bytes_(bytes), last_(last) {}
    // Bytes are handed out as 0 to 255. Without the cast, a byte from 0x80 up would turn negative
    // where char is signed, and could no longer be told from the values that are not bytes.
    int next_byte() override {
        if (at_ == bytes_.size()) {
            // Noted so that put_back can tell whether the latest read gave a byte; the position
            // does not move, and the next call gives `last` again.
            read_last_ = true;
            return last_;
        }
        read_last_ = false;
        return static_cast<unsigned char>(bytes_[at_++]);
    }
    // Undoes one next_byte that gave a byte. The end took none, so stepping back after it would
    // make the reader see the row's final byte twice; the test fails then, and the position is
    // left as it is.
    void put_back() override {
        EXPECT_FALSE(read_last_) << "put back the end of the input";
        if (!read_last_) --at_;
    }
    // Lets keys() check that the reader did not report the end while bytes were still waiting.
    bool all_read() const { return at_ == bytes_.size(); }

private:
    std::string bytes_;
    int last_;
    std::size_t at_ = 0;
    bool read_last_ = false;
};

// There is no default label, so a compiler that checks switches over enums can point out an action
// added without a name. A value outside the enum gives "?", which no row expects.
const char* name(key_action a) {
    switch (a) {
    case key_action::nothing: return "nothing";
    case key_action::escape: return "escape";
    case key_action::redraw: return "redraw";
    case key_action::insert: return "insert";
    case key_action::enter: return "enter";
    case key_action::input_end: return "input_end";
    case key_action::input_cut: return "input_cut";
    case key_action::input_error: return "input_error";
    case key_action::input_stopped: return "input_stopped";
    case key_action::home: return "home";
    case key_action::end: return "end";
    case key_action::char_back: return "char_back";
    case key_action::char_forward: return "char_forward";
    case key_action::word_back: return "word_back";
    case key_action::word_forward: return "word_forward";
    case key_action::delete_back: return "delete_back";
    case key_action::delete_forward: return "delete_forward";
    case key_action::end_or_delete: return "end_or_delete";
    case key_action::kill_to_end: return "kill_to_end";
    case key_action::kill_to_start: return "kill_to_start";
    case key_action::kill_word_back: return "kill_word_back";
    case key_action::kill_word_back_punct: return "kill_word_back_punct";
    case key_action::kill_word_forward: return "kill_word_forward";
    case key_action::yank: return "yank";
    case key_action::transpose: return "transpose";
    case key_action::undo: return "undo";
    case key_action::search_back: return "search_back";
    case key_action::search_forward: return "search_forward";
    case key_action::cancel: return "cancel";
    case key_action::clear_screen: return "clear_screen";
    case key_action::history_back: return "history_back";
    case key_action::history_forward: return "history_forward";
    case key_action::interrupt: return "interrupt";
    case key_action::suspend: return "suspend";
    case key_action::complete: return "complete";
    }
    return "?";
}

// The actions after which keys() stops reading. Enter is not one of them: a row may hold several
// lines, and the reading goes on behind each.
bool ends_line(key_action a) {
    return a == key_action::input_end || a == key_action::input_cut || a == key_action::input_error ||
           a == key_action::input_stopped;
}

// The keys of the bytes, up to the first that ends the input.
std::string keys(const std::string& bytes, int last = key_input::END) {
    bytes_input in(bytes, last);
    // One reader serves the whole row because it carries state from key to key, such as being
    // inside a paste; a new one for each key would forget the paste's opening mark.
    key_reader r{};
    std::string names;
    // Each key uses up at least one byte, except the one for the end, so n bytes give at most n +
    // 1 keys: "7\n" has two bytes and gives insert, enter and input_end. The bound keeps a reader
    // that makes no progress from looping forever.
    for (int guard = 0; guard <= int(bytes.size()); ++guard) {
        const line_key k = read_key(r, in);
        if (!names.empty()) names += ' ';
        names += name(k.action);
        // The text is taken by its length, so a character of several bytes, or one broken off,
        // shows up as exactly the bytes the reader put into a single key.
        if (k.action == key_action::insert) names.append(":").append(k.text, k.len);
        if (ends_line(k.action)) {
            EXPECT_TRUE(in.all_read());
            return names;
        }
    }
    ADD_FAILURE() << "more keys than bytes";
    return names;
}

struct key_case {
    const char* name;
    std::string bytes;
    const char* keys;
};

// Some strings are split after \x1b because a hex escape takes in every hex digit that follows:
// "\x1bb" would be read as one escape, too large for a char, while "\x1bx" needs no split. Both
// paste marks give redraw. In a paste, CR LF makes one enter, so "\r\n\n" makes two; typed, the
// same CR LF makes two. An end inside a sequence gives input_cut alone, whereas a control key
// there gives redraw and then its own action.
const key_case key_cases[] = {
    {"text and Enter", "1+2\r", "insert:1 insert:+ insert:2 enter input_end"},
    {"a newline is Enter too", "7\n", "insert:7 enter input_end"},
    {"a typed CR LF is two Enters", "7\r\n", "insert:7 enter enter input_end"},
    {"a pasted CR LF is one line end", "\x1b[200~2*3\r\n4*5\r\n\x1b[201~",
     "redraw insert:2 insert:* insert:3 enter insert:4 insert:* insert:5 enter redraw input_end"},
    {"a pasted CR alone", "\x1b[200~1\r2\x1b[201~", "redraw insert:1 enter insert:2 redraw input_end"},
    {"a pasted LF LF: the second is a line of its own", "\x1b[200~1\r\n\n\x1b[201~",
     "redraw insert:1 enter enter redraw input_end"},
    {"a pasted Tab is text, a typed one completes", "\x1b[200~\t\x1b[201~\t",
     "redraw insert:\t redraw complete input_end"},
    {"UTF-8: one key a character", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
     "insert:\xc3\xa9 insert:\xe2\x82\xac insert:\xf0\x9f\x98\x80 input_end"},
    {"UTF-8 broken off by another key",
     "\xf0\x9f"
     "1",
     "insert:\xf0\x9f insert:1 input_end"},
    {"UTF-8 broken off by the end", "\xe2\x82", "insert:\xe2\x82 input_end"},
    {"a stray continuation byte", "\x80", "insert:\x80 input_end"},
    {"control keys", "\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x10\x12\x13\x14\x15\x17\x19\x1a\x1f\x7f",
     "home char_back interrupt end_or_delete end char_forward cancel delete_back kill_to_end clear_screen "
     "history_forward history_back search_back search_forward transpose kill_to_start kill_word_back yank suspend "
     "undo delete_back input_end"},
    {"other control keys do nothing", "\x0f\x11\x1e", "nothing nothing nothing input_end"},
    {"Alt-b, Alt-f, Alt-d",
     "\x1b"
     "b\x1b"
     "f\x1b"
     "d",
     "word_back word_forward kill_word_forward input_end"},
    {"Alt-Backspace, as DEL or Ctrl-H", "\x1b\x7f\x1b\x08", "kill_word_back_punct kill_word_back_punct input_end"},
    {"Alt-Left, Alt-Right", "\x1b[1;3D\x1b[1;3C", "word_back word_forward input_end"},
    {"Alt-Left, Alt-Right as Escape and the arrow", "\x1b\x1b[D\x1b\x1b[C\x1b\x1bOD",
     "word_back word_forward word_back input_end"},
    {"Escape twice and a key", "\x1b\x1bx", "escape insert:x input_end"},
    {"Alt and another key", "\x1bx", "nothing input_end"},
    {"Escape and a control key: the key", "\x1b\x01", "nothing home input_end"},
    {"arrows", "\x1b[D\x1b[C\x1b[A\x1b[B", "char_back char_forward history_back history_forward input_end"},
    {"arrows in application mode", "\x1bOD\x1bOC\x1bOA\x1bOB",
     "char_back char_forward history_back history_forward input_end"},
    {"Ctrl-Left, Ctrl-Right", "\x1b[1;5D\x1b[1;5C", "word_back word_forward input_end"},
    {"Home and End", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     "home end home end home end home end input_end"},
    {"Delete", "\x1b[3~", "delete_forward input_end"},
    {"an unknown sequence", "\x1b[5~\x1b[2;3x", "redraw redraw input_end"},
    {"a long sequence", "\x1b[1234567890123456789012345~", "redraw input_end"},
    {"a sequence broken off by a control key", "\x1b[1\x04", "redraw end_or_delete input_end"},
    {"the end inside a sequence", "\x1b[1", "input_cut"},
    {"the end after Escape", "\x1b", "input_cut"},
};

// Bytes that come apart, as typed: an Escape that nothing follows yet.
class typed_input final : public key_input {
public:
    explicit typed_input(const std::string& bytes) : bytes_(bytes) {}
    int next_byte() override { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : int(END); }
    // Valid only after a byte was read: unlike bytes_input, it does not check, and after the end
    // it would step back over a byte already used.
    void put_back() override { --at_; }
    // Says that nothing is waiting even while bytes are left, as when the user pauses after each
    // key. This is what makes an Escape stand alone here.
    bool byte_follows() override { return false; }

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

// Escape typed alone is a key of its own (it ends a search); inside a
// paste it begins the end mark whatever comes when.
TEST(LineKeys, EscapeAlone) {
    // The same two bytes give word_back in the table below. Here the Escape is finished before the
    // "b" is looked at, so the "b" comes out as text.
    typed_input in(
        "\x1b"
        "b");
    key_reader r{};
    EXPECT_EQ(read_key(r, in).action, key_action::escape);
    EXPECT_EQ(read_key(r, in).action, key_action::insert);
    typed_input pasted("\x1b[201~");
    // Starts the reader as if the opening mark of a paste had been read. The end mark must then be
    // read whole, although byte_follows says after its Escape that nothing is there, and it must
    // clear in_paste.
    key_reader in_paste{true, false};
    EXPECT_EQ(read_key(in_paste, pasted).action, key_action::redraw);
    EXPECT_FALSE(in_paste.in_paste);
}

TEST(LineKeys, BytesToKeys) {
    for (const key_case& c : key_cases) {
        SCOPED_TRACE(c.name);
        // The rows use the default `last`, the plain end of the input, so each expected list
        // closes with input_end or input_cut.
        EXPECT_EQ(keys(c.bytes), c.keys);
    }
}

// A failed read and a stop signal end the line wherever they come.
TEST(LineKeys, AFailedReadOrAStopEndsTheLine) {
    // The places where a read can stop: before any key, after Escape, after the bracket, and among
    // a sequence's parameters.
    const char* const where[] = {"", "\x1b", "\x1b[", "\x1b[1;"};
    for (const char* bytes : where) {
        // PrintToString writes the Escape byte as a readable escape, so that a failure's message
        // does not send it raw to the terminal.
        SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
        // The result is this one name in all four places. The plain end differs between an empty
        // input and one inside a sequence, but a failure or a stop does not, and no redraw or
        // escape comes before it.
        EXPECT_EQ(keys(bytes, key_input::ERROR), "input_error");
        EXPECT_EQ(keys(bytes, key_input::STOP), "input_stopped");
    }
}

}  // namespace
