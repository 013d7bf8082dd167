// The first phase's bounds against MPFR at 400 bits: for each routine the
// unrounded value lies within the error its analysis proves, that error
// within the bound its code states, and the reduced argument of its series
// inside the interval the analysis (and Sollya's norms) assume, on random
// arguments and at the edges of each reduction, where the phases are
// closest to their limits; the largest share of the bound seen is printed.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

long argument_count() {
    const char* n = std::getenv("PLOVIK_FIRST_PHASE_ARGUMENTS");
    return random_cases(n != nullptr ? std::atol(n) / 10 : 20000);
}

// The error each bound stands for, in units of m, as its analysis beside
// the code sums it: a value's error is held to this, which is tighter than
// the bound, and a bound that no analysis here covers (one made tighter
// than its proof, or a new one) fails.
struct analysed_bound {
    first_routine routine;
    std::uint64_t bound;
    double error;  // log2 of the units
};
constexpr std::uint64_t u1 = 1;
const analysed_bound analyses[] = {
    {first_routine::exp, u1 << 17, 16.67},
    {first_routine::ln, u1 << 8, 5.3},    // next to 1
    {first_routine::ln, u1 << 19, 17.1},  // from sqrt2/2 to sqrt2 otherwise
    {first_routine::ln, u1 << 5, 3.8},
    {first_routine::log10, 2 * (u1 << 8) + 8, 6.32},  // twice ln's and 8
    {first_routine::log10, 2 * (u1 << 19) + 8, 18.1},
    {first_routine::log10, 2 * (u1 << 5) + 8, 5.12},
    {first_routine::sin, u1 << 10, 7.4},
    {first_routine::cos, u1 << 10, 7.4},
    {first_routine::tan, u1 << 11, 8.2},
    {first_routine::atan, u1 << 6, 2.6},  // below 2^-7
    {first_routine::atan, u1 << 10, 9.4},
    {first_routine::asin, u1 << 9, 7.16},  // below 2^-7: atan's and the quotient's 2^7.1
    {first_routine::asin, u1 << 11, 9.67},
    {first_routine::acos, u1 << 9, 7.16},
    {first_routine::acos, u1 << 11, 9.67},
    {first_routine::acos, (u1 << 11) + 8, 9.68},  // pi less the angle
    {first_routine::acos, (u1 << 9) + 8, 7.2},
};
constexpr double pow_by_products_error = 13;
constexpr double pow_by_logarithm_error = 19.43;

// log2 of the analysed error of a value of routine with this bound; 0 and
// a failure where none is known
double analysed_error(first_routine routine, std::uint64_t bound) {
    for (const analysed_bound& a : analyses)
        if (a.routine == routine && a.bound == bound) return a.error;
    ADD_FAILURE() << "a bound of " << bound << " units that no analysis covers";
    return 0;
}

TEST(FirstPhaseBound, EachBoundCoversItsAnalysedError) {
    for (const analysed_bound& a : analyses) EXPECT_GE(double(a.bound), std::exp2(a.error)) << a.bound;
}

// The interval of the series' argument that the analysis assumes: exp's r
// in [0, ln2/4096), ln's |t| below 2^-14, the angle within pi/4 (and the
// reduction's last bits, 2^-60), atan's |t| and v to 2^-6.99.
void exp_domain(mpfr_t limit) {
    mpfr_const_log2(limit, MPFR_RNDD);
    mpfr_div_2ui(limit, limit, 12, MPFR_RNDD);
}
void log_domain(mpfr_t limit) { mpfr_set_ui_2exp(limit, 1, -14, MPFR_RNDN); }
void angle_domain(mpfr_t limit) {
    mpfr_const_pi(limit, MPFR_RNDU);
    mpfr_div_2ui(limit, limit, 2, MPFR_RNDU);
    mpfr_t slack;
    mpfr_init2(slack, 64);
    mpfr_set_ui_2exp(slack, 1, -60, MPFR_RNDN);
    mpfr_add(limit, limit, slack, MPFR_RNDU);
    mpfr_clear(slack);
}
void atan_domain(mpfr_t limit) {
    mpfr_set_d(limit, -6.99, MPFR_RNDN);
    mpfr_exp2(limit, limit, MPFR_RNDD);
}

