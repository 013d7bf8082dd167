// "%.20g" as the old run-time library rendered it: never more than 16
// significant digits, fixed notation for decimal exponents -4 to 20, and
// three-digit exponents otherwise (1e+021).
#pragma once

#include <cstddef>
#include <cstdint>

// Longest text: "-" + 16 digits + "." + "e-" + 3 digits, or a fixed
// number such as -0.0001234567890123456 or a 21-digit integer.
constexpr std::size_t number_text_size = 32;

// Writes the number text of v and its terminator into out, which holds at
// least number_text_size characters; returns its length.
std::size_t number_text(double v, char* out);

// The magnitude of a finite nonzero double rounded to 16 significant
// digits, halves away from zero: the digits as an integer from 10^15 to
// 10^16 - 1 and the power of ten of the first.
struct rounded_decimal {
    std::uint64_t digits;
    int exp10;
    friend bool operator==(const rounded_decimal&, const rounded_decimal&) = default;
};

// The digits that the number text shows: by a product with a 128-bit power
// of ten, and by the exact expansion where that product cannot decide.
rounded_decimal shown_decimal(double v);
// The same by the exact decimal expansion alone.
rounded_decimal exact_shown_decimal(double v);
