// The eight-at-a-time upper-casing against to_upper, byte for byte: every
// byte value at every place of a word, and every length with its tail.
#include <gtest/gtest.h>

#include <string>

#include "runtime/chars.h"

namespace {

std::string one_by_one(const std::string& in) {
    std::string out = in;
    for (char& c : out) c = to_upper(c);
    return out;
}

std::string eight_at_a_time(const std::string& in) {
    std::string out(in.size(), '\0');
    upper_case_copy(out.data(), in.data(), in.size());
    return out;
}

TEST(UpperCaseCopy, EveryByteAtEveryPlace) {
    for (int place = 0; place < 16; ++place) {
        for (int b = 0; b < 256; ++b) {
            std::string in =
                "aZ`{@[\x7f\x80zA"
                "bcdefgh";  // neighbours of both ranges around it
            in[std::size_t(place)] = char(b);
            ASSERT_EQ(eight_at_a_time(in), one_by_one(in)) << "byte " << b << " at " << place;
        }
    }
}

TEST(UpperCaseCopy, EveryLength) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    all += all;
    for (std::size_t n = 0; n <= 260; ++n) {
        const std::string in = all.substr(n % 7, n);
        ASSERT_EQ(eight_at_a_time(in), one_by_one(in)) << "length " << n;
    }
}

}  // namespace
