/*
 * Adds, multiplies, divides, compares, floors and converts extended values with integer operations
 * alone. The arithmetic routines settle NaNs, infinities and zeros first, so that what follows
 * sees only finite nonzero operands. They then build a 128-bit significand with a power of two,
 * any lost tail folded into bit 0, and hand it to normalize_round, which moves the leading one to
 * bit 127 for round_pack to round once. Conversion to double does its own rounding, while the
 * comparison operators share one four-way compare.
 */
#include "runtime/soft_extended.h"

#include <utility>

#include "runtime/int128.h"

namespace {

constexpr int bias = 16383;
constexpr int max_field = 0x7fff;
constexpr std::uint64_t integer_bit = 1ull << 63;
constexpr std::uint64_t quiet_bit = 1ull << 62;

soft_extended make(bool negative, int field, std::uint64_t mant) {
    return soft_extended::from_bits(mant, std::uint16_t((negative ? 0x8000 : 0) | field));
}

bool sign_of(soft_extended a) { return (a.sign_exp & 0x8000) != 0; }
int field_of(soft_extended a) { return a.sign_exp & 0x7fff; }
bool is_zero(soft_extended a) { return field_of(a) == 0 && a.mant == 0; }
bool is_signalling(soft_extended a) { return ext_isnan(a) && (a.mant & quiet_bit) == 0; }

soft_extended infinity(bool negative) { return make(negative, max_field, integer_bit); }
soft_extended zero(bool negative) { return make(negative, 0, 0); }

// the result of an invalid operation
soft_extended default_nan() { return make(true, max_field, integer_bit | quiet_bit); }

soft_extended quieted(soft_extended a) { return soft_extended::from_bits(a.mant | quiet_bit, a.sign_exp); }

// The NaN an operation with a NaN operand gives: a quiet NaN before a
// signalling one, else the larger significand, and on a tie the positive.
soft_extended propagate(soft_extended a, soft_extended b) {
    // At least one operand must be a NaN here: if b is not one, a is taken to be.
    if (!ext_isnan(b)) return quieted(a);
    if (!ext_isnan(a)) return quieted(b);
    if (is_signalling(a) != is_signalling(b)) return is_signalling(a) ? b : a;
    std::uint64_t fa = a.mant & ~quiet_bit, fb = b.mant & ~quiet_bit;
    if (fa == fb) return quieted(sign_of(a) ? b : a);
    return quieted(fb > fa ? b : a);
}

// x shifted right by n, the bits shifted out gathered in bit 0
u128 shift_right_sticky(u128 x, int n) {
    // The gathered bit keeps an inexact tail distinguishable from an exact tie. For example,
    // binary 1011 shifted by 2 leaves 10 and loses 11, so the result is 11. Shifts of 128 or more
    // are caught before the shift operators see them.
    if (n <= 0) return x;
    if (n >= 128) return x != 0 ? 1 : 0;
    u128 lost = x & ((u128(1) << n) - 1);
    return (x >> n) | (lost != 0 ? 1 : 0);
}

int leading_zeros(u128 x) {
    std::uint64_t high = std::uint64_t(x >> 64);
    // Zero gives 128, which is why normalize_round requires a nonzero significand before shifting
    // by this count.
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(std::uint64_t(x));
}

// Rounds sig * 2^(field - bias - 127) to the format, sig having its leading
// one in bit 127 and any inexact rest below the rounding point as a one in
// bit 0. A field below 1 is a value below the normal range, rounded on the
// subnormal grid.
soft_extended round_pack(bool negative, int field, u128 sig) {
    // Fields 0 and 1 share one scale, so the value is moved onto field 1's grid. This precedes the
    // rounding below, so a subnormal result is rounded only once.
    if (field < 1) {
        sig = shift_right_sticky(sig, 1 - field);
        field = 1;
    }
    std::uint64_t m = std::uint64_t(sig >> 64);
    std::uint64_t rest = std::uint64_t(sig);
    constexpr std::uint64_t half = 1ull << 63;
    // The upper half is the kept significand and the lower half the remainder; an exact half goes
    // up only when the kept part is odd.
    if (rest > half || (rest == half && (m & 1) != 0)) {
        // An all-ones significand wraps to 0 when incremented, which stands for 2^64: the leading
        // one is restored and the exponent raised by one.
        if (++m == 0) {
            m = integer_bit;
            ++field;
        }
    }
    // Tested after the carry, since rounding up can itself push the largest finite value to
    // infinity.
    if (field >= max_field) return infinity(negative);
    // Without the integer bit the value is still subnormal and takes field 0; a subnormal that
    // rounded up to 2^63 keeps field 1 and becomes the smallest normal.
    return make(negative, (m & integer_bit) != 0 ? field : 0, m);
}

// Rounds sig * 2^k, sig not 0.
soft_extended normalize_round(bool negative, int k, u128 sig) {
    int lz = leading_zeros(sig);
    // The leading one sits at bit 127 - lz, so its exponent is 127 - lz + k. For 1.0 * 1.0, sig is
    // 2^126 and k is -126, so lz is 1 and the field comes out as the bias, which is 1.0 again.
    return round_pack(negative, 127 - lz + k + bias, sig << lz);
}

// The exponent of a finite value's significand bit 0: value = mant * 2^k.
int scale_of(soft_extended a) {
    int f = field_of(a);
    // Field 0 uses the exponent of field 1, and 63 moves the scale from the integer bit down to
    // bit 0.
    return (f == 0 ? 1 : f) - bias - 63;
}

soft_extended add(soft_extended a, soft_extended b) {
    if (ext_isnan(a) || ext_isnan(b)) return propagate(a, b);
    bool sa = sign_of(a), sb = sign_of(b);
    if (ext_isinf(a)) return ext_isinf(b) && sa != sb ? default_nan() : a;
    if (ext_isinf(b)) return b;
    if (is_zero(a) && is_zero(b)) return zero(sa && sb);
    if (is_zero(a)) return b;
    if (is_zero(b)) return a;
    int ka = scale_of(a), kb = scale_of(b);
    // Placing the significands 62 bits up leaves room below for the bits of the smaller operand
    // and two bits above, so the sum cannot overflow 128 bits.
    u128 xa = u128(a.mant) << 62, xb = u128(b.mant) << 62;
    // The operand with the larger scale goes first, so only the other is shifted right; the signs
    // move with their significands.
    if (ka < kb) {
        std::swap(ka, kb);
        std::swap(xa, xb);
        std::swap(sa, sb);
    }
    xb = shift_right_sticky(xb, ka - kb);
    u128 sig;
    bool negative = sa;
    if (sa == sb) {
        sig = xa + xb;
    } else if (xa >= xb) {
        sig = xa - xb;
    } else {
        sig = xb - xa;
        negative = sb;
    }
    // Exact cancellation gives positive zero whatever the operands' signs, and normalize_round
    // cannot take 0.
    if (sig == 0) return zero(false);
    return normalize_round(negative, ka - 62, sig);
}

soft_extended multiply(soft_extended a, soft_extended b) {
    if (ext_isnan(a) || ext_isnan(b)) return propagate(a, b);
    bool negative = sign_of(a) != sign_of(b);
    if (ext_isinf(a) || ext_isinf(b)) return is_zero(a) || is_zero(b) ? default_nan() : infinity(negative);
    if (is_zero(a) || is_zero(b)) return zero(negative);
    // The 128-bit product is exact, so the only rounding is the final one. Subnormal operands need
    // no preparation, as normalize_round finds the leading one wherever it lies.
    return normalize_round(negative, scale_of(a) + scale_of(b), u128(a.mant) * b.mant);
}

soft_extended divide(soft_extended a, soft_extended b) {
    if (ext_isnan(a) || ext_isnan(b)) return propagate(a, b);
    bool negative = sign_of(a) != sign_of(b);
    if (ext_isinf(a)) return ext_isinf(b) ? default_nan() : infinity(negative);
    if (ext_isinf(b)) return zero(negative);
    if (is_zero(b)) return is_zero(a) ? default_nan() : infinity(negative);
    if (is_zero(a)) return zero(negative);
    int ka = scale_of(a), kb = scale_of(b);
    int la = std::countl_zero(a.mant), lb = std::countl_zero(b.mant);
    // With both top bits set, ma / mb lies between 1/2 and 2, so the first quotient fits 65 bits.
    std::uint64_t ma = a.mant << la, mb = b.mant << lb;
    // 65 quotient bits, then 64 more from the remainder
    u128 n = u128(ma) << 64;
    u128 q = n / mb;
    u128 r = n % mb;
    // The remainder is below mb and so below 2^64, which lets it move up 64 bits without loss.
    u128 n2 = r << 64;
    std::uint64_t q2 = std::uint64_t(n2 / mb);
    bool inexact = (q2 & 3) != 0 || n2 % mb != 0;
    // The two parts form up to 129 quotient bits; dropping the lowest two makes them fit, and
    // those bits join the remainder in the sticky bit. The result is ma * 2^126 / mb, hence the
    // -126 in the exponent.
    u128 sig = (q << 62) | (q2 >> 2) | (inexact ? 1 : 0);
    return normalize_round(negative, (ka - la) - (kb - lb) - 126, sig);
}

// -1 below, 0 equal, 1 above, 2 unordered
int compare(soft_extended a, soft_extended b) {
    if (ext_isnan(a) || ext_isnan(b)) return 2;
    if (is_zero(a) && is_zero(b)) return 0;
    bool sa = sign_of(a), sb = sign_of(b);
    if (sa != sb) return sa ? -1 : 1;
    // With the field above the significand, magnitudes order as plain integers; two negative
    // values reverse that order.
    u128 ma = (u128(field_of(a)) << 64) | a.mant;
    u128 mb = (u128(field_of(b)) << 64) | b.mant;
    int c = ma < mb ? -1 : ma > mb ? 1 : 0;
    return sa ? -c : c;
}

}  // namespace

