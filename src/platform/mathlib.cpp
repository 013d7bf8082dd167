/*
 * Evaluates powers, exponentials, trigonometric functions and logarithms in a format at least as
 * wide as extended, then narrows the result and adjusts it at the edges. An argument passes
 * through to_wide, a w_ wrapper and from_wide; lib_pow also sends its result through
 * ten_power_as_80x87. The type chosen for wide at compile time decides which wrappers and
 * conversions exist, so a new wrapper is needed in both branches. Refused arguments are reported
 * by library_line, on the console and to the library_gave_up hook; clamped results reach the hook
 * alone.
 */
#include "platform/mathlib.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/console.h"

#if !defined(PLOVIK_HARDWARE_EXTENDED) && LDBL_MANT_DIG != 113
#include <quadmath.h>
#endif

namespace {

// The library's own arithmetic: on the coprocessor its extended results;
// elsewhere IEEE binary128 (long double where it has that format), whose
// values are rounded to the extended format.
#if defined(PLOVIK_HARDWARE_EXTENDED) || LDBL_MANT_DIG == 113
using wide = long double;
wide w_pow(wide x, wide y) { return std::pow(x, y); }
wide w_exp(wide x) { return std::exp(x); }
wide w_sin(wide x) { return std::sin(x); }
wide w_cos(wide x) { return std::cos(x); }
wide w_tan(wide x) { return std::tan(x); }
wide w_asin(wide x) { return std::asin(x); }
wide w_acos(wide x) { return std::acos(x); }
wide w_atan(wide x) { return std::atan(x); }
wide w_log(wide x) { return std::log(x); }
wide w_log10(wide x) { return std::log10(x); }
wide w_log2(wide x) { return std::log2(x); }
wide w_fmod(wide x, wide y) { return std::fmod(x, y); }
#else
__extension__ typedef __float128 wide;
wide w_pow(wide x, wide y) { return powq(x, y); }
wide w_exp(wide x) { return expq(x); }
wide w_sin(wide x) { return sinq(x); }
wide w_cos(wide x) { return cosq(x); }
wide w_tan(wide x) { return tanq(x); }
wide w_asin(wide x) { return asinq(x); }
wide w_acos(wide x) { return acosq(x); }
wide w_atan(wide x) { return atanq(x); }
wide w_log(wide x) { return logq(x); }
wide w_log10(wide x) { return log10q(x); }
wide w_log2(wide x) { return log2q(x); }
wide w_fmod(wide x, wide y) { return fmodq(x, y); }
#endif

bool is_integer(extended y) { return ext_floor(y) == y; }

#ifdef PLOVIK_HARDWARE_EXTENDED
wide to_wide(extended x) { return x; }
extended from_wide(wide w) { return w; }
extended ten_power_as_80x87(extended, extended, extended r) { return r; }
#else
static_assert(sizeof(wide) == sizeof(binary128_bits), "binary128 takes 16 bytes");
// The bytes are copied because reading one type through a pointer to the other would break the
// aliasing rules.
wide to_wide(extended x) {
    binary128_bits b = ext_to_binary128(x);
    wide w;
    std::memcpy(&w, &b, sizeof w);
    return w;
}
extended from_wide(wide w) {
    binary128_bits b;
    std::memcpy(&b, &w, sizeof b);
    return ext_from_binary128(b);
}

// The 80x87 library's 10^n is not always the nearest extended value, and
// the scanner scales every literal by one: these steps in the last place
// (n, step) make the nearest values, which binary128 gives, its own.
struct ten_power_step {
    std::int16_t n;
    std::int8_t step;
};
// Each n appears once, so the scan in ten_power_as_80x87 changes a result by one step at most. For
// 10^-3 the entry {-3, +1} raises the mantissa by 1; 10^-4 has no entry and stays as computed.
constexpr ten_power_step ten_power_steps[] = {
    {-310, +1}, {-306, -1}, {-291, +1}, {-285, -1}, {-282, +1}, {-275, -1}, {-271, -1}, {-258, +1},
    {-253, -1}, {-250, -1}, {-249, -1}, {-246, +1}, {-235, +1}, {-225, +1}, {-223, -1}, {-212, +1},
    {-196, -1}, {-194, -1}, {-187, +1}, {-185, -1}, {-181, +1}, {-173, -1}, {-137, +1}, {-107, -1},
    {-100, +1}, {-63, -1}, {-61, +1}, {-48, +1}, {-37, +1}, {-20, -1}, {-3, +1}, {-2, +1},
    {43, +1}, {70, -1}, {73, +1}, {95, -1}, {104, +1}, {131, -1}, {136, +1}, {141, -1}, {143, +1},
    {152, +1}, {158, +1}, {164, +1}, {185, -1}, {192, -1}, {200, -1}, {216, +1}, {222, +1},
    {247, +1}, {251, -1}, {255, +1}, {257, +1}, {259, -1}, {262, -1}, {275, +1}, {282, +1},
    {294, -1},
};

extended ten_power_as_80x87(extended x, extended y, extended r) {
    // The range test comes before the conversion to int, which therefore fits.
    if (!(x == 10) || !(ext_abs(y) <= 327) || !is_integer(y)) return r;
    int n = int(static_cast<double>(y));
    for (const ten_power_step& s : ten_power_steps)
        if (s.n == n) r.mant += std::uint64_t(std::int64_t(s.step));
    return r;
}
#endif

constexpr extended accurate_trig_limit = 2147483648.0;  // 2^31
constexpr extended sign_lost_log2 = 32767.5;

void library_line(const char* routine, const char* condition) {
    con_puts(CON_ERR, routine);
    con_puts(CON_ERR, ": ");
    con_puts(CON_ERR, condition);
    con_char(CON_ERR, '\n');
    if (library_gave_up != nullptr) library_gave_up(routine, condition);
}

// Handed to the hook only; no line is printed for a clamped result.
constexpr char clamped[] = "beyond the largest double";

}  // namespace

