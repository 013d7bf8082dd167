#include "runtime/int_core.h"

#include <bit>
#include <cstdint>
#include <type_traits>

#include "runtime/int128.h"
#include "runtime/int_core_number.h"
#include "runtime/int_core_tables.h"
#include "runtime/math_core.h"

// How exact it is. A sum, product or quotient by a small integer of the
// 320-bit numbers below is the exact result truncated once, within 2^-318
// of it (a sum of opposite signs keeps a guard limb, and is exact where it
// cancels, the exponents then differing by one at most); a reciprocal and
// a square root take Newton's steps from a start of 30 bits (62 for the
// reciprocal on 64-bit limbs) to past 460, within 2^-315. The series sum
// their terms after the first in fixed point, as fractions of 320 bits
// below the point, each term a truncated product or quotient: fewer than
// 100 terms, each within 2^-317 absolutely, give 1 + the rest within 2^-310
// of itself, which then scales the first term. From these, relative errors:
//  - exp(t), |t| < 2^14: t - k ln 2 with ln 2 to 320 bits and |k| < 2^15
//    is within 2^-304 of the reduced argument, the relative error that
//    gives e^t; k is the nearest integer to t/ln 2 where that quotient is
//    1 or more in magnitude, else 0, so the argument is below ln 2 in
//    magnitude; its series is summed for a sixteenth of it, under 2^-310,
//    and squared four times, which multiplies the error by 16: under 2^-299;
//  - ln x: ln c (from the table) + 2 atanh((y-c)/(y+c)) for y = x 2^-k in
//    [0.707, 1.415) and c = j/16 its nearest sixteenth, y-c and y+c exact,
//    the quotient (at most 1/43) within 2^-315 and the series under 2^-311;
//    where c is not 1, ln y is at least 0.03 against terms of at most 0.11,
//    which loses 2 bits; then k ln 2, which where k is not 0 is at least
//    0.69 against ln y's 0.35, so nothing cancels: under 2^-307, and log10
//    and log2 one product more
//    (by 1/ln 10 or 1/ln 2, from the table);
//  - sin, cos and tan: the fraction of the quarter turn is the argument's
//    product with the 2/pi bits of 16,960, past 460 of which nothing is
//    taken, so it is within 2^-459 absolutely; the closest a value of 113
//    bits with any binary128 exponent comes to a multiple of pi/2 is about
//    2^-(113+15) by the usual estimate (2^-61 is the known worst case of
//    the doubles), so the reduced argument is within 2^-317 of itself even
//    there (below pi/4 the argument itself is used). The series add under
//    2^-311;
//  - atan a: a reciprocal above 1, then atan(k/16) (from the table) plus the
//    series of t = (a - k/16)/(1 + a k/16), |t| <= 1/32; an error in a is an
//    absolute one in t, and the sum is at least 0.062 where k is not 0:
//    under 2^-310. asin and acos are atan of 1-x and 1+x, which are exact,
//    through products and a reciprocal square root, and atan's condition
//    number is at most 1: under 2^-308;
//  - x^n for an integer |n| < 4096: 24 products at most and a reciprocal,
//    under 2^-313, and exact where every partial product fits 320 bits;
//    x^y otherwise as exp(y ln x), y ln x of magnitude under 2^14 and so
//    within 2^-294 absolutely, which is the relative error of the value.
// So every value is within 2^-290 of itself of the true one, while a
// binary128 unit is at least 2^-113 of it: it is rounded to the wrong
// neighbour only where the true value lies within 2^-177 units of a
// binary128 midpoint (in the subnormal range the units are larger still).
// The exact ties of the powers are made exactly, and rounded to even.

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// ---- the limbs: the CPU's word, and the product of two in one twice as wide

using limb = int_core_limb;
constexpr int B = int_core_limb_bits;
constexpr int L = int_core_limbs;
using double_limb = std::conditional_t<B == 64, u128, u64>;

// a b + c + d, its low limb returned and its high one in d (never overflows)
inline limb multiply_add(limb a, limb b, limb c, limb& d) {
    double_limb t = double_limb(a) * b + c + d;
    d = limb(t >> B);
    return limb(t);
}

// a + b + carry, the carry out in carry (0 or 1)
inline limb add_carry(limb a, limb b, limb& carry) {
    limb s = a + b;
    limb c = s < a ? 1 : 0;
    limb t = s + carry;
    carry = c | (t < s ? 1 : 0);
    return t;
}

// a - b - borrow, the borrow out in borrow (0 or 1)
inline limb sub_borrow(limb a, limb b, limb& borrow) {
    limb d = a - b;
    limb c = a < b ? 1 : 0;
    limb t = d - borrow;
    borrow = c | (d < borrow ? 1 : 0);
    return t;
}

// the 64 bits of a limb array from limb i on (two 32-bit limbs, or one)
u64 top_bits(const limb* s, int i) {
    if constexpr (B == 64)
        return u64(s[i]);
    else
        return (u64(s[i]) << 32) | s[i + 1];
}

// ---- the 320-bit numbers

constexpr int_core_number zero_float(bool negative) {
    int_core_number r{};
    r.negative = negative;
    return r;
}

constexpr int_core_number one_float() {
    int_core_number r{};
    r.limb[0] = limb(1) << (B - 1);
    r.exponent = 1;
    return r;
}

