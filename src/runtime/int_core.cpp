#include "runtime/int_core.h"

#include <bit>
#include <cstdint>

#include "runtime/math_core.h"
#include "runtime/int_core_number.h"
#include "runtime/int_core_tables.h"

// How exact it is. A sum, product or quotient by a small integer of the
// 384-bit numbers below is the exact result truncated once, within 2^-382
// of it (a sum of opposite signs keeps a guard limb, and is exact where it
// cancels, the exponents then differing by one at most); a reciprocal and
// a square root take Newton's steps from a start of 30 bits to past 480,
// within 2^-379. From these, relative errors:
//  - exp(t), |t| < 2^14: t - k ln 2 with ln 2 to 384 bits and |k| < 2^15
//    is within 2^-368 of the reduced argument, the relative error that
//    gives e^t; k is the nearest integer to t/ln 2 where that quotient is
//    1 or more in magnitude, else 0, so the argument is below ln 2 in
//    magnitude, and its series of at most 100 terms adds under 2^-372;
//  - ln x: 2 atanh((y-1)/(y+1)) for y = x 2^-k in [0.707, 1.415), y-1 and
//    y+1 exact, the quotient within 2^-379 and the series under 2^-375, then
//    k ln 2, which where k is not 0 is at least 0.69 against the sum's 0.35,
//    so nothing cancels: under 2^-373, and log10 and log2 one quotient more;
//  - sin, cos and tan: the fraction of the quarter turn is the argument's
//    product with the 2/pi bits of 16,960, past 460 of which nothing is
//    taken, so it is within 2^-459 absolutely; the closest a value of 113
//    bits with any binary128 exponent comes to a multiple of pi/2 is about
//    2^-(113+15) by the usual estimate (2^-61 is the known worst case of
//    the doubles), so the reduced argument is within 2^-320 of itself even
//    there, and far closer for the extended arguments the library gives it
//    (below pi/4 the argument itself is used). The series add under 2^-375;
//  - atan a: a reciprocal above 1, then atan(k/16) (from the table) plus the
//    series of t = (a - k/16)/(1 + a k/16), |t| <= 1/32; an error in a is an
//    absolute one in t, and the sum is at least 0.062 where k is not 0:
//    under 2^-374. asin and acos are atan of 1-x and 1+x, which are exact,
//    through a product, a quotient and a square root, and atan's condition
//    number is at most 1: under 2^-372;
//  - x^n for an integer |n| < 4096: 24 products at most and a reciprocal,
//    under 2^-377, and exact where every partial product fits 384 bits;
//    x^y otherwise as exp(y ln x), y ln x of magnitude under 2^14 and so
//    within 2^-356 absolutely, which is the relative error of the value.
// So every value is within 2^-355 of itself of the true one, while a
// binary128 unit is at least 2^-113 of it: it is rounded to the wrong
// neighbour only where the true value lies within 2^-242 units of a
// binary128 midpoint (in the subnormal range the units are larger still).
// The exact ties of the powers are made exactly, and rounded to even.

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
constexpr int L = int_core_limbs;

// ---- the 384-bit numbers

constexpr int_core_number zero_float(bool negative) {
    int_core_number r{};
    r.negative = negative;
    return r;
}

constexpr int_core_number one_float() {
    int_core_number r{};
    r.limb[0] = 0x80000000u;
    r.exponent = 1;
    return r;
}

constexpr int_core_number one = one_float();

bool is_zero(const int_core_number& a) { return a.limb[0] == 0; }

int_core_number negated(int_core_number a) {
    a.negative = !a.negative;
    return a;
}

int_core_number scaled(int_core_number a, long two_power) {
    if (!is_zero(a)) a.exponent = std::int32_t(a.exponent + two_power);
    return a;
}

