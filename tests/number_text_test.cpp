// The number text of exact doubles, given as hex literals.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <cstdint>
#include <limits>

#include "platform/number_text.h"

namespace {

std::string text_of(double v) {
    char buf[number_text_size];
    std::size_t n = number_text(v, buf);
    EXPECT_EQ(n, std::strlen(buf));
    return buf;
}

double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }

struct text_case {
    double value;
    const char* text;
};

class NumberText : public ::testing::TestWithParam<text_case> {};

TEST_P(NumberText, RendersAsTheOldLibrary) { EXPECT_EQ(text_of(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Values, NumberText,
    ::testing::Values(
        // 16 digits at most, trailing zeros and a bare point dropped
        text_case{0x1.3333333333334p-2, "0.3"},                 // 0.1+0.2
        text_case{0x1.5555555555555p-1, "0.6666666666666666"},  // 2/3
        text_case{0x1.5555555555555p-2, "0.3333333333333333"},  // 1/3
        text_case{0x1.4p+1, "2.5"},                             // 10/4
        text_case{0x1.6a09e667f3bcdp+0, "1.414213562373095"},   // 2^0.5
        text_case{0x1.8p+1, "3"},
        text_case{-0x1.8p+0, "-1.5"},
        text_case{0x1.0p+0, "1"},
        text_case{0x1.a36e2eb1c432dp-14, "0.0001"},
        // fixed notation up to exponent 20, zeros past the 16th digit
        text_case{0x1.0p+60, "1152921504606847000"},
        text_case{1e20, "100000000000000000000"},
        text_case{-1e20, "-100000000000000000000"},
        text_case{0x1.b1ae4d6e2ef4fp+69, "999999999999999900000"},
        text_case{0x1.c6bf526340000p+49, "1000000000000000"},
        text_case{0x1.869ffffffffffp+16, "99999.99999999999"},
        // exponent notation: sign and at least three digits
        text_case{1e21, "1e+021"},
        text_case{1e-5, "1e-005"},
        text_case{1.25e-5, "1.25e-005"},
        text_case{-1.25e-5, "-1.25e-005"},
        text_case{1e100, "1e+100"},
        text_case{1e-100, "1e-100"},
        text_case{0x1.5798ee2308c3ap-27, "1e-008"},
        text_case{0x1.fffffffffffffp+1023, "1.797693134862316e+308"},
        text_case{0x1p-1074, "4.940656458412465e-324"},
        text_case{0x1p-1022, "2.225073858507201e-308"},
        text_case{0x1.a36e2eb1c432cp-14, "9.999999999999999e-005"},  // 9.9999999999999995e-5
        // rounding carries into a new power of ten
        text_case{0x1.0c6f7a0b5ed8dp-20, "1e-006"},
        text_case{0x1.ad7f29abcaf48p-24, "1e-007"},
        text_case{0x1.a784379d99db4p+79, "1e+024"},
        // an exact half at the 17th digit rounds away from zero
        text_case{0x1p-24, "5.960464477539063e-008"},
        // zeros
        text_case{0.0, "0"},
        text_case{-0.0, "0"}));

TEST(NumberText, InfinitiesAndNaNs) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(text_of(inf), "1.#INF");
    EXPECT_EQ(text_of(-inf), "-1.#INF");
    EXPECT_EQ(text_of(from_bits(0x7ff8000000000000)), "1.#NAN");
    EXPECT_EQ(text_of(from_bits(0x7ff0000000000001)), "1.#NAN");
    EXPECT_EQ(text_of(from_bits(0xfff8000000000001)), "-1.#NAN");
    EXPECT_EQ(text_of(from_bits(0xfff0000000000001)), "-1.#NAN");
    // the coprocessor's default NaN
    EXPECT_EQ(text_of(from_bits(0xfff8000000000000)), "-1.#IND");
}

}  // namespace
