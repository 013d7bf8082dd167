// The number text of exact doubles, given as hex literals.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <limits>

#include "runtime/number_text.h"
#include "support/random.h"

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

// clang-format off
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
        text_case{0x1.c12218377de6bp+46, "123456789012345.7"},
        // 10^16 and past: no longer an integer's own text
        text_case{0x1.1c37937e07fffp+53, "9999999999999998"},
        text_case{0x1.1c37937e08000p+53, "10000000000000000"},
        text_case{0x1.1c37937e08001p+53, "10000000000000000"},    // 10000000000000002
        text_case{0x1.0000000000000p+54, "18014398509481980"},    // 2^54
        text_case{0x1.0000000000001p+54, "18014398509481990"},    // 2^54 + 4
        text_case{0x1.5af1d78b58c3fp+66, "99999999999999980000"},
        text_case{0x1.5af1d78b58c41p+66, "100000000000000000000"},
        // exponent notation: sign and at least three digits
        text_case{1e21, "1e+021"},
        text_case{0x1.b1ae4d6e2ef51p+69, "1e+021"},
        text_case{1e-5, "1e-005"},
        text_case{0x1.4f8b588e368f0p-17, "9.999999999999999e-006"},
        text_case{0x1.4f8b588e368f2p-17, "1e-005"},
        text_case{0x1.a36e2eb1c432ep-14, "0.0001"},
        text_case{1.25e-5, "1.25e-005"},
        text_case{-1.25e-5, "-1.25e-005"},
        text_case{1e100, "1e+100"},
        text_case{1e-100, "1e-100"},
        text_case{0x1.5798ee2308c3ap-27, "1e-008"},
        text_case{0x1.fffffffffffffp+1023, "1.797693134862316e+308"},
        text_case{0x1p-1074, "4.940656458412465e-324"},
        text_case{0x1p-1022, "2.225073858507201e-308"},
        text_case{0x0.fffffffffffffp-1022, "2.225073858507201e-308"},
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
// clang-format on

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

namespace {

// The digits and the decimal exponent that a number text shows.
struct shown {
    std::string digits;  // significant digits, trailing zeros dropped
    int exp10;
    bool exponent_form;
};

shown parse_text(const std::string& t) {
    shown s{"", 0, false};
    std::size_t e = t.find('e');
    std::string mant = t.substr(t[0] == '-' ? 1 : 0, e == std::string::npos ? std::string::npos : e - (t[0] == '-'));
    std::size_t point = mant.find('.');
    std::string all = mant;
    if (point != std::string::npos) all.erase(point, 1);
    std::size_t first = all.find_first_not_of('0');
    int int_len = int(point == std::string::npos ? mant.size() : point);
    s.digits = all.substr(first);
    s.exp10 = int_len - 1 - int(first);
    if (e != std::string::npos) {
        s.exponent_form = true;
        s.exp10 += std::stoi(t.substr(e + 1));
    }
    while (s.digits.size() > 1 && s.digits.back() == '0') s.digits.pop_back();
    return s;
}

// An integer below 10^16 is its own text, at every length and either sign.
TEST(NumberText, IntegersAreTheirOwnText) {
    rng r{0xbf58476d1ce4e5b9u};
    std::uint64_t power = 1;
    for (int length = 1; length <= 16; ++length, power *= 10) {
        const std::uint64_t values[] = {power, power * 10 - 1, power + r.next() % (power * 9),
                                        power + r.next() % (power * 9)};
        for (std::uint64_t u : values) {
            if (std::uint64_t(double(u)) != u) continue;  // past 2^53
            EXPECT_EQ(text_of(double(u)), std::to_string(u));
            EXPECT_EQ(text_of(-double(u)), std::string(1, '-').append(std::to_string(u)));
        }
    }
}

// Random doubles of every magnitude against the C library's correctly
// rounded "%.15e": the same 16 digits and exponent, and the notation that
// the exponent calls for. Exact halves are left to the table above, since
// the C library rounds them to even.
TEST(NumberText, AgreesWithCorrectlyRoundedDigits) {
    rng r{0x9e3779b97f4a7c15u};
    const long values = random_cases(200000);
    long checked = 0;
    for (long i = 0; i < values; ++i) {
        double v = from_bits(r.next());
        if (!std::isfinite(v) || v == 0) continue;
        char exact[64];
        std::snprintf(exact, sizeof exact, "%.30e", v);
        const char* magnitude = exact + (exact[0] == '-');
        std::string tail(magnitude + 17, static_cast<const char*>(std::strchr(exact, 'e')));  // past the 16th digit
        if (tail.find_first_not_of('0', 1) == std::string::npos && tail[0] == '5') continue;

        char ref[40];
        std::snprintf(ref, sizeof ref, "%.15e", v);
        shown want = parse_text(ref);
        std::string text = text_of(v);
        shown got = parse_text(text);
        ASSERT_EQ(got.digits, want.digits) << text << " for " << ref;
        ASSERT_EQ(got.exp10, want.exp10) << text << " for " << ref;
        ASSERT_EQ(got.exponent_form, want.exp10 < -4 || want.exp10 > 20) << text;
        ASSERT_EQ(text[0] == '-', v < 0) << text;
        ++checked;
    }
    EXPECT_GT(checked, values / 2);
}

}  // namespace

