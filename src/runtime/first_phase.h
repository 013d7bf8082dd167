// The library's first phase: exp, ln, log10, sin, cos, tan, asin, acos
// and atan of an extended value, and its powers, in
// 128-bit integer fixed point, the same bits on every CPU, then a
// rounding test, which decides only outside the binary128 path's window
// (rounding_window_units, math_core.h). Where the test decides, the value is what the binary128
// path would give, bit for bit; where it cannot, the caller runs that path.
#pragma once

#include <cstdint>

#include "runtime/int128.h"
#include "runtime/soft_extended.h"

// Each gives true and the extended value, rounded to nearest even, when
// the test decides; false, with `out` unset, otherwise (and for infinities,
// NaNs and values beyond the phase's range). The exact and trivial
// arguments are decided without the series: zeros and subnormals, ones,
// exp's tiny arguments and those whose values are subnormal or vanish.
bool first_exp(soft_extended x, soft_extended& out);
bool first_log(soft_extended x, soft_extended& out);
bool first_log10(soft_extended x, soft_extended& out);
bool first_sin(soft_extended x, soft_extended& out);  // |x| up to 2^32
bool first_cos(soft_extended x, soft_extended& out);
bool first_tan(soft_extended x, soft_extended& out);
bool first_asin(soft_extended x, soft_extended& out);  // |x| below 1
bool first_acos(soft_extended x, soft_extended& out);
bool first_atan(soft_extended x, soft_extended& out);
// x^y: x^0, 1^y, (-1)^n and 0^y (y > 0) exactly, by products for an integer y from
// -1023 to 1023, by exp(y ln|x|) otherwise (x > 0, or y an integer)
bool first_pow(soft_extended x, soft_extended y, soft_extended& out);

// A phase's value before its rounding test, m 2^(e - 127) with bit 127 of
// m set, within `bound` units of m of the function's value, and the
// argument of the series its bound's analysis is made on, |r| = reduced
// 2^(reduced_e - 127) (exp's r, ln's t, the angle of sin, cos and tan,
// atan's t or its v below 2^-7; zero for the powers by products): for the
// tests that hold each bound to a reference and each series to its domain.
struct first_phase_value {
    u128 m;
    int e;
    bool negative;
    std::uint64_t bound;
    u128 reduced;
    int reduced_e;
};
enum class first_routine { exp, ln, log10, sin, cos, tan, asin, acos, atan };
bool first_phase_unrounded(first_routine routine, soft_extended x, first_phase_value& v);
bool first_pow_unrounded(soft_extended x, soft_extended y, first_phase_value& v);
