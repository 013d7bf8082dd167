#include "runtime/c89_atof.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "runtime/chars.h"

namespace {

// 10^0 to 10^22, every one a double exactly
constexpr int exact_tens = 22;
struct ten_powers {
    double p[exact_tens + 1];
    constexpr ten_powers() : p() {
        p[0] = 1;
        for (int i = 1; i <= exact_tens; ++i) p[i] = p[i - 1] * 10;
    }
};
constexpr ten_powers tens;

// One multiplication or division of doubles rounds once, to double, only
// where double expressions are computed in double: the 80x87 (i386)
// computes them in its extended format and rounds that again when the
// value is stored, which can end a unit away from strtod's double.
constexpr bool double_rounds_once = FLT_EVAL_METHOD == 0;

// The decimal text at p when its digits make an integer of at most 2^53
// and its power of ten lies within 10^22 either way: both are doubles, so
// one multiplication or division rounds the value once, to the same double
// as strtod. The memory's own texts (16 significant digits at most) nearly
// always are such. False for any other text, which strtod reads; that
// spares a recall the C library's conversion and its large stack frame.
bool exact_decimal(const char* p, double& value) {
    std::uint64_t digits = 0;
    int scale = 0;  // the power of ten of the last digit
    bool seen = false, point = false;
    for (;; ++p) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        if (!is_digit(*p)) break;
        seen = true;
        if (digits > (1ull << 53) / 10) return false;
        digits = digits * 10 + std::uint64_t(*p - '0');
        if (point) --scale;
    }
    if (!seen) return false;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool negative = false;
        if (*q == '+' || *q == '-') negative = *q++ == '-';
        int e = 0;
        for (; is_digit(*q); ++q) {
            if (e > exact_tens + 20) return false;  // far beyond what this way can take
            e = e * 10 + (*q - '0');
        }
        scale += negative ? -e : e;  // no digits after the letter: no exponent, e is 0
    }
    if (digits > (1ull << 53)) return false;
    if (digits == 0) {
        value = 0;
        return true;
    }
    if (scale < -exact_tens || scale > exact_tens) return false;
    double d = static_cast<double>(digits);
    value = scale >= 0 ? d * tens.p[scale] : d / tens.p[-scale];
    return true;
}

}  // namespace

double c89_atof(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const char* number = p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // the decimal form needs a digit before or just after the point
    if (!is_digit(p[0]) && !(p[0] == '.' && is_digit(p[1]))) return 0.0;
    // "0x" would be taken as hexadecimal by strtod; here the x ends the number
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return negative ? -0.0 : 0.0;
    double v;
    if (double_rounds_once && exact_decimal(p, v)) return negative ? -v : v;
    // strtod reads exactly the decimal grammar from here on
    v = std::strtod(number, nullptr);
    if (std::isinf(v)) v = std::copysign(DBL_MAX, v);
    return v;
}
