#include "runtime/mathlib.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "platform/console.h"
#include "runtime/first_phase.h"
#include "runtime/int128.h"
#include "runtime/math_core.h"

rounding_counts lib_rounding;
bool lib_core_only;

namespace {

// every extended value is a binary128 one
binary128_bits to_binary128(extended x) { return ext_to_binary128(ext_bits(x)); }

constexpr std::uint64_t sign_bit = 1ull << 63;
constexpr std::uint64_t exponent_mask = 0x7fffull << 48;

u128 magnitude(binary128_bits b) { return (u128(b.high & ~sign_bit) << 64) | b.low; }
binary128_bits with_magnitude(binary128_bits b, u128 m) {
    return {std::uint64_t(m), (b.high & sign_bit) | std::uint64_t(m >> 64)};
}
bool same_bits(soft_extended a, soft_extended b) { return a.mant == b.mant && a.sign_exp == b.sign_exp; }

}  // namespace

checked_rounding round_checked(binary128_bits b) {
    checked_rounding r{ext_from_binary128(b), false, {}};
    if ((b.high & exponent_mask) == exponent_mask) return r;  // an infinity or a NaN
    const u128 infinity = u128(exponent_mask) << 64;
    u128 m = magnitude(b);
    u128 below = m > rounding_window_units ? m - rounding_window_units : 0;
    u128 above = m + rounding_window_units < infinity ? m + rounding_window_units : infinity;
    soft_extended lo = ext_from_binary128(with_magnitude(b, below));
    soft_extended hi = ext_from_binary128(with_magnitude(b, above));
    if (same_bits(lo, hi)) return r;
    r.uncertain = true;
    r.even = (lo.mant & 1) == 0 ? lo : hi;
    return r;
}

namespace {

// A value whose rounding the bits cannot tell is taken as the midpoint it
// lies at, and rounded to the even neighbour as an exact tie would be: the
// same extended value on every CPU, whatever the last bits of its library.
extended settle(checked_rounding r) {
    if (!r.uncertain) return ext_from_bits(r.value);
    ++lib_rounding.uncertain;
    return ext_from_bits(r.even);
}

extended library_value(binary128_bits b) { return settle(round_checked(b)); }

// The first phase's value where its rounding test decides, else the
// binary128 path's: the same bits either way.
extended library_value(bool (*first)(soft_extended, soft_extended&), binary128_bits (*core)(binary128_bits),
                       extended x) {
    soft_extended r;
    if (!lib_core_only && first(ext_bits(x), r)) return ext_from_bits(r);
    return library_value(core(to_binary128(x)));
}

bool is_integer(extended y) { return ext_floor(y) == y; }

// x^y for an integer y from 1 to 127 whose exact value has a significand
// of at most 128 bits, rounded to nearest even in the normal extended
// range, from integers alone: how a power that lands on or next to a
// midpoint (7^23 and 31^13 are exact ties) is rounded. False otherwise.
bool exact_power(extended x, extended y, soft_extended& out) {
    if (!(y >= 1 && y <= 127) || !is_integer(y) || x == 0 || ext_isnan(x) || ext_isinf(x)) return false;
    soft_extended s = ext_bits(x);
    int n = int(static_cast<double>(y));
    int zeros = __builtin_ctzll(s.mant);
    std::uint64_t odd = s.mant >> zeros;
    int field = s.sign_exp & 0x7fff;
    long two_power = long(field == 0 ? 1 : field) - 16383 - 63 + zeros;  // x = odd * 2^two_power
    u128 p = 1;
    for (int i = 0; i < n; ++i) {
        if (odd != 1 && p > ~u128(0) / odd) return false;
        p *= odd;
    }
    int bits = (p >> 64) != 0 ? 128 - __builtin_clzll(std::uint64_t(p >> 64)) : 64 - __builtin_clzll(std::uint64_t(p));
    long top = two_power * n + bits - 1;  // the exponent of the leading bit
    std::uint64_t significand;
    if (bits <= 64) {
        significand = std::uint64_t(p) << (64 - bits);
    } else {
        int shift = bits - 64;
        u128 q = p >> shift, rest = p & ((u128(1) << shift) - 1), half = u128(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1) != 0)) ++q;
        if ((q >> 64) != 0) {
            q >>= 1;
            ++top;
        }
        significand = std::uint64_t(q);
    }
    long biased = top + 16383;
    if (biased < 1 || biased > 32766) return false;
    bool negative = (s.sign_exp & 0x8000) != 0 && (n & 1) != 0;
    out = soft_extended::from_bits(significand, std::uint16_t((negative ? 0x8000 : 0) | biased));
    return true;
}

