// The library routines against MPFR's correctly rounded results in the
// extended format (precision 64, round to nearest, the extended exponent
// range with its subnormals): the same bits for every argument, random and
// hard, the old coprocessor's powers of ten aside. Built where long double
// is the 80x87 format, on the processor's type and on the software one.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>
#include <algorithm>
#include <utility>

#include "platform/console.h"
#include "runtime/extended.h"
#include "runtime/int128.h"
#include "runtime/mathlib.h"
#include "support/random.h"

namespace {

using mpfr_unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

long argument_count() {
    const char* n = std::getenv("PLOVIK_LIBRARY_ARGUMENTS");
    return n != nullptr ? std::atol(n) : 200000;
}

// MPFR set up as the extended format: 64 bits, exponents of normal values
// from -16382 and of subnormal ones down to -16445, the largest below 2^16384.
struct extended_mpfr {
    mpfr_t a, b, r;
    extended_mpfr() {
        mpfr_set_emin(-16444);
        mpfr_set_emax(16384);
        mpfr_inits2(64, a, b, r, static_cast<mpfr_ptr>(nullptr));
    }
    ~extended_mpfr() { mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr)); }
    long double finish(int t) {
        t = mpfr_check_range(r, t, MPFR_RNDN);
        mpfr_subnormalize(r, t, MPFR_RNDN);
        return mpfr_get_ld(r, MPFR_RNDN);
    }
    long double unary(mpfr_unary f, long double x) {
        mpfr_set_ld(a, x, MPFR_RNDN);
        return finish(f(r, a, MPFR_RNDN));
    }
    long double pow(long double x, long double y) {
        mpfr_set_ld(a, x, MPFR_RNDN);
        mpfr_set_ld(b, y, MPFR_RNDN);
        return finish(mpfr_pow(r, a, b, MPFR_RNDN));
    }
};

long double as_long_double(extended e) { return long_double_from_soft(ext_bits(e)); }
extended as_extended(long double x) { return ext_from_bits(soft_from_long_double(x)); }
bool same_bits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// the exp routine's largest finite double beyond the double range
long double clamped(long double x) { return x > DBL_MAX ? DBL_MAX : x; }

std::string hex(long double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%La", x);
    return text;
}

struct routine_case {
    const char* name;
    extended (*routine)(extended);
    mpfr_unary reference;
    long double (*argument)(rng&);
};

// Arguments are doubles, as most are in a run, or extended values with
// bits below a double's, as a reciprocal hands to acot, acsc and asec.
long double widened(rng& r, double x) {
    if (r.next() % 2 == 0) return x;
    long double w = x;
    std::uint64_t low = r.next() & 0x7ff;
    std::uint64_t m;
    std::memcpy(&m, &w, 8);
    if (m >> 63 == 0) return w;  // zero or subnormal
    m |= low;
    std::memcpy(&w, &m, 8);
    return w;
}
long double any_trig(rng& r) {
    return widened(r, r.next() % 4 == 0 ? r.log_uniform(-30, 31) : (r.uniform() * 2 - 1) * 100);
}
long double unit(rng& r) {
    long double x = widened(r, (r.uniform() * 2 - 1) * (r.next() % 4 == 0 ? std::exp2(-40 * r.uniform()) : 1));
    return std::fabs(x) > 1 ? 0.5L : x;
}
long double any(rng& r) { return widened(r, r.log_uniform(-60, 60)); }
long double exp_argument(rng& r) {
    double x = (r.uniform() * 2 - 1) * (r.next() % 2 ? 750 : 20);
    return widened(r, r.next() % 8 == 0 ? x * 15 : x);
}
long double positive(rng& r) {
    return widened(r, r.next() % 4 == 0 ? r.log_uniform(-1070, 1020, false) : r.log_uniform(-10, 10, false));
}

const routine_case routines[] = {
    {"sin", lib_sin, mpfr_sin, any_trig},     {"cos", lib_cos, mpfr_cos, any_trig},
    {"tan", lib_tan, mpfr_tan, any_trig},     {"asin", lib_asin, mpfr_asin, unit},
    {"acos", lib_acos, mpfr_acos, unit},      {"atan", lib_atan, mpfr_atan, any},
    {"exp", lib_exp, mpfr_exp, exp_argument}, {"ln", lib_log, mpfr_log, positive},
    {"log", lib_log10, mpfr_log10, positive},
};