constexpr int_core_number one = one_float();

// a constant of the tables in this CPU's limbs
constexpr int_core_number number_of(const int_core_constant& c) {
    int_core_number r{};
    constexpr int per = B / 32;
    for (int i = 0; i < L; ++i) {
        u64 v = 0;
        for (int j = 0; j < per; ++j) v = (v << 32) | c.word[per * i + j];
        r.limb[i] = limb(v);
    }
    r.exponent = c.exponent;
    r.negative = c.negative;
    return r;
}

constexpr int_core_number ln2 = number_of(int_core_ln2);
constexpr int_core_number half_pi = number_of(int_core_half_pi);
constexpr int_core_number inverse_ln2 = number_of(int_core_inverse_ln2);
constexpr int_core_number inverse_ln10 = number_of(int_core_inverse_ln10);

struct sixteenths {
    int_core_number v[17];
};
constexpr sixteenths atan_sixteenths_of() {
    sixteenths s{};
    for (int k = 0; k < 17; ++k) s.v[k] = number_of(int_core_atan_sixteenths[k]);
    return s;
}
constexpr sixteenths atan_sixteenths = atan_sixteenths_of();

struct ln_table {
    int_core_number v[13];
};
constexpr ln_table ln_sixteenths_of() {
    ln_table t{};
    for (int k = 0; k < 13; ++k) t.v[k] = number_of(int_core_ln_sixteenths[k]);
    return t;
}
constexpr ln_table ln_sixteenths = ln_sixteenths_of();

bool is_zero(const int_core_number& a) { return a.limb[0] == 0; }

int_core_number negated(int_core_number a) {
    a.negative = !a.negative;
    return a;
}

int_core_number scaled(int_core_number a, long two_power) {
    if (!is_zero(a)) a.exponent = std::int32_t(a.exponent + two_power);
    return a;
}

// the limb of s (n limbs, most significant first) from bit pos on, bit 0
// being the top bit of s[0]; bits outside s are zeros
limb word_at(const limb* s, int n, long pos) {
    long w = pos >= 0 ? pos / B : -((B - 1 - pos) / B);
    int r = int(pos - B * w);
    limb hi = w >= 0 && w < n ? s[w] : 0;
    if (r == 0) return hi;
    limb lo = w + 1 >= 0 && w + 1 < n ? s[w + 1] : 0;
    return limb((hi << r) | (lo >> (B - r)));
}

// 0.s * 2^exponent for n limbs of s, truncated to the number's limbs
int_core_number from_limbs(const limb* s, int n, long exponent, bool negative) {
    int z = 0;
    while (z < n && s[z] == 0) ++z;
    if (z == n) return zero_float(negative);
    int bit = std::countl_zero(s[z]);
    int_core_number r;
    if (bit == 0) {
        for (int i = 0; i < L; ++i) r.limb[i] = z + i < n ? s[z + i] : 0;
    } else {
        for (int i = 0; i < L; ++i) {
            limb hi = z + i < n ? s[z + i] : 0, lo = z + i + 1 < n ? s[z + i + 1] : 0;
            r.limb[i] = limb((hi << bit) | (lo >> (B - bit)));
        }
    }
    r.exponent = std::int32_t(exponent - (long(B) * z + bit));
    r.negative = negative;
    return r;
}

int_core_number from_integer(std::int64_t i) {
    u64 u = i < 0 ? 0 - u64(i) : u64(i);
    constexpr int n = 64 / B;
    limb s[n];
    for (int k = 0; k < n; ++k) s[k] = limb(u >> (64 - B * (k + 1)));
    return from_limbs(s, n, 64, i < 0);
}

int compare_magnitude(const int_core_number& a, const int_core_number& b) {
    if (is_zero(a) || is_zero(b)) return is_zero(a) ? (is_zero(b) ? 0 : -1) : 1;
    if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
    for (int i = 0; i < L; ++i)
        if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
    return 0;
}

int_core_number add(int_core_number a, int_core_number b) {
    if (is_zero(b)) return a;
    if (is_zero(a)) return b;
    if (compare_magnitude(a, b) < 0) {
        int_core_number t = a;
        a = b;
        b = t;
    }
    long d = long(a.exponent) - b.exponent;
    if (d > long(B) * (L + 1)) return a;
    // a carry limb, a's limbs, a guard limb
    constexpr int n = L + 2;
    limb x[n] = {}, y[n] = {};
    for (int i = 0; i < L; ++i) x[i + 1] = a.limb[i];
    for (int i = 1; i < n; ++i) y[i] = word_at(b.limb, L, long(B) * (i - 1) - d);
    limb c = 0;
    if (a.negative == b.negative) {
        for (int i = n - 1; i >= 0; --i) x[i] = add_carry(x[i], y[i], c);
    } else {
        for (int i = n - 1; i >= 0; --i) x[i] = sub_borrow(x[i], y[i], c);
    }
    return from_limbs(x, n, long(a.exponent) + B, a.negative);
}

int_core_number sub(const int_core_number& a, const int_core_number& b) { return add(a, negated(b)); }

