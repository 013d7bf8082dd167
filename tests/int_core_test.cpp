// The library's accurate phase, the integer core (int_core.h), routine by
// routine: with MPFR, its values are MPFR's correctly rounded binary128
// ones, bit for bit, for random arguments over each routine's domain, at
// its edges and at the special arguments (where MPFR gives a NaN, a quiet
// NaN with the payload that x86-64's binary128 arithmetic passes on); on
// every build, the arguments closest to a binary128 midpoint round as MPFR
// rounds them, and each series' argument stays inside the interval its
// error analysis assumes. PLOVIK_CORE_ARGUMENTS sets the random arguments a
// routine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/int_core.h"
#include "runtime/soft_extended.h"
#include "binary128_hard_cases.h"
#include "support/random.h"

#ifdef PLOVIK_WITH_MPFR
#include <mpfr.h>
#endif

namespace {

long argument_count() {
    const char* n = std::getenv("PLOVIK_CORE_ARGUMENTS");
    return n != nullptr ? std::atol(n) : 50000;
}

// ---- extended arguments, as the library passes them on

soft_extended ext(std::uint64_t mant, int field, bool negative) {
    return soft_extended::from_bits(mant, std::uint16_t((negative ? 0x8000 : 0) | field));
}

// a random significand with the integer bit, |x| in [2^lo, 2^hi)
soft_extended random_ext(rng& r, int lo, int hi, bool signed_too) {
    int field = 16383 + lo + r.below(hi - lo);
    return ext(r.next() | (1ull << 63), field, signed_too && (r.next() & 1) != 0);
}

// any finite nonzero extended value, subnormals included
soft_extended any_ext(rng& r, bool signed_too) {
    bool negative = signed_too && (r.next() & 1) != 0;
    if (r.below(64) == 0) return ext(r.next() >> (1 + r.below(63)), 0, negative);
    return ext(r.next() | (1ull << 63), 1 + r.below(32766), negative);
}

soft_extended near(soft_extended x, int units) {
    x.mant += std::uint64_t(std::int64_t(units));
    return x;
}

std::string hex(binary128_bits b) {
    char t[48];
    std::snprintf(t, sizeof t, "%016llx:%016llx", static_cast<unsigned long long>(b.high),
                  static_cast<unsigned long long>(b.low));
    return t;
}

std::string hex(soft_extended x) {
    char t[40];
    std::snprintf(t, sizeof t, "%04x:%016llx", unsigned(x.sign_exp), static_cast<unsigned long long>(x.mant));
    return t;
}

using unary = binary128_bits (*)(binary128_bits);

// zeros, infinities, NaNs, the smallest and largest values
std::vector<soft_extended> special_arguments() {
    std::vector<soft_extended> s;
    for (bool negative : {false, true}) {
        s.push_back(ext(0, 0, negative));
        s.push_back(ext(1ull << 63, 0x7fff, negative));             // infinity
        s.push_back(ext(3ull << 62, 0x7fff, negative));             // the default NaN
        s.push_back(ext((3ull << 62) | 0x1234, 0x7fff, negative));  // a NaN with a payload
        s.push_back(ext(1, 0, negative));                           // the smallest subnormal
        s.push_back(ext(~0ull >> 1, 0, negative));                  // the largest
        s.push_back(ext(1ull << 63, 1, negative));                  // the smallest normal
        s.push_back(ext(~0ull, 0x7ffe, negative));                  // the largest value
        s.push_back(ext(1ull << 63, 16383, negative));              // 1
        s.push_back(ext(1ull << 63, 16384, negative));              // 2
        s.push_back(ext(0xc90fdaa22168c235ull, 16383, negative));   // pi/2
        s.push_back(ext(0xc90fdaa22168c235ull, 16384, negative));   // pi
    }
    return s;
}

void exp_arguments(rng& r, long n, std::vector<soft_extended>& a) {
    for (long i = 0; i < n; ++i) {
        int kind = r.below(4);
        if (kind == 0)
            a.push_back(any_ext(r, true));
        else if (kind == 1)
            a.push_back(random_ext(r, -70, 14, true));  // up to the ends of the range
        else if (kind == 2)
            a.push_back(soft_extended(11356.0 + 2 * r.uniform()));  // the overflow
        else
            a.push_back(soft_extended(-11434.0 + 80 * r.uniform()));  // the subnormal results
    }
    for (double edge : {11356.523406294143, -11355.137111933024, -11432.769596155737, -11433.462743336297}) {
        soft_extended e(edge);
        for (int k = -8; k <= 8; ++k) a.push_back(near(e, k));
    }
}

void log_arguments(rng& r, long n, std::vector<soft_extended>& a) {
    for (long i = 0; i < n; ++i) {
        int kind = r.below(3);
        if (kind == 0)
            a.push_back(any_ext(r, false));
        else if (kind == 1)
            a.push_back(random_ext(r, -4, 4, false));
        else {
            // near 1, above and below
            soft_extended one(1.0);
            std::uint64_t step = r.next() >> (1 + r.below(63));
            if (r.next() & 1) {
                a.push_back(near(one, int(step & 0xffff)));
                a.push_back(soft_extended::from_bits(one.mant + (step >> 1), one.sign_exp));
            } else {
                a.push_back(soft_extended::from_bits(~0ull - (step >> 1), 16382));
            }
        }
    }
    for (int k = 1; k <= 16; ++k) {
        a.push_back(near(soft_extended(1.0), k));
        a.push_back(ext(~0ull - std::uint64_t(k - 1), 16382, false));
    }
    // the powers of 10 and of 2, whose logarithms are integers
    soft_extended ten(1.0);
    for (int k = 0; k < 27; ++k, ten = ten * soft_extended(10.0)) a.push_back(ten);
    for (int k = -16382; k < 16384; k += 97) a.push_back(ext(1ull << 63, 16383 + k, false));
    for (int k = 0; k < 63; k += 5) a.push_back(ext(1ull << k, 0, false));
}

void trig_arguments(rng& r, long n, std::vector<soft_extended>& a) {
    for (long i = 0; i < n; ++i) {
        int kind = r.below(4);
        if (kind == 0)
            a.push_back(random_ext(r, -70, 32, true));  // the routines' own domain, to 2^31
        else if (kind == 1)
            a.push_back(any_ext(r, true));
        else if (kind == 2)
            a.push_back(random_ext(r, -2, 3, true));
        else {
            // next to a multiple of pi/2
            soft_extended m = soft_extended(double(1 + r.below(1 << 20))) * ext(0xc90fdaa22168c235ull, 16383, false);
            a.push_back(near(m, r.below(5) - 2));
        }
    }
}

void arc_arguments(rng& r, long n, std::vector<soft_extended>& a) {
    for (long i = 0; i < n; ++i) {
        int kind = r.below(4);
        if (kind == 0)
            a.push_back(random_ext(r, -70, 0, true));
        else if (kind == 1)
            a.push_back(random_ext(r, -16382, 0, true));
        else if (kind == 2)
            a.push_back(ext(~0ull - (r.next() >> (1 + r.below(63))), 16382, (r.next() & 1) != 0));  // near +-1
        else
            a.push_back(random_ext(r, 0, 3, true));  // beyond, mostly
    }
    for (int k = 0; k < 16; ++k)
        for (bool negative : {false, true}) a.push_back(ext(~0ull - std::uint64_t(k), 16382, negative));
}

void atan_arguments(rng& r, long n, std::vector<soft_extended>& a) {
    for (long i = 0; i < n; ++i) {
        int kind = r.below(3);
        if (kind == 0)
            a.push_back(any_ext(r, true));
        else if (kind == 1)
            a.push_back(random_ext(r, -70, 70, true));
        else
            a.push_back(random_ext(r, -3, 3, true));
    }
}

// the power's arguments: bases and exponents of each kind, the ends of
// its range, its exact values and ties, and the special arguments
struct pow_argument {
    soft_extended x, y;
};
void pow_arguments(rng& r, long n, std::vector<pow_argument>& a) {
    auto compare = [&](soft_extended x, soft_extended y) { a.push_back({x, y}); };
    for (long i = 0; i < n; ++i) {
        soft_extended x, y;
        switch (r.below(6)) {
        case 0:  // any positive base, an exponent that keeps the value in range mostly
            x = any_ext(r, false);
            y = random_ext(r, -70, 4, true);
            break;
        case 1:  // an integer exponent, either sign of base
            x = random_ext(r, -8, 8, true);
            y = soft_extended(double(r.below(4001) - 2000));
            break;
        case 2:  // small integers to small integer powers: exact values and ties
            x = soft_extended(double(r.below(200) - 100));
            y = soft_extended(double(r.below(80)));
            break;
        case 3: {  // next to the overflow and underflow ends: y log2 x near +-16384
            x = random_ext(r, -20, 20, false);
            double l = std::log2(static_cast<double>(x));
            double ends[] = {16384.0, -16382.0, -16444.0, -16494.0};
            double end = ends[r.below(4)];
            y = soft_extended(l != 0 ? end / l * (1 + (r.uniform() - 0.5) * 0x1p-30) : 1.0);
            if ((r.next() & 1) != 0 && static_cast<double>(y) == static_cast<double>(y)) {
                double rounded_y = double(std::int64_t(static_cast<double>(y)));
                y = soft_extended(rounded_y);
                if (r.next() & 1) x = -x;
            }
            break;
        }
        case 4:  // a negative base with a large integer exponent
            x = -random_ext(r, -1, 1, false);
            y = soft_extended(double(std::int64_t(r.next() >> (20 + r.below(40)))));
            break;
        default:  // a non-integer exponent
            x = random_ext(r, -60, 60, false);
            y = random_ext(r, -20, 8, true);
            break;
        }
        compare(x, y);
    }
    for (int k = -330; k <= 330; ++k) compare(soft_extended(10.0), soft_extended(double(k)));
    for (int k = -330; k <= 330; ++k) compare(soft_extended(2.0), soft_extended(double(k) * 50.25));
    // the exact ties of the extended format, and the special arguments
    compare(soft_extended(7.0), soft_extended(23.0));
    compare(soft_extended(31.0), soft_extended(13.0));
    std::vector<soft_extended> s = special_arguments();
    for (soft_extended x : s)
        for (soft_extended y : s) compare(x, y);
}

// Each series' argument inside the interval that the error analysis at the
// top of int_core.cpp assumes, on each routine's arguments and edges:
// exp's r below ln 2, ln's (y-c)/(y+c) within (1/32)/(2 sqrt2/2 - 1/32),
// atan's t within 1/32 and the angle within pi/4 (each with 2^-40 of
// itself to spare, for the rounding of the bits and of the comparison).
struct series_domain {
    const char* name;
    int_core_series series;
    double limit;
    void (*arguments)(rng&, long, std::vector<soft_extended>&);
    double edge, step;  // the reduction's edges: edge + k step, and their neighbours
};
const series_domain series_domains[] = {
    {"exp", int_core_series::exp, 0.69314718055994531, exp_arguments, 0.34657359027997264, 0.69314718055994531},
    {"ln", int_core_series::ln, 0.0226, log_arguments, 1.4142135623730951, 0},
    {"atan", int_core_series::atan, 0.03125, atan_arguments, 0.03125, 0.0625},
    {"angle", int_core_series::angle, 0.78539816339744831, trig_arguments, 0.78539816339744831, 1.5707963267948966},
};

// edge + k step for k from -16 to 16 (for a step of 0, edge 2^k), the
// reciprocals of those, and each value's neighbours
void series_edges(const series_domain& d, std::vector<soft_extended>& a) {
    for (int k = -16; k <= 16; ++k) {
        double e = d.step != 0 ? d.edge + k * d.step : std::ldexp(d.edge, k);
        for (double v : {e, 1 / e}) {
            if (!std::isfinite(v) || v == 0) continue;
            for (int u = -3; u <= 3; ++u) a.push_back(near(soft_extended(v), u));
        }
    }
}

class IntCoreSeries : public testing::TestWithParam<series_domain> {};

TEST_P(IntCoreSeries, StaysInsideItsAnalysedInterval) {
    const series_domain& d = GetParam();
    rng r{0x082efa98ec4e6c89ull ^ std::uint64_t(d.name[0]) << 8 ^ std::uint64_t(d.name[1])};
    std::vector<soft_extended> arguments = special_arguments();
    d.arguments(r, random_cases(argument_count() / 10), arguments);
    series_edges(d, arguments);
    double widest = 0;
    for (soft_extended x : arguments) {
        double reduced =
            std::fabs(static_cast<double>(ext_from_binary128(int_core_reduced(d.series, ext_to_binary128(x)))));
        if (reduced > widest) widest = reduced;
        EXPECT_LE(reduced, d.limit * (1 + 0x1p-40)) << d.name << " of " << hex(x);
    }
    std::printf("%s: the widest argument of the series was %.17g, against %.17g\n", d.name, widest, d.limit);
}

INSTANTIATE_TEST_SUITE_P(Reductions, IntCoreSeries, testing::ValuesIn(series_domains),
                         [](const testing::TestParamInfo<series_domain>& i) { return std::string(i.param.name); });

// The arguments whose exact value lies closest to a binary128 midpoint
// (binary128_hard_cases.h, made with MPFR): each routine's value is the
// correctly rounded one there, where a value a little less exact than the
// integer core's rounds to the other side.
struct hard_case_routine {
    const char* name;
    unary integer;
};
const hard_case_routine hard_case_routines[] = {
    {"exp", int_core_exp},   {"log", int_core_log},   {"log10", int_core_log10}, {"log2", int_core_log2},
    {"sin", int_core_sin},   {"cos", int_core_cos},   {"tan", int_core_tan},     {"asin", int_core_asin},
    {"acos", int_core_acos}, {"atan", int_core_atan},
};

binary128_bits hard_case_value(const binary128_hard_case& c) {
    if (std::string(c.routine) == "pow") return int_core_pow(c.x, c.y);
    for (const hard_case_routine& r : hard_case_routines)
        if (std::string(c.routine) == r.name) return r.integer(c.x);
    ADD_FAILURE() << "no routine " << c.routine;
    return {};
}

TEST(IntCoreHardCases, RoundCorrectlyNextToMidpoints) {
    for (const binary128_hard_case& c : binary128_hard_cases) {
        binary128_bits got = hard_case_value(c);
        EXPECT_TRUE(got.high == c.value.high && got.low == c.value.low)
            << c.routine << "(" << hex(c.x) << (std::string(c.routine) == "pow" ? ", " + hex(c.y) : "")
            << "), within 2^-" << c.closeness << " units of a midpoint: " << hex(got) << ", expected " << hex(c.value);
    }
}

}  // namespace

