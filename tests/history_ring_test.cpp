// The line editor's history: the last 500 lines in the ring, and the file,
// which takes a line at a time and is written anew once it would pass 500
// lines. A file stands in as a list of lines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/history_ring.h"

namespace {

constexpr std::size_t cap = 500;

using lines = std::vector<std::string>;

lines kept(const history_ring& h) {
    lines r;
    for (std::size_t k = 0; k < h.count; ++k) {
        std::size_t n;
        const char* line = history_line(h, k, n);
        r.emplace_back(line, n);
    }
    return r;
}

lines numbered(int from, int to) {
    lines r;
    for (int i = from; i < to; ++i) r.push_back("1+" + std::to_string(i));
    return r;
}

// The history and its file, as the editor keeps both.
struct history {
    std::unique_ptr<history_ring> ring = std::make_unique<history_ring>();
    std::unique_ptr<char[]> text = std::make_unique<char[]>(history_text_max);
    lines file;

    void load(const std::string& file_text, bool whole) {
        history_load(*ring, file_text.data(), file_text.size(), whole);
    }
    void enter(const std::string& line) {
        switch (history_add(*ring, line.data(), line.size())) {
        case HISTORY_UNCHANGED: break;
        case HISTORY_APPEND:
            file.push_back(line);
            ++ring->in_file;
            break;
        case HISTORY_REWRITE: {
            const std::string written(text.get(), history_text(*ring, text.get()));
            file.clear();
            for (std::size_t at = 0; at < written.size();) {
                const std::size_t nl = written.find('\n', at);
                file.push_back(written.substr(at, nl - at));
                at = nl + 1;
            }
            ring->in_file = ring->count;
            break;
        }
        }
    }
};

// Line after line: the ring and the file hold the last 500 at most.
TEST(HistoryRing, KeepsTheLast500Lines) {
    history h;
    const lines entered = numbered(0, 1200);
    for (std::size_t i = 0; i < entered.size(); ++i) {
        h.enter(entered[i]);
        const lines want(entered.begin() + (i >= cap ? std::ptrdiff_t(i + 1 - cap) : 0),
                         entered.begin() + std::ptrdiff_t(i + 1));
        ASSERT_EQ(kept(*h.ring), want) << "after " << i + 1 << " lines";
        ASSERT_EQ(h.file, want) << "after " << i + 1 << " lines";
    }
}

// An empty line and the last line again are not kept, nor written.
TEST(HistoryRing, SkipsEmptyAndRepeatedLines) {
    history h;
    for (const char* line : {"1", "1", "", "2", "1", "1"}) h.enter(line);
    EXPECT_EQ(kept(*h.ring), (lines{"1", "2", "1"}));
    EXPECT_EQ(h.file, (lines{"1", "2", "1"}));
}

struct load_case {
    const char* name;
    std::string text;
    bool whole;
    lines kept;
    bool rewritten;  // at the next line entered
};

std::string joined(const lines& l) {
    std::string r;
    for (const std::string& s : l) r += s + "\n";
    return r;
}

const load_case load_cases[] = {
    {"a file", "1\n2\n3\n", true, {"1", "2", "3"}, false},
    {"no newline at the end", "1\n2", true, {"1", "2"}, false},
    {"empty lines and repeats", "1\n\n1\n2\n\n", true, {"1", "2"}, false},
    {"a line longer than the editor keeps",
     "1\n" + std::string(line_max, '2') + "\n" + std::string(line_max - 1, '3') + "\n",
     true,
     {"1", std::string(line_max - 1, '3')},
     false},
    {"500 lines", joined(numbered(0, 500)), true, numbered(0, 500), true},
    {"499 lines", joined(numbered(0, 499)), true, numbered(0, 499), false},
    {"600 lines", joined(numbered(0, 600)), true, numbered(100, 600), true},
    {"the end of a file", "+9\n1\n2\n", false, {"1", "2"}, true},
    {"the end of a file, within one line", "+9", false, {}, true},
};

TEST(HistoryRing, LoadsTheFile) {
    for (const load_case& c : load_cases) {
        SCOPED_TRACE(c.name);
        history h;
        h.load(c.text, c.whole);
        EXPECT_EQ(kept(*h.ring), c.kept);
        h.file = {"(the file as it was)"};
        h.enter("7");
        lines want = c.kept;
        want.push_back("7");
        if (want.size() > cap) want.erase(want.begin());
        if (c.rewritten)
            EXPECT_EQ(h.file, want);
        else
            EXPECT_EQ(h.file, (lines{"(the file as it was)", "7"}));
    }
}

}  // namespace

namespace {

// Ctrl-R and Ctrl-S: the nearest entry from the one given on that holds
// the text, and where in it; none when no entry there does.
TEST(HistoryRing, FindsTheNearestLineHoldingTheText) {
    history h;
    for (const char* line : {"sin(1)", "2*3", "sinh(2)", "cos(0)", "2*sin(3)"}) h.enter(line);
    struct row {
        const char* what;
        const char* text;
        std::size_t from;
        bool older;
        long found;  // -1: none
        std::size_t at;
    } rows[] = {
        {"the newest holding it", "sin", 4, true, 4, 2},
        {"from an older one on", "sin", 3, true, 2, 0},
        {"the one given holds it", "sinh", 2, true, 2, 0},
        {"toward the oldest", "sin(", 3, true, 0, 0},
        {"none older", "sinh", 1, true, -1, 0},
        {"toward the newest", "2*", 2, false, 4, 0},
        {"none newer", "cos", 4, false, -1, 0},
        {"no line holds it", "tan", 4, true, -1, 0},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        std::size_t found = 99, at = 99;
        const bool any = history_find(*h.ring, c.text, std::strlen(c.text), c.from, c.older, found, at);
        EXPECT_EQ(any, c.found >= 0);
        if (any) {
            EXPECT_EQ(found, std::size_t(c.found));
            EXPECT_EQ(at, c.at);
        }
    }
}

}  // namespace
