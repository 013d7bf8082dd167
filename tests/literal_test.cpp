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

TEST(Literal, ProductBeyondTheRangeTraps) {
    console_open(true);
    EXPECT_EQ(end_status([] { literal_value("2E309"); }), 132) << "2E309 did not trap";
    EXPECT_EQ(console_text(CON_ERR), "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n");
    EXPECT_EQ(console_text(CON_OUT), "");
}

}  // namespace