// the 2L limbs of the product of a's and b's L limbs
void product(const limb* a, const limb* b, limb* p) {
    for (int i = 0; i < 2 * L; ++i) p[i] = 0;
#pragma GCC unroll 16
    for (int i = L - 1; i >= 0; --i) {
        limb carry = 0;
#pragma GCC unroll 16
        for (int j = L - 1; j >= 0; --j) p[i + j + 1] = multiply_add(a[i], b[j], p[i + j + 1], carry);
        p[i] = carry;
    }
}

int_core_number mul(const int_core_number& a, const int_core_number& b) {
    bool negative = a.negative != b.negative;
    if (is_zero(a) || is_zero(b)) return zero_float(negative);
    limb p[2 * L];
    product(a.limb, b.limb, p);
    return from_limbs(p, 2 * L, long(a.exponent) + b.exponent, negative);
}

// the L + 1 limbs of a / d (L limbs) for d from 1 to 2^32 - 1. On 64-bit limbs, a limb at a time by a
// product with d's reciprocal (Moller and Granlund's division by an
// invariant integer: d shifted to its top bit, and the dividend with it,
// which leaves the quotient as it is); on 32-bit limbs, a quotient of 64
// bits by 32 for each.
void divide_small(const limb* a, u32 d, limb* q) {
    if constexpr (B == 64) {
        int s = std::countl_zero(u64(d));  // 32 to 63
        u64 n = u64(d) << s;
        // v = (2^128 - 1) / n - 2^64 = (2^(128-s) - 1) / d - 2^64, of 64-bit
        // quotients by d: the top 64 bits of 2^(128-s) - 1, then the rest
        u64 top = ~0ull >> (s - 32), rest_of_top = top % d;
        u64 v = ((top / d) << 32) + ((rest_of_top << 32) | 0xffffffffu) / d;
        u64 rest = a[0] >> (64 - s);
#pragma GCC unroll 16
        for (int i = 0; i <= L; ++i) {
            u64 high = i < L ? a[i] << s : 0, low = i + 1 < L ? a[i + 1] >> (64 - s) : 0;
            u64 part = high | low;
            u128 t = u128(v) * rest + ((u128(rest) << 64) | part);
            u64 quotient = u64(t >> 64) + 1;
            u64 r = part - quotient * n;
            // one too many about half the time: without a branch
            u64 over = r > u64(t) ? ~0ull : 0;
            quotient += over;
            r += n & over;
            if (r >= n) {  // rare
                ++quotient;
                r -= n;
            }
            q[i] = limb(quotient);
            rest = r;
        }
    } else {
        u64 rest = 0;
        for (int i = 0; i <= L; ++i) {
            u64 t = (rest << 32) | (i < L ? a[i] : 0);
            q[i] = limb(t / d);
            rest = t % d;
        }
    }
}

// 1/b for b other than zero: Newton's steps y + y (1 - b y), each doubling
// the bits that are right, to past the number's 320: from a 63-bit start
// on 64-bit limbs, a 31-bit one on 32-bit limbs
int_core_number reciprocal(const int_core_number& b) {
    int_core_number y;
    int steps;
    if constexpr (B == 64) {
        // 2^127 / 0.B's top 64 bits 2^64: 2^63 / 0.B within 2^-62 of it
        limb start = limb(((u128(1) << 127) - 1) / u128(b.limb[0]));
        y = from_limbs(&start, 1, 1 - long(b.exponent), false);
        steps = 3;
    } else {
        u64 start = ~0ull / b.limb[0];  // 2^64 / 0.B's top 32 bits: 2^32 / 0.B within 2^-31 of it
        y = scaled(from_integer(std::int64_t(start)), -32 - long(b.exponent));
        steps = 4;
    }
    y.negative = b.negative;
    for (int i = 0; i < steps; ++i) y = add(y, mul(y, sub(one, mul(b, y))));
    return y;
}

int_core_number div(const int_core_number& a, const int_core_number& b) { return mul(a, reciprocal(b)); }

// ---- fractions in fixed point, w / 2^(B L) in [0, 1), for the series:
// each term a truncated product or quotient, no alignment, no rounding

struct fraction {
    limb w[L];
};

bool is_zero(const fraction& f) {
    for (limb w : f.w)
        if (w != 0) return false;
    return true;
}

// |a| for |a| below 1, truncated
fraction fraction_of(const int_core_number& a) {
    fraction f{};
    if (is_zero(a)) return f;
    for (int i = 0; i < L; ++i) f.w[i] = word_at(a.limb, L, long(B) * i + a.exponent);
    return f;
}

int_core_number number_of(const fraction& f) { return from_limbs(f.w, L, 0, false); }

fraction mul(const fraction& a, const fraction& b) {
    limb p[2 * L];
    product(a.w, b.w, p);
    fraction r;
    for (int i = 0; i < L; ++i) r.w[i] = p[i];
    return r;
}

fraction div_small(const fraction& a, u32 d) {
    limb q[L + 1];
    divide_small(a.w, d, q);
    fraction r;
    for (int i = 0; i < L; ++i) r.w[i] = q[i];
    return r;
}

// sum += t, where the sum stays below 1
void accumulate(fraction& sum, const fraction& t) {
    limb c = 0;
#pragma GCC unroll 16
    for (int i = L - 1; i >= 0; --i) sum.w[i] = add_carry(sum.w[i], t.w[i], c);
}

