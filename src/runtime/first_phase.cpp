// The first phase of exp, ln, log10, sin, cos, tan, asin, acos, atan and
// of the powers: integer fixed point on
// 128 bits, each step a truncated exact product or shift, so that each
// value is known to within a bound of units written beside its code, and
// is the same on every CPU. The tables come from first_phase_tables.h.
#include "runtime/first_phase.h"

#include <utility>

#include "runtime/first_phase_tables.h"
#include "runtime/math_core.h"

namespace {

using unrounded = first_phase_value;
namespace table = first_phase_tables;

// floor(a b / 2^128), exact: below the product by less than one unit
u128 high_product(u128 a, u128 b) {
    std::uint64_t a0 = std::uint64_t(a), a1 = std::uint64_t(a >> 64);
    std::uint64_t b0 = std::uint64_t(b), b1 = std::uint64_t(b >> 64);
    u128 low = u128(a0) * b0, cross1 = u128(a0) * b1, cross2 = u128(a1) * b0, high = u128(a1) * b1;
    u128 middle = (low >> 64) + std::uint64_t(cross1) + std::uint64_t(cross2);
    return high + (cross1 >> 64) + (cross2 >> 64) + (middle >> 64);
}

// c[0] + z (c[1] + z (... + z c[last])), and with every + a -, each step
// truncated: within a unit and c's half unit a step, shrunk by z for the
// steps before. One loop each, kept out of line, which keeps the code small.
[[gnu::noinline]] u128 series(const u128* c, int last, u128 z) {
    u128 s = c[last];
    for (int n = last - 1; n >= 0; --n) s = c[n] + high_product(z, s);
    return s;
}
[[gnu::noinline]] u128 alternating_series(const u128* c, int last, u128 z) {
    u128 s = c[last];
    for (int n = last - 1; n >= 0; --n) s = c[n] - high_product(z, s);
    return s;
}

int leading_zeros(u128 a) {
    std::uint64_t high = std::uint64_t(a >> 64);
    return high != 0 ? __builtin_clzll(high) : 64 + __builtin_clzll(std::uint64_t(a) | 1);
}

// x = mant 2^(exponent - 63) for a normal x (its integer bit set); false
// for zeros, subnormals, infinities and NaNs
bool unpack(soft_extended x, std::uint64_t& mant, int& exponent, bool& negative) {
    int field = x.sign_exp & 0x7fff;
    if (field == 0 || field == 0x7fff || x.mant >> 63 == 0) return false;
    mant = x.mant;
    exponent = field - 16383;
    negative = (x.sign_exp & 0x8000) != 0;
    return true;
}

// Every value below is m 2^(e - 127) with bit 127 of m set, known to within
// a bound of units of m. The binary128 path rounds its own value w unless w
// lies within its window of a midpoint between two extended values; its
// last place is 2^15 units of m. When m lies farther from a midpoint than
// that window, the binary128 routine's own error (a few units of its last
// place; 2^10 are allowed) and m's bound together, w is outside the window
// on m's side: that path rounds as m does, and so may the first phase.
constexpr std::uint64_t binary128_window = rounding_window_units << 15;
constexpr std::uint64_t binary128_error = std::uint64_t(1) << 25;
constexpr std::uint64_t largest_bound = std::uint64_t(1) << 22;
static_assert(binary128_window + binary128_error + largest_bound < std::uint64_t(1) << 29,
              "the window stays far inside the 64 bits below the extended significand");

// m 2^(e - 127), within `bound` units, rounded to nearest to a normal
// extended value; false where it may lie on either side of a midpoint as
// the binary128 path sees it, or outside the normal range
bool rounded(u128 m, int e, bool negative, std::uint64_t bound, soft_extended& out) {
    if ((m >> 127) == 0 || bound > largest_bound) return false;
    std::uint64_t significand = std::uint64_t(m >> 64), rest = std::uint64_t(m);
    const std::uint64_t half = std::uint64_t(1) << 63, reach = binary128_window + binary128_error + bound;
    if (rest - (half - reach) <= 2 * reach) return false;  // |rest - half| <= reach
    if (rest > half && ++significand == 0) {
        significand = half;
        ++e;
    }
    int biased = e + 16383;
    if (biased < 1 || biased > 32766) return false;
    out = soft_extended::from_bits(significand, std::uint16_t((negative ? 0x8000 : 0) | biased));
    return true;
}

// exp: x = n ln2/4096 + r with 0 <= r < ln2/4096 < 2^-12.5 and n = 4096 k +
// 64 i + j, so exp x = 2^k 2^(i/64) 2^(j/4096) e^r, e^r by its Taylor series
// to r^7/7!. Relative errors: x truncated at 2^-113 (below 2^-50 only),
// 2^-113; r, two truncations of 2^-113 and n times the step's 2^-177,
// 2^-112; the series' remainder, r^8/8! e^r < 2^-115.5 (Sollya's norm of
// it, tools/first_phase_series.sollya: below 2^-115.52); its Horner steps,
// a truncation and half a unit of the coefficient each at 2^-127, shrunk
// by r, 1.51 x 2^-127; the two table entries, half a unit each at 2^-127;
// the two products, a unit each at 2^-126. Sum 1.59 x 2^-112 = 2^-111.33,
// at most 2^16.67 units of m: the bound is 2^17.
constexpr std::uint64_t exp_bound = std::uint64_t(1) << 17;
constexpr u128 exp_largest_argument = u128(11355) << 113;  // e^11355 and e^-11355 are normal

bool exp_of_fixed(i128 big_x, unrounded& v);

bool exp_value(soft_extended x, unrounded& v) {
    std::uint64_t mant;
    int exponent;
    bool negative;
    if (!unpack(x, mant, exponent, negative) || exponent > 13) return false;
    // X = x 2^113, truncated towards zero
    int shift = exponent + 50;
    u128 magnitude = shift >= 0 ? u128(mant) << shift : shift > -64 ? u128(mant >> -shift) : 0;
    if (magnitude > exp_largest_argument) return false;
    return exp_of_fixed(negative ? -i128(magnitude) : i128(magnitude), v);
}

// exp of X 2^-113, |X| at most exp_largest_argument, within exp_bound
[[gnu::noinline]] bool exp_of_fixed(i128 big_x, unrounded& v) {
    // n from X's high half (x 2^49) times 4096/ln2 at 2^32, within one or two of floor
    std::int64_t n = std::int64_t((i128(std::int64_t(big_x >> 64)) * i128(table::exp_steps_per_unit)) >> 81);
    const i128 step = i128(table::exp_step_high);
    i128 r = 0;
    bool reduced = false;
    for (int tries = 0; tries < 4 && !reduced; ++tries) {
        r = big_x - n * step - ((i128(n) * i128(table::exp_step_low)) >> 64);
        if (r < 0)
            --n;
        else if (r >= step)
            ++n;
        else
            reduced = true;
    }
    if (!reduced) return false;
    u128 t = u128(r) << 15;                                                                      // r at 2^128
    u128 e_r = series(table::exp_taylor, 7, t);                                                  // at 2^127
    u128 powers = high_product(table::exp_coarse[(n >> 6) & 63], table::exp_fine[n & 63]) << 1;  // at 2^127
    u128 value = high_product(powers, e_r);  // at 2^126, from 1 to 2
    int lz = leading_zeros(value);
    v = {value << lz, int(n >> 12) + 1 - lz, false, exp_bound, u128(r), 14};
    return true;
}

// ln: x = m 2^E with m in [sqrt2/2, sqrt2); c1 from the first table (21
// bits, 1 next to 1) for floor(128 m), c2 from the second (31 bits) for
// round(2^14 (m c1 - 1)), so that m c1 c2 = 1 + t exactly with |t| <
// 2^-14.98 (the code falls back beyond 2^-14); then ln x = E ln2 - ln c1 -
// ln c2 + t L(t) with L(t) = sum (-t)^k/(k+1) to k = 7. L's relative
// errors: the remainder, |t|^8/9 /(1-|t|) < 2^-115 (Sollya: 2^-115.16);
// its Horner steps, a truncation and half a unit at 2^-127 each, shrunk by
// t, 1.5 x 2^-127.
// Next to 1 (E = 0, c1 = c2 = 1, |t| <= 2^-15) the value is t L(t) with
// its relative error: the remainder < 2^-123.1, the steps 2^-126.4, the
// product a unit of 2^-126: 2^-122.7, 2^5.3 units: the bound is 2^8.
// With E = 0 otherwise, |ln x| >= ln(1 + 2^-15) > 2^-15.0001 and the sum
// at 2^-127 is within 2.1 units (the tables half a unit each, t L's
// truncation one, L's error times t): m is a sum of at least 2^111.9999,
// shifted by at most 2^16.0001, 2^17.1 units: the bound is 2^19. With E
// other than 0, |ln x| >= ln(sqrt2) > 2^-1.53 is summed on 192 bits at
// 2^-176, E ln2 from ln2's 176 bits (|E| 2^-177) and ln m exactly as it
// is, within 2.1 units of 2^-127 and 2^-163, 2^-125.92 of a value of at
// least 2^-1.53, then truncated to 128 bits (2^-127 of it): 2^-124.2, at
// most 2^3.8 units of m: the bound is 2^5.
constexpr std::uint64_t log_bound_next_to_one = std::uint64_t(1) << 8;
constexpr std::uint64_t log_bound_below_two = std::uint64_t(1) << 19;
constexpr std::uint64_t log_bound = std::uint64_t(1) << 5;

[[gnu::noinline]] bool log_value(soft_extended x, unrounded& v) {
    std::uint64_t mant;
    int exponent;
    bool negative;
    if (!unpack(x, mant, exponent, negative) || negative) return false;
    int fold = mant > sqrt_two_mant ? 1 : 0;
    int big_e = exponent + fold;
    int i1 = int(((u128(mant) << 64) >> fold) >> 120);  // floor(128 m)
    if (i1 < 90 || i1 > 181) return false;
    u128 m_c1 = u128(mant) * table::log_first_reciprocal[i1 - 90];  // exact, below 2^85
    i128 t1 = i128((m_c1 << (44 - fold)) - (u128(1) << 127));       // m c1 - 1 at 2^127
    int i2 = int((t1 + (i128(1) << 112)) >> 113);                   // round(2^14 t1)
    if (i2 < -128 || i2 > 128) return false;
    u128 m_c1_c2 = m_c1 * table::log_second_reciprocal[i2 + 128];  // exact, below 2^116
    i128 t2 = i128((m_c1_c2 << (14 - fold)) - (u128(1) << 127));   // t at 2^127
    bool below = t2 < 0;
    u128 t = below ? u128(-t2) : u128(t2);
    if ((t >> 113) != 0) return false;  // |t| < 2^-14
    u128 t_128 = t << 1;
    u128 l_t = below ? series(table::log_taylor, 7, t_128) : alternating_series(table::log_taylor, 7, t_128);
    if (big_e == 0 && (i1 == 127 || i1 == 128) && i2 == 0) {
        if (t == 0) return false;  // x is 1
        int s = leading_zeros(t);
        u128 p = high_product(t << s, l_t);  // |t L| at 2^(126 + s)
        int lz = leading_zeros(p);
        v = {p << lz, 1 - s - lz, below, log_bound_next_to_one, t, 0};
        return true;
    }
    i128 t_l = i128(high_product(t_128, l_t));
    i128 sum = i128(table::log_first_minus_log[i1 - 90]) +
               i128(first_phase_tables::bits128(table::log_second_minus_log_high[i2 + 128],
                                                table::log_second_minus_log_low[i2 + 128])) +
               (below ? -t_l : t_l);  // ln m at 2^127
    i128 total = sum;
    std::uint64_t low = 0;  // with E other than 0, total 2^64 + low is ln x at 2^176
    int scale = 127;
    v.bound = log_bound_below_two;
    v.reduced = t;
    v.reduced_e = 0;
    if (big_e != 0) {
        i128 e_low = big_e * i128(table::log_two_low);
        std::uint64_t sum_low = std::uint64_t(sum) << 49;
        low = std::uint64_t(e_low) + sum_low;
        total = big_e * i128(table::log_two_high) + (e_low >> 64) + (sum >> 15) + (low < sum_low ? 1 : 0);
        scale = 112;
        v.bound = log_bound;
    }
    v.negative = total < 0;
    if (v.negative) {
        total = -total - (low != 0 ? 1 : 0);
        low = 0 - low;
    }
    u128 a = u128(total);
    if (a == 0) return false;
    int s = leading_zeros(a);  // from 1 to 18: |ln x| < 11357, and at least 2^-15 here
    v.m = a << s | low >> (64 - s);
    v.e = 127 - s - scale;
    return true;
}

// log10 x = ln x / ln 10: ln's value times 1/ln10 at 2^129 (half a unit),
// the product truncated at 2^-126 of it at most: twice ln's bound and 8.
bool log10_value(soft_extended x, unrounded& v) {
    if (!log_value(x, v)) return false;
    u128 p = high_product(v.m, table::log10_of_e);  // at 2^(128 - e)
    int lz = leading_zeros(p);
    v = {p << lz, v.e - 1 - lz, v.negative, 2 * v.bound + 8, v.reduced, v.reduced_e};
    return true;
}

// sin, cos: |x| < pi/4 is r itself; otherwise |x| 2/pi = q + f with 256
// bits of 2/pi, q an integer and |f| <= 1/2 known to 2^-191.9 (2/pi's
// truncation times |x| < 2^32, and the product's bits below 2^-192), and r
// = f pi/2; |f| < 2^-70 falls back. r's relative error: f's, 2^-121.9; its
// 128 bits, 2^-127; pi/2, 2^-128; the product, 2^-126: 2^-121.6. sin r = r
// S(r^2) with S's series to r^28/29! (remainder 2^-122.9 of it on |r| <=
// pi/4, Sollya: 2^-122.96), cos r = C(r^2) to r^30/30! (2^-128.8, Sollya:
// 2^-128.81); the Horner steps, a truncation and half a unit at 2^-127
// each, shrunk by r^2 <= 0.617: 3.9 units; r^2's
// truncation and twice r's error, times S' (1/6) or C' (1/2): 2^-123.8 or
// 2^-122.2. sin: 2^-121.6 + 2^-121.8 (S >= 0.9) + the last product's
// 2^-125.8, 2^-120.6; cos: 2^-121.4 (C >= 0.707). At most 2^7.4 units of
// m: the bound is 2^10.
constexpr std::uint64_t quarter_pi_mant = 0xc90fdaa22168c234;  // floor(pi/4 2^64)
constexpr std::uint64_t trig_bound = std::uint64_t(1) << 10;

// |x| = mant 2^(exponent - 63), from pi/4 to 2^32: r = mant_r 2^(r_e - 127)
// (bit 127 set) with its sign, and q mod 4
bool reduced_quarter_turn(std::uint64_t mant, int exponent, u128& r, int& r_e, bool& r_negative, unsigned& quarter) {
    std::uint64_t p[5];  // mant times 2/pi 2^256, least significant first
    u128 carry = 0;
    for (int i = 0; i < 4; ++i) {
        carry += u128(mant) * table::two_over_pi[3 - i];
        p[i] = std::uint64_t(carry);
        carry >>= 64;
    }
    p[4] = std::uint64_t(carry);
    auto bits = [&p](int low) -> std::uint64_t {  // bits low to low + 63 of the product
        if (low >= 320) return 0;
        int word = low >> 6, offset = low & 63;
        std::uint64_t b = p[word] >> offset;
        if (offset != 0 && word < 4) b |= p[word + 1] << (64 - offset);
        return b;
    };
    int point = 319 - exponent;  // the product's bit of 2^0, from 288 to 320
    quarter = unsigned(bits(point)) & 3;
    std::uint64_t f2 = bits(point - 64), f1 = bits(point - 128), f0 = bits(point - 192);
    r_negative = f2 >> 63 != 0;
    if (r_negative) {  // f >= 1/2: q + 1 and f - 1
        quarter = (quarter + 1) & 3;
        f0 = ~f0;
        f1 = ~f1;
        f2 = ~f2;
        if (++f0 == 0 && ++f1 == 0) ++f2;
    }
    u128 f;
    int shift;  // |f| = f 2^(-128 - shift)
    if (f2 != 0) {
        shift = __builtin_clzll(f2);
        f = (u128(f2) << 64 | f1) << shift;
        if (shift != 0) f |= f0 >> (64 - shift);
    } else {
        if (f1 >> 58 == 0) return false;  // |f| < 2^-70
        int lz = __builtin_clzll(f1);
        f = (u128(f1) << 64 | f0) << lz;
        shift = 64 + lz;
    }
    u128 product = high_product(f, table::half_pi);  // r at 2^(127 + shift)
    int lz = leading_zeros(product);
    r = product << lz;
    r_e = -shift - lz;
    return true;
}

// r reduced from x, with r^2 at 2^128 and q mod 4; false where the first
// phase does not go (beyond 2^32, or |f| < 2^-70)
struct reduced_angle {
    u128 r;
    int r_e;
    bool r_negative;
    unsigned quarter;
    u128 z;
};

bool reduced_angle_of(std::uint64_t mant, int exponent, reduced_angle& a) {
    a.r_negative = false;
    a.quarter = 0;
    if (exponent > 31) return false;
    if (exponent < -1 || (exponent == -1 && mant <= quarter_pi_mant)) {
        a.r = u128(mant) << 64;
        a.r_e = exponent;
    } else if (!reduced_quarter_turn(mant, exponent, a.r, a.r_e, a.r_negative, a.quarter)) {
        return false;
    }
    int z_shift = -2 * a.r_e - 2;  // r < 1: r_e <= -1
    a.z = z_shift >= 128 ? 0 : high_product(a.r, a.r) >> z_shift;
    return true;
}

// The last reduction, with what it was made from (a mantissa of 0, which
// no normal argument has, while there is none)
struct kept_reduction {
    std::uint64_t mant;
    int exponent;
    reduced_angle angle;
};
kept_reduction last_reduction{};

// The same, for the argument of the call before when it was the same, as
// in SIN(x)*COS(x): the kept reduction itself, not a copy, or nullptr.
const reduced_angle* same_reduced_angle(std::uint64_t mant, int exponent) {
    kept_reduction& k = last_reduction;
    if (mant != k.mant || exponent != k.exponent) {
        k.mant = 0;
        if (!reduced_angle_of(mant, exponent, k.angle)) return nullptr;
        k.mant = mant;
        k.exponent = exponent;
    }
    return &k.angle;
}

// |sin r| and cos r as m 2^(e - 127)
void sine_of(const reduced_angle& a, u128& m, int& e) {
    u128 p = high_product(a.r, alternating_series(table::sin_taylor, 14, a.z));  // at 2^(126 - r_e)
    int lz = leading_zeros(p);
    m = p << lz;
    e = a.r_e + 1 - lz;
}

void cosine_of(const reduced_angle& a, u128& m, int& e) {
    u128 c = alternating_series(table::cos_taylor, 15, a.z);
    int lz = leading_zeros(c);
    m = c << lz;
    e = -lz;
}

[[gnu::noinline]] bool trig_value(soft_extended x, bool cosine, unrounded& v) {
    std::uint64_t mant;
    int exponent;
    bool negative;
    if (!unpack(x, mant, exponent, negative)) return false;
    const reduced_angle* kept = same_reduced_angle(mant, exponent);
    if (kept == nullptr) return false;
    const reduced_angle& a = *kept;
    bool sine = cosine == ((a.quarter & 1) != 0);
    bool result_negative = cosine ? ((a.quarter + 1) & 2) != 0 : negative != ((a.quarter & 2) != 0);
    u128 m;
    int e;
    if (sine) {
        sine_of(a, m, e);
        result_negative = result_negative != a.r_negative;
    } else {
        cosine_of(a, m, e);
    }
    v = {m, e, result_negative, trig_bound, a.r, a.r_e};
    return true;
}

// a / b for a and b with bit 127 set, as m 2^(e - 127) with a / b =
// m 2^(e - 127): b's reciprocal from an integer division of 2^127 by its
// high half plus one, whose quotient has 64 bits (below by at most 2^-61.9
// of it), one Newton step (2^-123.8 and a few units of 2^-128), the
// product truncated: within 2^-123.5 of the quotient.
bool quotient(u128 a, u128 b, u128& m, int& e) {
    std::uint64_t b_high = std::uint64_t(b >> 64);
    std::uint64_t start = b_high == ~std::uint64_t(0) ? std::uint64_t(1) << 63
                                                      : std::uint64_t(((u128(1) << 127) - 1) / (b_high + 1));
    u128 y = u128(start) << 64;                              // 1/b at 2^255, from below
    u128 shortfall = (u128(1) << 127) - high_product(b, y);  // (1 - b y) at 2^127
    u128 step = high_product(y, shortfall) << 1;
    if (y + step < y) return false;      // 1/b next to 2^128, beyond this scale
    u128 p = high_product(a, y + step);  // a / b at 2^127, from 1/2 to 2
    int lz = leading_zeros(p);
    m = p << lz;
    e = -lz;
    return true;
}

// tan: sin r / cos r, or -cos r / sin r for an odd q: the two series'
// bounds (2^-120.6 and 2^-121.4 of each) and the quotient's 2^-123.5,
// 2^-119.8: at most 2^8.2 units of m: the bound is 2^11.
constexpr std::uint64_t tan_bound = std::uint64_t(1) << 11;

bool tan_value(soft_extended x, unrounded& v) {
    std::uint64_t mant;
    int exponent;
    bool negative;
    if (!unpack(x, mant, exponent, negative)) return false;
    const reduced_angle* kept = same_reduced_angle(mant, exponent);
    if (kept == nullptr) return false;
    const reduced_angle& a = *kept;
    u128 s, c, m;
    int s_e, c_e, e;
    sine_of(a, s, s_e);
    cosine_of(a, c, c_e);
    bool odd = (a.quarter & 1) != 0;
    if (!(odd ? quotient(c, s, m, e) : quotient(s, c, m, e))) return false;
    e += odd ? c_e - s_e : s_e - c_e;
    v = {m, e, (negative != a.r_negative) != odd, tan_bound, a.r, a.r_e};
    return true;
}

// atan: v = |x|, or 1/|x| (the quotient's 2^-123.5) above 1, and atan|x| =
// pi/2 - atan v then. Below 2^-7, atan v = v A(v^2) with A = sum
// (-w)^n/(2n+1) to n = 9 (the remainder below 2^-140, Sollya: 2^-144.19
// to 2^-6.99; the steps 1.5 units of 2^-127; v^2's truncation, 2^-127 times 1/3; the product a unit of
// 2^-126: 2^-125.4 of it, 2^2.6 units: the bound is 2^6). Otherwise atan v
// = atan(i/64) + atan t, t = (v - c)/(1 + v c) with c = i/64 nearest v,
// |t| <= 2^-7, atan t as above: at 2^-127 within 2.6 units (v's truncation
// and the quotient's error, atan t's 2^-125.4 of |t| and truncation, the
// table's half unit, 1 + v c's truncation times |t|), of a value of at
// least atan(2^-7) > 2^-7.0001: at most 2^9.4 units of m. pi/2 - atan v
// (pi/2 half a unit, atan v within 3 units) is at least pi/4: 2^3.9 units.
// The bound is 2^10. Where v is itself a quotient (asin, acos) known to a
// relative 2^-120.9, which atan carries over at most as it is (atan'(v) v <=
// atan v), 2^7.1 units more: the bounds are 2^9 (twice that) and 2^11.
constexpr std::uint64_t atan_bound_small = std::uint64_t(1) << 6;
constexpr std::uint64_t atan_bound = std::uint64_t(1) << 10;
constexpr std::uint64_t ratio_atan_bound_small = std::uint64_t(1) << 9;
constexpr std::uint64_t ratio_atan_bound = std::uint64_t(1) << 11;

// atan t for 0 < t < 2^-7 as m 2^(e - 127), t = t_m 2^(t_e - 127)
void small_atan(u128 t_m, int t_e, u128& m, int& e) {
    int z_shift = -2 * t_e - 2;
    u128 z = z_shift >= 128 ? 0 : high_product(t_m, t_m) >> z_shift;           // t^2 at 2^128
    u128 p = high_product(t_m, alternating_series(table::atan_taylor, 9, z));  // at 2^(126 - t_e)
    int lz = leading_zeros(p);
    m = p << lz;
    e = t_e + 1 - lz;
}

u128 at_2_127(u128 m, int e) { return -e >= 128 ? 0 : m >> -e; }  // for e <= 0

constexpr u128 one = u128(1) << 127;

// c = i/64 for i = round(64 v), 1 to 64, and (v - c)/(1 + v c) = (a - c b)
// / (b + c a) with v = a/b, a = a_m at b_m's scale: t = t_m 2^(t_e - 127)
// and its sign; false where the quotient does not go
bool reduced_ratio(u128 a_m, u128 b_m, std::uint64_t i, u128& t_m, int& t_e, bool& t_negative) {
    u128 c_b = (b_m >> 6) * i + (((b_m & 63) * i) >> 6), c_a = (a_m >> 6) * i + (((a_m & 63) * i) >> 6);
    t_negative = a_m < c_b;
    u128 difference = t_negative ? c_b - a_m : a_m - c_b;
    if (difference == 0) {
        t_m = 0;
        return true;
    }
    u128 half_sum = (b_m >> 1) + (c_a >> 1);  // (b + c a) / 2
    int d_lz = leading_zeros(half_sum), n_lz = leading_zeros(difference);
    if (!quotient(difference << n_lz, half_sum << d_lz, t_m, t_e)) return false;
    t_e += d_lz - n_lz - 1;
    return true;
}

// atan(a / b) for a = a_m 2^(a_e - 127) and b alike, both positive (b = 1
// for atan itself), unrounded; `ratio` when a or b is itself inexact, for
// the bound. With b = 1 (after the swap), v = a and t = (v - c)/(1 + v c)
// from v at 2^127; otherwise t from a and b directly, with c from their
// high halves (|t| then up to 2^-6.99), and v as a quotient only where it
// is below 2^-7.
[[gnu::noinline]] bool atan_of_ratio(u128 a_m, int a_e, u128 b_m, int b_e, bool ratio, unrounded& out) {
    bool inverted = a_e > b_e || (a_e == b_e && a_m > b_m);
    if (inverted) {
        std::swap(a_m, b_m);
        std::swap(a_e, b_e);
    }
    bool divide = b_m != one || b_e != 0;
    int apart = b_e - a_e;  // v = a/b is below 2^-7 when a is 8 binades below b, or 7 and smaller
    bool small = apart > 7 || (apart == 7 && a_m < b_m);
    u128 m;
    int e;
    out.bound = ratio ? ratio_atan_bound : atan_bound;
    if (small) {
        u128 v_m = a_m;
        int v_e = a_e;
        if (divide) {
            if (!quotient(a_m, b_m, v_m, v_e)) return false;
            v_e += a_e - b_e;
        }
        small_atan(v_m, v_e, m, e);
        out.reduced = v_m;
        out.reduced_e = v_e;
        if (!inverted) {
            out = {m, e, false, ratio ? ratio_atan_bound_small : atan_bound_small, v_m, v_e};
            return true;
        }
        m = at_2_127(m, e);
    } else {
        u128 t_m;
        int t_e;
        bool t_negative;
        std::uint64_t i;
        if (!divide) {
            u128 v = at_2_127(a_m, a_e);                       // v at 2^127
            i = std::uint64_t((v + (u128(1) << 120)) >> 121);  // round(64 v)
            if (!reduced_ratio(v, one, i, t_m, t_e, t_negative)) return false;
        } else {
            u128 aligned = a_m >> apart;  // a at b's scale
            std::uint64_t a_high = std::uint64_t(aligned >> 64) >> 8, b_high = std::uint64_t(b_m >> 64) >> 8;
            i = ((a_high << 7) / b_high + 1) >> 1;  // round(64 v), within one
            if (i == 0) i = 1;
            if (!reduced_ratio(aligned, b_m, i, t_m, t_e, t_negative)) return false;
        }
        m = table::atan_of_steps[i];
        out.reduced = t_m;
        out.reduced_e = t_m != 0 ? t_e : 0;
        if (t_m != 0) {
            u128 a;
            int a_e2;
            small_atan(t_m, t_e, a, a_e2);
            a = at_2_127(a, a_e2);
            m = t_negative ? m - a : m + a;
        }
    }
    if (inverted) m = table::half_pi - m;
    int lz = leading_zeros(m);
    out.m = m << lz;
    out.e = -lz;
    out.negative = false;
    return true;
}

bool atan_value(soft_extended x, unrounded& v) {
    std::uint64_t mant;
    int exponent;
    bool negative;
    if (!unpack(x, mant, exponent, negative) || !atan_of_ratio(u128(mant) << 64, exponent, one, 0, false, v))
        return false;
    v.negative = negative;
    return true;
}

// sqrt w for w = w_m 2^(w_e - 127): w = W 4^k with W in [1, 4), y near
// 1/sqrt W from a table (2^-6), Newton's steps y + y (1 - W y^2)/2, four on
// 64 bits (to 2^-61) and one on 128 (1.5 x 2^-122 and the truncations of
// W y^2 at 2^-124), then W y: within 2^-121.3 of the root.
void square_root(u128 w_m, int w_e, u128& s_m, int& s_e) {
    int odd = w_e & 1;
    u128 big_w = w_m >> (1 - odd);  // W at 2^126
    int k = (w_e - odd) / 2;
    std::uint64_t w64 = std::uint64_t(big_w >> 64);                                         // W at 2^62
    std::uint64_t y = std::uint64_t(table::reciprocal_root_start[(w64 >> 58) - 16]) << 47;  // at 2^63
    for (int step = 0; step < 4; ++step) {
        std::uint64_t y2 = std::uint64_t((u128(y) * y) >> 64);  // y^2 at 2^62
        std::int64_t e = std::int64_t((std::uint64_t(1) << 62) - std::uint64_t((u128(w64) * y2) >> 62));
        y += std::uint64_t(std::int64_t((i128(y) * e) >> 63));  // y (1 - W y^2) / 2 at 2^63
    }
    u128 r = u128(y) << 64;                            // at 2^127
    u128 p = high_product(big_w, high_product(r, r));  // W y^2 at 2^124
    const u128 unit = u128(1) << 124;
    bool over = p > unit;
    u128 change = high_product(r, (over ? p - unit : unit - p) << 3);  // y |1 - W y^2| / 2 at 2^127
    r = over ? r - change : r + change;
    u128 root = high_product(big_w, r);  // sqrt W at 2^125
    int lz = leading_zeros(root);
    s_m = root << lz;
    s_e = 2 - lz + k;
}

// asin x = atan(|x| / sqrt(1 - x^2)), acos x = atan(sqrt(1 - x^2) / x),
// or pi - that for a negative x; 1 - x^2 exact from the square of x's
// significand (truncated at 2^-128 below 1/2), the root within 2^-121.3,
// the quotient within 2^-123.5: 2^-120.9 in all. pi - atan: pi (half a unit
// at 2^-126) less atan at 2^-126, truncated, of a value of at least pi/2.
bool arc_value(soft_extended x, bool cosine, unrounded& v) {
    std::uint64_t mant;
    int exponent;
    bool negative;
    if (!unpack(x, mant, exponent, negative) || exponent >= 0) return false;  // |x| < 1
    u128 square = u128(mant) * mant;                                          // x^2 at 2^(126 - 2 exponent)
    int shift = -2 * exponent - 2;
    u128 below_one = shift >= 128 ? 0 : square >> shift;  // x^2 at 2^128
    u128 w_m = one;
    int w_e = 0;
    if (below_one != 0) {
        u128 rest = 0 - below_one;  // 1 - x^2 at 2^128
        int lz = leading_zeros(rest);
        w_m = rest << lz;
        w_e = -1 - lz;
    }
    u128 root_m;
    int root_e;
    square_root(w_m, w_e, root_m, root_e);
    u128 x_m = u128(mant) << 64;
    if (!cosine) {
        if (!atan_of_ratio(x_m, exponent, root_m, root_e, true, v)) return false;
        v.negative = negative;
        return true;
    }
    if (!atan_of_ratio(root_m, root_e, x_m, exponent, true, v)) return false;
    if (!negative) return true;
    u128 angle = table::half_pi - (at_2_127(v.m, v.e) >> 1);  // pi - atan, at 2^126
    int lz = leading_zeros(angle);
    v = {angle << lz, 1 - lz, false, v.bound + 8, v.reduced, v.reduced_e};
    return true;
}

// x^n for an integer n, 1 <= |n| < 1024: x^|n| by squarings and products
// from n's top bit down, each truncated at 2^-126 of it at most; each
// squaring doubles the error before it, so that an n of L bits ends within
// 2^(L+1) of those, 2^-115 for L = 10; for a negative n the reciprocal
// adds 2^-123.5: at most 2^13 units of m: the bound is 2^14.
constexpr std::uint64_t pow_bound = std::uint64_t(1) << 14;

void times(u128& m, int& e, u128 b, int b_e) {
    u128 p = high_product(m, b);  // at 2^(126 - e - b_e)
    int lz = leading_zeros(p);
    m = p << lz;
    e += b_e + 1 - lz;
}

// x^y otherwise, for x > 0 or an integer y: exp(y ln|x|), ln|x| from ln's
// phase (x = m 2^E as there), y ln|x| at 2^113 for exp, whose argument it
// is. |y ln|x|| is at most 11355 (2^13.47), so y at most 2^15 with E other
// than 0 (|ln x| above 0.3466); y below 2^17 is asked of an x in
// [sqrt2/2, sqrt2) not next to 1, whose ln is known to 2.1 units of 2^-127.
// Errors of y ln|x| before its truncation at 2^-113, which exp counts:
// with E other than 0, |y| times ln's 2^-125.92 and its relative 2^-127
// and the product's 2^-126, 2^-110.92 + 2^-111.95; with E = 0 and not
// next to 1, 2^17 times 2.1 units of 2^-127 and 2^-126 of the value,
// 2^-108.93 + 2^-112.53; next to 1, ln's relative 2^-122.7 and the
// product's, 2^-109.09. At most 2^-108.81, and exp's own 2^-111.33:
// 2^-108.57, 2^19.43 units of m: the bound is 2^20.
constexpr std::uint64_t pow_bound_by_logarithm = std::uint64_t(1) << 20;

bool pow_by_logarithm(soft_extended x, bool odd, std::uint64_t y_mant, int y_exponent, bool y_negative, unrounded& v) {
    bool negative = (x.sign_exp & 0x8000) != 0;
    x.sign_exp &= 0x7fff;
    unrounded l;
    if (!log_value(x, l) || (l.bound == log_bound_below_two && y_exponent > 16)) return false;
    u128 p = high_product(u128(y_mant) << 64, l.m);  // |y ln x| at 2^(126 - y_exponent - l.e)
    int shift = 13 - y_exponent - l.e;               // from there to 2^113
    if (shift < 0) return false;
    u128 magnitude = shift >= 128 ? 0 : p >> shift;
    if (magnitude > exp_largest_argument) return false;
    if (!exp_of_fixed(l.negative != y_negative ? -i128(magnitude) : i128(magnitude), v)) return false;
    v.negative = negative && odd;
    v.bound = pow_bound_by_logarithm;
    return true;
}

bool pow_value(soft_extended x, soft_extended y, unrounded& v) {
    std::uint64_t mant, y_mant;
    int exponent, y_exponent;
    bool negative, y_negative;
    if (!unpack(x, mant, exponent, negative) || !unpack(y, y_mant, y_exponent, y_negative)) return false;
    bool integer = y_exponent >= 63 || (y_exponent >= 0 && y_mant << (y_exponent + 1) == 0);
    if (!integer && negative) return false;
    if (!integer || y_exponent > 9)
        return pow_by_logarithm(x, integer && y_exponent <= 63 && ((y_mant >> (63 - y_exponent)) & 1) != 0, y_mant,
                                y_exponent, y_negative, v);
    unsigned n = unsigned(y_mant >> (63 - y_exponent));
    u128 base = u128(mant) << 64, m = base;
    int e = exponent;
    for (int bit = y_exponent - 1; bit >= 0; --bit) {
        times(m, e, m, e);
        if ((n >> bit) & 1) times(m, e, base, exponent);
    }
    if (y_negative) {
        int q_e;
        if (!quotient(one, m, m, q_e)) return false;
        e = q_e - e;
    }
    v = {m, e, negative && (n & 1) != 0, pow_bound, 0, 0};
    return true;
}

}  // namespace