class Routine : public ::testing::TestWithParam<routine_case> {};

void check_random_arguments(const routine_case& c, long n) {
    console_open(true);
    extended_mpfr m;
    rng r{0x6a09e667f3bcc909ull ^ std::uint64_t(c.name[0]) ^ (std::uint64_t(c.name[1]) << 8)};
    rounding_counts before = lib_rounding;
    for (long i = 0; i < n; ++i) {
        long double x = c.argument(r);
        long double got = as_long_double(c.routine(as_extended(x)));
        long double want = clamped(m.unary(c.reference, x));
        ASSERT_TRUE(same_bits(got, want))
            << c.name << "(" << hex(x) << ") gave " << hex(got) << ", expected " << hex(want);
    }
    std::printf("%-4s %ld arguments: the rounding test fired %llu times\n", c.name, n,
                lib_rounding.uncertain - before.uncertain);
}

TEST_P(Routine, IsCorrectlyRoundedOnRandomArguments) { check_random_arguments(GetParam(), argument_count()); }

// The core alone, without the first phase in front, which leaves it only
// the arguments next to a midpoint and those it does not take: on a tenth
// as many arguments, the same bits.
TEST_P(Routine, CoreAloneIsCorrectlyRoundedOnRandomArguments) {
    lib_core_only = true;
    check_random_arguments(GetParam(), argument_count() / 10);
    lib_core_only = false;
}

INSTANTIATE_TEST_SUITE_P(Functions, Routine, ::testing::ValuesIn(routines),
                         [](const auto& info) { return std::string(info.param.name); });

void check_random_powers(long n) {
    console_open(true);
    extended_mpfr m;
    rng r{0xbb67ae8584caa73bull};
    rounding_counts before = lib_rounding;
    long compared = 0;
    for (long i = 0; i < n; ++i) {
        double x = r.log_uniform(-8, 8, false);
        double y = (r.uniform() * 2 - 1) * 60;
        switch (r.next() % 4) {
        case 0:
            x = -x;
            y = std::round(y);
            break;  // a negative base, an integer exponent
        case 1: y = std::round(y); break;
        default: break;
        }
        long double want = m.pow(x, y);
        if (std::fabs(want) > DBL_MAX) continue;       // beyond the double range: clamped, tested below
        if (x == 10 && std::fabs(y) <= 327) continue;  // the coprocessor's powers of ten
        long double got = as_long_double(lib_pow(x, y));
        ASSERT_TRUE(same_bits(got, want))
            << "pow(" << hex(x) << ", " << hex(y) << ") gave " << hex(got) << ", expected " << hex(want);
        ++compared;
    }
    std::printf("pow  %ld arguments: the rounding test fired %llu times, %llu exact powers\n", compared,
                lib_rounding.uncertain - before.uncertain, lib_rounding.exact_powers - before.exact_powers);
}

TEST(Power, IsCorrectlyRoundedOnRandomArguments) { check_random_powers(argument_count()); }

TEST(Power, CoreAloneIsCorrectlyRoundedOnRandomArguments) {
    lib_core_only = true;
    check_random_powers(argument_count() / 10);
    lib_core_only = false;
}

// Powers whose exact value is a midpoint of the extended format, or lies
// next to one, and every power of ten that a literal can be scaled by.
TEST(Power, ExactMidpointsAndHardCases) {
    console_open(true);
    extended_mpfr m;
    struct power {
        double x, y;
    } const cases[] = {
        {7, 23},
        {31, 13},
        {3, 41},
        {-7, 23},
        {-31, 13},
        {3.5, 23},
        {14, 23},
        {0.875, 23},  // exact ties, up
        {41, 12},
        {-41, 12},
        {57, 11},
        {-57, 11},
        {85, 10},
        {-85, 10},
        {257, 8},
        {-0.501953125, 8},  // and down
        {9, 20.5},
        {81, 10.25},  // ties through a root
        {3, 70},
        {5, 47},
        {7, 39},
        {11, 32},
        {3, 80},
        {-3, 71},  // 100 to 128 exact bits
        {2, -16446},
        {2, -16445},
        {0.5, 16445},
        {2, 16383},
        {2, -1074},
        {3, -40},
        {1.0000000000000002, 4503599627370496.0},
        {0.9999999999999999, 9007199254740992.0},
    };
    for (const power& p : cases) {
        long double got = as_long_double(lib_pow(p.x, p.y));
        long double want = clamped(m.pow(p.x, p.y));
        EXPECT_TRUE(same_bits(got, want))
            << "pow(" << p.x << ", " << p.y << ") gave " << hex(got) << ", expected " << hex(want);
    }
    rounding_counts before = lib_rounding;
    lib_pow(7, 23);
    lib_pow(31, 13);
    lib_pow(-41, 12);
    lib_pow(-57, 11);
    EXPECT_EQ(lib_rounding.exact_powers - before.exact_powers, 4u) << "the ties are settled from integers";
}