// |reduced| of a value is below the limit (at or below for the angle and
// atan's argument, whose intervals are closed)
void expect_in_domain(const first_phase_value& v, void (*domain)(mpfr_t), bool closed, const std::string& what,
                      mpfr_t scratch, mpfr_t limit) {
    mpfr_set_uj(scratch, std::uint64_t(v.reduced >> 64), MPFR_RNDN);
    mpfr_mul_2ui(scratch, scratch, 64, MPFR_RNDN);
    mpfr_add_ui(scratch, scratch, static_cast<unsigned long>(std::uint64_t(v.reduced)), MPFR_RNDN);
    mpfr_mul_2si(scratch, scratch, v.reduced_e - 127, MPFR_RNDN);  // exact at 400 bits
    domain(limit);
    int c = mpfr_cmp(scratch, limit);
    EXPECT_TRUE(closed ? c <= 0 : c < 0) << what << ": the series' argument " << mpfr_get_d(scratch, MPFR_RNDN)
                                         << " lies outside its analysis' interval, to " << mpfr_get_d(limit, MPFR_RNDN);
}

// an extended value from MPFR, rounded to nearest to 64 bits, then moved by
// `units` of its last place
soft_extended extended_of(mpfr_t a, int units) {
    mpfr_t r;
    mpfr_init2(r, 64);
    mpfr_set(r, a, MPFR_RNDN);
    mpz_t z;
    mpz_init(z);
    mpfr_exp_t e = mpfr_get_z_2exp(z, r);  // |r| = z 2^e, z of 64 bits
    bool negative = mpz_sgn(z) < 0;
    mpz_abs(z, z);
    std::uint64_t mant = 0;
    mpz_export(&mant, nullptr, -1, 8, 0, 0, z);
    mpz_clear(z);
    mpfr_clear(r);
    soft_extended x = soft_extended::from_bits(mant, std::uint16_t((negative ? 0x8000 : 0) | (16383 + 63 + e)));
    x.mant += std::uint64_t(std::int64_t(units));
    return x;
}

// each of the values a point of a reduction's edge, and its neighbours
void around(mpfr_t a, std::vector<soft_extended>& out) {
    for (int k = -3; k <= 3; ++k) out.push_back(extended_of(a, k));
}