bool first_phase_unrounded(first_routine routine, soft_extended x, unrounded& v) {
    switch (routine) {
    case first_routine::exp: return exp_value(x, v);
    case first_routine::ln: return log_value(x, v);
    case first_routine::log10: return log10_value(x, v);
    case first_routine::sin: return trig_value(x, false, v);
    case first_routine::cos: return trig_value(x, true, v);
    case first_routine::tan: return tan_value(x, v);
    case first_routine::asin: return arc_value(x, false, v);
    case first_routine::acos: return arc_value(x, true, v);
    case first_routine::atan: return atan_value(x, v);
    }
    return false;
}

namespace {

constexpr std::uint16_t bias = 16383;
constexpr std::uint64_t integer_bit = std::uint64_t(1) << 63;
constexpr soft_extended one_value = soft_extended::from_bits(integer_bit, bias);
// pi/2 and pi rounded to nearest: the bits of pi/2 below the 64 kept are
// 0xc4c6..., far above a half, so both round up, far from a midpoint
constexpr std::uint64_t half_pi_mant = std::uint64_t(table::half_pi >> 64) + 1;
static_assert(std::uint64_t(table::half_pi) >> 62 == 3, "pi/2 rounds up, far from a midpoint");
constexpr soft_extended half_pi_value = soft_extended::from_bits(half_pi_mant, bias);
constexpr soft_extended pi_value = soft_extended::from_bits(half_pi_mant, bias + 1);

bool is_one(soft_extended x) { return x.mant == integer_bit && x.sign_exp == bias; }
bool is_minus_one(soft_extended x) { return x.mant == integer_bit && x.sign_exp == (0x8000 | bias); }

// The binary128 path's value of each argument that takes no work: every
// exact value, and the values of zeros and of the subnormals (below 2^-16382),
// of tiny arguments to exp and cos, and of exp's arguments whose value is
// below half the least subnormal. Each is the value of the function rounded
// to binary128 and then, as round_checked and settle do, to the extended
// format: the binary128 value w is within a few units (2^-112 of it) of the
// function's, and round_checked looks at w and its neighbours 2^12 units away,
// 2^-100 of w, giving the even neighbour where they round apart.
bool trivial(first_routine routine, soft_extended x, soft_extended& out) {
    int field = x.sign_exp & 0x7fff;
    bool negative = (x.sign_exp & 0x8000) != 0;
    if (field == 0x7fff) return false;  // infinities and NaNs go the binary128 path's way
    bool tiny = field == 0;             // a zero or a subnormal: |x| < 2^-16382
    switch (routine) {
    case first_routine::exp:
        // |x| < 2^-65: 1 - 2^-65 < 1 + x < e^x < 1 + 2^-65 + 2^-129, inside the
        // midpoints 1 - 2^-65 and 1 + 2^-64 around 1 (whose neighbours are 1 -
        // 2^-64 and 1 + 2^-63), but for a negative x up to 2^-129 + w's error from
        // the lower one: where w's neighbours round apart there, settle takes 1,
        // whose significand is the even one. 0 <= x < 2^-64, the largest such x
        // 2^-64 - 2^-128: e^x < 1 + 2^-64 - 2^-129 + 2^-190, so w lies below the
        // midpoint above 1 or at most 2^-100 beyond it, and rounds to 1 either way
        // as settle does. Beyond those, the phase itself decides, or the binary128
        // path does next to the midpoints.
        if (field < bias - 65 || (!negative && field < bias - 64)) {
            out = one_value;
            return true;
        }
        // x <= -11399.5: e^x <= 2^-16446.0021 (11399.5 / ln2 = 16446.00211...),
        // below half the least subnormal, 2^-16446, by 2^-9.4 of it, far more
        // than the window of 2^12 subnormal binary128 units (2^-16482): +0, as
        // every neighbour of w rounds. The values change at -16446 ln2 =
        // -11399.4987..., where they reach that half.
        if (negative && (field > bias + 13 || (field == bias + 13 && x.mant >= std::uint64_t(45598) << 48))) {
            out = soft_extended::from_bits(0, 0);
            return true;
        }
        return false;
    case first_routine::cos:
        // |x| < 2^-32: 1 - 2^-65 < 1 - x^2/2 < cos x <= 1, above the midpoint
        // 1 - 2^-65 below 1, or at most w's error below it, where w's neighbours
        // round apart and settle takes 1, as for exp: 1
        if (field < bias - 32) {
            out = one_value;
            return true;
        }
        return false;
    case first_routine::sin:
    case first_routine::tan:
    case first_routine::atan:
    case first_routine::asin:
        // x itself, within |x|^3 < 2^-49000 of the value, far below a unit of
        // a subnormal binary128 value (2^-16494), whose own zero keeps x's sign;
        // asin(+-1) = +-pi/2
        if (tiny) {
            out = x;
            return true;
        }
        if (routine == first_routine::asin && (is_one(x) || is_minus_one(x))) {
            out = negative ? -half_pi_value : half_pi_value;
            return true;
        }
        return false;
    case first_routine::acos:
        // pi/2 - x for the tiny: pi/2's rounding, which no subnormal moves;
        // acos 1 = +0, acos -1 = pi
        if (tiny) {
            out = half_pi_value;
            return true;
        }
        if (is_one(x)) {
            out = soft_extended::from_bits(0, 0);
            return true;
        }
        if (is_minus_one(x)) {
            out = pi_value;
            return true;
        }
        return false;
    case first_routine::ln:
    case first_routine::log10:
        if (is_one(x)) {  // +0
            out = soft_extended::from_bits(0, 0);
            return true;
        }
        return false;
    }
    return false;
}

bool first_phase(first_routine routine, soft_extended x, soft_extended& out) {
    if (trivial(routine, x, out)) return true;
    unrounded v;
    return first_phase_unrounded(routine, x, v) && rounded(v.m, v.e, v.negative, v.bound, out);
}

// y's parity where y is an integer: 1 odd, 0 even, -1 not an integer (or
// not finite)
int parity(soft_extended y) {
    int field = y.sign_exp & 0x7fff;
    if (field == 0x7fff) return -1;
    if (y.mant == 0) return 0;
    int e = field - bias;
    if (field == 0 || e < 0) return -1;
    if (e >= 64) return 0;
    if (e < 63 && (y.mant << (e + 1)) != 0) return -1;
    return int((y.mant >> (63 - e)) & 1);
}

// x^0 = 1 for every non-zero finite x, 1^y = 1 for every finite y, (-1)^y
// for an integer y, 0^y for y > 0 a zero, negative for -0 and an odd y:
// exact values
bool trivial_power(soft_extended x, soft_extended y, soft_extended& out) {
    int x_field = x.sign_exp & 0x7fff, y_field = y.sign_exp & 0x7fff;
    if (x_field == 0x7fff || y_field == 0x7fff) return false;
    bool x_zero = x.mant == 0, y_zero = y.mant == 0;
    if ((y_zero && !x_zero) || is_one(x)) {
        out = one_value;
        return true;
    }
    if (is_minus_one(x) && parity(y) >= 0) {  // +-1 for an integer y
        out = parity(y) == 1 ? -one_value : one_value;
        return true;
    }
    if (x_zero && !y_zero && (y.sign_exp & 0x8000) == 0) {
        out = soft_extended::from_bits(0, std::uint16_t((x.sign_exp & 0x8000) != 0 && parity(y) == 1 ? 0x8000 : 0));
        return true;
    }
    return false;
}

}  // namespace

