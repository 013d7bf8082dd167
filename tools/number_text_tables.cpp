// Makes src/runtime/number_text_tables.h, the powers of ten of the number
// text: for each power 10^p that a finite double's digits call for, the
// 128 bits T and the exponent b of 10^p = (T + f) 2^b, T from 2^127 to
// 2^128 and f from 0 to 1 (T truncated), by GMP's exact integers, and the
// largest p from 0 up whose T is exact (f = 0). It also bounds how near
// any double comes to a half between two integers, scaled by an inexact
// power, against the shortfall of the product m T that the number text's
// rounding test allows for, and fails where the test could not decide. It
// prints the header on standard output; the build's target
// number_text_tables writes it into the tree, and a test compares the
// header there with a fresh one.
#include <gmp.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The powers: x 10^p lies from 10^15 to 10^17 for x from 2^-1074 up to
// the largest double, 10^p a power of ten that the first digits of x call for
constexpr int min_power = -293, max_power = 339;

// The least distance from a half between two integers of x 10^p = m a for
// a = 2^e 10^p and the integers m from 1 to hi, into d. With a = u / v in
// lowest terms and v at most 2 hi, m a + 1/2 = (2 m u + v) / 2 v, never an
// integer for v odd, so 1 / 2v. Otherwise by the continued fraction of
// g = 2 a mod 1: for its largest convergent denominator q up to hi, no m
// below the next one, and so none up to hi, comes nearer an integer in
// m g than q does, and 2 m a nearer an odd integer than that.
bool half_distance(mpq_srcptr a, mpz_srcptr hi, mpq_ptr d) {
    mpz_t bound, q0, q1, q2, whole;
    mpq_t g, x, frac;
    mpz_inits(bound, q0, q1, q2, whole, nullptr);
    mpq_inits(g, x, frac, nullptr);
    mpz_mul_2exp(bound, hi, 1);
    bool ok = true;
    if (mpz_cmp(mpq_denref(a), bound) <= 0) {
        ok = mpz_odd_p(mpq_denref(a)) != 0;
        mpq_set_ui(d, 1, 1);
        mpz_mul_2exp(mpq_denref(d), mpq_denref(a), 1);
    } else {
        mpq_mul_2exp(g, a, 1);
        mpz_fdiv_q(whole, mpq_numref(g), mpq_denref(g));
        mpq_set_z(frac, whole);
        mpq_sub(g, g, frac);
        mpq_set(x, g);
        mpz_set_ui(q0, 1);  // the denominators q(-2) = 1, q(-1) = 0
        mpz_set_ui(q1, 0);
        mpz_set_ui(bound, 1);  // the last denominator up to hi
        for (;;) {
            mpz_fdiv_q(whole, mpq_numref(x), mpq_denref(x));
            mpz_mul(q2, whole, q1);
            mpz_add(q2, q2, q0);
            if (mpz_cmp(q2, hi) > 0) break;
            mpz_set(bound, q2);
            mpz_swap(q0, q1);
            mpz_swap(q1, q2);
            mpq_set_z(frac, whole);
            mpq_sub(x, x, frac);
            if (mpq_sgn(x) == 0) break;
            mpq_inv(x, x);
        }
        // || q g ||, halved
        mpq_set_z(frac, bound);
        mpq_mul(x, g, frac);
        mpz_fdiv_q(whole, mpq_numref(x), mpq_denref(x));
        mpq_set_z(frac, whole);
        mpq_sub(x, x, frac);
        mpq_set_ui(frac, 1, 1);
        mpq_sub(frac, frac, x);
        mpq_set(d, mpq_cmp(x, frac) < 0 ? x : frac);
        ok = mpq_sgn(d) > 0;
        mpq_div_2exp(d, d, 1);
    }
    mpz_clears(bound, q0, q1, q2, whole, nullptr);
    mpq_clears(g, x, frac, nullptr);
    return ok;
}

double log2_of(mpq_srcptr q) {
    mpfr_t f;
    mpfr_init2(f, 64);
    mpfr_set_q(f, q, MPFR_RNDN);
    mpfr_log2(f, f, MPFR_RNDN);
    double r = mpfr_get_d(f, MPFR_RNDN);
    mpfr_clear(f);
    return r;
}

// 10^n as a fraction
void power_of_ten(mpq_ptr q, int n) {
    mpq_set_ui(q, 1, 1);
    mpz_ui_pow_ui(n >= 0 ? mpq_numref(q) : mpq_denref(q), 10, unsigned(n >= 0 ? n : -n));
}

}  // namespace

