// The working precision of the arithmetic: the 80x87 extended format. Where
// long double is that format it is long double itself; elsewhere, or when
// built with PLOVIK_SOFT_EXTENDED, it is the software type, which gives the
// same bits. Either way the code reads the same: the usual operators, exact
// conversion from double and integers, static_cast<double> rounding as a
// store does, and the functions below.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/soft_extended.h"

static_assert(std::numeric_limits<double>::is_iec559, "doubles must be IEEE 754 binary64");
#if defined(__x86_64__)
static_assert(std::numeric_limits<long double>::digits == 64, "on x86-64 long double is the 80x87 extended format");
#endif

#if LDBL_MANT_DIG == 64 && !defined(PLOVIK_SOFT_EXTENDED)
#define PLOVIK_HARDWARE_EXTENDED 1
using extended = long double;
#else
using extended = soft_extended;
#endif

#if LDBL_MANT_DIG == 64
// Where long double is the 80x87 format: its bits as the software type
// holds them, and back, exact both ways.
inline soft_extended soft_from_long_double(long double x) {
    soft_extended s;
    std::memcpy(&s.mant, &x, 8);
    std::memcpy(&s.sign_exp, reinterpret_cast<const char*>(&x) + 8, 2);
    return s;
}
inline long double long_double_from_soft(soft_extended s) {
    long double x = 0;
    std::memcpy(&x, &s.mant, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &s.sign_exp, 2);
    return x;
}
#endif

// The bits of an extended value as the software type holds them, and back:
// exact both ways.
#ifdef PLOVIK_HARDWARE_EXTENDED
inline soft_extended ext_bits(long double x) { return soft_from_long_double(x); }
inline long double ext_from_bits(soft_extended s) { return long_double_from_soft(s); }
#else
inline soft_extended ext_bits(soft_extended x) { return x; }
inline soft_extended ext_from_bits(soft_extended s) { return s; }
#endif

inline long double ext_abs(long double x) { return std::fabs(x); }
inline long double ext_floor(long double x) { return std::floor(x); }
inline bool ext_isnan(long double x) { return std::isnan(x); }
inline bool ext_isinf(long double x) { return std::isinf(x); }