// 1 + plus - minus
int_core_number one_plus(const fraction& plus, const fraction& minus) {
    return sub(add(one, number_of(plus)), number_of(minus));
}

// ---- integers of up to 28 words of 32 bits, least significant first

constexpr int big_words = 28;
struct big_integer {
    u32 w[big_words];
};

bool bit_of(const big_integer& a, long i) {
    return i >= 0 && i < 32L * big_words && ((a.w[i / 32] >> (i % 32)) & 1) != 0;
}

// a * 2^scale
int_core_number from_big(const big_integer& a, long scale, bool negative) {
    constexpr int per = B / 32, n = big_words / per;
    limb s[n];
    for (int i = 0; i < n; ++i) {
        u64 v = 0;
        for (int j = 0; j < per; ++j) v = (v << 32) | a.w[big_words - 1 - (per * i + j)];
        s[i] = limb(v);
    }
    return from_limbs(s, n, 32L * big_words + scale, negative);
}

// 1/sqrt(a) for a positive a: Newton's steps y + y (1 - a y^2) / 2 from a
// 32-bit start
int_core_number inverse_square_root(const int_core_number& a) {
    // a = 0.M 2^e = m 2^(e + k), with k making e + k even and m = 0.M 2^-k
    // in [1/4, 1)
    int k = (a.exponent & 1) == 0 ? 0 : 1;
    u64 top = top_bits(a.limb, 0) >> k;  // m 2^64
    u64 root = 0;                        // sqrt(m) 2^32, from below
    for (int bit = 31; bit >= 0; --bit) {
        u64 trial = root | (1ull << bit);
        if (trial * trial <= top) root = trial;
    }
    // 1/sqrt(m) 2^31 within 2^-30 of it, times 2^-(e + k)/2
    int_core_number y = scaled(from_integer(std::int64_t((1ull << 63) / root)), -31 - (long(a.exponent) + k) / 2);
    for (int i = 0; i < 4; ++i) y = add(y, scaled(mul(y, sub(one, mul(a, mul(y, y)))), -1));
    return y;
}

// ---- binary128 in and out

constexpr u64 sign_bit = 1ull << 63;
constexpr u64 exponent_field = 0x7fffull << 48;
constexpr u64 fraction_high = (1ull << 48) - 1;

bool is_nan(binary128_bits b) {
    return (b.high & exponent_field) == exponent_field && ((b.high & fraction_high) | b.low) != 0;
}
bool is_inf(binary128_bits b) { return (b.high & ~sign_bit) == exponent_field && b.low == 0; }
bool is_zero(binary128_bits b) { return (b.high & ~sign_bit) == 0 && b.low == 0; }
bool is_negative(binary128_bits b) { return (b.high & sign_bit) != 0; }

binary128_bits quiet(binary128_bits b) { return {b.low, b.high | (1ull << 47)}; }
constexpr binary128_bits default_nan = {0, 0xffff800000000000ull};
binary128_bits infinity(bool negative) { return {0, (negative ? sign_bit : 0) | exponent_field}; }
binary128_bits zero_bits(bool negative) { return {0, negative ? sign_bit : 0}; }
constexpr binary128_bits one_bits = {0, 0x3fff000000000000ull};

// of two NaNs, the one with the larger significand, x where they are equal
// (as the binary128 routines pass them on; the product passes on y then)
binary128_bits either_nan(binary128_bits x, binary128_bits y) {
    if (!is_nan(x)) return quiet(y);
    if (!is_nan(y)) return quiet(x);
    u64 xh = x.high & ~(sign_bit | exponent_field | (1ull << 47)),
        yh = y.high & ~(sign_bit | exponent_field | (1ull << 47));
    bool y_larger = yh > xh || (yh == xh && y.low > x.low);
    return quiet(y_larger ? y : x);
}

// a finite value as an integer of 113 bits or fewer and a power of two
struct finite_parts {
    big_integer m;
    long two_power;
    bool negative;
};

finite_parts parts_of(binary128_bits b) {
    finite_parts p{};
    int field = int((b.high & exponent_field) >> 48);
    u64 high = (b.high & fraction_high) | (field != 0 ? 1ull << 48 : 0);
    p.m.w[0] = u32(b.low);
    p.m.w[1] = u32(b.low >> 32);
    p.m.w[2] = u32(high);
    p.m.w[3] = u32(high >> 32);
    p.two_power = long(field == 0 ? 1 : field) - 16383 - 112;
    p.negative = is_negative(b);
    return p;
}

int_core_number from_bits(binary128_bits b) {
    int field = int((b.high & exponent_field) >> 48);
    u64 high = (b.high & fraction_high) | (field != 0 ? 1ull << 48 : 0);
    limb s[128 / B];
    for (int k = 0; k < 128 / B; ++k) {
        int shift = 128 - B * (k + 1);
        s[k] = limb(shift >= 64  ? high >> (shift - 64)
                    : shift == 0 ? b.low
                                 : (high << (64 - shift)) | (b.low >> shift));
    }
    return from_limbs(s, 128 / B, long(field == 0 ? 1 : field) - 16383 - 112 + 128, is_negative(b));
}

