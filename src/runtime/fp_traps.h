// The coprocessor's trapped conditions and the run-time library's report of
// them. The arithmetic works in the 80x87 extended format; a value is
// rounded to double when it is stored, and a stored value that is not finite
// stops the run just as the trap would have.
#pragma once

#include <cmath>

#include "runtime/extended.h"

enum fp_condition {
    FP_INVALID = 1,     // invalid operation
    FP_ZERODIVIDE = 3,  // division by zero
    FP_OVERFLOW = 4,    // overflow
};

// Writes the run-time error report on standard error and ends the run with
// status 128 + the condition's number.
[[noreturn]] void fp_trap(fp_condition c);

// The trap of a store that gave d, an infinity (overflow) or a NaN (invalid).
[[noreturn]] void fp_store_trap(double d);

// Rounds an extended value to double as a store does, trapping overflow
// (and an invalid result) instead of storing an infinity or a NaN.
inline double store_double(extended x) {
    double d = static_cast<double>(x);
    if (!std::isfinite(d)) [[unlikely]]
        fp_store_trap(d);
    return d;
}

// An extended division with the division-by-zero trap armed.
extended fp_divide(extended dividend, extended divisor);
