// The working precision of the arithmetic: the 80x87 extended format. Where
// long double is that format it is long double itself; elsewhere, or when
// built with PLOVIK_SOFT_EXTENDED, it is the software type, which gives the
// same bits. Either way the code reads the same: the usual operators, exact
// conversion from double and integers, static_cast<double> rounding as a
// store does, and the functions below.
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

#include "platform/soft_extended.h"

static_assert(std::numeric_limits<double>::is_iec559, "doubles must be IEEE 754 binary64");

#if LDBL_MANT_DIG == 64 && !defined(PLOVIK_SOFT_EXTENDED)
#define PLOVIK_HARDWARE_EXTENDED 1
using extended = long double;
#else
using extended = soft_extended;
#endif

inline long double ext_abs(long double x) { return std::fabs(x); }
inline long double ext_floor(long double x) { return std::floor(x); }
inline bool ext_isnan(long double x) { return std::isnan(x); }
inline bool ext_isinf(long double x) { return std::isinf(x); }
