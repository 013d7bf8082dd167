// Makes tests/binary128_hard_cases.h, a table of arguments whose exact
// value lies very close to a midpoint of two binary128 values, the cases
// where a routine that is not exact enough rounds to the wrong one, each
// with MPFR's correctly rounded binary128 value. It searches with MPFR at
// 1024 bits where the routine is nearly flat or nearly its Taylor
// polynomial, so that an argument made from a midpoint comes back to it:
//  - exp next to 0 (e^x = 1 + x + x^2/2, and x = ln M for a midpoint M
//    next to 1), cos next to 0 (1 - x^2/2 with x^2/2 next to a midpoint
//    below 1);
//  - sin, tan, atan and asin next to 0 (x + c x^3 with c x^3 next to an odd
//    number of half units of x);
//  - ln at 1 + o 2^(s-112) for an odd o of s + 1 bits, whose x^2/2 is an
//    odd number of half units, and ln, log2 and log10 of large arguments
//    made from midpoints M (e^M, 2^M, 10^M), nearly flat there;
//  - atan of large arguments and acos of small ones, made from midpoints
//    next to pi/2; x^y for small y made from midpoints next to 1.
// Of the candidates it keeps those within 2^-20 units of a midpoint, the
// closest few of each family, with how close (as -log2 of the distance in
// units of the last place). It prints the header on standard output; the
// build's target binary128_hard_cases writes it into the tree, and a test
// compares the header there with a fresh one.
#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr mpfr_prec_t precision = 1024;
constexpr int kept = 4;              // the closest of each family
constexpr double closest_kept = 20;  // at least this close, in -log2 units

struct xorshift {
    std::uint64_t s = 0x2545f4914f6cdd1dull;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

// the bits of a finite normal binary128 value held in MPFR at 113 bits
void bits_of(mpfr_srcptr v, std::uint64_t& high, std::uint64_t& low) {
    mpz_t z;
    mpz_init(z);
    mpfr_exp_t e = mpfr_get_z_2exp(z, v);  // |v| = z 2^e, z of 113 bits
    bool negative = mpz_sgn(z) < 0;
    mpz_abs(z, z);
    if (mpz_sizeinbase(z, 2) != 113 || e + 112 < -16382 || e + 112 > 16383) {
        std::fprintf(stderr, "binary128_hard_cases: a value outside the normal range\n");
        std::exit(1);
    }
    mpz_clrbit(z, 112);
    std::uint64_t words[2] = {0, 0};
    mpz_export(words, nullptr, -1, 8, 0, 0, z);  // the low word first
    low = words[0];
    high = words[1] | std::uint64_t(e + 112 + 16383) << 48;
    if (negative) high |= 1ull << 63;
    mpz_clear(z);
}

using unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

struct routine {
    const char* name;
    unary f;  // null for pow
};

struct found {
    std::string line;
    double closeness;
};

struct search {
    const char* name;
    unary f;
    mpfr_t x, y, exact, t;
    std::vector<found> family;
    std::vector<std::string>& out;
    search(const char* n, unary fn, std::vector<std::string>& o) : name(n), f(fn), out(o) {
        mpfr_init2(x, 113);
        mpfr_init2(y, 113);
        mpfr_inits2(precision, exact, t, static_cast<mpfr_ptr>(nullptr));
    }
    ~search() {
        finish();
        mpfr_clears(x, y, exact, t, static_cast<mpfr_ptr>(nullptr));
    }
    // the candidate in a (rounded to binary128), and y for pow
    void candidate(mpfr_srcptr a, mpfr_srcptr b = nullptr) {
        mpfr_set(x, a, MPFR_RNDN);
        if (b != nullptr) mpfr_set(y, b, MPFR_RNDN);
        if (b != nullptr)
            mpfr_pow(exact, x, y, MPFR_RNDN);
        else
            f(exact, x, MPFR_RNDN);
        if (!mpfr_number_p(exact) || mpfr_zero_p(exact)) return;
        // the distance to the nearest midpoint, in units of the last place
        mpfr_abs(t, exact, MPFR_RNDN);
        mpfr_mul_2si(t, t, 113 - mpfr_get_exp(t), MPFR_RNDN);  // in units, from 2^112 to 2^113
        mpfr_frac(t, t, MPFR_RNDN);
        mpfr_sub_d(t, t, 0.5, MPFR_RNDN);
        if (mpfr_zero_p(t)) return;  // an exact tie: not a case of this table
        mpfr_abs(t, t, MPFR_RNDN);
        double closeness = -std::log2(mpfr_get_d(t, MPFR_RNDN));
        if (!(closeness >= closest_kept)) return;
        mpfr_t v;
        mpfr_init2(v, 113);
        if (b != nullptr)
            mpfr_pow(v, x, y, MPFR_RNDN);
        else
            f(v, x, MPFR_RNDN);
        std::uint64_t xh, xl, yh = 0, yl = 0, vh, vl;
        bits_of(x, xh, xl);
        if (b != nullptr) bits_of(y, yh, yl);
        bits_of(v, vh, vl);
        mpfr_clear(v);
        char line[200];
        std::snprintf(line, sizeof line, "    {\"%s\", {%s}, {%s}, {%s}, %d},", name, hex(xh, xl).c_str(),
                      hex(yh, yl).c_str(), hex(vh, vl).c_str(), int(closeness));
        std::string key(line, std::string(line).rfind('}'));
        for (const found& other : family)
            if (other.line.compare(0, key.size(), key) == 0) return;
        for (const std::string& other : out)
            if (other.compare(0, key.size(), key) == 0) return;
        family.push_back({line, closeness});
    }
    static std::string hex(std::uint64_t high, std::uint64_t low) {
        char b[64];
        std::snprintf(b, sizeof b, "0x%016llxull, 0x%016llxull", static_cast<unsigned long long>(low),
                      static_cast<unsigned long long>(high));
        return b;
    }
    // the family's closest cases go to the table
    void finish() {
        std::stable_sort(family.begin(), family.end(),
                         [](const found& a, const found& b) { return a.closeness > b.closeness; });
        for (size_t i = 0; i < family.size() && i < size_t(kept); ++i) out.push_back(family[i].line);
        family.clear();
    }
};

// a midpoint next to a positive c: c rounded to binary128 moved by an odd
// number of half units of its last place (those below it where c rounds
// to a power of two and the number is negative)
void midpoint_near(mpfr_ptr m, mpfr_srcptr c, double half_units) {
    mpfr_t r;
    mpfr_init2(r, 113);
    mpfr_set(r, c, MPFR_RNDN);
    mpfr_set(m, r, MPFR_RNDN);
    mpfr_exp_t e = mpfr_get_exp(r);
    if (half_units < 0 && mpfr_cmp_ui_2exp(r, 1, e - 1) == 0) --e;
    mpfr_t step;
    mpfr_init2(step, precision);
    mpfr_set_d(step, half_units / 2, MPFR_RNDN);
    mpfr_mul_2si(step, step, e - 113, MPFR_RNDN);
    mpfr_add(m, m, step, MPFR_RNDN);
    mpfr_clears(r, step, static_cast<mpfr_ptr>(nullptr));
}

// an odd number of half units: 2k + 1 for k from the generator, up to 2^bits;
// the shift is taken modulo 64 (bits above 64 give a small k), as the
// table was first made on x86-64, where a shift count wraps so
double odd_half_units(xorshift& g, int bits, bool signed_too) {
    double k = double(g.next() >> ((64 - bits) & 63));
    double u = 2 * k + 1;
    return signed_too && (g.next() & 1) != 0 ? -u : u;
}

}  // namespace