namespace {

// m 2^(e - 127), within `bound` units, below the least normal 2^-16382 and
// rounded to nearest to a multiple of the least subnormal 2^-16445, which is
// 2^shift units of m; false where it may lie on either side of a midpoint
// as the binary128 path sees it. There that path's values are subnormal
// too, in units of 2^-16494: its window is 2^12 of them and its error is
// taken as 2^10, 2^(shift - 37) and 2^(shift - 39) units of m, against
// a half of 2^(shift - 1).
bool rounded_subnormal(u128 m, int e, std::uint64_t bound, soft_extended& out) {
    int shift = -e - 16318;
    if ((m >> 127) == 0 || shift < 65 || shift > 129) return false;
    u128 reach = (u128(1) << (shift - 37)) + (u128(1) << (shift - 39)) + bound;
    u128 significand = shift >= 128 ? 0 : m >> shift;
    if (shift == 129) {                // the value is below a half, 2^128 units
        if (~m < reach) return false;  // 2^128 - m <= reach
    } else {
        u128 rest = shift == 128 ? m : m & ((u128(1) << shift) - 1), half = u128(1) << (shift - 1);
        if ((rest > half ? rest - half : half - rest) <= reach) return false;
        if (rest > half) ++significand;  // a tie is not decided here
    }
    // a significand of 2^63 is the least normal
    out = soft_extended::from_bits(std::uint64_t(significand), std::uint16_t(significand >> 63));
    return true;
}

// exp of -11399.5 < x < -11355, whose values are subnormal or next to the
// least normal: exp_of_fixed's value, within its bound there too (n below
// 2^26.1 adds 2^-150.9 to r's error), rounded as the binary128 path's is
bool exp_next_to_underflow(soft_extended x, soft_extended& out) {
    if (x.sign_exp != (0x8000 | (bias + 13)) || x.mant >= std::uint64_t(45598) << 48) return false;
    u128 magnitude = u128(x.mant) << 63;  // x 2^113
    unrounded v;
    if (magnitude <= exp_largest_argument || !exp_of_fixed(-i128(magnitude), v)) return false;
    return v.e + 16383 >= 1 ? rounded(v.m, v.e, false, v.bound, out) : rounded_subnormal(v.m, v.e, v.bound, out);
}

}  // namespace

