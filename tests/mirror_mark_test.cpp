// mirrored() of the store on every row of the table of mirror marks
// (mirror_marks.tsv, which the shell snippets run too): whether the row's
// PLOVIK is the mirror its PLOVIK_MIRRORED marks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "memory/store.h"

namespace {

// The text with each <C*N> written out.
std::string expand(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t star = text.find('*', i);
        std::size_t close = text.find('>', i);
        if (text[i] == '<' && star == i + 2 && close != std::string::npos && close > star + 1) {
            out.append(std::stoul(text.substr(star + 1, close - star - 1)), text[i + 1]);
            i = close + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::vector<std::string> columns(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string c; std::getline(in, c, '\t');) out.push_back(c);
    return out;
}

TEST(MirrorMark, EveryRowOfTheTable) {
    std::ifstream table(PLOVIK_MIRROR_MARKS);
    ASSERT_TRUE(table) << PLOVIK_MIRROR_MARKS;
    bool any = false;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> c = columns(line);
        ASSERT_GE(c.size(), 6u) << line;
        SCOPED_TRACE(c[0]);
        any = true;
        const std::string& plovik = c[3];
        const std::string mark = expand(c[4]);
        if (plovik == "-") {
            EXPECT_EQ(c[5], "-");  // no PLOVIK to ask about
            continue;
        }
        ASSERT_TRUE(c[5] == "y" || c[5] == "n") << line;
        EXPECT_EQ(mirrored(expand(plovik).c_str(), c[4] == "-" ? nullptr : mark.c_str()), c[5] == "y");
    }
    EXPECT_TRUE(any) << "no rows in " << PLOVIK_MIRROR_MARKS;
}

}  // namespace