int main() {
    if (sizeof(unsigned long) < 8) {
        std::fprintf(stderr, "number_text_tables: needs a 64-bit unsigned long\n");
        return 1;
    }
    std::printf(
        "// Made by tools/number_text_tables.cpp by exact integer arithmetic (128-bit\n"
        "// truncated significands): do not edit.\n"
        "#pragma once\n\n#include <cstdint>\n\n");
    mpz_t num, den, t, r, word;
    mpz_inits(num, den, t, r, word, nullptr);
    int exact_up_to = -1;
    bool exact_run = true;
    std::printf("constexpr int number_text_min_power = %d, number_text_max_power = %d;\n\n", min_power, max_power);
    std::printf(
        "// 10^p = (high 2^64 + low + f) 2^exp, 0 <= f < 1, for p from number_text_min_power up\n"
        "struct number_text_power {\n"
        "    std::uint64_t high, low;\n"
        "    int exp;\n"
        "};\n\n"
        "constexpr number_text_power number_text_powers[] = {\n");
    for (int p = min_power; p <= max_power; ++p) {
        // num / den = 10^p
        mpz_set_ui(num, 1);
        mpz_set_ui(den, 1);
        if (p >= 0)
            mpz_ui_pow_ui(num, 10, unsigned(p));
        else
            mpz_ui_pow_ui(den, 10, unsigned(-p));
        // b = floor(log2 10^p) - 127: the quotient's bit length is 128
        long b = long(mpz_sizeinbase(num, 2)) - long(mpz_sizeinbase(den, 2)) - 127;
        for (;;) {
            if (b >= 0) {
                mpz_mul_2exp(t, den, (unsigned long)b);
                mpz_fdiv_qr(t, r, num, t);
            } else {
                mpz_mul_2exp(t, num, (unsigned long)-b);
                mpz_fdiv_qr(t, r, t, den);
            }
            std::size_t bits = mpz_sizeinbase(t, 2);
            if (bits == 128) break;
            b += bits > 128 ? 1 : -1;
        }
        bool exact = mpz_sgn(r) == 0;
        if (p >= 0) {
            if (exact && exact_run)
                exact_up_to = p;
            else
                exact_run = false;
        }
        mpz_fdiv_q_2exp(word, t, 64);
        unsigned long long high = mpz_get_ui(word);
        mpz_fdiv_r_2exp(word, t, 64);
        unsigned long long low = mpz_get_ui(word);
        std::printf("    {0x%016llxu, 0x%016llxu, %ld},  // 10^%d\n", high, low, b, p);
    }
    // every binade of the doubles m 2^e, the subnormals as one (m from 1 to
    // 2^52 - 1), and each k of 10^k to 10^(k + 1) that meets it
    mpq_t a, ten, lo, hi_x, d, least;
    mpz_t m_lo, m_hi;
    mpq_inits(a, ten, lo, hi_x, d, least, nullptr);
    mpz_inits(m_lo, m_hi, nullptr);
    mpq_set_ui(least, 1, 1);
    for (int biased = 0; biased < 2047; ++biased) {
        int e = biased == 0 ? -1074 : biased - 1075;
        mpz_set_ui(m_lo, biased == 0 ? 1 : 1ul << 52);
        mpz_set_ui(m_hi, (biased == 0 ? 1ul << 52 : 1ul << 53) - 1);
        mpq_set_z(lo, m_lo);
        mpq_set_z(hi_x, m_hi);
        if (e >= 0) {
            mpq_mul_2exp(lo, lo, unsigned(e));
            mpq_mul_2exp(hi_x, hi_x, unsigned(e));
        } else {
            mpq_div_2exp(lo, lo, unsigned(-e));
            mpq_div_2exp(hi_x, hi_x, unsigned(-e));
        }
        int k_low = int(std::floor(mpq_get_d(lo) > 0 ? std::log10(mpq_get_d(lo)) : -324.0)) - 1;
        int k_high = int(std::floor(std::log10(mpq_get_d(hi_x)))) + 1;
        for (int k = k_low; k <= k_high; ++k) {
            power_of_ten(ten, k);
            if (mpq_cmp(ten, hi_x) > 0) continue;
            power_of_ten(ten, k + 1);
            if (mpq_cmp(ten, lo) <= 0) continue;
            int p = 15 - k;
            if (p < min_power || p > max_power) {
                std::fprintf(stderr, "number_text_tables: 10^%d is not in the table\n", p);
                return 1;
            }
            if (p >= 0 && p <= exact_up_to) continue;
            power_of_ten(a, p);
            if (e >= 0)
                mpq_mul_2exp(a, a, unsigned(e));
            else
                mpq_div_2exp(a, a, unsigned(-e));
            if (!half_distance(a, m_hi, d)) {
                std::fprintf(stderr, "number_text_tables: a half at 10^%d and 2^%d\n", p, e);
                return 1;
            }
            if (mpq_cmp(d, least) < 0) mpq_set(least, d);
        }
    }
    // the shortfall of m T below x 10^p, less than m 2^(e + b) = x 10^p 2^-127 (T >= 2^127 being
    // the greater part of 10^p 2^-b), and x 10^p below 10^17
    power_of_ten(d, 17);
    mpq_div_2exp(d, d, 127);
    if (mpq_cmp(least, d) <= 0) {
        std::fprintf(stderr, "number_text_tables: a double comes within the product's shortfall of a half\n");
        return 1;
    }
    std::printf("};\n\n// 10^p is exact for p from 0 to this\nconstexpr int number_text_exact_powers = %d;\n\n",
                exact_up_to);
    std::printf(
        "// With 10^p inexact, no double x comes nearer than 2^%.1f to a half between\n"
        "// two integers in x 10^p, and m T falls short of x 10^p by less than 2^%.1f:\n"
        "// the rounding test of the product decides every double.\n",
        std::floor(log2_of(least) * 10) / 10, std::ceil(log2_of(d) * 10) / 10);
    mpq_clears(a, ten, lo, hi_x, d, least, nullptr);
    mpz_clears(m_lo, m_hi, nullptr);
    mpz_clears(num, den, t, r, word, nullptr);
    return 0;
}