soft_extended::operator double() const {
    bool negative = sign_of(*this);
    std::uint64_t sign = negative ? 1ull << 63 : 0;
    int f = field_of(*this);
    if (f == max_field) {
        if ((mant << 1) == 0) return std::bit_cast<double>(sign | (0x7ffull << 52));
        return std::bit_cast<double>(sign | (0x7ffull << 52) | (1ull << 51) | ((mant >> 11) & 0xfffffffffffffull));
    }
    // Returning here also keeps a zero significand from giving a shift count of 64 below.
    if (mant == 0) return std::bit_cast<double>(sign);
    int lz = std::countl_zero(mant);
    int e = (f == 0 ? 1 : f) - bias - lz;  // the exponent of the leading one
    u128 x = u128(mant << lz) << 64;
    // keep 53 bits, or fewer below the normal range; bit 52 of the kept
    // significand lands in the exponent field, so a carry there is exact
    int field = e + 1023;
    if (field >= 0x7ff) return std::bit_cast<double>(sign | (0x7ffull << 52));
    // Dropping 11 of 64 bits leaves 53 in the upper half; each step of field below 1 drops one
    // more.
    int drop = 11 + (field < 1 ? 1 - field : 0);
    x = shift_right_sticky(x, drop);
    std::uint64_t m = std::uint64_t(x >> 64);
    std::uint64_t rest = std::uint64_t(x);
    constexpr std::uint64_t half = 1ull << 63;
    if (rest > half || (rest == half && (m & 1) != 0)) ++m;
    // Bit 52 of m adds one to the field, hence field - 1: for 1.0, 1022 << 52 plus 2^52 gives
    // field 1023. A subnormal that rounds up to 2^52 likewise becomes the smallest normal.
    std::uint64_t bits = field < 1 ? m : (std::uint64_t(field - 1) << 52) + m;
    if ((bits >> 52) >= 0x7ff) return std::bit_cast<double>(sign | (0x7ffull << 52));
    return std::bit_cast<double>(sign | bits);
}

