// Makes src/runtime/int_core_tables.h, the constants of the library's
// accurate phase in integer arithmetic, from MPFR: ln 2, 1/ln 2, 1/ln 10,
// pi/2, atan(k/16) and ln(k/16) as 320-bit significands rounded to
// nearest, and the bits of 2/pi after the point, truncated, far enough for
// the argument reduction of the largest binary128 value. It prints the
// header on standard output; the build's target int_core_tables writes it
// into the tree, and a test compares the header there with a fresh one.
#include <gmp.h>
#include <mpfr.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int limbs = 10;               // the significand's 32-bit words
constexpr int two_over_pi_words = 530;  // 16,960 bits
constexpr mpfr_prec_t precision = 32 * two_over_pi_words + 256;

// |v| = 0.M * 2^e with M of 320 bits, its top bit set: M rounded to
// nearest, as the initializer of a number, with v's sign
void print_value(mpfr_srcptr v) {
    mpfr_exp_t e = mpfr_get_exp(v);  // |v| = 0.xxx * 2^e
    mpfr_t t;
    mpfr_init2(t, precision);
    mpfr_mul_2si(t, v, 32 * limbs - e, MPFR_RNDN);
    mpfr_abs(t, t, MPFR_RNDN);
    mpz_t m, word;
    mpz_inits(m, word, nullptr);
    mpfr_get_z(m, t, MPFR_RNDN);
    if (mpz_sizeinbase(m, 2) != size_t(32 * limbs)) {
        std::fprintf(stderr, "int_core_tables: a value does not round within its binade\n");
        std::exit(1);
    }
    std::printf("{{");
    for (int i = 0; i < limbs; ++i) {
        mpz_fdiv_q_2exp(word, m, 32 * (limbs - 1 - i));
        mpz_fdiv_r_2exp(word, word, 32);
        std::printf("%s0x%08lxu", i == 0 ? "" : (i % 6 == 0 ? ",\n    " : ", "), mpz_get_ui(word));
    }
    std::printf("}, %ld, %s}", long(e), mpfr_signbit(v) ? "true" : "false");
    mpfr_clear(t);
    mpz_clears(m, word, nullptr);
}

void print_constant(const char* name, const char* comment, mpfr_srcptr v) {
    std::printf("// %s\nconstexpr int_core_constant %s = ", comment, name);
    print_value(v);
    std::printf(";\n\n");
}

}  // namespace

int main() {
    mpfr_t v, w;
    mpfr_inits2(precision, v, w, nullptr);
    std::printf(
        "// Made by tools/int_core_tables.cpp from MPFR at %ld bits: do not edit.\n"
        "#pragma once\n\n#include <cstdint>\n\n#include \"runtime/int_core_number.h\"\n\n",
        long(precision));
    mpfr_const_log2(v, MPFR_RNDN);
    print_constant("int_core_ln2", "ln 2", v);
    mpfr_set_ui(w, 10, MPFR_RNDN);
    mpfr_log(v, w, MPFR_RNDN);
    mpfr_ui_div(v, 1, v, MPFR_RNDN);
    print_constant("int_core_inverse_ln10", "1/ln 10", v);
    mpfr_const_log2(v, MPFR_RNDN);
    mpfr_ui_div(v, 1, v, MPFR_RNDN);
    print_constant("int_core_inverse_ln2", "1/ln 2", v);
    mpfr_const_pi(v, MPFR_RNDN);
    mpfr_div_2ui(v, v, 1, MPFR_RNDN);
    print_constant("int_core_half_pi", "pi/2", v);

    std::printf(
        "// atan(k/16) for k from 0 to 16\nconstexpr int_core_constant int_core_atan_sixteenths[17] = {\n    {{}, 0, false},\n");
    for (int k = 1; k <= 16; ++k) {
        mpfr_set_ui(w, k, MPFR_RNDN);
        mpfr_div_2ui(w, w, 4, MPFR_RNDN);
        mpfr_atan(v, w, MPFR_RNDN);
        std::printf("    ");
        print_value(v);
        std::printf(",\n");
    }
    std::printf("};\n\n");

    std::printf("// ln(k/16) for k from 11 to 23\nconstexpr int_core_constant int_core_ln_sixteenths[13] = {\n");
    for (int k = 11; k <= 23; ++k) {
        std::printf("    ");
        if (k == 16) {
            std::printf("{{}, 0, false}");
        } else {
            mpfr_set_ui(w, k, MPFR_RNDN);
            mpfr_div_2ui(w, w, 4, MPFR_RNDN);
            mpfr_log(v, w, MPFR_RNDN);
            print_value(v);
        }
        std::printf(",\n");
    }
    std::printf("};\n\n");

    // 2/pi = sum of b_i 2^-i: word k holds b_(32k+1) to b_(32k+32), truncated
    mpfr_const_pi(w, MPFR_RNDN);
    mpfr_ui_div(v, 2, w, MPFR_RNDN);
    mpz_t z, word;
    mpz_inits(z, word, nullptr);
    mpfr_mul_2si(v, v, 32 * two_over_pi_words, MPFR_RNDN);
    mpfr_get_z(z, v, MPFR_RNDD);
    std::printf(
        "// the bits of 2/pi after the point, 32 to a word, the first bit the top one\n"
        "constexpr int two_over_pi_words = %d;\n"
        "constexpr std::uint32_t two_over_pi[two_over_pi_words] = {\n",
        two_over_pi_words);
    for (int k = 0; k < two_over_pi_words; ++k) {
        mpz_fdiv_q_2exp(word, z, 32 * (two_over_pi_words - 1 - k));
        mpz_fdiv_r_2exp(word, word, 32);
        std::printf("%s0x%08lxu,%s", k % 6 == 0 ? "    " : " ", mpz_get_ui(word),
                    k % 6 == 5 || k == two_over_pi_words - 1 ? "\n" : "");
    }
    std::printf("};\n");
    mpz_clears(z, word, nullptr);
    mpfr_clears(v, w, nullptr);
    return 0;
}
