// The memory value's conversion: decimal text only, never an infinity.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <string>

#include "platform/c89_atof.h"

namespace {

struct atof_case {
    const char* text;
    double value;
};

class Atof : public ::testing::TestWithParam<atof_case> {};

TEST_P(Atof, ConvertsLikeTheOldLibrary) {
    double v = c89_atof(GetParam().text);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(GetParam().value))
        << '"' << GetParam().text << "\" gave " << v;
}

INSTANTIATE_TEST_SUITE_P(
    Values, Atof,
    ::testing::Values(atof_case{"1.5", 1.5}, atof_case{"-2.25", -2.25}, atof_case{"1e+021", 1e21},
                      atof_case{"0.3", 0.3},  // the nearest double: atof rounds correctly
                      atof_case{"  +.5e-3xyz", 0.5e-3}, atof_case{"\t7", 7.0}, atof_case{"", 0.0},
                      atof_case{"garbage", 0.0}, atof_case{"-", 0.0}, atof_case{".", 0.0}, atof_case{"e5", 0.0},
                      atof_case{"5e", 5.0}, atof_case{"5e+", 5.0}, atof_case{"12abc", 12.0},
                      // no hexadecimal, no infinities, no NaNs
                      atof_case{"0x10", 0.0}, atof_case{"-0x10", -0.0}, atof_case{"inf", 0.0},
                      atof_case{"-infinity", 0.0}, atof_case{"nan", 0.0}, atof_case{"NAN(123)", 0.0},
                      // beyond the double range: the largest finite double with its sign
                      atof_case{"1e999", DBL_MAX}, atof_case{"-1e999", -DBL_MAX}, atof_case{"1e-999", 0.0},
                      atof_case{"4.9e-324", 0x1p-1074}));

TEST(Atof, LongTexts) {
    std::string ones(1 << 20, '1');
    EXPECT_EQ(c89_atof(ones.c_str()), DBL_MAX);
    std::string tiny = "0." + std::string(1 << 20, '0') + "1";
    EXPECT_EQ(c89_atof(tiny.c_str()), 0.0);
}

}  // namespace
