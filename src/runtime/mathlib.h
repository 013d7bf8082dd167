// The old math library as the program relies on it: values in the extended
// format, and its own behaviour at the edges, where it writes a line such as
// "pow: DOMAIN error" on standard error and lets the run go on. The values
// are computed in IEEE binary128 on every CPU and rounded once to the
// extended format, so that every build gives the same bits; the edges are
// the program's own, around that core. Before it, every routine but the
// powers to other than integer exponents tries a first phase in integer
// arithmetic (first_phase.h), which gives the same bits where it decides,
// faster.
#pragma once

#include "runtime/extended.h"

// Called, when set, wherever the library gives up on a value: after it
// writes its line ("pow", "DOMAIN error"), and where it gives the largest
// finite double for a value beyond it ("exp", "beyond the largest double").
// It may end the run; when it returns, the library goes on as always.
extern void (*library_gave_up)(const char* routine, const char* condition);

// x to the power y. A negative x with a non-integer y, a zero x with a
// negative y, and 0 to the 0 write "pow: DOMAIN error" and give 0. A power
// beyond the double range gives the largest finite double, negative for a
// negative x with an odd integer y unless y * log2|x| reaches 32767.5.
extended lib_pow(extended x, extended y);

// e to the x; beyond the double range, the largest finite double.
extended lib_exp(extended x);

// Sine and cosine; a magnitude above 2^31 writes "sin: TLOSS error"
// ("cos: ...") and gives 0.
extended lib_sin(extended x);
extended lib_cos(extended x);

extended lib_tan(extended x);
extended lib_asin(extended x);
extended lib_acos(extended x);
extended lib_atan(extended x);
extended lib_log(extended x);
extended lib_log10(extended x);
double lib_floor(double x);
double lib_fmod(double x, double y);

// How often a library value fell so close to a midpoint of the extended
// format that its bits could not settle the rounding: an integer power
// settled exactly, or anything else taken as a tie. Counted for the tests.
struct rounding_counts {
    unsigned long long exact_powers;
    unsigned long long uncertain;
};
extern rounding_counts lib_rounding;

// Set, every value comes from the binary128 path alone, without the first
// phase: for the tests and the benchmark, which compare the two.
extern bool lib_core_only;