// rounded to the nearest binary128 value, ties to even, with its subnormals
binary128_bits to_bits(const int_core_number& x) {
    if (is_zero(x)) return zero_bits(x.negative);
    long top = long(x.exponent) - 1;  // x lies in [2^top, 2^(top+1))
    if (top > 16383) return infinity(x.negative);
    long precision = top >= -16382 ? 113 : top + 16495;
    if (precision < 0) return zero_bits(x.negative);
    // the significand's first 128 bits and whether any later bit is set
    u64 hi = top_bits(x.limb, 0), lo = top_bits(x.limb, 64 / B);
    bool sticky = false;
    for (int i = 128 / B; i < L; ++i) sticky = sticky || x.limb[i] != 0;
    u64 sig_hi = 0, sig_lo = 0;
    bool round = false;
    if (precision == 0) {
        round = true;  // the leading bit is the half unit
        sticky = sticky || (hi << 1) != 0 || lo != 0;
    } else {
        int s = int(128 - precision);  // 15 to 127
        if (s < 64) {
            sig_hi = hi >> s;
            sig_lo = (hi << (64 - s)) | (lo >> s);
            round = ((lo >> (s - 1)) & 1) != 0;
            sticky = sticky || (lo << (65 - s)) != 0;
        } else if (s == 64) {
            sig_lo = hi;
            round = (lo >> 63) != 0;
            sticky = sticky || (lo << 1) != 0;
        } else {
            int t = s - 64;
            sig_lo = hi >> t;
            round = ((hi >> (t - 1)) & 1) != 0;
            sticky = sticky || lo != 0 || (t > 1 && (hi << (65 - t)) != 0);
        }
    }
    if (round && (sticky || (sig_lo & 1) != 0)) {
        ++sig_lo;
        if (sig_lo == 0) ++sig_hi;
    }
    u64 high = sig_hi;
    if (top >= -16382) high += u64(top + 16383 - 1) << 48;
    return {sig_lo, high | (x.negative ? sign_bit : 0)};
}

// ---- the routines on the numbers

constexpr int exp_halvings = 4;

bool below(const int_core_number& t, long two_power) { return is_zero(t) || long(t.exponent) < two_power; }

// t = k ln 2 + r with k the nearest integer to t/ln 2 where |t/ln 2| is 1
// or more, else 0: r, below ln 2 in magnitude (ln2/2 from |t| = ln 2 on)
int_core_number exp_reduced(const int_core_number& t, long& k) {
    int_core_number q = mul(t, inverse_ln2);
    k = 0;
    if (q.exponent > 0) {
        int e = q.exponent;  // at most 17
        k = long(q.limb[0] >> (B - e)) + long((q.limb[0] >> (B - 1 - e)) & 1);
        if (q.negative) k = -k;
    }
    return sub(t, mul(from_integer(k), ln2));
}

// e^t for |t| below 2^16: the series of a sixteenth of the reduced
// argument, squared four times
int_core_number exp_of(const int_core_number& t) {
    if (is_zero(t)) return one;
    long k;
    int_core_number r = scaled(exp_reduced(t, k), -exp_halvings);
    fraction x = fraction_of(r), term = x, plus{}, minus{};
    for (u32 n = 1; n < 100 && !is_zero(term); ++n) {
        if (n > 1) term = div_small(mul(term, x), n);
        accumulate(r.negative && (n & 1) != 0 ? minus : plus, term);
    }
    int_core_number sum = one_plus(plus, minus);
    for (int i = 0; i < exp_halvings; ++i) sum = mul(sum, sum);
    return scaled(sum, k);
}

// x = y 2^k with y in [sqrt2/2, sqrt2), and y = c (1 + u) with c = j/16
// the nearest sixteenth: t = (y-c)/(y+c), up to 1/43 in magnitude, whose
// 2 atanh is ln(y/c)
int_core_number ln_reduced(const int_core_number& x, long& k, int& j) {
    int_core_number y = x;
    k = long(x.exponent) - 1;
    y.exponent = 1;
    y.negative = false;
    if (y.limb[0] > limb(sqrt_two_mant >> (64 - B))) {
        y.exponent = 0;
        ++k;
    }
    int point = B - 4 - y.exponent;  // 16 y = limb[0] >> point, and its rounding bit below
    j = int(y.limb[0] >> point) + int((y.limb[0] >> (point - 1)) & 1);
    int_core_number c = scaled(from_integer(j), -4);
    return div(sub(y, c), add(y, c));
}

// ln x for x > 0: ln(j/16) from the table, 2 t (1 + t^2/3 + t^4/5 + ...)
// and k ln 2
int_core_number ln_of(const int_core_number& x) {
    long k;
    int j;
    int_core_number t = ln_reduced(x, k, j);
    int_core_number sum = t;
    if (!is_zero(t)) {
        fraction s = fraction_of(mul(t, t)), p = s, plus{}, none{};
        for (u32 n = 3; n < 200 && !is_zero(p); n += 2) {
            if (n > 3) p = mul(p, s);
            accumulate(plus, div_small(p, n));
        }
        sum = mul(t, one_plus(plus, none));
    }
    return add(add(ln_sixteenths.v[j - 11], scaled(sum, 1)), mul(from_integer(k), ln2));
}

