// The accurate phase on the target's binary128 type: long double where it
// has that format, else __float128 with GCC's libquadmath.
#include "runtime/math_core.h"

#include <cfloat>
#include <cmath>

#include "runtime/binary128.h"

namespace {

#if LDBL_MANT_DIG == 113
// Computes the elementary functions and a product on values passed as bits, so that callers need
// not name the wide type. Each core function turns its arguments into wide, calls a w_ wrapper and
// turns the result back. The two preprocessor branches define the same wrappers, which lets the
// code after them stand once for both; a routine added to one branch must be added to the other.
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
#else
// GCC's libquadmath, declared here since its header sits among GCC's own,
// where another compiler (clang, for the fuzzer) does not look.
extern "C" {
// The linker matches these by their unmangled names alone, so a wrong parameter or return type
// here would go unreported.
wide powq(wide, wide);
wide expq(wide);
wide sinq(wide);
wide cosq(wide);
wide tanq(wide);
wide asinq(wide);
wide acosq(wide);
wide atanq(wide);
wide logq(wide);
wide log10q(wide);
wide log2q(wide);
}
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
#endif

// Neither conversion rounds, so f alone decides the result's accuracy. A plain pointer needs one
// exact signature, which the wrappers give and the overloaded std names do not.
binary128_bits unary(wide (*f)(wide), binary128_bits x) { return wide_to_bits(f(wide_from_bits(x))); }

}  // namespace

binary128_bits core_exp(binary128_bits x) { return unary(w_exp, x); }
// No domain check comes first: zero gives minus infinity and a negative number a NaN, returned as
// bits like other results.
binary128_bits core_log(binary128_bits x) { return unary(w_log, x); }
binary128_bits core_log10(binary128_bits x) { return unary(w_log10, x); }
binary128_bits core_log2(binary128_bits x) { return unary(w_log2, x); }
binary128_bits core_sin(binary128_bits x) { return unary(w_sin, x); }
binary128_bits core_cos(binary128_bits x) { return unary(w_cos, x); }
binary128_bits core_tan(binary128_bits x) { return unary(w_tan, x); }
binary128_bits core_asin(binary128_bits x) { return unary(w_asin, x); }
binary128_bits core_acos(binary128_bits x) { return unary(w_acos, x); }
binary128_bits core_atan(binary128_bits x) { return unary(w_atan, x); }
binary128_bits core_pow(binary128_bits x, binary128_bits y) {
    return wide_to_bits(w_pow(wide_from_bits(x), wide_from_bits(y)));
}
// The exact product can need 226 bits and is rounded once to 113: to nearest, (1 + 2^-112) squared
// loses its 2^-224 and gives 1 + 2^-111.
binary128_bits core_mul(binary128_bits x, binary128_bits y) {
    return wide_to_bits(wide_from_bits(x) * wide_from_bits(y));
}
