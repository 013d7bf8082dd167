// The library's accurate phase: each routine in IEEE binary128, its
// argument and value as bits, on the program's own integer arithmetic
// (int_core.cpp), which rounds each value to the nearest binary128 one.
// The value is then rounded once to the extended format, by the test
// below.
#pragma once

#include <cstdint>

#include "runtime/soft_extended.h"

binary128_bits core_exp(binary128_bits x);
binary128_bits core_log(binary128_bits x);
binary128_bits core_log10(binary128_bits x);
binary128_bits core_log2(binary128_bits x);
binary128_bits core_sin(binary128_bits x);
binary128_bits core_cos(binary128_bits x);
binary128_bits core_tan(binary128_bits x);
binary128_bits core_asin(binary128_bits x);
binary128_bits core_acos(binary128_bits x);
binary128_bits core_atan(binary128_bits x);
binary128_bits core_pow(binary128_bits x, binary128_bits y);
binary128_bits core_mul(binary128_bits x, binary128_bits y);  // rounded as binary128 multiplication is

// A core value rounded to nearest even in the extended format, and whether
// it lies so close to a midpoint that its bits cannot tell its rounding:
// the core's values are accurate to a few units of their last place, and
// one this many units or fewer from a midpoint may belong on either side.
// The first phase decides only outside this window.
constexpr std::uint64_t rounding_window_units = 1u << 12;  // about 2^-100 of the value

// sqrt2 2^63, truncated: where the logarithms of both phases fold the
// argument's significand into [sqrt2/2, sqrt2)
constexpr std::uint64_t sqrt_two_mant = 0xb504f333f9de6484;
struct checked_rounding {
    soft_extended value;  // rounded to nearest, ties to even
    bool uncertain;       // too close to a midpoint to tell from the bits
    soft_extended even;   // then the neighbour with the even significand
};
checked_rounding round_checked(binary128_bits b);
