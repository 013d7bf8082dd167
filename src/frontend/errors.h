// The error catalogue and the numbered report that ends a run.
#pragma once

#include <cstdint>

constexpr int error_count = 26;
extern const char* const error_messages[error_count];

// Error numbers raised by the program itself beyond the classic 0 to 22.
constexpr int ERR_MISSING_OPERATOR = 23;
constexpr int ERR_MISPLACED_PAREN = 24;
constexpr int ERR_TOO_LONG = 25;

// Prints the report for `number` with the caret under offset `pos` of
// expr_text and ends the run with status 1.
[[noreturn]] void error_exit(int number, int pos);

// error_exit with the caret under the scanner's cursor.
[[noreturn]] void error_at_cursor(int number);
