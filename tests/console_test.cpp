// The captured console: texts and single characters written across the end
// of the small buffer, into the large one and past its end keep every byte
// in order, the first 16 KiB of them where nothing takes them away, all of
// them where a sink does.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/console.h"

namespace {

constexpr std::size_t kept = 16384;  // what console_text holds of a stream

// A run of writes: texts of these lengths, 0 for a single con_char.
struct write_case {
    const char* name;
    std::vector<std::size_t> lengths;
};

std::string sunk;
void sink(console_stream s, const char* text, std::size_t len) {
    if (s == CON_OUT) sunk.append(text, len);
}

// Writes the case to CON_OUT, each piece of other bytes than the one
// before, and returns what was written.
std::string write_all(const write_case& c) {
    std::string all;
    char next = 'a';
    for (std::size_t len : c.lengths) {
        if (len == 0) {
            con_char(CON_OUT, next);
            all += next;
        } else {
            std::string piece;
            for (std::size_t i = 0; i < len; ++i) piece += char(next + i % 7);
            con_write(CON_OUT, piece.data(), piece.size());
            all += piece;
        }
        next = next == 'z' ? 'a' : char(next + 1);
    }
    return all;
}

class Console : public ::testing::TestWithParam<write_case> {};

TEST_P(Console, KeepsEveryByteInOrder) {
    console_open(true);
    std::string all = write_all(GetParam());
    EXPECT_EQ(std::string(console_text(CON_OUT)), all.substr(0, kept)) << GetParam().name;
    EXPECT_EQ(console_text(CON_ERR), "");
}

TEST_P(Console, HandsEveryByteToTheSink) {
    sunk.clear();
    console_open(true);
    console_capture_sink(sink);
    std::string all = write_all(GetParam());
    console_flush();
    console_capture_sink(nullptr);
    EXPECT_EQ(sunk, all) << GetParam().name;
}

// 288 bytes make the small buffer
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Writes, Console,
    ::testing::Values(
        write_case{"nothing", {}},
        write_case{"short texts and a character", {5, 0, 5}},
        write_case{"a text that fills the small buffer, then a character", {288, 0}},
        write_case{"a character that fills it, then a text", {287, 0, 3}},
        write_case{"a text one byte short of it, then two", {287, 2}},
        write_case{"a text across its end", {280, 20}},
        write_case{"a text longer than it", {300}},
        write_case{"characters across its end", {286, 0, 0, 0, 0}},
        write_case{"a text that fills the large buffer, then a character", {288, 16096, 0, 4}},
        write_case{"a text across the large buffer's end", {16380, 10, 0}},
        write_case{"a text longer than the large buffer", {40000, 0, 1}}));
// clang-format on

}  // namespace