// The 80x87 library's 10^n is not always the nearest extended value, and
// the scanner scales every literal by one: these steps in the last place
// (n, step) make the nearest values, which binary128 gives, its own.
struct ten_power_step {
    std::int16_t n;
    std::int8_t step;
};
constexpr ten_power_step ten_power_steps[] = {
    {-310, +1}, {-306, -1}, {-291, +1}, {-285, -1}, {-282, +1}, {-275, -1}, {-271, -1}, {-258, +1}, {-253, -1},
    {-250, -1}, {-249, -1}, {-246, +1}, {-235, +1}, {-225, +1}, {-223, -1}, {-212, +1}, {-196, -1}, {-194, -1},
    {-187, +1}, {-185, -1}, {-181, +1}, {-173, -1}, {-137, +1}, {-107, -1}, {-100, +1}, {-63, -1},  {-61, +1},
    {-48, +1},  {-37, +1},  {-20, -1},  {-3, +1},   {-2, +1},   {43, +1},   {70, -1},   {73, +1},   {95, -1},
    {104, +1},  {131, -1},  {136, +1},  {141, -1},  {143, +1},  {152, +1},  {158, +1},  {164, +1},  {185, -1},
    {192, -1},  {200, -1},  {216, +1},  {222, +1},  {247, +1},  {251, -1},  {255, +1},  {257, +1},  {259, -1},
    {262, -1},  {275, +1},  {282, +1},  {294, -1},
};

extended ten_power_as_80x87(extended x, extended y, extended r) {
    if (!(x == 10) || !(ext_abs(y) <= 327) || !is_integer(y)) return r;
    int n = int(static_cast<double>(y));
    for (const ten_power_step& s : ten_power_steps)
        if (s.n == n) {
            soft_extended b = ext_bits(r);
            b.mant += std::uint64_t(std::int64_t(s.step));
            return ext_from_bits(b);
        }
    return r;
}

constexpr extended accurate_trig_limit = 2147483648.0;  // 2^31
constexpr extended sign_lost_log2 = 32767.5;

void library_line(const char* routine, const char* condition) {
    con_puts(CON_ERR, routine);
    con_puts(CON_ERR, ": ");
    con_puts(CON_ERR, condition);
    con_char(CON_ERR, '\n');
    if (library_gave_up != nullptr) library_gave_up(routine, condition);
}

constexpr char clamped[] = "beyond the largest double";

}  // namespace

void (*library_gave_up)(const char* routine, const char* condition);

namespace {

// Bounds of y log2|x| for a finite non-zero x, computed in doubles. Coarse,
// from floor(log2|x|) = E alone: log2|x| from E to E + 1. Fine, from the
// first phase's ln|x| (within 2^-105 of it), its leading 64 bits in a double
// and divided by ln2 (within 2^-50 of log2|x| in all), held 2^-40 of it
// away on each side; NaN where that phase does not go (x = 1, a subnormal).
// The two products are within 2^-52 of theirs. Every bound is thus far
// inside the margins of a half that the callers hold them to; NaN also
// where y is beyond the double range.
struct log2_bounds {
    double low, high;
};

double two_to(int n) { return std::bit_cast<double>(std::uint64_t(1023 + n) << 52); }  // |n| < 1023

log2_bounds power_log2_bounds(extended x, extended y, bool fine) {
    soft_extended s = ext_abs(ext_bits(x));
    double low, high;
    if (!fine) {
        int field = s.sign_exp, e = field != 0 ? field - 16383 : 63 - __builtin_clzll(s.mant) - 16445;
        low = e;
        high = e + 1;
    } else {
        first_phase_value v;
        if (!first_phase_unrounded(first_routine::ln, s, v)) return {NAN, NAN};
        double l = static_cast<double>(std::uint64_t(v.m >> 64)) * two_to(v.e - 63) / 0.693147180559945309417;
        low = (v.negative ? -l : l) - l * 0x1p-40;
        high = low + l * 0x1p-39;
    }
    double yd = static_cast<double>(y), a = yd * low, b = yd * high;
    if (std::isnan(a) || std::isnan(b)) return {NAN, NAN};  // 0 times an infinite y
    return {a < b ? a : b, a < b ? b : a};
}

// Whether |x|^y surely clamps (1) or is surely below half the least
// subnormal (-1), from the bounds of y log2|x|: 0 where they cannot tell
int power_reach(log2_bounds b) {
    if (b.low > 1025) return 1;  // |x|^y at least 2^1025
    if (b.high < -16447) return -1;
    return 0;
}

// Whether |y log2|x|| may reach 1024, for a finite non-zero x: it is below
// 2^(Y + 1) (|E| + 1) with Y = floor(log2|y|) and E = floor(log2|x|), from
// the exponents alone, before any floating-point work
bool may_leave_range(extended x, extended y) {
    soft_extended xs = ext_bits(x), ys = ext_bits(y);
    int x_field = xs.sign_exp & 0x7fff, y_field = ys.sign_exp & 0x7fff;
    if (x_field == 0x7fff || xs.mant == 0) return false;
    int e = x_field - 16383;
    unsigned magnitude = unsigned(e < 0 ? -e : e) + 1;
    return y_field - 16383 + 1 + (32 - __builtin_clz(magnitude)) > 10 || x_field == 0;
}

bool odd_power(extended x, extended y) { return x < 0 && !is_integer(y / 2); }  // y is an integer where x < 0

// The clamp of a power beyond the largest double, for x < 0 and an odd y
// negative while y log2|x| stays below 32767.5: the old library's log2 and
// product in binary128, unless the bounds of the product settle it first
extended clamped_power(extended x, extended y, bool use_bounds) {
    if (library_gave_up != nullptr) library_gave_up("pow", clamped);
    if (!odd_power(x, y)) return DBL_MAX;
    for (int fine = 0; use_bounds && fine < 2; ++fine) {
        log2_bounds b = power_log2_bounds(x, y, fine != 0);
        if (b.high < 32767) return -DBL_MAX;
        if (b.low > 32768) return DBL_MAX;
    }
    binary128_bits log2_magnitude = core_mul(to_binary128(y), core_log2(to_binary128(ext_abs(x))));
    bool sign_kept = ext_from_bits(ext_from_binary128(log2_magnitude)) < sign_lost_log2;
    return sign_kept ? -DBL_MAX : DBL_MAX;
}

}  // namespace

