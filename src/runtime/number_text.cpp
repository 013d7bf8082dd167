#include "runtime/number_text.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/bytes.h"
#include "runtime/int128.h"
#include "runtime/number_text_tables.h"

namespace {

constexpr int shown_digits = 16;   // significant digits the library shows
constexpr int fixed_min_exp = -4;  // decimal exponents shown in fixed notation
constexpr int fixed_max_exp = 20;

constexpr int mantissa_bits = std::numeric_limits<double>::digits - 1;        // 52
constexpr int exponent_bias = std::numeric_limits<double>::max_exponent - 1;  // 1023

// The digits come from the double's significand times a 128-bit power of
// ten, and from its exact decimal expansion where the truncation of that
// product could change them.
static_assert(std::numeric_limits<double>::digits == 53, "the product takes a 53-bit significand");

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

// The exact digits rounded to 16, halves upward.
rounded_decimal exact_rounded(std::uint64_t bits) {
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
    std::uint64_t digits = 0;
    for (char c : d) digits = digits * 10 + std::uint64_t(c - '0');
    return {digits, exp10};
}

constexpr std::uint64_t ten_to(int n) { return n == 0 ? 1 : 10 * ten_to(n - 1); }
constexpr std::uint64_t digits_low = ten_to(shown_digits - 1), digits_end = ten_to(shown_digits);

// floor(n log10 2) for |n| up to 1650 (78913 / 2^18 is log10 2 less 7.9e-7)
constexpr int floor_log10_pow2(int n) { return (n * 78913) >> 18; }

// the powers of ten for 2^-1074 (k at its lowest) to the largest double (k + 1)
constexpr int lowest_binary_exp = std::numeric_limits<double>::min_exponent - 1 - mantissa_bits;
constexpr int highest_binary_exp = std::numeric_limits<double>::max_exponent - 1;
static_assert(shown_digits - 1 - floor_log10_pow2(lowest_binary_exp) <= number_text_max_power);
static_assert(shown_digits - 2 - floor_log10_pow2(highest_binary_exp) >= number_text_min_power);
static_assert(-lowest_binary_exp <= 1650 && highest_binary_exp <= 1650);

// The same digits from x 10^p for x = m 2^e, m from 2^52 to 2^53, and
// 10^p = (T + f) 2^b from the table, T of 128 bits, 0 <= f < 1: m T is
// below the exact m (T + f) by less than m, and decides the digits unless
// a half between two integers of x 10^p may lie between the two. False
// then.
bool product_rounded(std::uint64_t bits, rounded_decimal& r) {
    int biased = int(bits >> mantissa_bits);
    std::uint64_t m = bits & ((std::uint64_t(1) << mantissa_bits) - 1);
    int e;
    if (biased == 0) {
        int shift = std::countl_zero(m) - (63 - mantissa_bits);  // subnormal, normalized
        m <<= shift;
        e = 1 - exponent_bias - mantissa_bits - shift;
    } else {
        m |= std::uint64_t(1) << mantissa_bits;
        e = biased - exponent_bias - mantissa_bits;
    }
    // the decimal exponent of x is k or k + 1
    int k = floor_log10_pow2(e + mantissa_bits);
    for (;;) {
        int p = shown_digits - 1 - k;
        const number_text_power& t = number_text_powers[p - number_text_min_power];
        // m T, of 180 or 181 bits: mid 2^64 + (low 64 bits of below)
        u128 below = u128(m) * u128(t.low);
        u128 mid = u128(m) * u128(t.high) + (below >> 64);
        // x 10^p = m T 2^(e + b) from 10^15 to 10^17: shift from 61 to 65
        int shift = -(e + t.exp) - 64;
        if (std::uint64_t(mid >> shift) >= digits_end) {  // the exponent is k + 1
            ++k;
            continue;
        }
        u128 mask = (u128(1) << shift) - 1;
        u128 halved = mid + (u128(1) << (shift - 1));
        r.digits = std::uint64_t(halved >> shift);
        // rounding test: with f = 0, m T is exact; else m T + m - 1 passing
        // the next integer after the half may change the digits
        bool exact = p >= 0 && p <= number_text_exact_powers;
        std::uint64_t low = std::uint64_t(below);
        if (!exact && (halved & mask) == mask && low + (m - 1) < low) return false;
        r.exp10 = k;
        if (r.digits == digits_end) {  // 9.99..95 became 10.0..0
            r.digits = digits_low;
            ++r.exp10;
        }
        return true;
    }
}

std::size_t put(char* out, std::size_t at, const char* s, int n) {
    copy_bytes(out + at, s, std::size_t(n));
    return at + std::size_t(n);
}
std::size_t put(char* out, std::size_t at, const char* s) { return put(out, at, s, int(std::strlen(s))); }

// "00" to "99"
constexpr auto digit_pairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[std::size_t(2 * i)] = char('0' + i / 10);
        t[std::size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return t;
}();

// Writes the decimal digits of u, below 10^16, just before end, two at a
// time and on 32 bits; returns where they begin.
char* decimal_before(char* end, std::uint64_t u) {
    constexpr std::uint32_t eight = 100000000;
    char* p = end;
    std::uint32_t v = std::uint32_t(u);
    if (u >= eight) {
        std::uint32_t low = std::uint32_t(u % eight);
        v = std::uint32_t(u / eight);
        for (int i = 0; i < 4; ++i, low /= 100) std::memcpy(p -= 2, &digit_pairs[2 * (low % 100)], 2);
    }
    for (; v >= 100; v /= 100) std::memcpy(p -= 2, &digit_pairs[2 * (v % 100)], 2);
    if (v >= 10)
        std::memcpy(p -= 2, &digit_pairs[2 * v], 2);
    else
        *--p = char('0' + v);
    return p;
}

// Writes the 16 digits of u, from 10^15 to below 10^16 as every rounded
// value is, at d: the digits decimal_before writes for it, each pair found
// apart from the others.
void sixteen_digits(char* d, std::uint64_t u) {
    static_assert(shown_digits == 16);
    constexpr std::uint32_t eight = 100000000, four = 10000;
    const std::uint32_t halves[2] = {std::uint32_t(u / eight), std::uint32_t(u % eight)};
    for (int h = 0; h < 2; ++h) {
        const std::uint32_t high = halves[h] / four, low = halves[h] % four;
        const std::uint32_t pairs[4] = {high / 100, high % 100, low / 100, low % 100};
        for (int i = 0; i < 4; ++i) std::memcpy(d + 8 * h + 2 * i, &digit_pairs[2 * pairs[i]], 2);
    }
}

}  // namespace

