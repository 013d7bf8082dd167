// Makes src/runtime/first_phase_tables.h, the tables and coefficients of
// the library's first phase, from MPFR at 640 bits: each value is rounded
// to nearest at the scale its comment names, or truncated where it says
// so. It prints the header on standard output; the build's target
// first_phase_tables writes it into the tree, and a test compares the
// header there with a fresh one.
#include <gmp.h>
#include <mpfr.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr mpfr_prec_t precision = 640;

enum class rounding { nearest, down };

// v * 2^scale as an integer, rounded as asked; it must fit `bits` bits
// (with a sign where `bits` is negative, as two's complement in 128)
void integer_at(mpz_t out, mpfr_srcptr v, int scale, rounding how, int bits) {
    mpfr_t t;
    mpfr_init2(t, precision);
    mpfr_mul_2si(t, v, scale, MPFR_RNDN);  // exact
    mpfr_get_z(out, t, how == rounding::nearest ? MPFR_RNDN : MPFR_RNDD);
    mpfr_clear(t);
    int width = bits < 0 ? -bits - 1 : bits;
    if ((bits > 0 && mpz_sgn(out) < 0) || mpz_sizeinbase(out, 2) > size_t(width)) {
        std::fprintf(stderr, "first_phase_tables: a value does not fit %d bits\n", bits);
        std::exit(1);
    }
}

// a 128-bit constant (two's complement for a negative one)
void print128(mpz_t z) {
    mpz_t u, high, low;
    mpz_inits(u, high, low, nullptr);
    mpz_set(u, z);
    if (mpz_sgn(u) < 0) {
        mpz_t two128;
        mpz_init(two128);
        mpz_ui_pow_ui(two128, 2, 128);
        mpz_add(u, u, two128);
        mpz_clear(two128);
    }
    mpz_fdiv_q_2exp(high, u, 64);
    mpz_fdiv_r_2exp(low, u, 64);
    gmp_printf("bits128(0x%016Zx, 0x%016Zx)", high, low);
    mpz_clears(u, high, low, nullptr);
}

void print64(mpz_t z) { gmp_printf("0x%016Zx", z); }

struct table {
    explicit table(const char* declaration) { std::printf("%s = {\n", declaration); }
    ~table() { std::printf("};\n"); }
};

void entry128(mpfr_srcptr v, int scale, rounding how, int bits) {
    mpz_t z;
    mpz_init(z);
    integer_at(z, v, scale, how, bits);
    std::printf("    ");
    print128(z);
    std::printf(",\n");
    mpz_clear(z);
}

void constant128(const char* declaration, mpfr_srcptr v, int scale, rounding how, int bits) {
    mpz_t z;
    mpz_init(z);
    integer_at(z, v, scale, how, bits);
    std::printf("%s = ", declaration);
    print128(z);
    std::printf(";\n");
    mpz_clear(z);
}

// c = hi + lo * 2^-64 at `scale`, both truncated: c - (hi + lo 2^-64) is
// below 2^-64 units
void two_part(const char* hi_name, const char* lo_name, mpfr_srcptr c, int scale) {
    mpz_t hi, lo;
    mpz_inits(hi, lo, nullptr);
    integer_at(hi, c, scale, rounding::down, 127);
    mpfr_t rest;
    mpfr_init2(rest, precision);
    mpfr_mul_2si(rest, c, scale, MPFR_RNDN);
    mpfr_sub_z(rest, rest, hi, MPFR_RNDN);  // exact
    integer_at(lo, rest, 64, rounding::down, 64);
    std::printf("constexpr u128 %s = ", hi_name);
    print128(hi);
    std::printf(";\nconstexpr std::uint64_t %s = ", lo_name);
    print64(lo);
    std::printf(";\n");
    mpfr_clear(rest);
    mpz_clears(hi, lo, nullptr);
}

// the reciprocals of the logarithm's two reduction steps, as integers
long first_step_reciprocal(int i) {             // about 2^20 / ((i + 1/2) / 128)
    if (i == 127 || i == 128) return 1L << 20;  // exactly 1 next to 1
    mpfr_t v;
    mpfr_init2(v, precision);
    mpfr_set_ui(v, 256, MPFR_RNDN);
    mpfr_div_ui(v, v, unsigned(2 * i + 1), MPFR_RNDN);
    mpfr_mul_2si(v, v, 20, MPFR_RNDN);
    long c = mpfr_get_si(v, MPFR_RNDN);
    mpfr_clear(v);
    return c;
}
long second_step_reciprocal(int i) {  // about 2^30 / (1 + i / 2^14)
    mpfr_t v;
    mpfr_init2(v, precision);
    mpfr_set_si(v, i, MPFR_RNDN);
    mpfr_div_2si(v, v, 14, MPFR_RNDN);
    mpfr_add_ui(v, v, 1, MPFR_RNDN);
    mpfr_ui_div(v, 1, v, MPFR_RNDN);
    mpfr_mul_2si(v, v, 30, MPFR_RNDN);
    long c = mpfr_get_si(v, MPFR_RNDN);
    mpfr_clear(v);
    return c;
}

}  // namespace

