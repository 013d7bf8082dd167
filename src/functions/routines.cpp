/*
 * Computes the math functions on doubles: a routine with a limited domain refuses a bad argument
 * through error_at_cursor, which does not return, and the work is done in the extended format
 * before store_double makes the result a double. Reciprocal functions are derived from their
 * partners, so acsc and asec share one domain check, and sech and csch call the cosh and sinh
 * routines.
 */
#include "functions/routines.h"

#include <cmath>
#include <cstdint>

#include "run/errors.h"
#include "runtime/fp_traps.h"
#include "runtime/mathlib.h"

namespace {

// pi is computed where it is needed, never stored
extended quarter_pi() { return lib_atan(1.0); }

}  // namespace

void reciprocal_domain_check(double x) {
    // The negated form also refuses a NaN, for which both comparisons are false; 0 is refused too,
    // so the callers' 1/x never divides by zero.
    if (!(x >= 1.0 || x <= -1.0)) error_at_cursor(ERR_TRIG_RANGE);
}

double fn_abs(double x) { return std::fabs(x); }

double fn_acos(double x) {
    if (std::fabs(x) > 1.0) error_at_cursor(ERR_TRIG_RANGE);
    return store_double(lib_acos(x));
}

double fn_acot(double x) {
    // Zero of either sign gives pi/2 here, before 1/x would divide by zero. A negative x gives a
    // negative angle: -1 becomes -pi/4.
    if (x == 0.0) return store_double(quarter_pi() * 4 / 2);
    return store_double(lib_atan(fp_divide(1.0, x)));
}

double fn_acsc(double x) {
    reciprocal_domain_check(x);
    return store_double(lib_asin(fp_divide(1.0, x)));
}

double fn_asec(double x) {
    reciprocal_domain_check(x);
    return store_double(lib_acos(fp_divide(1.0, x)));
}

double fn_asin(double x) {
    if (std::fabs(x) > 1.0) error_at_cursor(ERR_TRIG_RANGE);
    return store_double(lib_asin(x));
}

double fn_atan(double x) { return store_double(lib_atan(x)); }

double fn_cos(double x) { return store_double(lib_cos(x)); }

double fn_cot(double x) {
    // Where the sine is zero the tangent is too, and it is the divisor below.
    if (lib_sin(x) == 0) error_at_cursor(ERR_TRIG_RANGE);
    return store_double(fp_divide(1.0, lib_tan(x)));
}

double fn_deg(double x) { return store_double(fp_divide(static_cast<extended>(x) * 180, quarter_pi() * 4)); }

double fn_exp(double x) { return store_double(lib_exp(x)); }

double fn_fact(double x) {
    if (lib_floor(x) != x) error_at_cursor(ERR_FACTORIAL);
    // one rounding at the end makes every factorial up to 170! exact to the last bit
    extended product = 1.0;
    // 5 gives 2 * 3 * 4 * 5 = 120; 0 and 1 skip the loop and give 1. For a huge x the trap ends
    // the loop long before the 16-bit i could overflow.
    for (std::int16_t i = 2; i <= x; ++i) {
        product *= i;
        if (ext_isinf(product)) fp_trap(FP_OVERFLOW);  // leaves the extended range at 1755
    }
    return store_double(product);
}

double fn_ln(double x) {
    // Negated so that a NaN is refused along with zero and the negatives.
    if (!(x > 0.0)) error_at_cursor(ERR_LOGARITHM);
    return store_double(lib_log(x));
}

double fn_log(double x) {
    if (!(x > 0.0)) error_at_cursor(ERR_LOGARITHM);
    return store_double(lib_log10(x));
}

double fn_pi(double x) { return store_double((quarter_pi() * x) * 4); }

double fn_rad(double x) { return store_double(((quarter_pi() * x) * 4) / 180); }

double fn_sec(double x) {
    double c = store_double(lib_cos(x));  // the cosine is a double here
    if (c == 0.0) error_at_cursor(ERR_TRIG_RANGE);
    return store_double(fp_divide(1.0, c));
}

double fn_sin(double x) { return store_double(lib_sin(x)); }

double fn_tan(double x) {
    if (lib_cos(x) == 0) error_at_cursor(ERR_TRIG_RANGE);
    return store_double(lib_tan(x));
}

double fn_sinh(double x) { return store_double((lib_exp(x) - lib_exp(-static_cast<extended>(x))) / 2); }

double fn_cosh(double x) { return store_double((lib_exp(x) + lib_exp(-static_cast<extended>(x))) / 2); }

double fn_tanh(double x) {
    if (x == 0.0) error_at_cursor(ERR_TRIG_RANGE);
    extended ep = lib_exp(x);
    extended en = lib_exp(-static_cast<extended>(x));
    // This is sinh over cosh with the halves cancelled, kept extended up to the quotient.
    return store_double(fp_divide(ep - en, ep + en));
}

double fn_sech(double x) {
    if (x == 0.0) error_at_cursor(ERR_TRIG_RANGE);
    return store_double(fp_divide(1.0, fn_cosh(x)));
}

double fn_csch(double x) {
    if (x == 0.0) error_at_cursor(ERR_TRIG_RANGE);
    return store_double(fp_divide(1.0, fn_sinh(x)));  // sinh of a tiny x can be 0
}