struct bound_case {
    const char* name;
    first_routine routine;
    mpfr_unary reference;
    double (*argument)(rng&);
    void (*edges)(mpfr_t, std::vector<soft_extended>&);
    void (*domain)(mpfr_t);
    bool closed;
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

// The edges: exp's r next to 0 and to ln2/4096, near both ends of the
// range and where x is truncated; ln's tables' steps (i/128 and sqrt2,
// where m folds) in several binades, and the ends of the path next to 1;
// the angles next to odd multiples of pi/4, where the reduced angle is
// largest, and next to 2^32; atan's steps (i + 1/2)/64, 2^-7 and 1, and
// the arguments of asin and acos that give them.
void exp_edges(mpfr_t a, std::vector<soft_extended>& out) {
    for (long k : {1L, 2L, 63L, 64L, 4095L, 4096L, 4097L, 1000001L, 67108863L, 67100000L}) {
        for (int sign : {1, -1}) {
            mpfr_const_log2(a, MPFR_RNDN);
            mpfr_mul_si(a, a, sign * k, MPFR_RNDN);
            mpfr_div_2ui(a, a, 12, MPFR_RNDN);
            around(a, out);
        }
    }
    for (int e : {-50, -51, -64, -100}) {
        mpfr_set_si_2exp(a, 1, e, MPFR_RNDN);
        around(a, out);
        mpfr_neg(a, a, MPFR_RNDN);
        around(a, out);
    }
}
void log_edges(mpfr_t a, std::vector<soft_extended>& out) {
    for (int e : {0, 1, -1, 16000, -16000}) {
        for (int i = 90; i <= 182; ++i) {
            mpfr_set_ui_2exp(a, unsigned(i), e - 7, MPFR_RNDN);
            around(a, out);
        }
        mpfr_sqrt_ui(a, 2, MPFR_RNDN);
        mpfr_mul_2si(a, a, e, MPFR_RNDN);
        around(a, out);
    }
    for (int e : {-15, -16, -17}) {
        for (int sign : {1, -1}) {
            mpfr_set_si_2exp(a, sign, e, MPFR_RNDN);
            mpfr_add_ui(a, a, 1, MPFR_RNDN);
            around(a, out);
        }
    }
}
void angle_edges(mpfr_t a, std::vector<soft_extended>& out) {
    for (long k : {1L, 3L, 5L, 7L, 101L, 1001L, 1000001L, 5468107747L}) {
        mpfr_const_pi(a, MPFR_RNDN);
        mpfr_mul_si(a, a, k, MPFR_RNDN);
        mpfr_div_2ui(a, a, 2, MPFR_RNDN);
        around(a, out);
    }
    mpfr_set_ui_2exp(a, 1, 32, MPFR_RNDN);
    for (int k = 1; k <= 4; ++k) out.push_back(extended_of(a, -k));
}
void atan_steps(mpfr_t a, std::vector<soft_extended>& out, int (*to_argument)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
    for (int i = 0; i <= 64; ++i) {
        for (int inverted = 0; inverted < 2; ++inverted) {
            mpfr_set_ui(a, 2 * unsigned(i) + 1, MPFR_RNDN);
            mpfr_div_2ui(a, a, 7, MPFR_RNDN);
            if (inverted != 0) mpfr_ui_div(a, 1, a, MPFR_RNDN);
            if (to_argument != nullptr) to_argument(a, a, MPFR_RNDN);
            around(a, out);
        }
    }
    for (int e : {-7, 0, 7}) {
        mpfr_set_ui_2exp(a, 1, e, MPFR_RNDN);
        if (to_argument != nullptr) to_argument(a, a, MPFR_RNDN);
        around(a, out);
    }
}
void atan_edges(mpfr_t a, std::vector<soft_extended>& out) { atan_steps(a, out, nullptr); }
// asin x = atan v for v = x / sqrt(1 - x^2): x = sin(atan v)
int sine_of_atan(mpfr_ptr r, mpfr_srcptr v, mpfr_rnd_t rnd) {
    mpfr_atan(r, v, rnd);
    return mpfr_sin(r, r, rnd);
}
// acos x = atan v for v = sqrt(1 - x^2) / x: x = cos(atan v)
int cosine_of_atan(mpfr_ptr r, mpfr_srcptr v, mpfr_rnd_t rnd) {
    mpfr_atan(r, v, rnd);
    return mpfr_cos(r, r, rnd);
}
void asin_edges(mpfr_t a, std::vector<soft_extended>& out) { atan_steps(a, out, sine_of_atan); }
void acos_edges(mpfr_t a, std::vector<soft_extended>& out) {
    atan_steps(a, out, cosine_of_atan);
    size_t n = out.size();
    for (size_t i = 0; i < n; ++i) out.push_back(soft_extended::from_bits(out[i].mant, out[i].sign_exp | 0x8000));
}

const bound_case cases[] = {
    {"exp", first_routine::exp, mpfr_exp, exponential, exp_edges, exp_domain, false},
    {"ln", first_routine::ln, mpfr_log, logarithm, log_edges, log_domain, false},
    {"log", first_routine::log10, mpfr_log10, logarithm, log_edges, log_domain, false},
    {"sin", first_routine::sin, mpfr_sin, trig, angle_edges, angle_domain, true},
    {"cos", first_routine::cos, mpfr_cos, trig, angle_edges, angle_domain, true},
    {"tan", first_routine::tan, mpfr_tan, trig, angle_edges, angle_domain, true},
    {"asin", first_routine::asin, mpfr_asin, unit, asin_edges, atan_domain, true},
    {"acos", first_routine::acos, mpfr_acos, unit, acos_edges, atan_domain, true},
    {"atan", first_routine::atan, mpfr_atan, arctangent, atan_edges, atan_domain, true},
};

class FirstPhaseBound : public ::testing::TestWithParam<bound_case> {};

TEST_P(FirstPhaseBound, HoldsAgainstMPFR) {
    const bound_case& c = GetParam();
    mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    mpfr_t x, want, got;
    mpfr_inits2(400, x, want, got, static_cast<mpfr_ptr>(nullptr));
    rng r{0x6a09e667bb67ae85ull ^ std::uint64_t(c.name[0]) ^ (std::uint64_t(c.name[1]) << 8)};
    std::vector<soft_extended> arguments;
    c.edges(x, arguments);
    long edges = long(arguments.size());
    for (long i = 0, n = argument_count(); i < n; ++i) {
        soft_extended a = soft_extended(c.argument(r));
        if (r.next() % 2 == 0 && a.mant >> 63 != 0) a.mant |= r.next() & 0x7ff;  // bits below a double's
        arguments.push_back(a);
    }
    double worst = 0, worst_edge = 0;
    long valued = 0;
    for (long i = 0; i < long(arguments.size()); ++i) {
        soft_extended a = arguments[size_t(i)];
        first_phase_value v;
        if (!first_phase_unrounded(c.routine, a, v)) continue;
        ++valued;
        int field = a.sign_exp & 0x7fff;
        mpfr_set_uj_2exp(x, a.mant, field - 16383 - 63, MPFR_RNDN);  // exact
        if (a.sign_exp & 0x8000) mpfr_neg(x, x, MPFR_RNDN);
        std::string what = std::string(c.name) + "(" + std::to_string(mpfr_get_d(x, MPFR_RNDN)) + ")";
        c.reference(want, x, MPFR_RNDN);
        ASSERT_EQ(mpfr_sgn(want) < 0, v.negative) << what;
        double share = share_of_bound(v, want, got);
        double analysed = std::exp2(analysed_error(c.routine, v.bound)) / double(v.bound);
        if (share > worst) worst = share;
        if (i < edges && share > worst_edge) worst_edge = share;
        expect_in_domain(v, c.domain, c.closed, what, x, got);
        ASSERT_LE(share, analysed) << what << ": " << share << " of the bound, beyond its analysis' " << analysed;
    }
    std::printf("%-4s %ld values: the largest error was %.4f of the bound, %.4f at the edges\n", c.name, valued, worst,
                worst_edge);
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
        case 2:                                                        // next to 1, to exponents up to 2^20
            a = soft_extended(1 + (r.uniform() - 0.5) * std::exp2(-1 - 50 * r.uniform()));
            b = soft_extended((r.uniform() * 2 - 1) * std::exp2(20 * r.uniform()));
            break;
        case 3: {  // over the whole range, to exponents that keep the value inside it
            int e = int(r.next() % 32700) - 16350;
            a.sign_exp = std::uint16_t(16383 + e);
            a.mant = r.next() | std::uint64_t(1) << 63;
            b = soft_extended((r.uniform() * 2 - 1) * 11000 / (std::abs(e) + 1));
            break;
        }
        case 4:  // negative bases to integers beyond 1023
            a = soft_extended(-(1 + (r.uniform() - 0.5) * std::exp2(-8 - 20 * r.uniform())));
            b = soft_extended(std::floor(std::exp2(10 + 10 * r.uniform())));
            break;
        }
        if (r.next() % 2 == 0) a.mant |= r.next() & 0x7ff;
        if (r.next() % 2 == 0 && b.mant >> 63 != 0 && i % 5 != 0 && i % 5 != 4) b.mant |= r.next() & 0x7ff;
        first_phase_value v;
        if (!first_pow_unrounded(a, b, v)) continue;
        ++valued;
        mpfr_set_uj_2exp(x, a.mant, (a.sign_exp & 0x7fff) - 16383 - 63, MPFR_RNDN);
        if (a.sign_exp & 0x8000) mpfr_neg(x, x, MPFR_RNDN);
        mpfr_set_uj_2exp(y, b.mant, (b.sign_exp & 0x7fff) - 16383 - 63, MPFR_RNDN);
        if (b.sign_exp & 0x8000) mpfr_neg(y, y, MPFR_RNDN);
        mpfr_pow(want, x, y, MPFR_RNDN);
        ASSERT_EQ(mpfr_sgn(want) < 0, v.negative);
        double share = share_of_bound(v, want, got);
        if (share > worst) worst = share;
        int b_exponent = (b.sign_exp & 0x7fff) - 16383;  // b an integer below 1024 in magnitude: by products
        bool by_products = b_exponent >= 0 && b_exponent <= 9 && b.mant << (b_exponent + 1) == 0;
        double analysed = std::exp2(by_products ? pow_by_products_error : pow_by_logarithm_error);
        if (!by_products) expect_in_domain(v, exp_domain, false, "pow", x, got);
        ASSERT_LE(share * double(v.bound), analysed)
            << "pow(" << std::hexfloat << double(ext_from_bits(a)) << ", " << double(ext_from_bits(b)) << "): " << share
            << " of the bound, beyond its analysis";
        EXPECT_GE(double(v.bound), analysed);
    }
    std::printf("pow  %ld values: the largest error was %.4f of the bound\n", valued, worst);
    mpfr_clears(x, y, want, got, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
}

}  // namespace