// a in [0, 1] = k/16 + d with k the nearest integer to 16 a: t = (a -
// k/16) / (1 + a k/16), up to 1/32 in magnitude
int_core_number atan_reduced(const int_core_number& a, long& k) {
    k = 0;
    if (a.exponent >= -4) {
        long e = long(a.exponent) + 4;  // 16 a = 0.M 2^e, e from 0 to 5
        k = e == 0 ? 1 : long(a.limb[0] >> (B - e)) + long((a.limb[0] >> (B - 1 - e)) & 1);
    }
    if (k == 0) return a;
    int_core_number c = scaled(from_integer(k), -4);
    return div(sub(a, c), add(one, mul(a, c)));
}

// atan a = atan(k/16) + atan((a - k/16) / (1 + a k/16)) with k the nearest
// sixteenth of a in [0, 1], or 1/a beyond; the second argument is within
// 1/32 of 0, and the sum of the two does not cancel
int_core_number atan_of(int_core_number a) {
    bool negative = a.negative;
    a.negative = false;
    if (is_zero(a)) return zero_float(negative);
    bool inverted = compare_magnitude(a, one) > 0;
    if (inverted) a = div(one, a);
    long k;
    int_core_number t = atan_reduced(a, k);
    int_core_number sum = t;
    if (!is_zero(t)) {
        fraction s = fraction_of(mul(t, t)), p = s, plus{}, minus{};
        for (u32 n = 3; n < 200 && !is_zero(p); n += 2) {
            if (n > 3) p = mul(p, s);
            accumulate((n & 2) != 0 ? minus : plus, div_small(p, n));
        }
        sum = mul(t, one_plus(plus, minus));
    }
    sum = add(atan_sixteenths.v[k], sum);
    if (inverted) sum = sub(half_pi, sum);
    sum.negative = negative;
    return sum;
}

// sin r / r and cos r for |r| up to pi/4, by their series in s = r^2: the
// term of s^k is the one before it times s / ((2k)(2k+1)) for sin r / r,
// s / ((2k-1)(2k)) for cos r, and the signs alternate
int_core_number trig_series(const fraction& s, u32 first) {
    fraction term = div_small(s, first * (first + 1)), plus{}, minus{};
    for (u32 k = 1; k < 100 && !is_zero(term); ++k) {
        if (k > 1) term = div_small(mul(term, s), (2 * k + first - 2) * (2 * k + first - 1));
        accumulate((k & 1) != 0 ? minus : plus, term);
    }
    return one_plus(plus, minus);
}

// sin r and cos r at once for tan r: one chain of terms, s^k/(2k)! of
// cos r, each the one before it times s / ((2k-1)(2k)), and that divided
// by 2k+1 the one of sin r / r
int_core_number tan_series(const int_core_number& r, bool inverted) {
    fraction s = fraction_of(mul(r, r)), c = div_small(s, 2), sin_plus{}, sin_minus{}, cos_plus{}, cos_minus{};
    for (u32 k = 1; k < 100 && !is_zero(c); ++k) {
        bool odd = (k & 1) != 0;
        accumulate(odd ? cos_minus : cos_plus, c);
        accumulate(odd ? sin_minus : sin_plus, div_small(c, 2 * k + 1));
        c = div_small(mul(c, s), (2 * k + 1) * (2 * k + 2));
    }
    int_core_number sine = mul(r, one_plus(sin_plus, sin_minus)), cosine = one_plus(cos_plus, cos_minus);
    return inverted ? div(cosine, sine) : div(sine, cosine);
}

// |x| = r + q pi/2 (mod 2 pi) with |r| up to pi/4, for a finite x
struct reduced {
    int_core_number r;
    int quadrant;
};

reduced reduce(binary128_bits x) {
    x.high &= ~sign_bit;
    int_core_number ax = from_bits(x);
    if (compare_magnitude(ax, scaled(half_pi, -1)) < 0) return {ax, 0};
    // |x| = m 2^e; x 2/pi = sum of m b_i 2^(e-i), of which the terms with
    // i <= e - 2 are multiples of 4: from the word that holds bit e - 1 on,
    // 19 words reach at least 460 bits past m's last
    finite_parts p = parts_of(x);
    long e = p.two_power;
    long first = e - 1 > 1 ? e - 1 : 1;
    int w0 = int((first - 1) / 32);
    constexpr int words = 19;
    big_integer product{};
    for (int j = 0; j < words; ++j) {
        u64 c = two_over_pi[w0 + words - 1 - j], carry = 0;
        for (int i = 0; i < 4; ++i) {
            u64 t = c * p.m.w[i] + product.w[i + j] + carry;
            product.w[i + j] = u32(t);
            carry = t >> 32;
        }
        for (int i = 4; carry != 0 && i + j < big_words; ++i) {
            u64 t = u64(product.w[i + j]) + carry;
            product.w[i + j] = u32(t);
            carry = t >> 32;
        }
    }
    long point = 32L * (w0 + words) - e;  // the product's bits below its point
    int quadrant = (bit_of(product, point + 1) ? 2 : 0) | (bit_of(product, point) ? 1 : 0);
    bool upper_half = bit_of(product, point - 1);
    // the fraction: the bits below the point, or 1 less them in the upper half
    big_integer fraction = product;
    for (long i = point; i < 32L * big_words; ++i) fraction.w[i / 32] &= ~(1u << (i % 32));
    if (upper_half) {
        ++quadrant;
        u64 carry = 1;
        for (int i = 0; i < big_words; ++i) {
            u64 t = u64(u32(~fraction.w[i])) + carry;
            fraction.w[i] = u32(t);
            carry = t >> 32;
        }
        for (long i = point; i < 32L * big_words; ++i) fraction.w[i / 32] &= ~(1u << (i % 32));
    }
    int_core_number r = mul(from_big(fraction, -point, upper_half), half_pi);
    return {r, quadrant & 3};
}