namespace {

// The digits by the product with a power of ten, checked against the exact
// expansion that they replaced. PLOVIK_NUMBER_TEXT_VALUES sets the number
// of random doubles (`cmake --build build --target number_text_long`: 10^8).
long random_values() {
    const char* n = std::getenv("PLOVIK_NUMBER_TEXT_VALUES");
    return n != nullptr ? std::atol(n) : random_cases(1000000);
}

std::string hex(double v) {
    char s[40];
    std::snprintf(s, sizeof s, "%a", v);
    return s;
}

void expect_exact_digits(double v) {
    rounded_decimal got = shown_decimal(v), want = exact_shown_decimal(v);
    ASSERT_EQ(got.digits, want.digits) << hex(v);
    ASSERT_EQ(got.exp10, want.exp10) << hex(v);
}

constexpr std::uint64_t fraction_max = (std::uint64_t(1) << 52) - 1;

// Each binary exponent, subnormals included, with the significands at its
// edges and in its middle, and a few drawn at random.
TEST(ShownDecimal, EveryBinaryExponent) {
    rng r{0x2545f4914f6cdd1du};
    for (std::uint64_t biased = 0; biased < 0x7ff; ++biased) {
        const std::uint64_t fractions[] = {0,
                                           1,
                                           2,
                                           3,
                                           fraction_max / 2,
                                           fraction_max / 2 + 1,
                                           fraction_max - 1,
                                           fraction_max,
                                           r.next() & fraction_max,
                                           r.next() & fraction_max};
        for (std::uint64_t f : fractions) {
            if (biased == 0 && f == 0) continue;
            expect_exact_digits(from_bits(biased << 52 | f));
        }
    }
}

// Random bits, every exponent alike, and values of the magnitudes that
// results mostly have.
TEST(ShownDecimal, RandomDoubles) {
    rng r{0xd1b54a32d192ed03u};
    const long values = random_values();
    for (long i = 0; i < values; ++i) {
        double v = i % 2 == 0 ? from_bits(r.next() & ~(std::uint64_t(1) << 63)) : r.log_uniform(-40, 80);
        if (!std::isfinite(v) || v == 0) continue;
        expect_exact_digits(v);
    }
}

// The exact halves at the 17th digit: x 10^(15 - k) = D + 1/2 for x = c
// 2^(k - 16), where 5^(15 - k) c = 2 D + 1 with c odd. Only k from -8 to 15
// has them (elsewhere 2 D + 1 would be too short or c too long). The half
// rounds away from zero, and the doubles either side of it as the exact
// expansion does.
TEST(ShownDecimal, HalvesRoundUpward) {
    rng r{0x9e3779b97f4a7c15u};
    for (int k = -8; k <= 15; ++k) {
        std::uint64_t five = 1;
        for (int i = 0; i < 15 - k; ++i) five *= 5;
        // 2 D + 1 from 2 10^15 + 1 to 2 10^16 - 1, c odd and below 2^53
        std::uint64_t lo = (2000000000000000 / five + 1) | 1;
        std::uint64_t hi = std::min<std::uint64_t>((std::uint64_t(1) << 53) - 1, 19999999999999999 / five);
        if (hi % 2 == 0) --hi;
        ASSERT_LE(lo, hi) << k;
        const std::uint64_t cs[] = {lo, hi, (lo + (r.next() % (hi - lo + 1))) | 1,
                                    (lo + (r.next() % (hi - lo + 1))) | 1};
        for (std::uint64_t c : cs) {
            double half = std::ldexp(double(c), k - 16);
            std::uint64_t d = (c * five - 1) / 2;
            rounded_decimal up = d + 1 == 10000000000000000 ? rounded_decimal{1000000000000000, k + 1}
                                                            : rounded_decimal{d + 1, k};
            rounded_decimal got = shown_decimal(half);
            EXPECT_EQ(got.digits, up.digits) << hex(half);
            EXPECT_EQ(got.exp10, up.exp10) << hex(half);
            for (double v : {half, std::nextafter(half, 0.0), std::nextafter(half, 1.0e300)}) expect_exact_digits(v);
        }
    }
}

}  // namespace
