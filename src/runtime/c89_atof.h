// atof as the old C library knew it: decimal text only.
#pragma once

// Skips leading blanks and tabs, then reads an optional sign, digits with an
// optional point and an optional exponent, and stops at the first character
// that does not fit (hexadecimal, "inf" and "nan" are not numbers here).
// Nothing that fits gives 0. A value beyond the double range gives the
// largest finite double with its sign, so no infinity enters the arithmetic.
double c89_atof(const char* text);