// The powers of ten are the coprocessor library's: as before, so that
// every literal scans to the same double; beyond them MPFR's.
TEST(Power, PowersOfTenAreTheCoprocessorsAndMPFRsBeyond) {
    console_open(true);
    extended_mpfr m;
    int own = 0;
    for (int n = -330; n <= 330; ++n) {
        long double got = as_long_double(lib_pow(10.0, n));
        long double correct = clamped(m.pow(10, n));
        long double want = std::abs(n) <= 327 ? std::min(powl(10.0L, n), static_cast<long double>(DBL_MAX)) : correct;
        EXPECT_TRUE(same_bits(got, want)) << "10^" << n << " gave " << hex(got) << ", expected " << hex(want);
        if (!same_bits(got, correct)) {
            ++own;
            EXPECT_EQ(std::nextafterl(correct, got), got) << "10^" << n << " is one step from the nearest";
        }
    }
    std::printf("10^n, n from -330 to 330: %d are the coprocessor's own, one step from the nearest\n", own);
}

struct hard_case {
    const char* name;
    extended (*routine)(extended);
    mpfr_unary reference;
    long double x;
};

// The ends of each domain, arguments next to 1 and next to multiples of
// pi/2, where a result is tiny, huge, or near an exact value.
TEST(Routine, HardCases) {
    console_open(true);
    extended_mpfr m;
    std::vector<hard_case> cases;
    const long double edges[] = {0.0L,     -0.0L,       0x1p-16445L,  0x1p-1074L,   DBL_MIN, 0x1p-40L,
                                 0x1p-33L, 0.5L,        1 - 0x1p-64L, 1 - 0x1p-53L, 1.0L,    1 + 0x1p-63L,
                                 2.0L,     0x1p31L - 1, 0x1p31L,      1e10L,        DBL_MAX};
    const routine_case* table = routines;
    for (const routine_case* c = table; c != table + std::size(routines); ++c)
        for (long double e : edges)
            for (long double x : {e, -e}) {
                bool inside = true;
                if ((c->routine == lib_asin || c->routine == lib_acos) && std::fabs(x) > 1) inside = false;
                // the logarithms take doubles in a run (see below for others)
                if ((c->routine == lib_log || c->routine == lib_log10) && (!(x > 0) || double(x) != x)) inside = false;
                if ((c->routine == lib_sin || c->routine == lib_cos) && std::fabs(x) > 0x1p31L) inside = false;
                if (inside) cases.push_back({c->name, c->routine, c->reference, x});
            }
    // next to 1, where the logarithms are tiny: the doubles there, which
    // are what a run hands them
    for (int j = 1; j <= 64; ++j)
        for (long double step : {0x1p-52L, 0x1p-45L, 0x1p-40L, 0x1p-30L}) {
            cases.push_back({"ln", lib_log, mpfr_log, 1 + j * step});
            cases.push_back({"ln", lib_log, mpfr_log, 1 - j * step / 2});
            cases.push_back({"log", lib_log10, mpfr_log10, 1 + j * step});
            cases.push_back({"log", lib_log10, mpfr_log10, 1 - j * step / 2});
        }
    // the exact powers of ten, whose base-10 logarithm is an integer
    for (int k = -19; k <= 19; ++k) cases.push_back({"log", lib_log10, mpfr_log10, powl(10.0L, k)});
    // where exp overflows, underflows and reaches the extended subnormals
    for (long double x : {709.78L, 709.7827128933840L, 709.79L, -745.13L, -745.14L, -11355.0L, -11399.5L, -11432.0L,
                          -11445.0L, 11356.5L, 0x1p-70L, -0x1p-70L})
        cases.push_back({"exp", lib_exp, mpfr_exp, x});
    // next to multiples of pi/2, as doubles and as extended values
    mpfr_t k_pi;
    mpfr_init2(k_pi, 200);
    rng r{0x3c6ef372fe94f82bull};
    for (int i = 0; i < 400; ++i) {
        long k = i < 200 ? i + 1 : long(r.next() % 1367130550ull) + 1;  // up to 2^31 / (pi/2)
        mpfr_const_pi(k_pi, MPFR_RNDN);
        mpfr_mul_si(k_pi, k_pi, k, MPFR_RNDN);
        mpfr_div_2ui(k_pi, k_pi, 1, MPFR_RNDN);
        long double near[] = {static_cast<long double>(mpfr_get_d(k_pi, MPFR_RNDN)), mpfr_get_ld(k_pi, MPFR_RNDN)};
        for (long double x : near) {
            cases.push_back({"sin", lib_sin, mpfr_sin, x});
            cases.push_back({"cos", lib_cos, mpfr_cos, x});
            cases.push_back({"tan", lib_tan, mpfr_tan, x});
        }
    }
    mpfr_clear(k_pi);
    for (const hard_case& c : cases) {
        long double got = as_long_double(c.routine(as_extended(c.x)));
        long double want = clamped(m.unary(c.reference, c.x));
        EXPECT_TRUE(same_bits(got, want))
            << c.name << "(" << hex(c.x) << ") gave " << hex(got) << ", expected " << hex(want);
    }
}