#ifdef PLOVIK_WITH_MPFR
namespace {

// MPFR set up as binary128: 113 bits, normal exponents from -16382 and
// subnormal ones down to -16494
struct binary128_mpfr {
    mpfr_t a, b, r;
    mpz_t z;
    binary128_mpfr() {
        mpfr_set_emin(-16493);
        mpfr_set_emax(16384);
        mpfr_inits2(113, a, b, r, static_cast<mpfr_ptr>(nullptr));
        mpz_init(z);
    }
    ~binary128_mpfr() {
        mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
        mpz_clear(z);
    }
    void set(mpfr_t t, binary128_bits x) {
        int field = int((x.high >> 48) & 0x7fff);
        if (field == 0x7fff) {
            if (((x.high << 16) | x.low) != 0)
                mpfr_set_nan(t);
            else
                mpfr_set_inf(t, (x.high >> 63) != 0 ? -1 : 1);
            return;
        }
        std::uint64_t high = (x.high & 0xffffffffffffull) | (field != 0 ? 1ull << 48 : 0);
        mpz_set_ui(z, static_cast<unsigned long>(high));
        mpz_mul_2exp(z, z, 64);
        mpz_add_ui(z, z, static_cast<unsigned long>(x.low));
        mpfr_set_z_2exp(t, z, (field == 0 ? 1 : field) - 16383 - 112, MPFR_RNDN);  // exact
        if ((x.high >> 63) != 0) mpfr_neg(t, t, MPFR_RNDN);
    }
    binary128_bits finish(int t) {
        if (mpfr_nan_p(r)) return {0, 0xffff800000000000ull};  // x86-64's default NaN
        t = mpfr_check_range(r, t, MPFR_RNDN);
        mpfr_subnormalize(r, t, MPFR_RNDN);
        std::uint64_t sign = mpfr_signbit(r) ? 1ull << 63 : 0;
        if (mpfr_zero_p(r)) return {0, sign};
        if (mpfr_inf_p(r)) return {0, sign | (0x7fffull << 48)};
        mpfr_exp_t e = mpfr_get_z_2exp(z, r);  // |r| = z 2^e, z of 113 bits
        mpz_abs(z, z);
        long top = long(e) + 112;
        if (top >= -16382) {
            mpz_clrbit(z, 112);
        } else {
            mpz_fdiv_q_2exp(z, z, static_cast<unsigned long>(-16494 - long(e)));  // exact after subnormalize
        }
        std::uint64_t words[2] = {0, 0};
        mpz_export(words, nullptr, -1, 8, 0, 0, z);  // the low 64 bits first
        std::uint64_t low = words[0], high = words[1];
        if (top >= -16382) high |= std::uint64_t(top + 16383) << 48;
        return {low, sign | high};
    }
};

bool is_nan(binary128_bits b) { return ((b.high >> 48) & 0x7fff) == 0x7fff && (((b.high << 16) >> 16) | b.low) != 0; }
binary128_bits quieted(binary128_bits b) { return {b.low, b.high | (1ull << 47)}; }

bool same(binary128_bits a, binary128_bits b) { return a.high == b.high && a.low == b.low; }

// a routine's failures, the first few of them reported
struct failures {
    long count = 0;
    void add(const std::string& call, binary128_bits got, binary128_bits want) {
        if (++count <= 8) ADD_FAILURE() << call << " gave " << hex(got) << ", expected " << hex(want);
    }
};

using mpfr_unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

struct reference_routine {
    const char* name;
    unary integer;
    mpfr_unary reference;
    void (*arguments)(rng&, long, std::vector<soft_extended>&);
};

const reference_routine reference_routines[] = {
    {"exp", int_core_exp, mpfr_exp, exp_arguments},       {"log", int_core_log, mpfr_log, log_arguments},
    {"log10", int_core_log10, mpfr_log10, log_arguments}, {"log2", int_core_log2, mpfr_log2, log_arguments},
    {"sin", int_core_sin, mpfr_sin, trig_arguments},      {"cos", int_core_cos, mpfr_cos, trig_arguments},
    {"tan", int_core_tan, mpfr_tan, trig_arguments},      {"asin", int_core_asin, mpfr_asin, arc_arguments},
    {"acos", int_core_acos, mpfr_acos, arc_arguments},    {"atan", int_core_atan, mpfr_atan, atan_arguments},
};

class IntCore : public testing::TestWithParam<reference_routine> {};

TEST_P(IntCore, IsCorrectlyRoundedInBinary128) {
    const reference_routine& f = GetParam();
    binary128_mpfr m;
    rng r{0x9e3779b97f4a7c15ull ^ std::uint64_t(f.name[0]) << 8 ^ std::uint64_t(f.name[1])};
    std::vector<soft_extended> arguments = special_arguments();
    f.arguments(r, argument_count(), arguments);
    failures wrong;
    for (soft_extended x : arguments) {
        binary128_bits b = ext_to_binary128(x);
        binary128_bits got = f.integer(b);
        binary128_bits want;
        if (is_nan(b)) {
            want = quieted(b);  // a NaN argument passed on, quiet
        } else {
            m.set(m.a, b);
            want = m.finish(f.reference(m.r, m.a, MPFR_RNDN));
        }
        if (!same(got, want)) wrong.add(std::string(f.name) + "(" + hex(x) + ")", got, want);
    }
    EXPECT_EQ(wrong.count, 0) << f.name << ", of " << arguments.size() << " arguments";
}

INSTANTIATE_TEST_SUITE_P(Routines, IntCore, testing::ValuesIn(reference_routines),
                         [](const testing::TestParamInfo<reference_routine>& i) { return std::string(i.param.name); });

// of two NaN operands, the one with the larger significand, the first where
// they are equal, quiet
binary128_bits passed_on(binary128_bits x, binary128_bits y) {
    if (!is_nan(x)) return quieted(y);
    if (!is_nan(y)) return quieted(x);
    std::uint64_t xh = (x.high << 17) >> 17, yh = (y.high << 17) >> 17;
    return quieted(yh > xh || (yh == xh && y.low > x.low) ? y : x);
}

TEST(IntCorePow, IsCorrectlyRoundedInBinary128) {
    binary128_mpfr m;
    rng r{0x243f6a8885a308d3ull};
    std::vector<pow_argument> arguments;
    pow_arguments(r, argument_count(), arguments);
    failures wrong;
    for (const pow_argument& p : arguments) {
        binary128_bits a = ext_to_binary128(p.x), b = ext_to_binary128(p.y);
        binary128_bits got = int_core_pow(a, b);
        m.set(m.a, a);
        m.set(m.b, b);
        binary128_bits want = m.finish(mpfr_pow(m.r, m.a, m.b, MPFR_RNDN));
        if (is_nan(want) && (is_nan(a) || is_nan(b))) want = passed_on(a, b);
        if (!same(got, want)) wrong.add("pow(" + hex(p.x) + ", " + hex(p.y) + ")", got, want);
    }
    EXPECT_EQ(wrong.count, 0) << "of " << arguments.size() << " arguments";
}

// binary128 multiplication, rounded to nearest even, with its subnormals:
// the products of the power's sign test (an integer by a logarithm) and
// any two values
TEST(IntCoreMul, IsBinary128Multiplication) {
    binary128_mpfr m;
    rng r{0x13198a2e03707344ull};
    failures wrong;
    auto one = [&](binary128_bits a, binary128_bits b) {
        binary128_bits got = int_core_mul(a, b);
        m.set(m.a, a);
        m.set(m.b, b);
        binary128_bits want = m.finish(mpfr_mul(m.r, m.a, m.b, MPFR_RNDN));
        if (is_nan(want) && (is_nan(a) || is_nan(b))) want = passed_on(b, a);
        if (!same(got, want)) wrong.add(hex(a) + " * " + hex(b), got, want);
    };
    std::vector<soft_extended> s = special_arguments();
    for (soft_extended x : s)
        for (soft_extended y : s) one(ext_to_binary128(x), ext_to_binary128(y));
    for (long i = 0; i < 10 * argument_count(); ++i)
        one(ext_to_binary128(any_ext(r, true)), ext_to_binary128(any_ext(r, true)));
    for (long i = 0; i < argument_count(); ++i) {
        binary128_bits l = int_core_log2(ext_to_binary128(random_ext(r, -20, 20, false)));
        one(ext_to_binary128(soft_extended(double(r.below(1 << 20)))), l);
    }
    EXPECT_EQ(wrong.count, 0);
}

// the hard cases' values are MPFR's correctly rounded ones
// the hard cases' values are MPFR's correctly rounded ones
TEST(IntCoreReferenceHardCases, AreMPFRsValues) {
    binary128_mpfr m;
    for (const binary128_hard_case& c : binary128_hard_cases) {
        m.set(m.a, c.x);
        int t = 0;
        if (std::string(c.routine) == "pow") {
            m.set(m.b, c.y);
            t = mpfr_pow(m.r, m.a, m.b, MPFR_RNDN);
        } else {
            const reference_routine* f = nullptr;
            for (const reference_routine& r : reference_routines)
                if (std::string(c.routine) == r.name) f = &r;
            ASSERT_NE(f, nullptr) << c.routine;
            t = f->reference(m.r, m.a, MPFR_RNDN);
        }
        binary128_bits want = m.finish(t);
        EXPECT_TRUE(want.high == c.value.high && want.low == c.value.low)
            << c.routine << "(" << hex(c.x) << "): " << hex(c.value) << ", MPFR " << hex(want);
    }
}

}  // namespace
#endif