soft_extended& soft_extended::operator+=(soft_extended b) { return *this = add(*this, b); }
// Goes through operator- rather than negating b for add, so a NaN operand is treated the same in
// both forms.
soft_extended& soft_extended::operator-=(soft_extended b) { return *this = *this - b; }
soft_extended& soft_extended::operator*=(soft_extended b) { return *this = multiply(*this, b); }
soft_extended& soft_extended::operator/=(soft_extended b) { return *this = divide(*this, b); }

soft_extended operator+(soft_extended a, soft_extended b) { return add(a, b); }
soft_extended operator-(soft_extended a, soft_extended b) {
    if (ext_isnan(a) || ext_isnan(b)) return propagate(a, b);  // the NaN keeps its sign
    return add(a, -b);
}
soft_extended operator*(soft_extended a, soft_extended b) { return multiply(a, b); }
soft_extended operator/(soft_extended a, soft_extended b) { return divide(a, b); }

bool operator==(soft_extended a, soft_extended b) { return compare(a, b) == 0; }
bool operator<(soft_extended a, soft_extended b) { return compare(a, b) == -1; }
bool operator<=(soft_extended a, soft_extended b) {
    int c = compare(a, b);
    return c == -1 || c == 0;
}

soft_extended ext_floor(soft_extended a) {
    if (ext_isnan(a)) return quieted(a);
    if (ext_isinf(a) || is_zero(a)) return a;
    bool negative = sign_of(a);
    int f = field_of(a);
    // Magnitudes below 1 have no integer bits to keep, and zeros of either sign have already
    // returned unchanged.
    if (f < bias) return negative ? soft_extended(-1) : zero(false);
    int fraction_bits = 63 - (f - bias);
    if (fraction_bits <= 0) return a;
    std::uint64_t mask = (1ull << fraction_bits) - 1;
    if ((a.mant & mask) == 0) return a;
    std::uint64_t m = a.mant & ~mask;
    if (negative) {
        // Clearing the fraction moves a negative value toward zero, so one unit is added to the
        // magnitude: -2.5 is cut to 2 and becomes -3. For -3.5 the addition wraps to 0, and the
        // next exponent gives -4.
        m += 1ull << fraction_bits;
        if (m == 0) return make(true, f + 1, integer_bit);
    }
    return make(negative, f, m);
}

