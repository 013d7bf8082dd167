// FACT(n) for every n from 2 to 170 is n! correctly rounded to double.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "functions/routines.h"
#include "platform/console.h"
#include "support/run_end.h"

namespace {

using limbs = std::vector<std::uint32_t>;  // base 2^32, least significant first

limbs factorial(int n) {
    limbs v{1};
    for (int k = 2; k <= n; ++k) {
        std::uint64_t carry = 0;
        for (auto& l : v) {
            std::uint64_t p = std::uint64_t(l) * std::uint64_t(k) + carry;
            l = std::uint32_t(p);
            carry = p >> 32;
        }
        if (carry != 0) v.push_back(std::uint32_t(carry));
    }
    return v;
}

bool bit(const limbs& v, int i) { return (v[std::size_t(i / 32)] >> (i % 32)) & 1; }

// The integer rounded to the nearest double, ties to even.
double to_double(const limbs& v) {
    int top = int(v.size()) * 32 - 1;
    while (!bit(v, top)) --top;
    int lsb = top - 52;  // the weight of the last bit a double keeps
    if (lsb <= 0) {
        double d = 0;
        for (int i = top; i >= 0; --i) d = d * 2 + bit(v, i);
        return d;
    }
    std::uint64_t m = 0;
    for (int i = top; i >= lsb; --i) m = (m << 1) | std::uint64_t(bit(v, i));
    bool half = bit(v, lsb - 1);
    bool sticky = false;
    for (int i = lsb - 2; i >= 0 && !sticky; --i) sticky = bit(v, i);
    if (half && (sticky || (m & 1))) ++m;  // may carry to 2^53, still exact
    return std::ldexp(double(m), lsb);
}

TEST(Factorial, EveryIntegerUpTo170IsCorrectlyRounded) {
    console_open(true);
    for (int n = 2; n <= 170; ++n) {
        double expected = to_double(factorial(n));
        double got = fn_fact(n);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
            << n << "! gave " << std::hexfloat << got << ", expected " << expected;
    }
}

TEST(Factorial, BelowTwoIsOne) {
    console_open(true);
    for (double x : {0.0, -0.0, 1.0, -3.0}) EXPECT_EQ(fn_fact(x), 1.0) << x;
}

TEST(Factorial, BeyondTheDoubleRangeTrapsQuickly) {
    for (double x : {171.0, 1754.0, 1755.0, 1e300}) {
        console_open(true);
        EXPECT_EQ(end_status([x] { fn_fact(x); }), 132) << x;
    }
}

}  // namespace
