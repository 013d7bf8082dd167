// The library's first phase against its binary128 path alone: for every
// argument the same bits, whichever gives them, on random sets of each
// kind that a run hands the routines, on extended arguments over the whole
// exponent range, and where values are hardest (next to multiples of pi/2,
// next to 1 for the logarithms, next to powers of ten, at the ends of
// exp's range). The phase must also decide nearly every ordinary argument,
// or it has stopped doing its work.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "runtime/extended.h"
#include "runtime/first_phase.h"
#include "runtime/int128.h"
#include "runtime/mathlib.h"
#include "support/random.h"

namespace {

long argument_count() {
    const char* n = std::getenv("PLOVIK_FIRST_PHASE_ARGUMENTS");
    return n != nullptr ? std::atol(n) : random_cases(100000);
}

std::string hex(soft_extended x) {
    char text[48];
    std::snprintf(text, sizeof text, "%04x:%016llx", unsigned(x.sign_exp), static_cast<unsigned long long>(x.mant));
    return text;
}

struct routine_case {
    const char* name;
    extended (*routine)(extended);
    bool (*first)(soft_extended, soft_extended&);
};

const routine_case routines[] = {
    {"exp", lib_exp, first_exp},    {"ln", lib_log, first_log},     {"log", lib_log10, first_log10},
    {"sin", lib_sin, first_sin},    {"cos", lib_cos, first_cos},    {"tan", lib_tan, first_tan},
    {"asin", lib_asin, first_asin}, {"acos", lib_acos, first_acos}, {"atan", lib_atan, first_atan},
};

// how many arguments the phase decided, and that every value is the
// binary128 path's alone
struct comparison {
    long arguments = 0, decided = 0;
};

void compare(const routine_case& c, soft_extended x, comparison& seen) {
    lib_core_only = true;
    soft_extended want = ext_bits(c.routine(ext_from_bits(x)));
    lib_core_only = false;
    soft_extended got = ext_bits(c.routine(ext_from_bits(x)));
    soft_extended first;
    ++seen.arguments;
    if (c.first(x, first)) {
        ++seen.decided;
        bool clamped = ext_abs(ext_from_bits(first)) > DBL_MAX;  // exp gives the largest double there
        EXPECT_TRUE(clamped || (first.mant == got.mant && first.sign_exp == got.sign_exp))
            << c.name << "(" << hex(x) << ")";
    }
    EXPECT_TRUE(got.mant == want.mant && got.sign_exp == want.sign_exp)
        << c.name << "(" << hex(x) << ") gave " << hex(got) << ", the binary128 path " << hex(want);
}

soft_extended bits_of(double d) { return soft_extended(d); }
// an extended value in [2^e, 2^(e+1)) with a random significand
soft_extended with_exponent(rng& r, int e, bool negative) {
    return soft_extended::from_bits(r.next() | 1ull << 63, std::uint16_t((negative ? 0x8000 : 0) | (e + 16383)));
}
// x moved by about `units` in its last place, into the next binade where
// it crosses a power of two
soft_extended moved(soft_extended x, int units) {
    std::uint64_t m = x.mant + std::uint64_t(std::int64_t(units));
    if (units < 0 && m >> 63 == 0) {
        m += 1ull << 63;
        --x.sign_exp;
    } else if (units > 0 && m < x.mant) {
        m = m >> 1 | 1ull << 63;
        ++x.sign_exp;
    }
    x.mant = m;
    return x;
}

// the arguments of a run: doubles in each routine's usual range
soft_extended ordinary(const routine_case& c, rng& r) {
    std::string name = c.name;
    if (name == "exp") return bits_of((r.uniform() * 2 - 1) * (r.next() % 4 == 0 ? 709 : 50));
    if (name == "ln" || name == "log") return bits_of(r.log_uniform(-100, 100, false));
    if (name == "atan") return bits_of(r.next() % 4 == 0 ? r.log_uniform(-60, 60) : r.log_uniform(-7, 7));
    if (name == "asin" || name == "acos")
        return bits_of((r.uniform() * 2 - 1) * (r.next() % 4 == 0 ? std::exp2(-60 * r.uniform()) : 1));
    return bits_of(r.next() % 4 == 0 ? r.log_uniform(-30, 31) : (r.uniform() * 2 - 1) * 10);
}

// extended arguments with full significands, any exponent the routine's
// domain allows without an error line
soft_extended anywhere(const routine_case& c, rng& r) {
    std::string name = c.name;
    bool negative = r.next() & 1;
    if (name == "ln" || name == "log") return with_exponent(r, int(r.next() % 32765) - 16382, false);
    if (name == "exp") return with_exponent(r, int(r.next() % 16397) - 16382, negative);  // up to 2^15
    if (name == "atan") return with_exponent(r, int(r.next() % 32766) - 16382, negative);
    if (name == "asin" || name == "acos") return with_exponent(r, int(r.next() % 16382) - 16382, negative);
    return with_exponent(r, int(r.next() % 16413) - 16382, negative);
}

class FirstPhase : public ::testing::TestWithParam<routine_case> {};

TEST_P(FirstPhase, GivesTheBinary128PathsBitsOnOrdinaryArguments) {
    const routine_case& c = GetParam();
    console_open(true);
    rng r{0x510e527fade682d1ull ^ std::uint64_t(c.name[0]) ^ (std::uint64_t(c.name[1]) << 8)};
    comparison seen;
    for (long i = 0, n = argument_count(); i < n && !HasFailure(); ++i) compare(c, ordinary(c, r), seen);
    std::printf("%-4s %ld ordinary arguments: the first phase decided %ld\n", c.name, seen.arguments, seen.decided);
    EXPECT_GE(seen.decided, seen.arguments - seen.arguments / 1000) << "the first phase gave up too often";
}

TEST_P(FirstPhase, GivesTheBinary128PathsBitsOverTheWholeExponentRange) {
    const routine_case& c = GetParam();
    console_open(true);
    rng r{0x9b05688c2b3e6c1full ^ std::uint64_t(c.name[0]) ^ (std::uint64_t(c.name[1]) << 8)};
    std::string name = c.name;
    comparison seen;
    for (long i = 0, n = argument_count(); i < n && !HasFailure(); ++i) {
        soft_extended x = anywhere(c, r);
        int e = (x.sign_exp & 0x7fff) - 16383;
        if ((name == "sin" || name == "cos") && e >= 31) continue;  // beyond 2^31 the routine gives up
        if (name == "exp" && e > 14) continue;                      // far beyond the extended range either way
        compare(c, x, seen);
    }
    // exp and the trigonometric routines also on the exponents where they do
    // their work: 2^-70 to 2^14 for exp, 2^-69 to 1 for asin and acos, to
    // 2^31 for the others
    if (name != "ln" && name != "log")
        for (long i = 0, n = argument_count(); i < n && !HasFailure(); ++i) {
            int e = name == "exp"                      ? int(r.next() % 84) - 70
                    : name == "asin" || name == "acos" ? int(r.next() % 69) - 69
                                                       : int(r.next() % 100) - 69;
            compare(c, with_exponent(r, e, r.next() & 1), seen);
        }
    std::printf("%-4s %ld extended arguments: the first phase decided %ld\n", c.name, seen.arguments, seen.decided);
}

INSTANTIATE_TEST_SUITE_P(Functions, FirstPhase, ::testing::ValuesIn(routines),
                         [](const auto& info) { return std::string(info.param.name); });

const routine_case& routine(const char* name) {
    for (const routine_case& c : routines)
        if (std::string(c.name) == name) return c;
    std::abort();
}

// next to k pi/2 for k up to 2^30, as doubles and as extended values, and a
// few units either side
TEST(FirstPhaseHardCases, NextToMultiplesOfHalfPi) {
    console_open(true);
    rng r{0x1f83d9abfb41bd6bull};
    comparison seen;
    // pi/2 to 192 bits, most significant first: 1.921fb54442d18469898cc51701b839a2...
    const std::uint64_t half_pi[3] = {0xc90fdaa22168c234, 0xc4c6628b80dc1cd1, 0x29024e088a67cc74};
    for (int i = 0; i < 3000 && !HasFailure(); ++i) {
        std::uint64_t k = i < 1000 ? std::uint64_t(i + 1) : r.next() % (1ull << 30) + 1;
        // k pi/2 = k (h0 + h1 2^-64 + h2 2^-128) 2^-63: its top 64 bits, truncated
        u128 p2 = u128(k) * half_pi[2];
        u128 p1 = u128(k) * half_pi[1] + (p2 >> 64);
        u128 p0 = u128(k) * half_pi[0] + (p1 >> 64);
        int lz = std::uint64_t(p0 >> 64) != 0 ? __builtin_clzll(std::uint64_t(p0 >> 64)) : 64;
        std::uint64_t top = std::uint64_t((p0 << lz | (lz != 0 ? u128(std::uint64_t(p1)) >> (64 - lz) : 0)) >> 64);
        int e = 64 - lz;  // k pi/2 = top 2^(e - 63) + less than a unit
        soft_extended x = soft_extended::from_bits(top, std::uint16_t(e + 16383));
        for (int units = -3; units <= 4; ++units) {
            soft_extended y = moved(x, units);
            compare(routine("sin"), y, seen);
            compare(routine("cos"), y, seen);
            compare(routine("tan"), y, seen);
            y.sign_exp |= 0x8000;
            compare(routine("sin"), y, seen);
        }
        double d = double(ext_from_bits(x));  // the nearest double
        compare(routine("sin"), bits_of(d), seen);
        compare(routine("cos"), bits_of(d), seen);
        compare(routine("tan"), bits_of(d), seen);
    }
    std::printf("next to k pi/2: %ld arguments, the first phase decided %ld\n", seen.arguments, seen.decided);
}

// next to 1, where the logarithms are tiny, and next to 10^n, where log10
// is next to an integer
TEST(FirstPhaseHardCases, LogarithmsNextToOneAndPowersOfTen) {
    console_open(true);
    comparison seen;
    for (int j = 1; j <= 300 && !HasFailure(); ++j) {
        for (int k : {0, 11, 20, 30, 40, 50}) {
            std::uint64_t d = std::uint64_t(j) << k;
            // 1 + j 2^(k-63), and 1 - j 2^(k-64) in the binade below 1
            soft_extended up = soft_extended::from_bits((1ull << 63) + d, 16383);
            soft_extended down = soft_extended::from_bits(0 - d, 16382);
            for (soft_extended x : {up, down}) {
                compare(routine("ln"), x, seen);
                compare(routine("log"), x, seen);
            }
        }
        for (double y : {1 + j * 0x1p-52, 1 - j * 0x1p-53}) {  // the doubles there
            compare(routine("ln"), bits_of(y), seen);
            compare(routine("log"), bits_of(y), seen);
        }
    }
    // 10^n for n from -4931 to 4931 (by squaring: within a few tens of
    // units), and a few units either side
    for (int n = -4931; n <= 4931 && !HasFailure(); n += (n > -60 && n < 60) ? 1 : 7) {
        extended p = 1, base = 10;
        for (int b = n < 0 ? -n : n; b != 0; b >>= 1, base = base * base)
            if (b & 1) p = p * base;
        if (n < 0) p = extended(1) / p;
        for (int units = -4; units <= 4; ++units) {
            compare(routine("log"), moved(ext_bits(p), units), seen);
            compare(routine("ln"), moved(ext_bits(p), units), seen);
        }
    }
    std::printf("logarithms next to 1 and 10^n: %ld arguments, the first phase decided %ld\n", seen.arguments,
                seen.decided);
}

// exp where its values leave the extended range, reach the double range's
// ends, and next to 0
TEST(FirstPhaseHardCases, ExpAtTheEndsOfItsRange) {
    console_open(true);
    comparison seen;
    for (double x : {709.78,   709.782712893384, 709.79,   -708.39, -745.13,  -745.14,  -11355.0,
                     -11355.1, -11356.5,         11355.0,  11355.1, 11356.5,  0x1p-50,  -0x1p-50,
                     0x1p-51,  0x1p-64,          -0x1p-65, 0x1p-66, -0x1p-66, 0x1p-120, -0x1p-1000}) {
        soft_extended b = bits_of(x);
        for (int units = -3; units <= 3; ++units) compare(routine("exp"), moved(b, units), seen);
    }
    for (int e = -16382; e < 14 && !HasFailure(); ++e) {  // every binade, both ends
        for (std::uint64_t m : {1ull << 63, ~0ull, 0xb17217f7d1cf79abull})
            for (int sign : {0, 0x8000})
                compare(routine("exp"), soft_extended::from_bits(m, std::uint16_t(sign | (e + 16383))), seen);
    }
    std::printf("exp at its ends: %ld arguments, the first phase decided %ld\n", seen.arguments, seen.decided);
}

// atan where its reduction changes course: next to i/64 and the midpoints
// between them, to 2^-7, to 1, and their reciprocals, a few units either side
TEST(FirstPhaseHardCases, AtanAtTheEdgesOfItsReduction) {
    console_open(true);
    comparison seen;
    for (int i = 1; i <= 128 && !HasFailure(); ++i) {
        extended edge = extended(i) / 128;
        for (extended x : {edge, extended(1) / edge, extended(0.0078125), extended(128)})
            for (int units = -3; units <= 3; ++units)
                for (int sign : {0, 0x8000}) {
                    soft_extended b = moved(ext_bits(x), units);
                    b.sign_exp = std::uint16_t(b.sign_exp | sign);
                    compare(routine("atan"), b, seen);
                }
    }
    std::printf("atan at its edges: %ld arguments, the first phase decided %ld\n", seen.arguments, seen.decided);
}

// asin and acos next to 1 and -1, where 1 - x^2 is tiny, next to 1/2, and
// where the quotient that atan takes crosses 2^-7 and 1
TEST(FirstPhaseHardCases, ArcsineAndArccosineNextToTheirEnds) {
    console_open(true);
    comparison seen;
    std::vector<soft_extended> xs;
    for (int j = 1; j <= 200; ++j) {
        xs.push_back(soft_extended::from_bits(0 - std::uint64_t(j), 16382));  // 1 - j 2^-64
        xs.push_back(bits_of(1 - j * 0x1p-53));                               // the doubles there
        xs.push_back(moved(bits_of(0.5), j - 100));
        xs.push_back(moved(bits_of(0.00781226158), j - 100));        // v next to 2^-7
        xs.push_back(moved(bits_of(0.70710678118654752), j - 100));  // v next to 1
        xs.push_back(moved(bits_of(0.99996948), j - 100));           // 1/v next to 2^-7
    }
    for (soft_extended x : xs)
        for (int sign : {0, 0x8000}) {
            soft_extended y = x;
            y.sign_exp = std::uint16_t(y.sign_exp | sign);
            compare(routine("asin"), y, seen);
            compare(routine("acos"), y, seen);
        }
    std::printf("asin, acos at their ends: %ld arguments, the first phase decided %ld\n", seen.arguments, seen.decided);
}

// A power checked: pow(x, y) must give the binary128 path's bits; counts
// the powers checked and those the first phase decided.
struct power_check {
    long arguments = 0, decided = 0;
    void operator()(soft_extended x, soft_extended y) {
        lib_core_only = true;
        soft_extended want = ext_bits(lib_pow(ext_from_bits(x), ext_from_bits(y)));
        lib_core_only = false;
        soft_extended got = ext_bits(lib_pow(ext_from_bits(x), ext_from_bits(y)));
        soft_extended first;
        ++arguments;
        if (first_pow(x, y, first)) ++decided;
        EXPECT_TRUE(got.mant == want.mant && got.sign_exp == want.sign_exp)
            << "pow(" << hex(x) << ", " << hex(y) << ") gave " << hex(got) << ", the binary128 path " << hex(want);
    }
};

// powers to integer exponents from -1023 to 1023, of doubles and extended
// values over the whole range, and next to the exact midpoints (7^23,
// 31^13) and the powers of ten that the binary128 path settles its own way
TEST(FirstPhasePowers, GiveTheBinary128PathsBits) {
    console_open(true);
    rng r{0xa54ff53a5f1d36f1ull};
    power_check check;
    long& arguments = check.arguments;
    long& decided = check.decided;
    // ordinary powers, whose values lie well inside the extended range, to
    // exponents from -30 to 30 other than 0 (x^0 is the binary128 path's):
    // the phase must decide all but a thousandth of them
    for (long i = 0, n = argument_count(); i < n && !HasFailure(); ++i) {
        int k = int(r.next() % 30) + 1;
        check(bits_of(r.log_uniform(-20, 20)), bits_of(r.next() & 1 ? -k : k));
    }
    std::printf("pow  %ld ordinary arguments: the first phase decided %ld\n", arguments, decided);
    EXPECT_GE(decided, arguments - arguments / 1000) << "the first phase gave up too often";
    // any exponent from -1023 to 1023 and some others, left to binary128,
    // for bases over the whole range
    for (long i = 0, n = argument_count(); i < n && !HasFailure(); ++i) {
        int k = int(r.next() % 2047) - 1023;
        double y = r.next() % 8 == 0 ? (r.uniform() * 2 - 1) * 40 : k;
        soft_extended x = r.next() % 2 == 0 ? bits_of(r.log_uniform(-20, 20))
                                            : with_exponent(r, int(r.next() % 32765) - 16382, r.next() & 1);
        if ((x.sign_exp & 0x8000) != 0 && y != std::floor(y)) continue;  // a DOMAIN error either way
        check(x, bits_of(y));
    }
    for (double x : {7.0, 31.0, -7.0, 3.5, 10.0, 2.0, 0.1, 1.0000000000000002})
        for (int k = -330; k <= 330 && !HasFailure(); ++k)
            for (int units = -2; units <= 2; ++units) check(moved(bits_of(x), units), bits_of(k));
    std::printf("pow  %ld arguments in all: the first phase decided %ld\n", arguments, decided);
}

// y with bits below a double's, so that all 64 of the extended y count
soft_extended with_low_bits(rng& r, double y) {
    soft_extended b = bits_of(y);
    if (b.mant >> 63 != 0) b.mant |= r.next() & 0x7ff;
    return b;
}

// the powers by exp(y ln|x|): fractional exponents, integer exponents
// beyond 1023 and negative bases with them, results next to the ends of
// the extended range, and bases next to 1 with exponents up to 2^40
TEST(FirstPhasePowers, ByTheLogarithmGiveTheBinary128PathsBits) {
    console_open(true);
    rng r{0x9b05688c2b3e6c1full};
    power_check check;
    long& arguments = check.arguments;
    long& decided = check.decided;
    // ordinary bases to fractional exponents: all but a thousandth decided
    long n = argument_count();
    for (long i = 0; i < n && !HasFailure(); ++i) {
        soft_extended x = with_low_bits(r, r.log_uniform(-20, 20, false));
        check(x, with_low_bits(r, (r.uniform() * 2 - 1) * 40));
    }
    std::printf("pow  %ld fractional exponents: the first phase decided %ld\n", arguments, decided);
    EXPECT_GE(decided, arguments - arguments / 1000) << "the first phase gave up too often";
    for (long i = 0; i < n && !HasFailure(); ++i) {
        // integers from 1024 to 2^40, of bases either side of 1 and of either sign
        double k = std::floor(std::exp2(10 + 30 * r.uniform()));
        soft_extended x = with_low_bits(r, 1 + (r.uniform() - 0.5) * std::exp2(-5 - 40 * r.uniform()));
        if (r.next() & 1) x.sign_exp |= 0x8000;
        check(x, bits_of(r.next() & 1 ? -k : k));
        // bases next to 1 to exponents up to 2^40, either side of 2^17
        x = with_low_bits(r, 1 + (r.uniform() - 0.5) * std::exp2(-1 - 60 * r.uniform()));
        check(x, with_low_bits(r, (r.uniform() * 2 - 1) * std::exp2(40 * r.uniform())));
        // results within a few binades of the ends of the extended range and
        // of the first phase's, for bases over the whole range
        int e = int(r.next() % 32765) - 16382;
        if (e == 0) continue;
        x = with_exponent(r, e, false);
        double log2_x = e + std::log2(double(x.mant) * 0x1p-63);
        double end = r.next() & 1 ? 16384 : -16382 - 64 * r.uniform();
        check(x, with_low_bits(r, (end + (r.uniform() - 0.5) * 8) / log2_x));
    }
    for (double x : {1.0000000000000002, 0.9999999999999999, 2.0, 0.5, 1e300})
        for (double y : {0x1p63, 0x1p64, -0x1p63, 0x1p63 + 0x1p11, 0x1p17, 0x1p17 - 1, 0x1p-70, -0x1p-1000}) {
            check(bits_of(x), bits_of(y));
            check(bits_of(-x), bits_of(y));
        }
    std::printf("pow  %ld arguments by the logarithm in all: the first phase decided %ld\n", arguments, decided);
}

// The arguments that take no work: zeros, subnormals, ones, tiny arguments
// to exp and cos, exp's underflows and overflows, x^0, 1^y, 0^y and the
// powers that clamp or vanish. The library must give the binary128 path's
// bits and give up on the same values with the same words, and the first
// phase must decide each unary one itself.
struct gave_up_log {
    static std::string text;
    static void record(const char* routine, const char* condition) {
        text += routine;
        text += ": ";
        text += condition;
        text += "\n";
    }
};
std::string gave_up_log::text;

struct trivial_check {
    long arguments = 0, decided = 0;
    // x alone for the unary routines, x and y for pow
    void operator()(const char* name, soft_extended x, soft_extended y = soft_extended(0.0), bool decides = false) {
        bool power = std::string(name) == "pow";
        const routine_case* c = power ? nullptr : &routine(name);
        auto value = [&] {
            gave_up_log::text.clear();
            return ext_bits(power ? lib_pow(ext_from_bits(x), ext_from_bits(y)) : c->routine(ext_from_bits(x)));
        };
        library_gave_up = gave_up_log::record;
        lib_core_only = true;
        soft_extended want = value();
        std::string want_lines = gave_up_log::text;
        lib_core_only = false;
        soft_extended got = value();
        std::string got_lines = gave_up_log::text;
        library_gave_up = nullptr;
        ++arguments;
        std::string call = std::string(name) + "(" + hex(x) + (power ? ", " + hex(y) : std::string()) + ")";
        EXPECT_TRUE(got.mant == want.mant && got.sign_exp == want.sign_exp)
            << call << " gave " << hex(got) << ", the binary128 path " << hex(want);
        EXPECT_EQ(got_lines, want_lines) << call;
        soft_extended first;
        if (!power && c->first(x, first)) {
            ++decided;
            bool clamped = ext_abs(ext_from_bits(first)) > DBL_MAX;
            EXPECT_TRUE(clamped || (first.mant == got.mant && first.sign_exp == got.sign_exp)) << call;
        } else {
            EXPECT_FALSE(decides) << call << " left to the binary128 path";
        }
    }
};

soft_extended bits(std::uint16_t sign_exp, std::uint64_t mant) { return soft_extended::from_bits(mant, sign_exp); }
constexpr std::uint64_t top = 1ull << 63;

TEST(FirstPhaseTrivialArguments, GiveTheBinary128PathsBitsAndLines) {
    console_open(true);
    const soft_extended zero = bits(0, 0), minus_zero = bits(0x8000, 0), least = bits(0, 1),
                        minus_least = bits(0x8000, 1), subnormal = bits(0, 0x5a5a5a5a5a5a5a5a),
                        minus_subnormal = bits(0x8000, 0x7fffffffffffffff), one = bits_of(1), minus_one = bits_of(-1);
    struct unary_case {
        const char* name;
        soft_extended x;
    };
    const unary_case unary[] = {
        {"exp", zero},
        {"exp", minus_zero},
        {"exp", least},
        {"exp", minus_subnormal},
        {"exp", bits(16383 - 66, top)},
        {"exp", bits(16383 - 66, ~0ull)},             // the largest below 2^-65
        {"exp", bits(0x8000 | (16383 - 66), ~0ull)},  // and its negative
        {"exp", bits(16383 - 65, ~0ull)},             // the largest below 2^-64
        {"exp", bits(0x8000 | (16383 - 1000), top | 12345)},
        {"exp", bits_of(-11399.5)},
        {"exp", bits_of(-11400)},
        {"exp", bits_of(-1e300)},
        {"exp", bits(0x8000 | 0x7ffe, ~0ull)},  // the most negative extended value
        {"ln", one},
        {"log", one},
        {"sin", zero},
        {"sin", minus_zero},
        {"sin", least},
        {"sin", minus_subnormal},
        {"tan", minus_zero},
        {"tan", subnormal},
        {"atan", minus_zero},
        {"atan", minus_least},
        {"asin", zero},
        {"asin", minus_subnormal},
        {"asin", one},
        {"asin", minus_one},
        {"cos", zero},
        {"cos", minus_zero},
        {"cos", minus_subnormal},
        {"cos", bits(16383 - 34, ~0ull)},  // the largest below 2^-33
        {"cos", bits(0x8000 | (16383 - 40), top)},
        {"acos", zero},
        {"acos", minus_zero},
        {"acos", least},
        {"acos", minus_subnormal},
        {"acos", one},
        {"acos", minus_one},
    };
    trivial_check check;
    for (const unary_case& c : unary) check(c.name, c.x, soft_extended(0.0), true);
    // left to the binary128 path or to lib_exp's clamp, but the same bits
    for (double x : {710.0, 800.0, 11357.0, 1e300, HUGE_VAL, -HUGE_VAL}) check("exp", bits_of(x));
    struct power_case {
        soft_extended x, y;
    };
    const power_case powers[] = {
        {bits_of(7), zero},
        {bits_of(-7), minus_zero},
        {least, zero},
        {bits_of(1e300), minus_zero},
        {one, bits_of(0.5)},
        {one, bits_of(-1e300)},
        {one, bits(0x7ffe, ~0ull)},
        {one, minus_least},
        {minus_one, bits_of(5001)},
        {minus_one, bits_of(-1e300)},
        {minus_one, bits(16383 + 63, top | 1)},
        {minus_one, bits(16383 + 64, top | 1)},
        {zero, bits_of(3)},
        {minus_zero, bits_of(3)},
        {minus_zero, bits_of(4)},
        {minus_zero, bits_of(2.5)},
        {minus_zero, bits(16383 + 63, top | 1)},  // odd, 2^63 + 1
        {zero, least},
        {zero, zero},  // the domain errors
        {zero, bits_of(-1)},
        {minus_zero, minus_zero},
        {bits_of(-2), bits_of(0.5)},
        {bits_of(3), bits_of(5000)},  // clamps
        {bits_of(-3), bits_of(5000)},
        {bits_of(-3), bits_of(5001)},
        {bits_of(-3), bits_of(40001)},  // whose sign is lost
        {bits_of(-2), bits_of(32767)},  // y log2|x| = 32767, the sign kept
        {bits_of(-2), bits_of(32769)},
        {bits_of(10), bits_of(400)},
        {bits_of(1e300), bits_of(1e300)},
        {bits_of(-1e-300), bits_of(-1001)},
        {bits(0, 1ull << 40), bits_of(-1)},  // 1 / a subnormal
        {bits_of(3), bits_of(-5000)},        // vanish
        {bits_of(-3), bits_of(-5001)},
        {bits_of(0.5), bits_of(20000)},
        {bits_of(-0.5), bits_of(20001)},
        {bits_of(2), bits_of(-16447)},
        {bits_of(2), bits_of(-16448)},
        {bits_of(1e-300), bits_of(100)},
        {least, bits_of(2)},
        {minus_least, bits_of(3)},
        {least, bits_of(0.5)},
    };
    for (const power_case& c : powers) check("pow", c.x, c.y);
}

// next to every threshold those arguments are told by, a few units either
// side, and exp, cos and the others on every exponent of their tiny range
TEST(FirstPhaseTrivialArguments, NextToTheirThresholdsGiveTheBinary128PathsBits) {
    console_open(true);
    rng r{0x3c6ef372fe94f82bull};
    trivial_check check;
    // where exp's value stops being 1, becomes subnormal, vanishes, and leaves the doubles
    const double ln2 = 0.693147180559945309417;
    for (double x :
         {0x1p-65, -0x1p-65, 0x1p-64, -0x1p-64, -11399.5, -16446 * ln2, -16445 * ln2, 710.0, 709.782712893384})
        for (int units = -40; units <= 40 && !HasFailure(); ++units) check("exp", moved(bits_of(x), units));
    for (double x : {0x1p-32, -0x1p-32})
        for (int units = -40; units <= 40 && !HasFailure(); ++units) check("cos", moved(bits_of(x), units));
    // every binade from the subnormals to 2^-20, random significands and its ends
    const char* tiny_range[] = {"exp", "cos", "sin", "tan", "atan", "asin", "acos"};
    for (int e = -16445; e <= -20 && !HasFailure(); ++e) {
        int field = e < -16382 ? 0 : e + 16383;
        int shift = e < -16382 ? -16382 - e : 0;  // of a subnormal's significand
        std::uint64_t ends[] = {e % 2 == 0 ? top >> shift : ~0ull >> shift, (r.next() | top) >> shift};
        for (const char* name : tiny_range)
            for (std::uint64_t m : ends)
                for (int sign : {0, 0x8000}) check(name, bits(std::uint16_t(sign | field), m));
    }
    // exp where its values are subnormal or vanish, and next to the largest double
    for (long i = 0, n = argument_count() / 100; i < n && !HasFailure(); ++i) {
        for (int k = 0; k < 10; ++k) check("exp", with_low_bits(r, -11355 - 45 * r.uniform()));
        check("exp", with_low_bits(r, -11399 - r.uniform()));
        check("exp", with_low_bits(r, -11355 - 0.2 * r.uniform()));
        check("exp", with_low_bits(r, 709 + 2 * r.uniform()));
    }
    // powers whose y log2|x| is next to 1025, -16447 and, for negative x
    // and odd y, 32767.5, and next to where a power stops being a double or
    // a subnormal: bases over the whole range and next to 1
    const double targets[] = {1025, 1024, -16447, -16446, -16445, 32767.5};
    for (long i = 0, n = argument_count() / 10; i < n && !HasFailure(); ++i) {
        soft_extended x = r.next() & 1 ? with_exponent(r, int(r.next() % 32765) - 16382, false)
                                       : with_low_bits(r, 1 + (r.uniform() - 0.5) * std::exp2(-1 - 60 * r.uniform()));
        double log2_x = ((x.sign_exp & 0x7fff) - 16383) + std::log2(double(x.mant) * 0x1p-63);
        if (log2_x == 0) continue;
        double target = targets[r.next() % std::size(targets)];
        double y = (target + (r.uniform() - 0.5) * std::exp2(-40 * r.uniform())) / log2_x;
        if (target == 32767.5) {
            y = 2 * std::floor(y / 2) + 1;  // odd
            x.sign_exp |= 0x8000;
        }
        check("pow", x, std::fabs(y) < 0x1p63 && y == std::floor(y) ? bits_of(y) : with_low_bits(r, y));
    }
    for (double x : {2.0, -2.0, 0.5, -0.5, 3.0, -3.0})
        for (double target : targets)
            for (int units = -8; units <= 8 && !HasFailure(); ++units)
                check("pow", bits_of(x), moved(bits_of(target / std::log2(std::fabs(x))), units));
}

}  // namespace