// the 32 bits of s (n limbs, most significant first) from bit pos on,
// bit 0 being the top bit of s[0]; bits outside s are zeros
u32 word_at(const u32* s, int n, long pos) {
    long w = pos >= 0 ? pos / 32 : -((31 - pos) / 32);
    int r = int(pos - 32 * w);
    u64 hi = w >= 0 && w < n ? s[w] : 0;
    u64 lo = w + 1 >= 0 && w + 1 < n ? s[w + 1] : 0;
    return u32((((hi << 32) | lo) << r) >> 32);
}

// 0.s * 2^exponent for n limbs of s, truncated to the number's limbs
int_core_number from_limbs(const u32* s, int n, long exponent, bool negative) {
    int z = 0;
    while (z < n && s[z] == 0) ++z;
    if (z == n) return zero_float(negative);
    long shift = 32L * z + std::countl_zero(s[z]);
    int_core_number r;
    for (int i = 0; i < L; ++i) r.limb[i] = word_at(s, n, shift + 32L * i);
    r.exponent = std::int32_t(exponent - shift);
    r.negative = negative;
    return r;
}

int_core_number from_integer(std::int64_t i) {
    u64 u = i < 0 ? 0 - u64(i) : u64(i);
    u32 s[2] = {u32(u >> 32), u32(u)};
    return from_limbs(s, 2, 64, i < 0);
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
    if (d > 32L * (L + 1)) return a;
    // a carry limb, a's limbs, a guard limb
    constexpr int n = L + 2;
    u32 x[n] = {}, y[n] = {};
    for (int i = 0; i < L; ++i) x[i + 1] = a.limb[i];
    for (int i = 1; i < n; ++i) y[i] = word_at(b.limb, L, 32L * (i - 1) - d);
    if (a.negative == b.negative) {
        u64 carry = 0;
        for (int i = n - 1; i >= 0; --i) {
            u64 t = u64(x[i]) + y[i] + carry;
            x[i] = u32(t);
            carry = t >> 32;
        }
    } else {
        u64 borrow = 0;
        for (int i = n - 1; i >= 0; --i) {
            u64 t = u64(x[i]) - y[i] - borrow;
            x[i] = u32(t);
            borrow = (t >> 32) != 0 ? 1 : 0;
        }
    }
    return from_limbs(x, n, long(a.exponent) + 32, a.negative);
}

int_core_number sub(const int_core_number& a, const int_core_number& b) { return add(a, negated(b)); }

int_core_number mul(const int_core_number& a, const int_core_number& b) {
    bool negative = a.negative != b.negative;
    if (is_zero(a) || is_zero(b)) return zero_float(negative);
    u32 p[2 * L] = {};
    for (int i = L - 1; i >= 0; --i) {
        u64 carry = 0;
        for (int j = L - 1; j >= 0; --j) {
            u64 t = u64(a.limb[i]) * b.limb[j] + p[i + j + 1] + carry;
            p[i + j + 1] = u32(t);
            carry = t >> 32;
        }
        p[i] = u32(carry);
    }
    return from_limbs(p, 2 * L, long(a.exponent) + b.exponent, negative);
}

int_core_number div_small(const int_core_number& a, u32 d) {
    u32 q[L + 1];
    u64 rest = 0;
    for (int i = 0; i < L; ++i) {
        u64 t = (rest << 32) | a.limb[i];
        q[i] = u32(t / d);
        rest = t % d;
    }
    q[L] = u32((rest << 32) / d);
    return from_limbs(q, L + 1, a.exponent, a.negative);
}

// 1/b for b other than zero: Newton's steps y + y (1 - b y) from a 31-bit
// start, each doubling the bits that are right, to past the number's 384
int_core_number reciprocal(const int_core_number& b) {
    u64 start = ~0ull / b.limb[0];  // 2^64 / 0.B's top 32 bits: 2^32 / 0.B within 2^-31 of it
    int_core_number y = scaled(from_integer(std::int64_t(start)), -32 - long(b.exponent));
    y.negative = b.negative;
    for (int i = 0; i < 4; ++i) y = add(y, mul(y, sub(one, mul(b, y))));
    return y;
}

int_core_number div(const int_core_number& a, const int_core_number& b) { return mul(a, reciprocal(b)); }

