// Literal values as the scanner's digit arithmetic builds them, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>

#include <cstring>

#include "frontend/driver.h"
#include "platform/console.h"
#include "scanner/number.h"
#include "scanner/token.h"
#include "support/run_end.h"

namespace {

// Scans text as if it were the whole expression and returns the number
// token's value.
double literal_value(const char* text) {
    std::strncpy(expr_text, text, expr_text_size - 1);
    expr_text[expr_text_size - 1] = '\0';
    scan_cursor = 0;
    clear_tokens();
    scan_number();
    return tokens.tail->value;
}

struct literal_case {
    const char* text;
    double value;
};

class Literal : public ::testing::TestWithParam<literal_case> {};

TEST_P(Literal, HasExactBits) {
    console_open(true);
    double v = literal_value(GetParam().text);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(GetParam().value))
        << GetParam().text << " gave " << std::hexfloat << v << ", expected " << GetParam().value;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Values, Literal,
    ::testing::Values(
        // fraction digits: digit * scale added in one extended step, scale / 10
        literal_case{".75", 0x1.8000000000001p-1},  // 0.75 + 2^-53
        literal_case{"0.75", 0x1.8000000000001p-1},
        literal_case{"0.3", 0x1.3333333333334p-2},      // above the nearest 0x1.3333333333333p-2
        literal_case{"0.7", 0x1.6666666666667p-1},      // above the nearest 0x1.6666666666666p-1
        literal_case{"3.14159", 0x1.921f9f01b866fp+1},  // above the nearest 0x1.921f9f01b866ep+1
        literal_case{"1.7", 0x1.b333333333333p+0},      // the nearest: 1 + 7 * 0.1 rounded once
        literal_case{"2.5", 0x1.4p+1},
        // integer digits: rounded to double after every digit
        literal_case{"12345678901234567890", 0x1.56a95319d63e2p+63},  // nearest is ...3e1p+63
        literal_case{"9007199254740993", 0x1p+53},
        // exponents
        literal_case{"2.5E-3", 0x1.47ae147ae147bp-9},
        literal_case{"2.5D+3", 2500.0},
        literal_case{"1E2E3", 1e23},  // the digits gather across letters
        literal_case{"1E-2E3", 1e23},
        literal_case{"1E2E-3", 1e-23},
        literal_case{"1EE5", 1e5},
        literal_case{"1E0327", DBL_MAX},
        literal_case{"1E-320", 0x0.00000000007e8p-1022},
        // letters and points without digits
        literal_case{"5E", 5.0},
        literal_case{"5E-", 5.0},
        literal_case{"5E+", 5.0},
        literal_case{".", 0.0},
        literal_case{".E5", 0.0},
        // beyond the double range: the power of ten is the largest finite double
        literal_case{"1E309", DBL_MAX},
        literal_case{"1E327", DBL_MAX},
        literal_case{"0.5E309", 0x1.fffffffffffffp+1022},
        literal_case{"1E-327", 0.0}));
// clang-format on

// Literals of integer digits only, as a line of numbers has them: the
// value's bits and where the scan stops, for every length from 1 to 20
// digits and across 2^49 (where the digit steps leave double arithmetic),
// 10^15 and 2^53 (from where a digit step rounds), and literals whose
// integer digits a point, a letter or another character follows.
struct integer_case {
    const char* text;
    double value;
    int last;  // the offset of the literal's last character
};

class IntegerLiteral : public ::testing::TestWithParam<integer_case> {};

