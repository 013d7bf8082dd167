// The old math library as the program relies on it: values in the extended
// format, and its own behaviour at the edges, where it writes a line such as
// "pow: DOMAIN error" on standard error and lets the run go on.
#pragma once

// x to the power y. A negative x with a non-integer y, a zero x with a
// negative y, and 0 to the 0 write "pow: DOMAIN error" and give 0. A power
// beyond the double range gives the largest finite double, negative for a
// negative x with an odd integer y unless y * log2|x| reaches 32767.5.
long double lib_pow(long double x, long double y);

// e to the x; beyond the double range, the largest finite double.
long double lib_exp(long double x);

// Sine and cosine; a magnitude above 2^31 writes "sin: TLOSS error"
// ("cos: ...") and gives 0.
long double lib_sin(long double x);
long double lib_cos(long double x);

long double lib_tan(long double x);
long double lib_asin(long double x);
long double lib_acos(long double x);
long double lib_atan(long double x);
long double lib_log(long double x);
long double lib_log10(long double x);
double lib_floor(double x);
double lib_fmod(double x, double y);
