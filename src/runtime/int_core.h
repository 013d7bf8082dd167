// The library's accurate phase, in the program's own integer arithmetic,
// the same bits on every CPU. Each routine takes and gives IEEE binary128
// as bits and rounds its value to the nearest binary128 one, subnormals
// included; the special arguments (zeros, infinities, NaNs, arguments
// outside the domain) give what IEEE binary128 arithmetic gives, the NaNs
// those of x86-64's. It computes in numbers of 320 bits
// (int_core_number.h) in limbs of the CPU's word, with no float type.
#pragma once

#include "runtime/soft_extended.h"

binary128_bits int_core_exp(binary128_bits x);
binary128_bits int_core_log(binary128_bits x);
binary128_bits int_core_log10(binary128_bits x);
binary128_bits int_core_log2(binary128_bits x);
binary128_bits int_core_sin(binary128_bits x);
binary128_bits int_core_cos(binary128_bits x);
binary128_bits int_core_tan(binary128_bits x);
binary128_bits int_core_asin(binary128_bits x);
binary128_bits int_core_acos(binary128_bits x);
binary128_bits int_core_atan(binary128_bits x);
binary128_bits int_core_pow(binary128_bits x, binary128_bits y);
// the product, rounded to nearest even as binary128 multiplication is
binary128_bits int_core_mul(binary128_bits x, binary128_bits y);

// For the tests that hold each series to the interval its error analysis
// assumes: the argument of x's series, rounded to binary128, for exp (r
// of |x| below 2^14, before its sixteenth is taken), ln ((y-c)/(y+c) of a
// positive x), atan (t, after the reciprocal of |x| above 1) and sin, cos
// and tan (the angle); zero for an argument outside the routine's domain
// or a special one.
enum class int_core_series { exp, ln, atan, angle };
binary128_bits int_core_reduced(int_core_series series, binary128_bits x);