binary128_bits ext_to_binary128(soft_extended a) {
    // the same exponent field and bias, subnormals included; the fraction
    // gains 49 bits
    u128 fraction = u128(a.mant & ~integer_bit) << 49;
    // The sign and exponent already have binary128's 16-bit layout, so they move to the top as
    // they are.
    u128 q = (u128(a.sign_exp) << 112) | fraction;
    return {std::uint64_t(q), std::uint64_t(q >> 64)};
}

soft_extended ext_from_binary128(binary128_bits b) {
    u128 q = (u128(b.high) << 64) | b.low;
    bool negative = (b.high >> 63) != 0;
    int f = int((b.high >> 48) & 0x7fff);
    u128 fraction = q & ((u128(1) << 112) - 1);
    if (f == max_field) {
        if (fraction == 0) return infinity(negative);
        // The top 63 fraction bits survive; forcing the quiet bit also keeps a NaN whose set bits
        // all lie lower from turning into an infinity.
        return make(negative, max_field, integer_bit | quiet_bit | std::uint64_t(fraction >> 49));
    }
    if (f == 0) {
        if (fraction == 0) return zero(negative);
        // A subnormal has no implicit one, so its leading one must be found before rounding.
        return normalize_round(negative, 1 - bias - 112, fraction);
    }
    // The implicit one goes to bit 127 with the 112 fraction bits right below it, the form
    // round_pack expects.
    return round_pack(negative, f, (u128(1) << 127) | (fraction << 15));
}
