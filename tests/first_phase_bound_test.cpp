// The first phase's bounds against MPFR at 400 bits: for each routine the
// unrounded value lies within the bound its code states, on random
// arguments and where the phases are closest to their limits; the largest
// share of the bound seen is printed.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/extended.h"
#include "runtime/first_phase.h"
#include "support/random.h"

namespace {

// The error of the phase's unrounded value against the exact one in want
// (whose sign the caller has checked), as a share of the phase's bound;
// got is scratch.
double share_of_bound(const first_phase_value& v, mpfr_t want, mpfr_t got) {
    // The sign goes first because m is a magnitude. The caller's value is overwritten, so want
    // can't be used after this call.
    mpfr_abs(want, want, MPFR_RNDN);
    // The value stands for m * 2^(e - 127), so multiplying the reference by 2^(127 - e) puts it on
    // m's scale: for 1.0 with e = 0, both are 2^127.
    mpfr_mul_2si(want, want, 127 - v.e, MPFR_RNDN);  // in units of m
    // The 128-bit m goes in as two 64-bit halves, high half first; at 400 bits of precision each
    // step is exact.
    mpfr_set_uj(got, std::uint64_t(v.m >> 64), MPFR_RNDN);
    mpfr_mul_2ui(got, got, 64, MPFR_RNDN);
    mpfr_add_ui(got, got, static_cast<unsigned long>(std::uint64_t(v.m)), MPFR_RNDN);
    mpfr_sub(got, got, want, MPFR_RNDN);
    return std::fabs(mpfr_get_d(got, MPFR_RNDN)) / double(v.bound);
}

using mpfr_unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// A tenth of the number in the environment variable, so 100000 there means 10000 arguments here.
// Text that isn't a number counts as 0, and the loops then compare nothing.
long argument_count() {
    const char* n = std::getenv("PLOVIK_FIRST_PHASE_ARGUMENTS");
    return n != nullptr ? std::atol(n) / 10 : 20000;
}

// The name does more than label output: its first two letters seed the generator, and it becomes
// the test's suffix, so it must be unique and made of letters, digits or underscores.
struct bound_case {
    const char* name;
    first_routine routine;
    mpfr_unary reference;
    double (*argument)(rng&);
};

double trig(rng& r) { return r.next() % 4 == 0 ? r.log_uniform(-40, 31) : (r.uniform() * 2 - 1) * 20; }
double logarithm(rng& r) {
    switch (r.next() % 4) {
    case 0: return 1 + (r.uniform() - 0.5) * std::exp2(-10 - 40 * r.uniform());  // next to 1
    case 1: return r.log_uniform(-1000, 1000, false);
    // Remainders 2 and 3 both land here, so half the draws are of moderate size.
    default: return r.log_uniform(-4, 4, false);
    }
}
// Three quarters stay within 700 of zero, where the result still fits a double; the rest spread
// over magnitudes up to 2^13 = 8192.
double exponential(rng& r) { return r.next() % 4 == 0 ? r.log_uniform(-60, 13) : (r.uniform() * 2 - 1) * 700; }
double unit(rng& r) { return (r.uniform() * 2 - 1) * (r.next() % 4 == 0 ? std::exp2(-50 * r.uniform()) : 1); }
double arctangent(rng& r) { return r.log_uniform(-30, 30); }

const bound_case cases[] = {
    {"exp", first_routine::exp, mpfr_exp, exponential}, {"ln", first_routine::ln, mpfr_log, logarithm},
    {"log", first_routine::log10, mpfr_log10, logarithm}, {"sin", first_routine::sin, mpfr_sin, trig},
    {"cos", first_routine::cos, mpfr_cos, trig},          {"tan", first_routine::tan, mpfr_tan, trig},
    {"asin", first_routine::asin, mpfr_asin, unit},       {"acos", first_routine::acos, mpfr_acos, unit},
    {"atan", first_routine::atan, mpfr_atan, arctangent},
};

class FirstPhaseBound : public ::testing::TestWithParam<bound_case> {};

TEST_P(FirstPhaseBound, HoldsAgainstMPFR) {
    const bound_case& c = GetParam();
    mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    // The exponent range is a setting of MPFR itself, not of each variable. It is opened fully so
    // that the reference isn't cut off by overflow or underflow.
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    mpfr_t x, want, got;
    // The variable argument list ends at a null pointer, which must be cast to have the pointer
    // type that MPFR reads.
    mpfr_inits2(400, x, want, got, static_cast<mpfr_ptr>(nullptr));
    rng r{0x6a09e667bb67ae85ull ^ std::uint64_t(c.name[0]) ^ (std::uint64_t(c.name[1]) << 8)};
    double worst = 0;
    long n = argument_count(), valued = 0;
    for (long i = 0; i < n; ++i) {
        soft_extended a = soft_extended(c.argument(r));
        // A double fills 53 of the 64 significand bits, leaving the low 11, which is the mask
        // 0x7ff. The leading-bit test keeps a zero argument zero.
        if (r.next() % 2 == 0 && a.mant >> 63 != 0) a.mant |= r.next() & 0x7ff;  // bits below a double's
        first_phase_value v;
        // Arguments for which the phase gives no value are skipped, so the printed count shows how
        // many were really compared.
        if (!first_phase_unrounded(c.routine, a, v)) continue;
        ++valued;
        int field = a.sign_exp & 0x7fff;
        // The significand is taken as an integer, hence the extra 63: 1.0 has mant 2^63 and field
        // 16383, giving 2^63 * 2^-63.
        mpfr_set_uj_2exp(x, a.mant, field - 16383 - 63, MPFR_RNDN);  // exact
        if (a.sign_exp & 0x8000) mpfr_neg(x, x, MPFR_RNDN);
        c.reference(want, x, MPFR_RNDN);
        // Must come before share_of_bound, which drops the sign.
        ASSERT_EQ(mpfr_sgn(want) < 0, v.negative) << c.name << " " << std::hexfloat << double(ext_from_bits(a));
        double share = share_of_bound(v, want, got);
        if (share > worst) worst = share;
        // A NaN share fails here too, since it compares false with 1.0.
        ASSERT_LE(share, 1.0) << c.name << "(" << std::hexfloat << double(ext_from_bits(a)) << "): "
                              << share << " of the bound";
    }
    std::printf("%-4s %ld values: the largest error was %.4f of the bound\n", c.name, valued, worst);
    mpfr_clears(x, want, got, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
}

INSTANTIATE_TEST_SUITE_P(Functions, FirstPhaseBound, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FirstPhaseBound, HoldsForPowersAgainstMPFR) {
    mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    mpfr_t x, y, want, got;
    mpfr_inits2(400, x, y, want, got, static_cast<mpfr_ptr>(nullptr));
    rng r{0x510e527f9b05688cull};
    double worst = 0;
    long n = argument_count(), valued = 0;
    for (long i = 0; i < n; ++i) {
        soft_extended a = soft_extended(r.log_uniform(-30, 30)), b = soft_extended(double(int(r.next() % 2047) - 1023));
        switch (i % 5) {
        case 1: b = soft_extended((r.uniform() * 2 - 1) * 40); break;  // fractional
        case 2:  // next to 1, to exponents up to 2^20
            a = soft_extended(1 + (r.uniform() - 0.5) * std::exp2(-1 - 50 * r.uniform()));
            b = soft_extended((r.uniform() * 2 - 1) * std::exp2(20 * r.uniform()));
            break;
        case 3: {  // over the whole range, to exponents that keep the value inside it
            int e = int(r.next() % 32700) - 16350;
            a.sign_exp = std::uint16_t(16383 + e);
            a.mant = r.next() | std::uint64_t(1) << 63;
            // The base's |log2| is at most |e| + 1, so |y log2 x| stays within 11000, well inside
            // the extended exponent range. With e = -100, y reaches about 108.9 and the result's
            // exponent about 10890.
            b = soft_extended((r.uniform() * 2 - 1) * 11000 / (std::abs(e) + 1));
            break;
        }
        case 4:  // negative bases to integers beyond 1023
            a = soft_extended(-(1 + (r.uniform() - 0.5) * std::exp2(-8 - 20 * r.uniform())));
            // Rounded down to an integer because the base is negative. The base is within 2^-9 of
            // -1, so even an exponent near 2^20 gives a magnitude of only about 2^2955.
            b = soft_extended(std::floor(std::exp2(10 + 10 * r.uniform())));
            break;
        }
        if (r.next() % 2 == 0) a.mant |= r.next() & 0x7ff;
        // Cases 0 and 4 need integer exponents, and extra low bits could make them fractional, so
        // only the other three cases get them.
        if (r.next() % 2 == 0 && b.mant >> 63 != 0 && i % 5 != 0 && i % 5 != 4) b.mant |= r.next() & 0x7ff;
        first_phase_value v;
        if (!first_pow_unrounded(a, b, v)) continue;
        ++valued;
        mpfr_set_uj_2exp(x, a.mant, (a.sign_exp & 0x7fff) - 16383 - 63, MPFR_RNDN);
        if (a.sign_exp & 0x8000) mpfr_neg(x, x, MPFR_RNDN);
        mpfr_set_uj_2exp(y, b.mant, (b.sign_exp & 0x7fff) - 16383 - 63, MPFR_RNDN);
        if (b.sign_exp & 0x8000) mpfr_neg(y, y, MPFR_RNDN);
        mpfr_pow(want, x, y, MPFR_RNDN);
        // For a negative base the sign depends on whether the exponent is odd, so this also checks
        // the phase's parity test.
        ASSERT_EQ(mpfr_sgn(want) < 0, v.negative);
        double share = share_of_bound(v, want, got);
        if (share > worst) worst = share;
        ASSERT_LE(share, 1.0) << "pow(" << std::hexfloat << double(ext_from_bits(a)) << ", "
                              << double(ext_from_bits(b)) << "): " << share << " of the bound";
    }
    std::printf("pow  %ld values: the largest error was %.4f of the bound\n", valued, worst);
    mpfr_clears(x, y, want, got, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
}

}  // namespace