bool first_exp(soft_extended x, soft_extended& out) {
    return first_phase(first_routine::exp, x, out) || exp_next_to_underflow(x, out);
}
bool first_log(soft_extended x, soft_extended& out) { return first_phase(first_routine::ln, x, out); }
bool first_log10(soft_extended x, soft_extended& out) { return first_phase(first_routine::log10, x, out); }
bool first_sin(soft_extended x, soft_extended& out) { return first_phase(first_routine::sin, x, out); }
bool first_cos(soft_extended x, soft_extended& out) { return first_phase(first_routine::cos, x, out); }
bool first_tan(soft_extended x, soft_extended& out) { return first_phase(first_routine::tan, x, out); }
bool first_asin(soft_extended x, soft_extended& out) { return first_phase(first_routine::asin, x, out); }
bool first_acos(soft_extended x, soft_extended& out) { return first_phase(first_routine::acos, x, out); }
bool first_atan(soft_extended x, soft_extended& out) { return first_phase(first_routine::atan, x, out); }

bool first_pow_unrounded(soft_extended x, soft_extended y, unrounded& v) { return pow_value(x, y, v); }

bool first_pow(soft_extended x, soft_extended y, soft_extended& out) {
    if (trivial_power(x, y, out)) return true;
    unrounded v;
    return pow_value(x, y, v) && rounded(v.m, v.e, v.negative, v.bound, out);
}