// Null until someone sets it, so each call is guarded by a test.
void (*library_gave_up)(const char* routine, const char* condition);

extended lib_pow(extended x, extended y) {
    // Tested before the power is taken: IEEE pow gives 1 for 0 to the 0, and infinity for 0 to the
    // -1, which would end up clamped instead of refused.
    if ((x < 0 && !is_integer(y)) || (x == 0 && y <= 0)) {
        library_line("pow", "DOMAIN error");
        return 0;
    }
    extended r = ten_power_as_80x87(x, y, from_wide(w_pow(to_wide(x), to_wide(y))));
    if (ext_abs(r) > DBL_MAX) {
        // y is known to be an integer here, since a negative x with any other y has returned. A
        // negative odd y leaves -1, hence the comparison with 0 and not 1.
        bool odd = x < 0 && w_fmod(to_wide(y), 2) != 0;
        // (-10)^309 has a log2 of about 1026, so it gives -DBL_MAX; (-2)^32769 reaches 32769, past
        // the limit, and gives DBL_MAX although y is odd.
        bool sign_kept = from_wide(to_wide(y) * w_log2(to_wide(ext_abs(x)))) < sign_lost_log2;
        if (library_gave_up != nullptr) library_gave_up("pow", clamped);
        return odd && sign_kept ? -DBL_MAX : DBL_MAX;
    }
    return r;
}

extended lib_exp(extended x) {
    extended r = from_wide(w_exp(to_wide(x)));
    // The extended format holds finite values above DBL_MAX, so the comparison catches these as
    // well as infinity: exp(710) is about 2.2e308 and is clamped.
    if (r > DBL_MAX && library_gave_up != nullptr) library_gave_up("exp", clamped);
    return r > DBL_MAX ? DBL_MAX : r;
}

extended lib_sin(extended x) {
    // Exactly 2^31, of either sign, is still computed.
    if (ext_abs(x) > accurate_trig_limit) {
        library_line("sin", "TLOSS error");
        return 0;
    }
    return from_wide(w_sin(to_wide(x)));
}

extended lib_cos(extended x) {
    if (ext_abs(x) > accurate_trig_limit) {
        library_line("cos", "TLOSS error");
        return 0;
    }
    return from_wide(w_cos(to_wide(x)));
}

// Unlike sine and cosine, the tangent has no magnitude limit and reports nothing.
extended lib_tan(extended x) { return from_wide(w_tan(to_wide(x))); }
extended lib_asin(extended x) { return from_wide(w_asin(to_wide(x))); }
extended lib_acos(extended x) { return from_wide(w_acos(to_wide(x))); }
extended lib_atan(extended x) { return from_wide(w_atan(to_wide(x))); }
extended lib_log(extended x) { return from_wide(w_log(to_wide(x))); }
extended lib_log10(extended x) { return from_wide(w_log10(to_wide(x))); }
// Floor and remainder stay in double throughout, with no widening or rounding back.
double lib_floor(double x) { return std::floor(x); }
double lib_fmod(double x, double y) { return std::fmod(x, y); }