// ---- integers of up to 28 limbs, least significant first

constexpr int big_limbs = 28;
struct big_integer {
    u32 w[big_limbs];
};

bool bit_of(const big_integer& a, long i) {
    return i >= 0 && i < 32L * big_limbs && ((a.w[i / 32] >> (i % 32)) & 1) != 0;
}

// a * 2^scale
int_core_number from_big(const big_integer& a, long scale, bool negative) {
    u32 s[big_limbs];
    for (int i = 0; i < big_limbs; ++i) s[i] = a.w[big_limbs - 1 - i];
    return from_limbs(s, big_limbs, 32L * big_limbs + scale, negative);
}

// the square root of a positive a: Newton's steps y + y (1 - a y^2) / 2
// toward 1/sqrt(a) from a 32-bit start, then a y
int_core_number square_root(const int_core_number& a) {
    // a = 0.M 2^e = m 2^(e + k), with k making e + k even and m = 0.M 2^-k
    // in [1/4, 1)
    int k = (a.exponent & 1) == 0 ? 0 : 1;
    u64 top = ((u64(a.limb[0]) << 32) | a.limb[1]) >> k;  // m 2^64
    u64 root = 0;                                         // sqrt(m) 2^32, from below
    for (int bit = 31; bit >= 0; --bit) {
        u64 trial = root | (1ull << bit);
        if (trial * trial <= top) root = trial;
    }
    // 1/sqrt(m) 2^31 within 2^-30 of it, times 2^-(e + k)/2
    int_core_number y = scaled(from_integer(std::int64_t((1ull << 63) / root)), -31 - (long(a.exponent) + k) / 2);
    for (int i = 0; i < 5; ++i) y = add(y, scaled(mul(y, sub(one, mul(a, mul(y, y)))), -1));
    return mul(a, y);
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
    finite_parts p = parts_of(b);
    return from_big(p.m, p.two_power, p.negative);
}