// Extended arguments within a few units of 1, which no run hands the
// logarithms, give values within 2^-100 of a midpoint, beyond what binary128
// can tell: each is counted and rounded to the even neighbour, the same on
// every CPU, and is then the correctly rounded value or the one next to it.
TEST(Routine, UncertainRoundingsGoToTheEvenNeighbour) {
    console_open(true);
    extended_mpfr m;
    int uncertain = 0;
    for (int j = 1; j <= 64; ++j)
        for (long double x : {1 + j * 0x1p-63L, 1 - j * 0x1p-64L}) {
            for (auto [routine, reference] : {std::pair<extended (*)(extended), mpfr_unary>{lib_log, mpfr_log},
                                              std::pair<extended (*)(extended), mpfr_unary>{lib_log10, mpfr_log10}}) {
                unsigned long long before = lib_rounding.uncertain;
                long double got = as_long_double(routine(as_extended(x)));
                long double want = m.unary(reference, x);
                if (lib_rounding.uncertain == before) {
                    EXPECT_TRUE(same_bits(got, want)) << hex(x) << ": " << hex(got) << ", expected " << hex(want);
                    continue;
                }
                ++uncertain;
                EXPECT_TRUE(same_bits(got, want) || same_bits(got, std::nextafterl(want, got))) << hex(x);
                EXPECT_EQ(ext_bits(as_extended(got)).mant & 1, 0u) << hex(x);
            }
        }
    std::printf("logarithms of 256 extended arguments next to 1: %d uncertain roundings\n", uncertain);
    EXPECT_GT(uncertain, 0);
}

// How far the exact value v lies from the nearest midpoint between two
// extended values, in units of binary128's last place at v (2^-112 of its
// leading bit): the measure of the core's rounding window.
double units_from_midpoint(mpfr_srcptr v) {
    mpfr_t t;
    mpfr_init2(t, mpfr_get_prec(v));
    mpfr_abs(t, v, MPFR_RNDN);
    mpfr_mul_2si(t, t, 64 - mpfr_get_exp(v), MPFR_RNDN);  // from 2^63 to 2^64: a unit is one extended step
    mpfr_frac(t, t, MPFR_RNDN);
    mpfr_sub_d(t, t, 0.5, MPFR_RNDN);
    mpfr_abs(t, t, MPFR_RNDN);
    mpfr_mul_2si(t, t, 113 - 64, MPFR_RNDN);
    double d = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(t);
    return d;
}

