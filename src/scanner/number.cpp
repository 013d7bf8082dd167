#include "scanner/number.h"

#include <cstdint>

#include "memory/store.h"
#include "run/errors.h"
#include "run/state.h"
#include "runtime/c89_atof.h"
#include "runtime/chars.h"
#include "runtime/fp_traps.h"
#include "runtime/mathlib.h"
#include "scanner/charsets.h"
#include "scanner/token.h"

namespace {
constexpr std::int16_t max_exponent = 327;
// Below 2^49, ten times the mantissa plus a digit stays below 2^53.
constexpr double exact_digits_limit = 562949953421312.0;  // 2^49
static_assert(exact_digits_limit * 10 + 9 < 9007199254740992.0);
// The leading integer digits that are read as one integer: below 10^15.
// Before each of the first 15 digits the mantissa is below 10^14 < 2^49,
// so each of their steps is the exact double step mantissa * 10 + digit,
// whose result is below 10^15 < 2^53 and so exact: after them the
// mantissa is exactly their integer, which a 64-bit integer gives too.
constexpr int whole_digits = 15;
static_assert(1e14 < exact_digits_limit && 1e15 < 9007199254740992.0);
}  // namespace

void scan_number() {
    double mantissa = 0.0;
    std::int16_t exponent = 0;
    std::int8_t exp_sign = 0;
    bool seen_point = false;
    double scale = 0.0;

    if (expr_text[scan_cursor] == '@') {  // memory recall: exactly one character
        const char* text = recall_text();
        if (text == nullptr) error_at_cursor(ERR_NO_MEMORY_VALUE);
        mantissa = c89_atof(text);
    } else {
        // the leading digits at once, up to whole_digits of them
        std::uint64_t whole = 0;
        const char* digits = &expr_text[scan_cursor];  // the text ends in a NUL, no digit
        int k = 0;
        for (; k < whole_digits && is_digit(digits[k]); ++k) whole = whole * 10 + std::uint64_t(digits[k] - '0');
        scan_cursor += k;
        mantissa = static_cast<double>(whole);  // exact: below 2^53
        if (!in_class(number_chars_class, expr_text[scan_cursor])) {
            // digits only: the value is the mantissa, as the product by
            // 10^0 = 1 below gives it
            --scan_cursor;
            token* t = new_token();
            t->kind = TK_NUMBER;
            library_caller = "the number";
            t->value = mantissa;
            append_token(t);
            return;
        }
        // the rest goes on from the same state: no point, no exponent yet
        for (char c; (c = expr_text[scan_cursor]) != '\0' && in_class(number_chars_class, c); ++scan_cursor) {
            if (c == '.') {
                if (seen_point || exp_sign != 0) error_at_cursor(ERR_INVALID_NUMBER);
                seen_point = true;
                scale = 0.1;
            } else if (is_digit(c)) {
                int digit = c - '0';
                if (exp_sign != 0) {
                    exponent = std::int16_t(exponent * 10 + digit);
                    if (exponent > max_exponent) error_at_cursor(ERR_EXPONENT_TOO_BIG);
                } else if (seen_point) {
                    // one extended step: the product is not rounded before the sum
                    mantissa = store_double(static_cast<extended>(mantissa) + digit * static_cast<extended>(scale));
                    scale = store_double(static_cast<extended>(scale) / 10);
                } else if (mantissa < exact_digits_limit) {
                    // every step an exact integer below 2^53: the same double as below
                    mantissa = mantissa * 10 + digit;
                } else {
                    mantissa = store_double((static_cast<extended>(mantissa) * 10 + c) - 48);
                }
            } else {  // "D" or "E" takes the sign after it
                char sign = expr_text[scan_cursor + 1];
                if (sign == '-') {
                    exp_sign = -1;
                    ++scan_cursor;
                } else if (sign == '+') {
                    ++scan_cursor;
                    exp_sign = 1;
                } else {
                    exp_sign = 1;
                }
            }
        }
        --scan_cursor;  // back onto the last character consumed
    }

    token* t = new_token();
    t->kind = TK_NUMBER;
    std::int16_t n = std::int16_t(exp_sign * exponent);
    // 10 to the 0 is 1 in any library: no call for a number without exponent
    library_caller = "the number";
    extended p = n == 0 ? extended(1.0) : lib_pow(10.0, static_cast<double>(n));
    t->value = store_double(p * mantissa);
    append_token(t);
}
