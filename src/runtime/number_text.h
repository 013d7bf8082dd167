// "%.20g" as the old run-time library rendered it: never more than 16
// significant digits, fixed notation for decimal exponents -4 to 20, and
// three-digit exponents otherwise (1e+021).
#pragma once

#include <cstddef>

// Longest text: "-" + 16 digits + "." + "e-" + 3 digits, or a fixed
// number such as -0.0001234567890123456 or a 21-digit integer.
constexpr std::size_t number_text_size = 32;

// Writes the number text of v and its terminator into out, which holds at
// least number_text_size characters; returns its length.
std::size_t number_text(double v, char* out);