// the odd integer test of a finite binary128 value: 0 not an integer, 1 an
// even one, 2 an odd one
int integer_kind(binary128_bits y) {
    if (is_zero(y)) return 1;
    finite_parts p = parts_of(y);
    if (p.two_power > 0) return 1;
    if (p.two_power < -112) return 0;
    for (long i = 0; i < -p.two_power; ++i)
        if (bit_of(p.m, i)) return 0;
    return bit_of(p.m, -p.two_power) ? 2 : 1;
}

// |x|^y by products for an integer y: exact where every partial power fits
// 320 bits
int_core_number integer_power(int_core_number x, long n) {
    bool reciprocal = n < 0;
    unsigned long u = reciprocal ? 0ul - (unsigned long)(n) : (unsigned long)(n);
    x.negative = false;
    int_core_number r = one;
    while (u != 0) {
        if ((u & 1) != 0) r = mul(r, x);
        u >>= 1;
        if (u != 0) x = mul(x, x);
    }
    return reciprocal ? div(one, r) : r;
}

bool magnitude_below_one(binary128_bits x) { return (x.high & ~sign_bit) < 0x3fff000000000000ull; }
bool magnitude_is_one(binary128_bits x) { return (x.high & ~sign_bit) == 0x3fff000000000000ull && x.low == 0; }

}  // namespace

binary128_bits int_core_exp(binary128_bits x) {
    if (is_nan(x)) return quiet(x);
    if (is_inf(x)) return is_negative(x) ? zero_bits(false) : x;
    int_core_number t = from_bits(x);
    if (!below(t, 15)) return is_negative(x) ? zero_bits(false) : infinity(false);  // |x| >= 2^14
    return to_bits(exp_of(t));
}

namespace {
binary128_bits logarithm(binary128_bits x, const int_core_number* inverse_base_ln) {
    if (is_nan(x)) return quiet(x);
    if (is_zero(x)) return infinity(true);
    if (is_negative(x)) return default_nan;
    if (is_inf(x)) return x;
    int_core_number v = ln_of(from_bits(x));
    return to_bits(inverse_base_ln != nullptr ? mul(v, *inverse_base_ln) : v);
}
}  // namespace

binary128_bits int_core_log(binary128_bits x) { return logarithm(x, nullptr); }
binary128_bits int_core_log10(binary128_bits x) { return logarithm(x, &inverse_ln10); }
binary128_bits int_core_log2(binary128_bits x) { return logarithm(x, &inverse_ln2); }

namespace {
enum class trig { sin, cos, tan };
binary128_bits trigonometric(binary128_bits x, trig f) {
    if (is_nan(x)) return quiet(x);
    if (is_inf(x)) return default_nan;
    if (is_zero(x)) return f == trig::cos ? one_bits : x;
    reduced d = reduce(x);
    int_core_number v;
    if (f == trig::tan) {
        v = tan_series(d.r, (d.quadrant & 1) != 0);
        if ((d.quadrant & 1) != 0) v = negated(v);
    } else {
        // sin or cos of the reduced angle, by the quadrant and the function
        bool sine = ((d.quadrant & 1) == 0) == (f == trig::sin);
        fraction s = fraction_of(mul(d.r, d.r));
        v = sine ? mul(d.r, trig_series(s, 2)) : trig_series(s, 1);
        if (f == trig::sin ? d.quadrant >= 2 : d.quadrant == 1 || d.quadrant == 2) v = negated(v);
    }
    if (f != trig::cos && is_negative(x)) v = negated(v);
    return to_bits(v);
}
}  // namespace

binary128_bits int_core_sin(binary128_bits x) { return trigonometric(x, trig::sin); }
binary128_bits int_core_cos(binary128_bits x) { return trigonometric(x, trig::cos); }
binary128_bits int_core_tan(binary128_bits x) { return trigonometric(x, trig::tan); }

binary128_bits int_core_atan(binary128_bits x) {
    if (is_nan(x)) return quiet(x);
    if (is_inf(x)) {
        int_core_number v = half_pi;
        v.negative = is_negative(x);
        return to_bits(v);
    }
    if (is_zero(x)) return x;
    return to_bits(atan_of(from_bits(x)));
}

namespace {
// acos m for m in [0, 1): 2 atan(sqrt((1-m)/(1+m))), that root as
// (1-m)/sqrt((1-m)(1+m)), at most 1, so that atan takes no reciprocal
int_core_number acos_of_magnitude(const int_core_number& m) {
    int_core_number below_one = sub(one, m);
    return scaled(atan_of(mul(below_one, inverse_square_root(mul(below_one, add(one, m))))), 1);
}
}  // namespace

