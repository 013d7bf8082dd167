// The math library on the software extended type (binary128 rounded to the
// extended format) against the coprocessor's long double library, both
// rounded to double: nearly always the same double, never more than one
// unit in the last place apart. Built with the software type on x86-64,
// where both are at hand.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/console.h"
#include "platform/extended.h"
#include "platform/mathlib.h"
#include "support/random.h"

#if LDBL_MANT_DIG == 64 && !defined(PLOVIK_HARDWARE_EXTENDED)

namespace {

// The count must be positive, since the test divides by it for its share of equal results.
long argument_count() {
    const char* n = std::getenv("PLOVIK_LIBRARY_ARGUMENTS");
    return n != nullptr ? std::atol(n) : 200000;
}

// Just one of `soft` and `soft2` is set in each row, and the test calls whichever is there.
// `reference` takes two arguments either way, and the one-argument functions ignore the second.
struct library_case {
    const char* name;
    double (*argument)(rng&);
    double (*second)(rng&, double);  // pow's exponent, else nullptr
    extended (*soft)(extended);
    extended (*soft2)(extended, extended);
    long double (*reference)(long double, long double);
};

double any_trig(rng& r) { return r.next() % 4 == 0 ? r.log_uniform(-30, 31) : (r.uniform() * 2 - 1) * 100; }
// A quarter of the draws are scaled by 2^0 down to 2^-40, so that arguments close to 0 are tried
// as well without leaving the domain of asin and acos.
double unit(rng& r) { return (r.uniform() * 2 - 1) * (r.next() % 4 == 0 ? std::exp2(-40 * r.uniform()) : 1); }
double any(rng& r) { return r.log_uniform(-60, 60); }
// Half the draws reach out to 750 on either side, past the largest double at about e^709.8 and
// past the point near e^-745 where results round to 0.
double exp_argument(rng& r) { return (r.uniform() * 2 - 1) * (r.next() % 2 ? 750 : 20); }
double positive(rng& r) { return r.next() % 4 == 0 ? r.log_uniform(-1070, 1020, false) : r.log_uniform(-10, 10, false); }
double pow_base(rng& r) {
    double x = r.log_uniform(-8, 8, false);
    return r.next() % 4 == 0 ? -x : x;
}
// A negative base has a real power only for a whole exponent, so y is rounded there; otherwise
// powl would give a NaN.
double pow_exponent(rng& r, double x) {
    double y = (r.uniform() * 2 - 1) * 60;
    return x < 0 ? std::round(y) : y;
}

// expl(750) is finite as a long double but infinite as a double. The min holds it at DBL_MAX, so
// the test's check for infinities does not skip it on the reference's account.
const library_case cases[] = {
    {"sin", any_trig, nullptr, lib_sin, nullptr, [](long double x, long double) { return sinl(x); }},
    {"cos", any_trig, nullptr, lib_cos, nullptr, [](long double x, long double) { return cosl(x); }},
    {"tan", any_trig, nullptr, lib_tan, nullptr, [](long double x, long double) { return tanl(x); }},
    {"asin", unit, nullptr, lib_asin, nullptr, [](long double x, long double) { return asinl(x); }},
    {"acos", unit, nullptr, lib_acos, nullptr, [](long double x, long double) { return acosl(x); }},
    {"atan", any, nullptr, lib_atan, nullptr, [](long double x, long double) { return atanl(x); }},
    {"exp", exp_argument, nullptr, lib_exp, nullptr,
     [](long double x, long double) { return std::min(expl(x), static_cast<long double>(DBL_MAX)); }},
    {"ln", positive, nullptr, lib_log, nullptr, [](long double x, long double) { return logl(x); }},
    {"log", positive, nullptr, lib_log10, nullptr, [](long double x, long double) { return log10l(x); }},
    {"pow", pow_base, pow_exponent, nullptr, lib_pow, [](long double x, long double y) { return powl(x, y); }},
};

// Numbers the doubles in order, so that neighbours differ by 1 and a difference counts units in
// the last place. A negative double's bits are the minimum plus its magnitude, which becomes minus
// the magnitude: -0.0 gives 0 like +0.0, and the smallest negative subnormal gives -1.
std::int64_t ordered(double d) {
    std::int64_t i = std::bit_cast<std::int64_t>(d);
    return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
}

class Library : public ::testing::TestWithParam<library_case> {};

TEST_P(Library, AgreesWithTheCoprocessorAfterRoundingToDouble) {
    const library_case& c = GetParam();
    console_open(true);
    // The first two letters differ between all the names in `cases`, so each function draws its
    // own repeatable sequence.
    rng r{0x6a09e667f3bcc909ull ^ std::uint64_t(c.name[0]) ^ (std::uint64_t(c.name[1]) << 8)};
    long n = argument_count(), equal = 0;
    std::int64_t worst = 0;
    for (long i = 0; i < n; ++i) {
        double x = c.argument(r);
        // x comes first because its sign decides whether the exponent must be whole.
        double y = c.second != nullptr ? c.second(r, x) : 0;
        extended soft = c.soft != nullptr ? c.soft(x) : c.soft2(x, y);
        double got = static_cast<double>(soft);
        double want = static_cast<double>(c.reference(x, y));
        if (std::isinf(want) || std::isinf(got)) continue;  // beyond the double range: the routines trap there
        std::int64_t apart = std::llabs(ordered(got) - ordered(want));
        if (apart == 0) ++equal;
        if (apart > worst) worst = apart;
        ASSERT_LE(apart, 1) << c.name << "(" << std::hexfloat << x << (c.second ? ", " : "") << y << ") gave " << got
                            << ", expected " << want;
    }
    // Skipped arguments still count in n and so lower the share. With 200000 arguments, 99.95%
    // leaves room for 100 that differ or are skipped.
    double share = 100.0 * double(equal) / double(n);
    std::printf("%-5s %ld arguments: %.4f%% the same double, at most %lld ulp apart\n", c.name, n, share,
                static_cast<long long>(worst));
    EXPECT_GE(share, 99.95) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Functions, Library, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The scanner scales every literal by a power of ten from pow: those
// powers are the coprocessor's to the last bit, so literals scan alike.
TEST(Library, PowersOfTenAreTheCoprocessors) {
    console_open(true);
    for (int n = -327; n <= 327; ++n) {
        extended soft = lib_pow(10.0, n);
        // From n = 309 on the power exceeds DBL_MAX, and lib_pow is expected to give exactly
        // DBL_MAX. The comparison is in long double, with no rounding to double to hide a
        // difference in the low bits.
        long double want = std::min(powl(10.0L, n), static_cast<long double>(DBL_MAX));
        EXPECT_EQ(hard(soft), want) << n << std::hexfloat << ": " << hard(soft) << ", expected " << want;
    }
}

}  // namespace

#endif