extended lib_pow(extended x, extended y) {
    if ((x < 0 && !is_integer(y)) || (x == 0 && y <= 0)) {
        library_line("pow", "DOMAIN error");
        return 0;
    }
    if (!lib_core_only && may_leave_range(x, y)) {
        // |x|^y at least 2^1025 clamps; below 2^-16447, under half the least
        // subnormal by far more than the binary128 path's window, it is a
        // zero, negative for an odd power of a negative x
        log2_bounds b = power_log2_bounds(x, y, false);
        int reach = power_reach(b);
        if (reach == 0 && (b.high > 1025 || b.low < -16447)) reach = power_reach(power_log2_bounds(x, y, true));
        if (reach > 0) return clamped_power(x, y, true);
        if (reach < 0) return odd_power(x, y) ? -extended(0) : extended(0);
    }
    soft_extended first;
    extended r;
    if (!lib_core_only && first_pow(ext_bits(x), ext_bits(y), first)) {
        r = ext_from_bits(first);
    } else {
        checked_rounding p = round_checked(core_pow(to_binary128(x), to_binary128(y)));
        soft_extended exact;
        if (p.uncertain && exact_power(x, y, exact)) {
            ++lib_rounding.exact_powers;
            p.uncertain = false;
            p.value = exact;
        }
        r = settle(p);
    }
    r = ten_power_as_80x87(x, y, r);
    if (ext_abs(r) > DBL_MAX) return clamped_power(x, y, !lib_core_only);
    return r;
}

extended lib_exp(extended x) {
    // e^710 > 2^1024.3, beyond the largest double however it rounds
    if (!lib_core_only && x >= 710) {
        if (library_gave_up != nullptr) library_gave_up("exp", clamped);
        return DBL_MAX;
    }
    extended r = library_value(first_exp, core_exp, x);
    if (r > DBL_MAX && library_gave_up != nullptr) library_gave_up("exp", clamped);
    return r > DBL_MAX ? DBL_MAX : r;
}

extended lib_sin(extended x) {
    if (ext_abs(x) > accurate_trig_limit) {
        library_line("sin", "TLOSS error");
        return 0;
    }
    return library_value(first_sin, core_sin, x);
}

extended lib_cos(extended x) {
    if (ext_abs(x) > accurate_trig_limit) {
        library_line("cos", "TLOSS error");
        return 0;
    }
    return library_value(first_cos, core_cos, x);
}

extended lib_tan(extended x) { return library_value(first_tan, core_tan, x); }
extended lib_asin(extended x) { return library_value(first_asin, core_asin, x); }
extended lib_acos(extended x) { return library_value(first_acos, core_acos, x); }
extended lib_atan(extended x) { return library_value(first_atan, core_atan, x); }
extended lib_log(extended x) { return library_value(first_log, core_log, x); }
extended lib_log10(extended x) { return library_value(first_log10, core_log10, x); }
double lib_floor(double x) { return std::floor(x); }
double lib_fmod(double x, double y) { return std::fmod(x, y); }