int main() {
    std::vector<std::string> lines;
    xorshift g;
    mpfr_t a, b, c, m;
    mpfr_inits2(precision, a, b, c, m, static_cast<mpfr_ptr>(nullptr));
    {
        // exp: x = +-(2k + 1) 2^-113 and -(2k+1) 2^-114, the midpoints next to 1
        search s("exp", mpfr_exp, lines);
        for (int k = 0; k < 8; ++k) {
            mpfr_set_si_2exp(a, 2 * k + 1, -113, MPFR_RNDN);
            s.candidate(a);
            mpfr_set_si_2exp(a, -(2 * k + 1), -114, MPFR_RNDN);
            s.candidate(a);
        }
        s.finish();
        // x = ln M for midpoints M from 1 + 2^-100 to 1 + 2^-40 and below 1
        for (int i = 0; i < 1000; ++i) {
            mpfr_set_ui(c, 1, MPFR_RNDN);
            midpoint_near(m, c, odd_half_units(g, 12 + int(g.next() % 60), true));
            mpfr_log(a, m, MPFR_RNDN);
            s.candidate(a);
        }
    }
    {
        // cos: x^2/2 = (2k + 1) 2^-114, next to a midpoint below 1
        search s("cos", mpfr_cos, lines);
        for (int k = 0; k < 1000; ++k) {
            mpfr_set_d(a, odd_half_units(g, 1 + int(g.next() % 30), false), MPFR_RNDN);
            mpfr_mul_2si(a, a, -113, MPFR_RNDN);
            mpfr_sqrt(a, a, MPFR_RNDN);
            s.candidate(a);
        }
    }
    // x + c x^3 with c x^3 an odd number of half units of x, x in [2^e, 2^(e+1))
    const struct {
        const char* name;
        unary f;
        unsigned long reciprocal;  // 1/|c|
    } cubic[] = {{"sin", mpfr_sin, 6}, {"tan", mpfr_tan, 3}, {"atan", mpfr_atan, 3}, {"asin", mpfr_asin, 6}};
    for (const auto& q : cubic) {
        search s(q.name, q.f, lines);
        for (int e = -60; e <= -40; ++e) {
            for (int n = 0; n < 24; ++n) {
                // c x^3 = (n + 1/2) 2^(e - 112): x = ((n + 1/2) 2^(e - 112) / c)^(1/3)
                mpfr_set_ui(a, 2 * unsigned(n) + 1, MPFR_RNDN);
                mpfr_mul_ui(a, a, q.reciprocal, MPFR_RNDN);
                mpfr_mul_2si(a, a, e - 113, MPFR_RNDN);
                mpfr_cbrt(a, a, MPFR_RNDN);
                if (mpfr_get_exp(a) != e + 1) continue;  // outside the binade
                s.candidate(a);
                mpfr_neg(a, a, MPFR_RNDN);
                s.candidate(a);
            }
        }
    }
    {
        // ln(1 + o 2^(s - 112)) for an odd o of s + 1 bits, and 1 - o 2^(s - 113)
        search s("log", mpfr_log, lines);
        for (int sh = 1; sh <= 22; ++sh) {
            for (int i = 0; i < 8; ++i) {
                std::uint64_t o = (1ull << sh) | (g.next() >> (64 - sh)) | 1;
                for (int below = 0; below < 2; ++below) {
                    mpfr_set_ui(a, static_cast<unsigned long>(o), MPFR_RNDN);
                    mpfr_mul_2si(a, a, sh - 112 - below, MPFR_RNDN);
                    if (below != 0) mpfr_neg(a, a, MPFR_RNDN);
                    mpfr_add_ui(a, a, 1, MPFR_RNDN);
                    s.candidate(a);
                }
            }
        }
        s.finish();
        for (int i = 0; i < 8000; ++i) {  // e^M for midpoints M from 1 to 11000
            mpfr_set_d(c, 1 + double(g.next() >> 11) * 0x1p-53 * 11000, MPFR_RNDN);
            midpoint_near(m, c, 1);
            mpfr_exp(a, m, MPFR_RNDN);
            s.candidate(a);
        }
    }
    const struct {
        const char* name;
        unary f, inverse;
        double top;
    } flat[] = {{"log2", mpfr_log2, mpfr_exp2, 16000}, {"log10", mpfr_log10, mpfr_exp10, 4900}};
    for (const auto& q : flat) {
        search s(q.name, q.f, lines);
        for (int i = 0; i < 8000; ++i) {
            mpfr_set_d(c, double(g.next() >> 11) * 0x1p-53 * q.top * 2 - q.top, MPFR_RNDN);
            midpoint_near(m, c, 1);
            q.inverse(a, m, MPFR_RNDN);
            s.candidate(a);
        }
    }
    {
        // atan x = M for a midpoint M at 2^-j below pi/2: x = tan M, large
        search s("atan", mpfr_atan, lines);
        search t("acos", mpfr_acos, lines);
        for (int i = 0; i < 400; ++i) {
            mpfr_const_pi(c, MPFR_RNDN);
            mpfr_div_2ui(c, c, 1, MPFR_RNDN);
            mpfr_set_d(b, 1 + double(g.next() >> 11) * 0x1p-53, MPFR_RNDN);
            mpfr_mul_2si(b, b, -20 - int(g.next() % 80), MPFR_RNDN);
            mpfr_sub(c, c, b, MPFR_RNDN);
            midpoint_near(m, c, 1);
            mpfr_tan(a, m, MPFR_RNDN);
            s.candidate(a);
            // acos x = M: x = cos M, small
            mpfr_cos(a, m, MPFR_RNDN);
            t.candidate(a);
        }
    }
    {
        // x^y = M for a midpoint M next to 1: y = ln M / ln x, small
        search s("pow", nullptr, lines);
        const double bases[] = {2, 3, 10, 0.5, 1.5, 7};
        for (int i = 0; i < 1000; ++i) {
            mpfr_set_ui(c, 1, MPFR_RNDN);
            midpoint_near(m, c, odd_half_units(g, 12 + int(g.next() % 60), true));
            mpfr_set_d(b, bases[g.next() % 6], MPFR_RNDN);
            mpfr_log(a, m, MPFR_RNDN);
            mpfr_log(c, b, MPFR_RNDN);
            mpfr_div(a, a, c, MPFR_RNDN);
            s.candidate(b, a);
        }
    }
    mpfr_clears(a, b, c, m, static_cast<mpfr_ptr>(nullptr));

    std::printf(
        "// Arguments whose exact value lies very close to a midpoint of two\n"
        "// binary128 values, with MPFR's correctly rounded binary128 value: made by\n"
        "// tools/binary128_hard_cases.cpp from MPFR at %ld bits, do not edit; run\n"
        "// `cmake --build build --target binary128_hard_cases`. Each is x (and y\n"
        "// for pow), the value, as {low, high} bits, and how close the exact value\n"
        "// is to the midpoint: within 2^-closeness units of the last place.\n"
        "#pragma once\n\n#include \"runtime/soft_extended.h\"\n\n"
        "struct binary128_hard_case {\n"
        "    const char* routine;\n"
        "    binary128_bits x, y, value;\n"
        "    int closeness;\n"
        "};\n\n"
        "constexpr binary128_hard_case binary128_hard_cases[] = {\n",
        long(precision));
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
    std::printf("};\n");
    return 0;
}
