// The short copy: every length up to past its longest inline case, from
// and to every alignment, gives the bytes and touches nothing beside them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/bytes.h"

namespace {

TEST(CopyBytes, EveryShortLengthAtEveryAlignment) {
    char from[96];
    for (std::size_t i = 0; i < sizeof from; ++i) from[i] = char('a' + i % 26 + i / 26);
    for (std::size_t n = 0; n <= 48; ++n) {
        for (std::size_t source = 0; source < 8; ++source) {
            for (std::size_t target = 0; target < 8; ++target) {
                char to[96];
                std::memset(to, '#', sizeof to);
                copy_bytes(to + 8 + target, from + source, n);
                std::string expected(sizeof to, '#');
                expected.replace(8 + target, n, from + source, n);
                EXPECT_EQ(std::string(to, sizeof to), expected) << n << " bytes from " << source << " to " << target;
            }
        }
    }
}

}  // namespace
