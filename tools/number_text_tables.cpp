// Makes src/runtime/number_text_tables.h, the powers of ten of the number
// text: for each power 10^p that a finite double's digits call for, the
// 128 bits T and the exponent b of 10^p = (T + f) 2^b, T from 2^127 to
// 2^128 and f from 0 to 1 (T truncated), by GMP's exact integers, and the
// largest p from 0 up whose T is exact (f = 0). It prints the header on
// standard output; the build's target number_text_tables writes it into
// the tree, and a test compares the header there with a fresh one.
#include <gmp.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The powers: x 10^p lies from 10^15 to 10^17 for x from 2^-1074 up to
// the largest double, 10^p a power of ten that the first digits of x call for
constexpr int min_power = -293, max_power = 339;

}  // namespace

int main() {
    if (sizeof(unsigned long) < 8) {
        std::fprintf(stderr, "number_text_tables: needs a 64-bit unsigned long\n");
        return 1;
    }
    std::printf("// Made by tools/number_text_tables.cpp by exact integer arithmetic (128-bit\n"
                "// truncated significands): do not edit.\n"
                "#pragma once\n\n#include <cstdint>\n\n");
    mpz_t num, den, t, r, word;
    mpz_inits(num, den, t, r, word, nullptr);
    int exact_up_to = -1;
    bool exact_run = true;
    std::printf("constexpr int number_text_min_power = %d, number_text_max_power = %d;\n\n", min_power,
                max_power);
    std::printf("// 10^p = (high 2^64 + low + f) 2^exp, 0 <= f < 1, for p from number_text_min_power up\n"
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
    std::printf("};\n\n// 10^p is exact for p from 0 to this\nconstexpr int number_text_exact_powers = %d;\n",
                exact_up_to);
    mpz_clears(num, den, t, r, word, nullptr);
    return 0;
}