TEST_P(IntegerLiteral, HasExactBitsAndEndsAtItsLastDigit) {
    console_open(true);
    const integer_case& c = GetParam();
    double v = literal_value(c.text);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(c.value))
        << c.text << " gave " << std::hexfloat << v << ", expected " << c.value;
    EXPECT_EQ(scan_cursor, c.last) << c.text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Values, IntegerLiteral,
    ::testing::Values(
        // every length, all nines and a one followed by zeros
        integer_case{"9", 9.0, 0},
        integer_case{"99", 99.0, 1},
        integer_case{"999", 999.0, 2},
        integer_case{"9999", 9999.0, 3},
        integer_case{"99999", 99999.0, 4},
        integer_case{"999999", 999999.0, 5},
        integer_case{"9999999", 9999999.0, 6},
        integer_case{"99999999", 99999999.0, 7},
        integer_case{"999999999", 999999999.0, 8},
        integer_case{"9999999999", 9999999999.0, 9},
        integer_case{"99999999999", 99999999999.0, 10},
        integer_case{"999999999999", 999999999999.0, 11},
        integer_case{"9999999999999", 9999999999999.0, 12},
        integer_case{"99999999999999", 99999999999999.0, 13},
        integer_case{"999999999999999", 999999999999999.0, 14},
        integer_case{"9999999999999999", 0x1.1c37937e08p+53, 15},
        integer_case{"99999999999999999", 0x1.6345785d8a001p+56, 16},
        integer_case{"999999999999999999", 0x1.bc16d674ec801p+59, 17},
        integer_case{"9999999999999999999", 0x1.158e460913d01p+63, 18},
        integer_case{"99999999999999999999", 0x1.5af1d78b58c41p+66, 19},
        integer_case{"1", 1.0, 0},
        integer_case{"0", 0.0, 0},
        integer_case{"100000000000000", 1e14, 14},
        integer_case{"1000000000000000", 1e15, 15},
        integer_case{"10000000000000000", 1e16, 16},
        integer_case{"100000000000000000000", 1e20, 20},
        // 2^49 and its neighbours, 10^15 and its neighbours, 2^53 and its
        integer_case{"562949953421311", 562949953421311.0, 14},
        integer_case{"562949953421312", 562949953421312.0, 14},
        integer_case{"562949953421313", 562949953421313.0, 14},
        integer_case{"999999999999998", 999999999999998.0, 14},
        integer_case{"1000000000000001", 1000000000000001.0, 15},
        integer_case{"5629499534213119", 5629499534213119.0, 15},
        integer_case{"9007199254740991", 9007199254740991.0, 15},
        integer_case{"9007199254740992", 9007199254740992.0, 15},
        integer_case{"9007199254740993", 9007199254740992.0, 15},  // the tie goes to the even neighbour
        integer_case{"9007199254740995", 9007199254740996.0, 15},
        integer_case{"90071992547409930", 0x1.4p+56, 16},
        integer_case{"12345678901234567890", 0x1.56a95319d63e2p+63, 19},  // nearest is ...3e1p+63
        // leading zeros make a long text of a small value
        integer_case{"0000000000000000000001", 1.0, 21},
        integer_case{"0000000000000009007199254740993", 9007199254740992.0, 30},
        // what ends the digits, or goes on with them
        integer_case{"123)", 123.0, 2},
        integer_case{"123+4", 123.0, 2},
        integer_case{"123 4", 123.0, 2},
        integer_case{"123A", 123.0, 2},
        integer_case{"123.", 123.0, 3},
        integer_case{"123.5", 123.5, 4},
        integer_case{"123E2", 12300.0, 4},
        integer_case{"123D-1", 0x1.899999999999ap+3, 5},
        integer_case{"999999999999999.5", 0x1.c6bf52633fffcp+49, 16},
        integer_case{"999999999999999E1", 9999999999999990.0, 16},
        integer_case{"9999999999999995.5", 0x1.1c37937e07ffep+53, 17}));
// clang-format on

TEST(Literal, ProductBeyondTheRangeTraps) {
    console_open(true);
    EXPECT_EQ(end_status([] { literal_value("2E309"); }), 132) << "2E309 did not trap";
    EXPECT_EQ(console_text(CON_ERR), "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n");
    EXPECT_EQ(console_text(CON_OUT), "");
}

}  // namespace