rounded_decimal shown_decimal(double v) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v) & ~(std::uint64_t(1) << 63);
    rounded_decimal r;
    if (!product_rounded(bits, r)) r = exact_rounded(bits);
    return r;
}

rounded_decimal exact_shown_decimal(double v) {
    return exact_rounded(std::bit_cast<std::uint64_t>(v) & ~(std::uint64_t(1) << 63));
}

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
        const char* text = indefinite ? "-1.#IND"
                           : !nan     ? (negative ? "-1.#INF" : "1.#INF")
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
        const char* first = decimal_before(tmp + shown_digits, std::uint64_t(magnitude));
        if (negative) out[n++] = '-';
        std::size_t t = std::size_t(tmp + shown_digits - first);
        copy_bytes(out + n, first, t);
        n += t;
        out[n] = '\0';
        return n;
    }

    // round to 16 significant digits, halves upward
    rounded_decimal r = shown_decimal(magnitude);
    char d[shown_digits];
    sixteen_digits(d, r.digits);
    int exp10 = r.exp10;
    int sig = shown_digits;  // drop trailing zeros
    while (sig > 1 && d[sig - 1] == '0') --sig;

    if (negative) out[n++] = '-';
    if (exp10 >= fixed_min_exp && exp10 <= fixed_max_exp) {
        // fixed notation: places past the 16th digit are zeros
        if (exp10 < 0) {
            out[n++] = '0';
            out[n++] = '.';
            for (int i = -1; i > exp10; --i) out[n++] = '0';
            n = put(out, n, d, sig);
        } else {
            int whole = exp10 + 1;
            n = put(out, n, d, whole < sig ? whole : sig);
            for (int i = sig; i < whole; ++i) out[n++] = '0';
            if (sig > whole) {
                out[n++] = '.';
                n = put(out, n, d + whole, sig - whole);
            }
        }
    } else {
        // exponent notation: d.ddd, "e", sign, at least three digits
        out[n++] = d[0];
        if (sig > 1) {
            out[n++] = '.';
            n = put(out, n, d + 1, sig - 1);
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