int main() {
    mpfr_t v, w;
    mpfr_inits2(precision, v, w, static_cast<mpfr_ptr>(nullptr));
    std::printf(
        "// The tables and coefficients of the library's first phase (first_phase.cpp),\n"
        "// made by tools/first_phase_tables.cpp from MPFR at 640 bits: do not edit,\n"
        "// run `cmake --build build --target first_phase_tables`. Each value is\n"
        "// rounded to nearest at the scale its comment names (half a unit at most)\n"
        "// unless the comment says it is truncated.\n"
        "#pragma once\n\n"
        "#include <cstdint>\n\n"
        "#include \"runtime/int128.h\"\n\n"
        "namespace first_phase_tables {\n\n"
        "constexpr u128 bits128(std::uint64_t high, std::uint64_t low) { return u128(high) << 64 | low; }\n\n");

    std::printf("// exp: 2^(i/64) and 2^(j/4096) for i, j from 0 to 63, at 2^127\n");
    {
        table t("constexpr u128 exp_coarse[64]");
        for (int i = 0; i < 64; ++i) {
            mpfr_set_si(v, i, MPFR_RNDN);
            mpfr_div_2ui(v, v, 6, MPFR_RNDN);
            mpfr_exp2(v, v, MPFR_RNDN);
            entry128(v, 127, rounding::nearest, 128);
        }
    }
    {
        table t("constexpr u128 exp_fine[64]");
        for (int j = 0; j < 64; ++j) {
            mpfr_set_si(v, j, MPFR_RNDN);
            mpfr_div_2ui(v, v, 12, MPFR_RNDN);
            mpfr_exp2(v, v, MPFR_RNDN);
            entry128(v, 127, rounding::nearest, 128);
        }
    }
    std::printf("// exp: ln 2 / 4096 at 2^113 in two truncated parts, high and 2^-64 units\n");
    mpfr_const_log2(v, MPFR_RNDN);
    mpfr_div_2ui(v, v, 12, MPFR_RNDN);
    two_part("exp_step_high", "exp_step_low", v, 113);
    std::printf("// exp: 4096 / ln 2 at 2^32, for a first guess of the step count\n");
    mpfr_const_log2(v, MPFR_RNDN);
    mpfr_ui_div(v, 4096, v, MPFR_RNDN);
    {
        mpz_t z;
        mpz_init(z);
        integer_at(z, v, 32, rounding::nearest, 64);
        std::printf("constexpr std::uint64_t exp_steps_per_unit = ");
        print64(z);
        std::printf(";\n");
        mpz_clear(z);
    }
    std::printf("// exp: 1/k! for k from 0 to 7, at 2^127\n");
    {
        table t("constexpr u128 exp_taylor[8]");
        mpfr_set_ui(v, 1, MPFR_RNDN);
        for (int k = 0; k < 8; ++k) {
            if (k > 0) mpfr_div_ui(v, v, unsigned(k), MPFR_RNDN);
            entry128(v, 127, rounding::nearest, 128);
        }
    }

    std::printf("\n// ln: the first step's reciprocals c1 (at 2^20) for i = floor(128 m) from 90 to 181\n");
    {
        table t("constexpr std::uint32_t log_first_reciprocal[92]");
        for (int i = 90; i <= 181; ++i) std::printf("    %ld,\n", first_step_reciprocal(i));
    }
    std::printf("// ln: -ln c1 at 2^127, signed\n");
    {
        table t("constexpr u128 log_first_minus_log[92]");
        for (int i = 90; i <= 181; ++i) {
            mpfr_set_si(v, first_step_reciprocal(i), MPFR_RNDN);
            mpfr_div_2ui(v, v, 20, MPFR_RNDN);
            mpfr_log(v, v, MPFR_RNDN);
            mpfr_neg(v, v, MPFR_RNDN);
            entry128(v, 127, rounding::nearest, -128);
        }
    }
    std::printf("// ln: the second step's reciprocals c2 (at 2^30) for i = round(2^14 t1) from -128 to 128\n");
    {
        table t("constexpr std::uint32_t log_second_reciprocal[257]");
        for (int i = -128; i <= 128; ++i) std::printf("    %ld,\n", second_step_reciprocal(i));
    }
    std::printf(
        "// ln: -ln c2 at 2^127, signed, in two halves (high, low) that keep each table\n"
        "// among the small read-only data\n");
    for (int half = 1; half >= 0; --half) {
        table t(half == 1 ? "constexpr std::uint64_t log_second_minus_log_high[257]"
                          : "constexpr std::uint64_t log_second_minus_log_low[257]");
        for (int i = -128; i <= 128; ++i) {
            mpfr_set_si(v, second_step_reciprocal(i), MPFR_RNDN);
            mpfr_div_2ui(v, v, 30, MPFR_RNDN);
            mpfr_log(v, v, MPFR_RNDN);
            mpfr_neg(v, v, MPFR_RNDN);
            mpz_t z, two128, part;
            mpz_inits(z, two128, part, nullptr);
            integer_at(z, v, 127, rounding::nearest, -128);
            if (mpz_sgn(z) < 0) {
                mpz_ui_pow_ui(two128, 2, 128);
                mpz_add(z, z, two128);
            }
            if (half == 1)
                mpz_fdiv_q_2exp(part, z, 64);
            else
                mpz_fdiv_r_2exp(part, z, 64);
            std::printf("    ");
            print64(part);
            std::printf(",\n");
            mpz_clears(z, two128, part, nullptr);
        }
    }
    std::printf("// ln: ln 2 at 2^112 in two truncated parts, high and 2^-64 units\n");
    mpfr_const_log2(v, MPFR_RNDN);
    two_part("log_two_high", "log_two_low", v, 112);
    std::printf("// ln: 1/(k+1) for k from 0 to 7, at 2^127\n");
    {
        table t("constexpr u128 log_taylor[8]");
        for (int k = 0; k < 8; ++k) {
            mpfr_set_ui(v, 1, MPFR_RNDN);
            mpfr_div_ui(v, v, unsigned(k + 1), MPFR_RNDN);
            entry128(v, 127, rounding::nearest, 128);
        }
    }
    std::printf("// log10: 1 / ln 10 at 2^129\n");
    mpfr_set_ui(v, 10, MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_ui_div(v, 1, v, MPFR_RNDN);
    constant128("constexpr u128 log10_of_e", v, 129, rounding::nearest, 128);

    std::printf("\n// sin, cos: 2/pi's first 256 bits after the point, truncated, most significant first\n");
    {
        mpfr_const_pi(v, MPFR_RNDN);
        mpfr_ui_div(v, 2, v, MPFR_RNDN);
        mpz_t z, part;
        mpz_inits(z, part, nullptr);
        integer_at(z, v, 256, rounding::down, 256);
        table t("constexpr std::uint64_t two_over_pi[4]");
        for (int i = 3; i >= 0; --i) {
            mpz_fdiv_q_2exp(part, z, 64 * unsigned(i));
            mpz_fdiv_r_2exp(part, part, 64);
            std::printf("    ");
            print64(part);
            std::printf(",\n");
        }
        mpz_clears(z, part, nullptr);
    }
    std::printf("// sin, cos: pi/2 at 2^127\n");
    mpfr_const_pi(v, MPFR_RNDN);
    mpfr_div_2ui(v, v, 1, MPFR_RNDN);
    constant128("constexpr u128 half_pi", v, 127, rounding::nearest, 128);
    std::printf("// sin: 1/(2n+1)! for n from 0 to 14, at 2^127\n");
    {
        table t("constexpr u128 sin_taylor[15]");
        mpfr_set_ui(v, 1, MPFR_RNDN);
        for (int n = 0; n < 15; ++n) {
            if (n > 0) mpfr_div_ui(v, v, unsigned(2 * n * (2 * n + 1)), MPFR_RNDN);
            entry128(v, 127, rounding::nearest, 128);
        }
    }
    std::printf("// cos: 1/(2n)! for n from 0 to 15, at 2^127\n");
    {
        table t("constexpr u128 cos_taylor[16]");
        mpfr_set_ui(v, 1, MPFR_RNDN);
        for (int n = 0; n < 16; ++n) {
            if (n > 0) mpfr_div_ui(v, v, unsigned((2 * n - 1) * 2 * n), MPFR_RNDN);
            entry128(v, 127, rounding::nearest, 128);
        }
    }
    std::printf("\n// atan: atan(i/64) for i from 0 to 64, at 2^127\n");
    {
        table t("constexpr u128 atan_of_steps[65]");
        for (int i = 0; i <= 64; ++i) {
            mpfr_set_si(v, i, MPFR_RNDN);
            mpfr_div_2ui(v, v, 6, MPFR_RNDN);
            mpfr_atan(v, v, MPFR_RNDN);
            entry128(v, 127, rounding::nearest, 128);
        }
    }
    std::printf("// atan: 1/(2n+1) for n from 0 to 9, at 2^127\n");
    {
        table t("constexpr u128 atan_taylor[10]");
        for (int n = 0; n < 10; ++n) {
            mpfr_set_ui(v, 1, MPFR_RNDN);
            mpfr_div_ui(v, v, unsigned(2 * n + 1), MPFR_RNDN);
            entry128(v, 127, rounding::nearest, 128);
        }
    }
    std::printf("// asin, acos: 1/sqrt(w) at 2^16 for w in the middle of [i/16, (i+1)/16), i from 16 to 63\n");
    {
        table t("constexpr std::uint16_t reciprocal_root_start[48]");
        for (int i = 16; i < 64; ++i) {
            mpfr_set_si(v, 2 * i + 1, MPFR_RNDN);
            mpfr_div_2ui(v, v, 5, MPFR_RNDN);
            mpfr_rec_sqrt(v, v, MPFR_RNDN);
            mpz_t z;
            mpz_init(z);
            integer_at(z, v, 16, rounding::nearest, 16);
            gmp_printf("    %Zd,\n", z);
            mpz_clear(z);
        }
    }
    std::printf("\n}  // namespace first_phase_tables\n");
    mpfr_clears(v, w, static_cast<mpfr_ptr>(nullptr));
    return 0;
}