// An odd x below 2^53 whose square has `bits` bits (102 to 106), the bits
// below its top 64 being half an extended step and `offset` more: x^2 lies
// offset * 2^(113 - bits) units from a midpoint. x solves x^2 = 2^(bits-65)
// + offset modulo 2^(bits-64), lifted a bit at a time from 1 (offset must
// be 1 modulo 8), and is the first such x whose square has `bits` bits.
double square_next_to_midpoint(int bits, long offset) {
    const int low = bits - 64;
    const std::uint64_t modulus = 1ull << low, target = (modulus >> 1) + std::uint64_t(offset);
    std::uint64_t root = 1;
    for (int k = 3; k < low; ++k)
        if (((root * root - target) & ((2ull << k) - 1)) != 0) root += 1ull << (k - 1);
    const std::uint64_t period = modulus >> 1;  // (r + 2^(low-1))^2 = r^2 modulo 2^low
    const std::uint64_t least = std::uint64_t(std::ceil(std::sqrt(std::ldexp(1.0L, bits - 1))));
    std::uint64_t x = root % period;
    x += (least - x + period - 1) / period * period;
    return double(x);
}

// The core's rounding test, counted: a value within 2^12 units of
// binary128's last place from a midpoint between two extended values is
// settled (an integer power exactly from integers, anything else as a tie
// to even), and one farther away is rounded from its bits. Each argument
// whose exact value lies well inside that window (2^11 units) must be
// counted, and each well outside it (2^13) must not; both kinds must be
// here. The arguments: the logarithms next to 1, and squares built to lie
// from 2^7 to 2^19 units from a midpoint, with either sign of the base.
TEST(Routine, ValuesNextToAMidpointAndOnlyTheyAreSettled) {
    console_open(true);
    extended_mpfr m;
    mpfr_t exact;
    mpfr_init2(exact, 320);
    int inside = 0, outside = 0;
    auto check = [&](const std::string& what, unsigned long long counted, long double got, long double want,
                     bool exact_power) {
        const double d = units_from_midpoint(exact);
        if (d <= 0x1p11) {
            ++inside;
            EXPECT_EQ(counted, 1u) << what << ", " << d << " units from a midpoint, was not settled";
        } else if (d >= 0x1p13) {
            ++outside;
            EXPECT_EQ(counted, 0u) << what << ", " << d << " units from a midpoint, was settled";
        }
        if (exact_power || counted == 0) {
            EXPECT_TRUE(same_bits(got, want)) << what << " gave " << hex(got) << ", expected " << hex(want);
        }
    };
    for (int j = 1; j <= 64; ++j)
        for (long double x : {1 + j * 0x1p-63L, 1 - j * 0x1p-64L})
            for (auto [name, routine, reference] :
                 {std::tuple<const char*, extended (*)(extended), mpfr_unary>{"ln", lib_log, mpfr_log},
                  std::tuple<const char*, extended (*)(extended), mpfr_unary>{"log", lib_log10, mpfr_log10}}) {
                mpfr_set_ld(m.a, x, MPFR_RNDN);
                reference(exact, m.a, MPFR_RNDN);
                const unsigned long long before = lib_rounding.uncertain;
                long double got = as_long_double(routine(as_extended(x)));
                check(std::string(name) + "(" + hex(x) + ")", lib_rounding.uncertain - before, got,
                      m.unary(reference, x), false);
            }
    for (int bits = 102; bits <= 106; ++bits)
        for (long offset : {1L, -7L, 9L, -15L, 17L, -31L, 33L, -63L, 65L, 129L, -255L, 257L}) {
            const double x = square_next_to_midpoint(bits, offset);
            const u128 square = u128(std::uint64_t(x)) * std::uint64_t(x);
            ASSERT_EQ(int(square >> (bits - 1)), 1) << x << "^2 has " << bits << " bits";
            ASSERT_EQ(std::uint64_t(square) & ((1ull << (bits - 64)) - 1), (1ull << (bits - 65)) + offset) << x;
            for (double base : {x, -x}) {
                mpfr_set_d(exact, base, MPFR_RNDN);
                mpfr_sqr(exact, exact, MPFR_RNDN);
                const unsigned long long before = lib_rounding.exact_powers + lib_rounding.uncertain;
                long double got = as_long_double(lib_pow(base, 2));
                check("pow(" + hex(base) + ", 2)", lib_rounding.exact_powers + lib_rounding.uncertain - before, got,
                      m.pow(base, 2), true);
            }
        }
    mpfr_clear(exact);
    std::printf("%d values settled within the window, %d rounded from their bits outside it\n", inside, outside);
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
}

}  // namespace
