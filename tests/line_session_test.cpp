// The session at the prompt of -i, apart from any terminal: the keys'
// bytes read in reads as a terminal gives them, the line drawn anew after
// each read as the editors draw it, and the bytes written to the standard
// output, with terminal sequences and as the plain text of a console that
// takes none; what each system does its own way, as its line_system says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/line_keys.h"
#include "platform/line_session.h"

namespace {

std::size_t columns = 80;
int suspended = 0;
std::size_t screen_columns() { return columns; }
void suspend() { ++suspended; }

const char* names[] = {"cos", "cosh", "cot", "log", nullptr};
const char* completion(std::size_t i) { return names[i]; }

// The reads, one after another, then the end of the input; the line drawn
// where the screen is behind it once a read is used up, as the editors do
// before they wait.
class reads_input final : public key_input {
public:
    reads_input(line_session& s, const std::vector<std::string>& reads) : s_(s), reads_(reads) {}
    int next_byte() override {
        while (read_ < reads_.size() && at_ == reads_[read_].size()) {
            if (s_.owed) session_refresh(s_);
            ++read_;
            at_ = 0;
        }
        if (read_ == reads_.size()) return END;
        return static_cast<unsigned char>(reads_[read_][at_++]);
    }
    void put_back() override { --at_; }
    bool byte_follows() override { return read_ < reads_.size() && at_ < reads_[read_].size(); }

private:
    line_session& s_;
    std::vector<std::string> reads_;
    std::size_t read_ = 0, at_ = 0;
};

struct session_case {
    const char* what;
    bool sequences;
    bool end_keeps_text;
    bool suspend_ends_empty;
    bool draw_before_list;
    std::size_t columns;
    std::vector<std::string> reads;
    std::string shown;  // the bytes written, the first drawing included
    line_status status;
    int suspended;  // the times Ctrl-Z was left to the system
};

// The case's line read: what was written to the standard output, in a
// file meanwhile.
std::string run(const session_case& c, line_status& st) {
    static line_system system;
    system = {screen_columns, suspend, c.end_keeps_text, c.suspend_ends_empty, c.draw_before_list};
    columns = c.columns;
    suspended = 0;
    auto s = std::make_unique<line_session>();
    s->system = &system;
    s->completion = completion;
    s->sequences = c.sequences;
    for (const char* line : {"1+1", "6*7", "2*3"}) (void)history_add(s->history, line, std::strlen(line));
    session_begin(*s, 250, true);

    std::fflush(stdout);
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return "";
    const int saved = ::dup(1);
    ::dup2(::fileno(file), 1);
    session_refresh(*s);
    reads_input in(*s, c.reads);
    key_reader keys = {};
    st = LINE_ERROR;
    while (!session_key(*s, read_key(keys, in), st)) {
    }
    session_flush(*s);
    ::dup2(saved, 1);
    ::close(saved);
    std::string shown;
    std::rewind(file);
    for (int ch; (ch = std::fgetc(file)) != EOF;) shown += char(ch);
    std::fclose(file);
    return shown;
}

TEST(LineSession, KeysDrawnAndEnded) {
    const session_case cases[] = {
        // a line shorter than the one before: its end erased, or blanked
        {"shorter, with sequences",
         true,
         true,
         false,
         false,
         80,
         {"abc", "\x7f", "\r"},
         "\r> \x1b[K\r\x1b[2C"
         "\r> abc\x1b[K\r\x1b[5C"
         "\r> ab\x1b[K\r\x1b[4C"
         "\r> ab\x1b[K\r\x1b[4C\r\n",
         LINE_OK,
         0},
        {"shorter, as plain text",
         false,
         true,
         false,
         false,
         80,
         {"abc", "\x7f", "\r"},
         "\r> \r> "
         "\r> abc\r> abc"
         "\r> ab \r> ab"
         "\r> ab\r> ab\r\n",
         LINE_OK,
         0},
        // a line wider than the row: "<" for what is hidden to the left,
        // ">" in the row's last column for what is hidden to the right
        {"scrolled, with sequences",
         true,
         true,
         false,
         false,
         10,
         {"123456789", "\x01"},
         "\r> \x1b[K\r\x1b[2C"
         "\r><3456789\x1b[K\r\x1b[9C"
         "\r> 1234567\x1b[K\r\x1b[9C>\r\x1b[2C"
         "\r><3456789\x1b[K\r\x1b[9C\r\n",
         LINE_OK,
         0},
        {"scrolled, as plain text",
         false,
         true,
         false,
         false,
         10,
         {"123456789", "\x01"},
         "\r> \r> "
         "\r><3456789\r><3456789"
         "\r> 1234567>\r> "
         "\r><3456789 \r><3456789\r\n",
         LINE_OK,
         0},
        // the input's end after text: the line entered, or dropped
        {"the end enters the text",
         true,
         true,
         false,
         false,
         80,
         {"7"},
         "\r> \x1b[K\r\x1b[2C"
         "\r> 7\x1b[K\r\x1b[3C"
         "\r> 7\x1b[K\r\x1b[3C\r\n",
         LINE_OK,
         0},
        {"the end drops the text",
         true,
         false,
         false,
         false,
         80,
         {"7"},
         "\r> \x1b[K\r\x1b[2C"
         "\r> 7\x1b[K\r\x1b[3C"
         "\r\n",
         LINE_END,
         0},
        // Ctrl-Z: the system's, or the end where the line is empty
        {"Ctrl-Z left to the system",
         true,
         true,
         false,
         false,
         80,
         {"\x1a", "\r"},
         "\r> \x1b[K\r\x1b[2C"
         "\r> \x1b[K\r\x1b[2C\r\n",
         LINE_OK,
         1},
        {"Ctrl-Z ends an empty line",
         true,
         true,
         true,
         false,
         80,
         {"\x1a"},
         "\r> \x1b[K\r\x1b[2C"
         "^Z\r\n",
         LINE_END,
         0},
        {"Ctrl-Z on a line with text",
         true,
         true,
         true,
         false,
         80,
         {"1\x1a", "\r"},
         "\r> \x1b[K\r\x1b[2C"
         "\r> 1\x1b[K\r\x1b[3C"
         "\r> 1\x1b[K\r\x1b[3C\r\n",
         LINE_OK,
         1},
        // Tab twice in one read lists the names, below the line drawn
        // first where the system has it so; Ctrl-C drops the line
        {"Tab's list",
         true,
         true,
         false,
         false,
         80,
         {"co\t\t", "\x03"},
         "\r> \x1b[K\r\x1b[2C"
         "\a\r\ncos(  cosh(  cot(\r\n\r> co\x1b[K\r\x1b[4C"
         "\r> co\x1b[K\r\x1b[4C^C\r\n"
         "\r> \x1b[K\r\x1b[2C"
         "\r> \x1b[K\r\x1b[2C\r\n",
         LINE_END,
         0},
        {"Tab's list below the line",
         true,
         true,
         false,
         true,
         80,
         {"co\t\t"},
         "\r> \x1b[K\r\x1b[2C"
         "\a\r> co\x1b[K\r\x1b[4C\r\ncos(  cosh(  cot(\r\n\r> co\x1b[K\r\x1b[4C"
         "\r> co\x1b[K\r\x1b[4C\r\n",
         LINE_OK,
         0},
        // Ctrl-R: the newest line holding the text, the search's prompt,
        // and the bell where none holds more
        {"Ctrl-R",
         true,
         true,
         false,
         false,
         80,
         {"\x12", "*", "7", "x", "\r"},
         "\r> \x1b[K\r\x1b[2C"
         "\r(reverse-i-search)'': \x1b[K\r\x1b[22C"
         "\r(reverse-i-search)'*': 2*3\x1b[K\r\x1b[24C"
         "\r(reverse-i-search)'*7': 6*7\x1b[K\r\x1b[25C"
         "\a\r(failed reverse-i-search)'*7x': 6*7\x1b[K\r\x1b[33C"
         "\r> 6*7\x1b[K\r\x1b[5C\r\n",
         LINE_OK,
         0},
    };
    for (const session_case& c : cases) {
        line_status st;
        const std::string shown = run(c, st);
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(st, c.status) << c.what;
        EXPECT_EQ(suspended, c.suspended) << c.what;
    }
}

}  // namespace