// rounded to the nearest binary128 value, ties to even, with its subnormals
binary128_bits to_bits(const int_core_number& x) {
    if (is_zero(x)) return zero_bits(x.negative);
    long top = long(x.exponent) - 1;  // x lies in [2^top, 2^(top+1))
    if (top > 16383) return infinity(x.negative);
    long precision = top >= -16382 ? 113 : top + 16495;
    if (precision < 0) return zero_bits(x.negative);
    // the significand's first 128 bits and whether any later bit is set
    u64 hi = (u64(x.limb[0]) << 32) | x.limb[1], lo = (u64(x.limb[2]) << 32) | x.limb[3];
    bool sticky = false;
    for (int i = 4; i < L; ++i) sticky = sticky || x.limb[i] != 0;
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

bool below(const int_core_number& t, long two_power) { return is_zero(t) || long(t.exponent) < two_power; }

// t = k ln 2 + r with k the nearest integer to t/ln 2 where |t/ln 2| is 1
// or more, else 0: r, below ln 2 in magnitude (ln2/2 from |t| = ln 2 on)
int_core_number exp_reduced(const int_core_number& t, long& k) {
    int_core_number q = div(t, int_core_ln2);
    k = 0;
    if (q.exponent > 0) {
        int e = q.exponent;  // at most 17
        k = long(q.limb[0] >> (32 - e)) + long((q.limb[0] >> (31 - e)) & 1);
        if (q.negative) k = -k;
    }
    return sub(t, mul(from_integer(k), int_core_ln2));
}

// e^t for |t| below 2^16
int_core_number exp_of(const int_core_number& t) {
    if (is_zero(t)) return one;
    long k;
    int_core_number r = exp_reduced(t, k);
    int_core_number sum = one, term = one;
    for (u32 n = 1; n < 400; ++n) {
        term = div_small(mul(term, r), n);
        if (below(term, long(sum.exponent) - 400)) break;
        sum = add(sum, term);
    }
    return scaled(sum, k);
}

// x = y 2^k with y in [sqrt2/2, sqrt2): (y-1)/(y+1), up to 0.1716 in
// magnitude, whose 2 atanh is ln y
int_core_number ln_reduced(const int_core_number& x, long& k) {
    int_core_number y = x;
    k = long(x.exponent) - 1;
    y.exponent = 1;
    y.negative = false;
    if (y.limb[0] > u32(sqrt_two_mant >> 32)) {
        y.exponent = 0;
        ++k;
    }
    return div(sub(y, one), add(y, one));
}

// ln x for x > 0
int_core_number ln_of(const int_core_number& x) {
    long k;
    int_core_number t = ln_reduced(x, k);
    int_core_number sum = t;
    if (!is_zero(t)) {
        int_core_number s = mul(t, t), p = t;
        for (u32 n = 3; n < 1000; n += 2) {
            p = mul(p, s);
            int_core_number term = div_small(p, n);
            if (below(term, long(sum.exponent) - 400)) break;
            sum = add(sum, term);
        }
    }
    return add(scaled(sum, 1), mul(from_integer(k), int_core_ln2));
}

// a in [0, 1] = k/16 + d with k the nearest integer to 16 a: t = (a -
// k/16) / (1 + a k/16), up to 1/32 in magnitude
int_core_number atan_reduced(const int_core_number& a, long& k) {
    k = 0;
    if (a.exponent >= -4) {
        long e = long(a.exponent) + 4;  // 16 a = 0.M 2^e, e from 0 to 5
        k = e == 0 ? 1 : long(a.limb[0] >> (32 - e)) + long((a.limb[0] >> (31 - e)) & 1);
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
    int_core_number s = negated(mul(t, t)), p = t, sum = t;
    for (u32 n = 3; n < 1000 && !is_zero(t); n += 2) {
        p = mul(p, s);
        int_core_number term = div_small(p, n);
        if (below(term, long(sum.exponent) - 400)) break;
        sum = add(sum, term);
    }
    sum = add(int_core_atan_sixteenths[k], sum);
    if (inverted) sum = sub(int_core_half_pi, sum);
    sum.negative = negative;
    return sum;
}

// sin r and cos r for |r| up to pi/4, by their series
int_core_number sin_series(const int_core_number& r) {
    int_core_number s = negated(mul(r, r)), term = r, sum = r;
    for (u32 k = 1; k < 200; ++k) {
        term = div_small(mul(term, s), (2 * k) * (2 * k + 1));
        if (below(term, long(sum.exponent) - 400)) break;
        sum = add(sum, term);
    }
    return sum;
}

int_core_number cos_series(const int_core_number& r) {
    int_core_number s = negated(mul(r, r)), term = one, sum = one;
    for (u32 k = 1; k < 200; ++k) {
        term = div_small(mul(term, s), (2 * k - 1) * (2 * k));
        if (below(term, long(sum.exponent) - 400)) break;
        sum = add(sum, term);
    }
    return sum;
}

// |x| = r + q pi/2 (mod 2 pi) with |r| up to pi/4, for a finite x
struct reduced {
    int_core_number r;
    int quadrant;
};

reduced reduce(binary128_bits x) {
    x.high &= ~sign_bit;
    int_core_number ax = from_bits(x);
    if (compare_magnitude(ax, scaled(int_core_half_pi, -1)) < 0) return {ax, 0};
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
        for (int i = 4; carry != 0 && i + j < big_limbs; ++i) {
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
    for (long i = point; i < 32L * big_limbs; ++i) fraction.w[i / 32] &= ~(1u << (i % 32));
    if (upper_half) {
        ++quadrant;
        u64 carry = 1;
        for (int i = 0; i < big_limbs; ++i) {
            u64 t = u64(u32(~fraction.w[i])) + carry;
            fraction.w[i] = u32(t);
            carry = t >> 32;
        }
        for (long i = point; i < 32L * big_limbs; ++i) fraction.w[i / 32] &= ~(1u << (i % 32));
    }
    int_core_number r = mul(from_big(fraction, -point, upper_half), int_core_half_pi);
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
// 384 bits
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
binary128_bits logarithm(binary128_bits x, const int_core_number* base_ln) {
    if (is_nan(x)) return quiet(x);
    if (is_zero(x)) return infinity(true);
    if (is_negative(x)) return default_nan;
    if (is_inf(x)) return x;
    int_core_number v = ln_of(from_bits(x));
    return to_bits(base_ln != nullptr ? div(v, *base_ln) : v);
}
}  // namespace

binary128_bits int_core_log(binary128_bits x) { return logarithm(x, nullptr); }
binary128_bits int_core_log10(binary128_bits x) { return logarithm(x, &int_core_ln10); }
binary128_bits int_core_log2(binary128_bits x) { return logarithm(x, &int_core_ln2); }

namespace {
enum class trig { sin, cos, tan };
binary128_bits trigonometric(binary128_bits x, trig f) {
    if (is_nan(x)) return quiet(x);
    if (is_inf(x)) return default_nan;
    if (is_zero(x)) return f == trig::cos ? one_bits : x;
    reduced d = reduce(x);
    int_core_number v;
    switch (f) {
    case trig::sin:
        v = (d.quadrant & 1) == 0 ? sin_series(d.r) : cos_series(d.r);
        if (d.quadrant >= 2) v = negated(v);
        if (is_negative(x)) v = negated(v);
        break;
    case trig::cos:
        v = (d.quadrant & 1) == 0 ? cos_series(d.r) : sin_series(d.r);
        if (d.quadrant == 1 || d.quadrant == 2) v = negated(v);
        break;
    case trig::tan:
        v = (d.quadrant & 1) == 0 ? div(sin_series(d.r), cos_series(d.r))
                                  : negated(div(cos_series(d.r), sin_series(d.r)));
        if (is_negative(x)) v = negated(v);
        break;
    }
    return to_bits(v);
}
}  // namespace

binary128_bits int_core_sin(binary128_bits x) { return trigonometric(x, trig::sin); }
binary128_bits int_core_cos(binary128_bits x) { return trigonometric(x, trig::cos); }
binary128_bits int_core_tan(binary128_bits x) { return trigonometric(x, trig::tan); }

binary128_bits int_core_atan(binary128_bits x) {
    if (is_nan(x)) return quiet(x);
    if (is_inf(x)) {
        int_core_number v = int_core_half_pi;
        v.negative = is_negative(x);
        return to_bits(v);
    }
    if (is_zero(x)) return x;
    return to_bits(atan_of(from_bits(x)));
}

binary128_bits int_core_asin(binary128_bits x) {
    if (is_nan(x)) return quiet(x);
    if (is_zero(x)) return x;
    if (!magnitude_below_one(x) && !magnitude_is_one(x)) return default_nan;
    int_core_number v = int_core_half_pi;
    if (!magnitude_is_one(x)) {
        int_core_number a = from_bits(x);
        v = atan_of(div(a, square_root(mul(sub(one, a), add(one, a)))));
    }
    v.negative = is_negative(x);
    return to_bits(v);
}

binary128_bits int_core_acos(binary128_bits x) {
    if (is_nan(x)) return quiet(x);
    if (!magnitude_below_one(x) && !magnitude_is_one(x)) return default_nan;
    if (magnitude_is_one(x)) return is_negative(x) ? to_bits(scaled(int_core_half_pi, 1)) : zero_bits(false);
    int_core_number a = from_bits(x);
    return to_bits(scaled(atan_of(square_root(div(sub(one, a), add(one, a)))), 1));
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
    case int_core_series::ln: return is_negative(x) ? zero_bits(false) : to_bits(ln_reduced(a, k));
    case int_core_series::atan: return to_bits(atan_reduced(compare_magnitude(a, one) > 0 ? div(one, a) : a, k));
    case int_core_series::angle: return to_bits(reduce(x).r);
    }
    return zero_bits(false);
}

#ifdef PLOVIK_INT_CORE
// The build's accurate phase.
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
#endif
