// The software extended type against the coprocessor, bit for bit, on
// operands drawn to reach every corner of the format: subnormals, the ends
// of the exponent range, exact ties, cancellation, infinities, NaNs and
// zeros of both signs. PLOVIK_BIT_OPERATIONS sets the number of operations
// of each kind (the long run: the soft_extended_long target).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/extended.h"
#include "runtime/int128.h"
#include "runtime/soft_extended.h"
#include "support/random.h"

#if LDBL_MANT_DIG == 64 && defined(__x86_64__)

// the binary128 type, which the targets without one (32-bit ARM and MIPS)
// cannot compile
#include "support/binary128.h"

namespace {

long operation_count() {
    const char* n = std::getenv("PLOVIK_BIT_OPERATIONS");
    return n != nullptr ? std::atol(n) : 300000;
}

soft_extended soft(long double x) { return soft_from_long_double(x); }
long double hard(soft_extended a) { return long_double_from_soft(a); }

bool same(soft_extended a, soft_extended b) { return a.mant == b.mant && a.sign_exp == b.sign_exp; }

std::string show(soft_extended a) {
    char text[40];
    std::snprintf(text, sizeof text, "%04x:%016llx", unsigned(a.sign_exp), static_cast<unsigned long long>(a.mant));
    return text;
}

// a significand: random, or with its ones and zeros in runs, which make
// exact ties and carries common
std::uint64_t draw_significand(rng& r) {
    switch (r.below(6)) {
    case 0: return r.next();
    case 1: return r.next() & ~((1ull << r.below(64)) - 1);  // few low bits
    case 2: return r.next() | ((1ull << r.below(64)) - 1);   // a run of ones at the bottom
    case 3: return 1ull << r.below(64);
    case 4: return ~0ull << r.below(64);
    default: return (r.next() & 0xff) << r.below(57);
    }
}

soft_extended draw(rng& r) {
    std::uint16_t sign = r.below(2) ? 0x8000 : 0;
    std::uint64_t m = draw_significand(r) | (1ull << 63);
    int field;
    switch (r.below(12)) {
    case 0:  // subnormal or zero
        return soft_extended::from_bits(r.below(8) == 0 ? 0 : draw_significand(r) & ~(1ull << 63), sign);
    case 1: field = 1 + r.below(80); break;           // the bottom of the normal range
    case 2: field = 0x7ffe - r.below(80); break;      // the top
    case 3: field = 16383 - 40 + r.below(80); break;  // near 1
    case 4: {
        int kind = r.below(6);
        if (kind == 0) return soft_extended::from_bits(1ull << 63, std::uint16_t(sign | 0x7fff));  // infinity
        if (kind == 1) return soft_extended::from_bits(3ull << 62, 0xffff);                        // the default NaN
        if (kind == 2) return soft_extended::from_bits(0, sign);                                   // zero
        // a quiet or a signalling NaN
        std::uint64_t f = draw_significand(r) & ~(1ull << 63);
        if (kind == 3) f |= 1ull << 62;
        if (f == 0) f = 1;
        return soft_extended::from_bits((1ull << 63) | f, std::uint16_t(sign | 0x7fff));
    }
    default: field = 1 + r.below(0x7ffe); break;
    }
    return soft_extended::from_bits(m, std::uint16_t(sign | field));
}

// a second operand, often close to the first: the same exponent or a
// nearby one, a significand a few units away, the opposite sign; for a
// product or a quotient, often one whose result lands at an end of the
// range or near 1
soft_extended draw_partner(rng& r, soft_extended a, char op = '+') {
    if (r.below(3) == 0) return draw(r);
    soft_extended b = a;
    int field = a.sign_exp & 0x7fff;
    if (field == 0x7fff) return draw(r);
    if ((op == '*' || op == '/') && r.below(2) == 0) {
        int kind = r.below(3);
        int target = kind == 0 ? r.below(80) - 70 : kind == 1 ? 0x7ffe - 10 + r.below(13) : 16383 - 40 + r.below(80);
        int shift = target - 16383;
        int nf = op == '*' ? target - field + 16383 : field - shift;
        if (nf < 1) nf = 1;
        if (nf > 0x7ffe) nf = 0x7ffe;
        std::uint16_t sign = r.below(2) ? 0x8000 : 0;
        return soft_extended::from_bits(draw_significand(r) | (1ull << 63), std::uint16_t(sign | nf));
    }
    switch (r.below(4)) {
    case 0: b.mant += std::uint64_t(r.below(5)) - 2; break;
    case 1: b.mant ^= 1ull << r.below(63); break;
    case 2: b.mant = draw_significand(r); break;
    default: break;
    }
    if (field != 0) {
        b.mant |= 1ull << 63;
        int shift = r.below(4) == 0 ? r.below(140) - 70 : r.below(5) - 2;
        int nf = field + shift;
        if (nf < 1) nf = 1;
        if (nf > 0x7ffe) nf = 0x7ffe;
        field = nf;
    } else {
        b.mant &= ~(1ull << 63);
    }
    std::uint16_t sign = r.below(2) ? 0x8000 : 0;
    b.sign_exp = std::uint16_t(sign | field);
    return b;
}

struct binary_case {
    const char* label;
    const char* name;
    soft_extended (*soft_op)(soft_extended, soft_extended);
    long double (*hard_op)(long double, long double);
};

const binary_case binary_ops[] = {
    {"Add", "+", [](soft_extended a, soft_extended b) { return a + b; },
     [](long double a, long double b) { return a + b; }},
    {"Subtract", "-", [](soft_extended a, soft_extended b) { return a - b; },
     [](long double a, long double b) { return a - b; }},
    {"Multiply", "*", [](soft_extended a, soft_extended b) { return a * b; },
     [](long double a, long double b) { return a * b; }},
    {"Divide", "/", [](soft_extended a, soft_extended b) { return a / b; },
     [](long double a, long double b) { return a / b; }},
};

class Arithmetic : public ::testing::TestWithParam<binary_case> {};

TEST_P(Arithmetic, AgreesWithTheCoprocessorBitForBit) {
    const binary_case& op = GetParam();
    rng r{0x9e3779b97f4a7c15ull ^ std::uint64_t(op.name[0])};
    long n = operation_count(), failures = 0;
    for (long i = 0; i < n && failures < 10; ++i) {
        soft_extended a = draw(r);
        soft_extended b = draw_partner(r, a, op.name[0]);
        if (op.name[0] != '/' && r.below(2)) std::swap(a, b);
        soft_extended got = op.soft_op(a, b);
        soft_extended want = soft(op.hard_op(hard(a), hard(b)));
        if (!same(got, want)) {
            ADD_FAILURE() << show(a) << " " << op.name << " " << show(b) << " gave " << show(got) << ", expected "
                          << show(want);
            ++failures;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, Arithmetic, ::testing::ValuesIn(binary_ops),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SoftExtended, ComparesAsTheCoprocessor) {
    rng r{0x2545f4914f6cdd1dull};
    long n = operation_count();
    for (long i = 0; i < n; ++i) {
        soft_extended a = draw(r);
        soft_extended b = r.below(8) == 0 ? a : draw_partner(r, a);
        long double x = hard(a), y = hard(b);
        ASSERT_EQ(a == b, x == y) << show(a) << " == " << show(b);
        ASSERT_EQ(a != b, x != y) << show(a) << " != " << show(b);
        ASSERT_EQ(a < b, x < y) << show(a) << " < " << show(b);
        ASSERT_EQ(a <= b, x <= y) << show(a) << " <= " << show(b);
        ASSERT_EQ(a > b, x > y) << show(a) << " > " << show(b);
        ASSERT_EQ(a >= b, x >= y) << show(a) << " >= " << show(b);
    }
}

TEST(SoftExtended, NegatesTakesMagnitudesAndFloorsAsTheCoprocessor) {
    rng r{0x853c49e6748fea9bull};
    long n = operation_count();
    for (long i = 0; i < n; ++i) {
        soft_extended a = draw(r);
        if (r.below(2) && (a.sign_exp & 0x7fff) >= 16383 && (a.sign_exp & 0x7fff) < 16383 + 64) {
            a.mant &= ~0ull << r.below(64);  // integers and halves
            a.mant |= 1ull << 63;
        }
        long double x = hard(a);
        ASSERT_TRUE(same(-a, soft(-x))) << "-" << show(a);
        ASSERT_TRUE(same(ext_abs(a), soft(std::fabs(x)))) << "abs " << show(a);
        ASSERT_TRUE(same(ext_floor(a), soft(std::floor(x)))) << "floor " << show(a) << " gave " << show(ext_floor(a));
        ASSERT_EQ(ext_isnan(a), std::isnan(x)) << show(a);
        ASSERT_EQ(ext_isinf(a), std::isinf(x)) << show(a);
    }
}

TEST(SoftExtended, StoresToDoubleAsTheCoprocessor) {
    rng r{0xda3e39cb94b95bdbull};
    long n = operation_count();
    for (long i = 0; i < n; ++i) {
        soft_extended a = draw(r);
        if (r.below(2) && (a.sign_exp & 0x7fff) != 0x7fff) {  // the double range and its edges
            int field = 16383 - 1100 + r.below(2200);
            a.sign_exp = std::uint16_t((a.sign_exp & 0x8000) | field);
            a.mant |= 1ull << 63;
            if (r.below(3) == 0)
                a.mant = (a.mant & ~0x7ffull) | (std::uint64_t(r.below(3)) << 9) | (r.below(2) ? 0x400 : 0);
        }
        double got = static_cast<double>(a);
        double want = static_cast<double>(hard(a));
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
            << show(a) << " gave " << std::hexfloat << got << ", expected " << want;
    }
}

TEST(SoftExtended, LoadsDoublesAndIntegersExactly) {
    rng r{0x94d049bb133111ebull};
    long n = operation_count();
    for (long i = 0; i < n; ++i) {
        std::uint64_t bits = r.next();
        if (r.below(4) == 0) bits &= 0x800fffffffffffffull;  // subnormal or zero
        if (r.below(8) == 0) bits |= 0x7ff0000000000000ull;  // infinity or NaN
        double d = std::bit_cast<double>(bits);
        ASSERT_TRUE(same(soft_extended(d), soft(static_cast<long double>(d)))) << std::hexfloat << d;
        std::int64_t k = std::int64_t(r.next()) >> r.below(64);
        ASSERT_TRUE(same(soft_extended(k), soft(static_cast<long double>(k)))) << k;
        std::uint64_t u = r.next() >> r.below(64);
        ASSERT_TRUE(same(soft_extended(u), soft(static_cast<long double>(u)))) << u;
    }
    EXPECT_TRUE(same(soft_extended(std::int64_t(INT64_MIN)), soft(static_cast<long double>(INT64_MIN))));
    EXPECT_TRUE(same(soft_extended(0), soft(0.0L)));
    EXPECT_TRUE(same(soft_extended(-0.0), soft(-0.0L)));
}

TEST(SoftExtended, ConvertsToAndFromBinary128AsTheCompiler) {
    rng r{0xbf58476d1ce4e5b9ull};
    long n = operation_count();
    for (long i = 0; i < n; ++i) {
        soft_extended a = draw(r);
        __float128 q = static_cast<__float128>(hard(a));
        binary128_bits want_bits = wide_to_bits(q);
        binary128_bits got_bits = ext_to_binary128(a);
        if (!ext_isnan(a)) {
            ASSERT_EQ(got_bits.high, want_bits.high) << show(a);
            ASSERT_EQ(got_bits.low, want_bits.low) << show(a);
        }
        // a binary128 value with bits beyond the extended format's, anywhere
        // in its range: often below the normal range, where it becomes an
        // extended subnormal or zero, and often a tie or near one
        binary128_bits b{r.next(), r.next()};
        int field = r.below(3) == 0 ? 0 : r.below(3) == 0 ? 1 + r.below(100) : r.below(0x7fff);
        b.high = (b.high & 0x8000ffffffffffffull) | (std::uint64_t(field) << 48);
        if (field == 0) {  // a fraction of any length
            int shift = r.below(112);
            std::uint64_t sign = b.high & 0x8000000000000000ull;
            u128 f = ((u128(b.high & 0xffffffffffffull) << 64) | b.low) >> shift;
            b = {std::uint64_t(f), sign | std::uint64_t(f >> 64)};
        }
        if (r.below(4) == 0)
            b.low = (b.low & ~0x1ffffffffffffull) | (r.below(2) ? 1ull << 48 : 0) | std::uint64_t(r.below(2));
        q = wide_from_bits(b);
        if (q != q) continue;  // a NaN's payload is not a rounding
        soft_extended got = ext_from_binary128(b);
        soft_extended want = soft(static_cast<long double>(q));
        ASSERT_TRUE(same(got, want)) << std::hex << b.high << ":" << b.low << " gave " << show(got) << ", expected "
                                     << show(want);
    }
}

TEST(SoftExtended, InvalidOperationsGiveTheDefaultNaN) {
    const soft_extended inf = soft_extended(HUGE_VAL), zero = soft_extended(0.0);
    const soft_extended results[] = {inf - inf, inf + -inf, zero * inf, inf * -zero, zero / zero, inf / -inf};
    for (soft_extended r : results) {
        EXPECT_EQ(r.sign_exp, 0xffff);
        EXPECT_EQ(r.mant, 0xc000000000000000ull);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(r)), 0xfff8000000000000ull);
    }
}

}  // namespace

#endif
