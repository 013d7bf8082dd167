#include "runtime/number_text.h"

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/bytes.h"

namespace {

constexpr int shown_digits = 16;  // significant digits the library shows
constexpr int fixed_min_exp = -4; // decimal exponents shown in fixed notation
constexpr int fixed_max_exp = 20;

constexpr int mantissa_bits = std::numeric_limits<double>::digits - 1;  // 52
constexpr int exponent_bias = std::numeric_limits<double>::max_exponent - 1;  // 1023

// An unsigned integer in base 10^9, least significant limb first: large
// enough for m * 2^971 and for m * 5^1074, the two extremes of a double.
constexpr std::uint32_t limb_base = 1000000000;
constexpr int max_limbs = 96;

struct big_decimal {
    std::uint32_t limb[max_limbs];
    int count;
};

void big_multiply(big_decimal& b, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < b.count; ++i) {
        std::uint64_t v = std::uint64_t(b.limb[i]) * factor + carry;
        b.limb[i] = std::uint32_t(v % limb_base);
        carry = v / limb_base;
    }
    while (carry != 0) {
        b.limb[b.count++] = std::uint32_t(carry % limb_base);
        carry /= limb_base;
    }
}

// Writes the decimal digits of b, most significant first; returns how many.
int big_digits(const big_decimal& b, char* out) {
    int n = 0;
    char tmp[10];
    std::uint32_t top = b.limb[b.count - 1];
    int t = 0;
    do {
        tmp[t++] = char('0' + top % 10);
        top /= 10;
    } while (top != 0);
    while (t > 0) out[n++] = tmp[--t];
    for (int i = b.count - 2; i >= 0; --i) {
        std::uint32_t v = b.limb[i];
        for (int k = 8; k >= 0; --k) {
            out[n + k] = char('0' + v % 10);
            v /= 10;
        }
        n += 9;
    }
    return n;
}

// The exact decimal expansion of a finite positive double as digits and the
// power of ten of the first digit.
int exact_digits(std::uint64_t bits, char* digits, int& decimal_exp) {
    int biased = int(bits >> mantissa_bits);
    std::uint64_t m = bits & ((std::uint64_t(1) << mantissa_bits) - 1);
    int e;
    if (biased == 0) {
        e = 1 - exponent_bias - mantissa_bits;  // subnormal
    } else {
        m |= std::uint64_t(1) << mantissa_bits;
        e = biased - exponent_bias - mantissa_bits;
    }
    big_decimal b;
    b.count = 0;
    while (m != 0) {
        b.limb[b.count++] = std::uint32_t(m % limb_base);
        m /= limb_base;
    }
    int point_shift = 0;  // the value is b / 10^point_shift
    if (e >= 0) {
        for (; e >= 29; e -= 29) big_multiply(b, std::uint32_t(1) << 29);
        if (e > 0) big_multiply(b, std::uint32_t(1) << e);
    } else {
        // m / 2^k = m * 5^k / 10^k
        point_shift = -e;
        int k = -e;
        for (; k >= 12; k -= 12) big_multiply(b, 244140625);  // 5^12
        std::uint32_t p = 1;
        while (k-- > 0) p *= 5;
        big_multiply(b, p);
    }
    int n = big_digits(b, digits);
    decimal_exp = n - 1 - point_shift;
    return n;
}

std::size_t put(char* out, std::size_t at, const char* s) {
    std::size_t n = std::strlen(s);
    copy_bytes(out + at, s, n);
    return at + n;
}

}  // namespace

std::size_t number_text(double v, char* out) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    bool negative = (bits >> 63) != 0;
    bits &= ~(std::uint64_t(1) << 63);
    std::size_t n = 0;

    constexpr std::uint64_t exp_mask = std::uint64_t(0x7ff) << mantissa_bits;
    if ((bits & exp_mask) == exp_mask) {
        bool nan = (bits & ~exp_mask) != 0;
        // the coprocessor's default NaN: sign set, only the top fraction bit
        bool indefinite = negative && bits == (exp_mask | (std::uint64_t(1) << (mantissa_bits - 1)));
        const char* text = indefinite ? "-1.#IND" : !nan ? (negative ? "-1.#INF" : "1.#INF")
                                                         : (negative ? "-1.#NAN" : "1.#NAN");
        n = put(out, 0, text);
        out[n] = '\0';
        return n;
    }
    if (bits == 0) {  // zero, negative zero included
        out[0] = '0';
        out[1] = '\0';
        return 1;
    }

    // an integer of at most 16 digits is its own number text
    constexpr double digits_limit = 1e16;
    double magnitude = std::bit_cast<double>(bits);
    if (magnitude < digits_limit && magnitude == double(std::uint64_t(magnitude))) {
        char tmp[shown_digits];
        int t = 0;
        for (std::uint64_t u = std::uint64_t(magnitude); u != 0; u /= 10) tmp[t++] = char('0' + u % 10);
        if (negative) out[n++] = '-';
        while (t > 0) out[n++] = tmp[--t];
        out[n] = '\0';
        return n;
    }

    // exact digits, then round to 16 significant digits, halves upward
    char all[800];
    int exp10;
    int count = exact_digits(bits, all, exp10);
    char d[shown_digits] = {};
    for (int i = 0; i < shown_digits; ++i) d[i] = i < count ? all[i] : '0';
    if (count > shown_digits && all[shown_digits] >= '5') {
        int i = shown_digits - 1;
        while (i >= 0 && d[i] == '9') d[i--] = '0';
        if (i >= 0) {
            ++d[i];
        } else {
            d[0] = '1';  // 9.99..95 became 10.0..0
            ++exp10;
        }
    }
    int sig = shown_digits;  // drop trailing zeros
    while (sig > 1 && d[sig - 1] == '0') --sig;

    if (negative) out[n++] = '-';
    if (exp10 >= fixed_min_exp && exp10 <= fixed_max_exp) {
        // fixed notation: places past the 16th digit are zeros
        if (exp10 < 0) {
            out[n++] = '0';
            out[n++] = '.';
            for (int i = -1; i > exp10; --i) out[n++] = '0';
            for (int i = 0; i < sig; ++i) out[n++] = d[i];
        } else {
            for (int i = 0; i <= exp10; ++i) out[n++] = i < sig ? d[i] : '0';
            if (sig > exp10 + 1) {
                out[n++] = '.';
                for (int i = exp10 + 1; i < sig; ++i) out[n++] = d[i];
            }
        }
    } else {
        // exponent notation: d.ddd, "e", sign, at least three digits
        out[n++] = d[0];
        if (sig > 1) {
            out[n++] = '.';
            for (int i = 1; i < sig; ++i) out[n++] = d[i];
        }
        out[n++] = 'e';
        out[n++] = exp10 < 0 ? '-' : '+';
        int a = exp10 < 0 ? -exp10 : exp10;
        out[n++] = char('0' + a / 100);
        out[n++] = char('0' + a / 10 % 10);
        out[n++] = char('0' + a % 10);
    }
    out[n] = '\0';
    return n;
}