// asin x = atan(x/sqrt(1-x^2)) up to |x| = 1/2, where that quotient is at
// most 0.58, and pi/2 - acos|x| beyond, at least 0.52
binary128_bits int_core_asin(binary128_bits x) {
    if (is_nan(x)) return quiet(x);
    if (is_zero(x)) return x;
    if (!magnitude_below_one(x) && !magnitude_is_one(x)) return default_nan;
    int_core_number v = half_pi;
    if (!magnitude_is_one(x)) {
        int_core_number m = from_bits(x);
        m.negative = false;
        if (m.exponent <= -1 || (m.exponent == 0 && compare_magnitude(m, scaled(one, -1)) == 0))
            v = atan_of(mul(m, inverse_square_root(mul(sub(one, m), add(one, m)))));
        else
            v = sub(half_pi, acos_of_magnitude(m));
    }
    v.negative = is_negative(x);
    return to_bits(v);
}

// acos x = acos|x| for x >= 0, pi - acos|x| below
binary128_bits int_core_acos(binary128_bits x) {
    if (is_nan(x)) return quiet(x);
    if (!magnitude_below_one(x) && !magnitude_is_one(x)) return default_nan;
    if (magnitude_is_one(x)) return is_negative(x) ? to_bits(scaled(half_pi, 1)) : zero_bits(false);
    int_core_number m = from_bits(x);
    m.negative = false;
    int_core_number v = acos_of_magnitude(m);
    return to_bits(is_negative(x) ? sub(scaled(half_pi, 1), v) : v);
}

binary128_bits int_core_pow(binary128_bits x, binary128_bits y) {
    if (is_zero(y) || (x.high == one_bits.high && x.low == 0)) return one_bits;
    if (is_nan(x) || is_nan(y)) return either_nan(x, y);
    int kind = is_inf(y) ? 1 : integer_kind(y);
    bool odd = kind == 2;
    bool y_negative = is_negative(y);
    if (is_zero(x)) return y_negative ? infinity(odd && is_negative(x)) : zero_bits(odd && is_negative(x));
    if (is_inf(y)) {
        if (magnitude_is_one(x)) return one_bits;
        return magnitude_below_one(x) != y_negative ? zero_bits(false) : infinity(false);
    }
    bool negative = is_negative(x) && odd;
    if (is_inf(x)) {
        if (is_negative(x)) return y_negative ? zero_bits(negative) : infinity(negative);
        return y_negative ? zero_bits(false) : x;
    }
    if (is_negative(x) && kind == 0) return default_nan;
    int_core_number ax = from_bits(x), vy = from_bits(y);
    ax.negative = false;
    int_core_number v;
    // an integer exponent up to 4096 by products, where the exact ties lie
    if (kind != 0 && below(vy, 13)) {
        finite_parts p = parts_of(y);
        long n = 0;
        for (long i = 12; i >= 0; --i) n = 2 * n + (bit_of(p.m, i - p.two_power) ? 1 : 0);
        v = integer_power(ax, y_negative ? -n : n);
    } else {
        int_core_number t = mul(vy, ln_of(ax));
        if (!below(t, 15)) return t.negative ? zero_bits(negative) : infinity(negative);
        v = exp_of(t);
    }
    v.negative = negative;
    return to_bits(v);
}

binary128_bits int_core_mul(binary128_bits x, binary128_bits y) {
    if (is_nan(x) || is_nan(y)) return either_nan(y, x);
    bool negative = is_negative(x) != is_negative(y);
    if (is_inf(x) || is_inf(y)) return is_zero(x) || is_zero(y) ? default_nan : infinity(negative);
    int_core_number v = mul(from_bits(x), from_bits(y));
    v.negative = negative;
    return to_bits(v);
}

binary128_bits int_core_reduced(int_core_series series, binary128_bits x) {
    if (is_nan(x) || is_inf(x) || is_zero(x)) return zero_bits(false);
    int_core_number a = from_bits(x);
    a.negative = false;
    long k;
    switch (series) {
    case int_core_series::exp: return below(a, 15) ? to_bits(exp_reduced(from_bits(x), k)) : zero_bits(false);
    case int_core_series::ln: {
        int j;
        return is_negative(x) ? zero_bits(false) : to_bits(ln_reduced(a, k, j));
    }
    case int_core_series::atan: return to_bits(atan_reduced(compare_magnitude(a, one) > 0 ? div(one, a) : a, k));
    case int_core_series::angle: return to_bits(reduce(x).r);
    }
    return zero_bits(false);
}

// The library's accurate phase (math_core.h).
binary128_bits core_exp(binary128_bits x) { return int_core_exp(x); }
binary128_bits core_log(binary128_bits x) { return int_core_log(x); }
binary128_bits core_log10(binary128_bits x) { return int_core_log10(x); }
binary128_bits core_log2(binary128_bits x) { return int_core_log2(x); }
binary128_bits core_sin(binary128_bits x) { return int_core_sin(x); }
binary128_bits core_cos(binary128_bits x) { return int_core_cos(x); }
binary128_bits core_tan(binary128_bits x) { return int_core_tan(x); }
binary128_bits core_asin(binary128_bits x) { return int_core_asin(x); }
binary128_bits core_acos(binary128_bits x) { return int_core_acos(x); }
binary128_bits core_atan(binary128_bits x) { return int_core_atan(x); }
binary128_bits core_pow(binary128_bits x, binary128_bits y) { return int_core_pow(x, y); }
binary128_bits core_mul(binary128_bits x, binary128_bits y) { return int_core_mul(x, y); }
