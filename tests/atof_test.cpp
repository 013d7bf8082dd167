// The memory value's conversion: decimal text only, never an infinity.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/c89_atof.h"
#include "runtime/number_text.h"
#include "support/random.h"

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
                      // rounded once: a quotient of doubles rounded first to the 80x87's extended
                      // format (i386) and then to double would end a unit above, at ...a044ap-5
                      atof_case{"-0.04273705444666882", -0x1.5e1a1965a0449p-5}, atof_case{"  +.5e-3xyz", 0.5e-3},
                      atof_case{"\t7", 7.0}, atof_case{"", 0.0}, atof_case{"garbage", 0.0}, atof_case{"-", 0.0},
                      atof_case{".", 0.0}, atof_case{"e5", 0.0}, atof_case{"5e", 5.0}, atof_case{"5e+", 5.0},
                      atof_case{"12abc", 12.0},
                      // no hexadecimal, no infinities, no NaNs
                      atof_case{"0x10", 0.0}, atof_case{"-0x10", -0.0}, atof_case{"inf", 0.0},
                      atof_case{"-infinity", 0.0}, atof_case{"nan", 0.0}, atof_case{"NAN(123)", 0.0},
                      // beyond the double range: the largest finite double with its sign
                      atof_case{"1e999", DBL_MAX}, atof_case{"-1e999", -DBL_MAX}, atof_case{"1e-999", 0.0},
                      atof_case{"4.9e-324", 0x1p-1074},
                      // exponents of more digits than an int holds, which must not wrap around to
                      // 0, 1 or 22 (2^32, 2^32 + 1 and 2^64 + 22), and zeros in front of a small one
                      atof_case{"1e4294967296", DBL_MAX}, atof_case{"1e-4294967296", 0.0},
                      atof_case{"2.5e4294967297", DBL_MAX}, atof_case{"-7e18446744073709551638", -DBL_MAX},
                      atof_case{"1e-18446744073709551638", 0.0}, atof_case{"3e0000000000000000000000005", 3e5}));

TEST(Atof, LongTexts) {
    std::string ones(1 << 20, '1');
    EXPECT_EQ(c89_atof(ones.c_str()), DBL_MAX);
    std::string tiny = "0." + std::string(1 << 20, '0') + "1";
    EXPECT_EQ(c89_atof(tiny.c_str()), 0.0);
}

// Short texts take a way of their own, the long ones strtod's: both give
// strtod's double, for the memory's own texts and for decimals of every
// shape around the edges of that way (2^53, 10^22, leading and trailing
// zeros, no digits after the point or the exponent letter).
TEST(Atof, EveryWayGivesStrtodsDouble) {
    rng r{0x510e527fade682d1ull};
    char text[128];
    for (int i = 0; i < 200000; ++i) {
        switch (i % 4) {
        case 0: {  // the number text of a double, as the memory holds it
            double d = std::bit_cast<double>(r.next());
            if (!std::isfinite(d)) continue;
            number_text(d, text);
            break;
        }
        case 1:  // every digit a double can take
            std::snprintf(text, sizeof text, "%.17g", r.log_uniform(-30, 80));
            break;
        case 2: {  // up to 17 digits, a point anywhere, an exponent from -30 to 30
            std::uint64_t m = r.next() % 100000000000000000ull;
            int point = r.below(18), e = r.below(61) - 30;
            char digits[24];
            int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(m));
            int whole = point < n ? n - point : n;  // digits before the point
            std::snprintf(text, sizeof text, "%s%.*s%s%se%d", r.below(2) ? "00" : "", whole, digits,
                          point < n ? "." : "", digits + whole, e);
            break;
        }
        default: {  // next to 2^53 and with trailing zeros
            std::uint64_t m = (1ull << 53) - 50 + r.next() % 100;
            std::snprintf(text, sizeof text, "%llu%s%s", static_cast<unsigned long long>(m), r.below(2) ? ".000" : "",
                          r.below(2) ? "e-22" : "E+");
            break;
        }
        }
        double want = std::strtod(text, nullptr);
        if (!std::isfinite(want)) continue;
        double got = c89_atof(text);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << '"' << text << '"';
    }
}

}  // namespace
