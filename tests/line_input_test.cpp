// The line input of --stdin over a file, which it reads a block at a time:
// lines that span reads, and a carriage return that ends one read while
// its newline begins the next, which must be dropped all the same.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/line_input.h"

namespace {

struct temporary_file {
    std::string path = ::testing::TempDir() + "plovik-lines-XXXXXX";
    int fd = -1;
    temporary_file() { fd = mkstemp(path.data()); }
    ~temporary_file() {
        if (fd >= 0) close(fd);
        unlink(path.c_str());
    }
};

bool write_all(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// Each line ends with its carriage return at byte 2^k - 1 and its newline
// at byte 2^k, k from 12 to 20: the end of a read for any block of a power
// of two from 4 KiB to 1 MiB, however many blocks the reader takes. A
// carriage return before a newline inside a read, one alone inside a line,
// and a last line without a newline come after them.
TEST(LineInput, CarriageReturnEndingOneReadAndItsNewlineTheNext) {
    std::string text;
    std::vector<std::string> want;
    for (int k = 12; k <= 20; ++k) {
        std::string line = std::to_string(k) + "+1";
        line.resize((std::size_t(1) << k) - 1 - text.size(), ' ');
        want.push_back(line);
        text += line + "\r\n";
        ASSERT_EQ(text.size(), (std::size_t(1) << k) + 1);
    }
    for (const char* line : {"2*3", "4\r5", "6"}) want.push_back(line);
    text += "2*3\r\n4\r5\n6";

    temporary_file file;
    ASSERT_GE(file.fd, 0) << file.path;
    ASSERT_TRUE(write_all(file.fd, text));
    ASSERT_EQ(lseek(file.fd, 0, SEEK_SET), 0);
    line_input_open(file.fd, false);
    std::vector<char> buf(std::size_t(1) << 20);
    for (const std::string& line : want) {
        std::size_t len = 0;
        ASSERT_EQ(line_input_next(buf.data(), buf.size(), len), LINE_OK) << line.substr(0, 8);
        ASSERT_EQ(len, line.size()) << "the line " << line.substr(0, 8) << "...";
        EXPECT_TRUE(std::string(buf.data(), len) == line) << "the line " << line.substr(0, 8) << "...";
    }
    std::size_t len = 0;
    EXPECT_EQ(line_input_next(buf.data(), buf.size(), len), LINE_END);
}

// Lines of every length up to past the first bytes that are looked at
// eight at a time, of the bytes one bit or one step away from a newline
// (and NUL, a newline's xor with itself), then a last line without one:
// each line ends at its own newline and at no byte like it.
TEST(LineInput, EachLineEndsAtItsNewlineAndAtNoByteNextToIt) {
    const std::string near_newline("\x8a\x0b\x09\x08\x0e\x1a\x2a\x4a\x00\xff\x7f\x02", 12);
    std::string text;
    std::vector<std::string> want;
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string line;
        for (std::size_t i = 0; i < length; ++i) line += near_newline[(i + length) % near_newline.size()];
        want.push_back(line);
        text += line + "\n";
    }
    want.push_back(near_newline);
    text += near_newline;
    line_input_text(text.data(), text.size());
    std::vector<std::string> got;
    char buf[64];
    std::size_t len = 0;
    while (line_input_next(buf, sizeof buf, len) == LINE_OK) got.emplace_back(buf, len);
    EXPECT_EQ(got, want);
}

// the UTF-8 byte-order mark, and its three bytes
const std::string ef = "\xEF", bb = "\xBB", bf = "\xBF", bom = ef + bb + bf;

// A byte-order mark at the start of the input is skipped however the
// reads split it: each message of a packet socket is one read, so the
// pieces arrive as the table gives them, as from a slow pipe.
TEST(LineInput, AByteOrderMarkSplitAcrossReads) {
    struct row {
        std::vector<std::string> reads;
        std::vector<std::string> lines;
    } rows[] = {
        {{ef, bb, bf + "1\n2\n"}, {"1", "2"}},
        {{ef + bb, bf, "1"}, {"1"}},
        {{ef, bb + bf, "\n"}, {""}},
        {{bom}, {}},
        {{ef, "1\n"}, {ef + "1"}},
        {{ef + bb}, {ef + bb}},
        {{"1", bom + "\n"}, {"1" + bom}},
    };
    for (const row& c : rows) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        for (const std::string& piece : c.reads) ASSERT_TRUE(write_all(fds[1], piece));
        close(fds[1]);
        line_input_open(fds[0], false);
        std::vector<std::string> got;
        char buf[64];
        std::size_t len = 0;
        while (line_input_next(buf, sizeof buf, len) == LINE_OK) got.emplace_back(buf, len);
        EXPECT_EQ(got, c.lines) << c.reads[0];
        close(fds[0]);
    }
}

}  // namespace
#endif
