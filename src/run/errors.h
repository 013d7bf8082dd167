// The error catalogue and the numbered report that ends a run.
#pragma once

// The error numbers, which the report prints: 0 to 22 are the classic
// catalogue, 23 to 25 the program's own additions. No check raises 11 or 16.
enum error_number {
    ERR_USAGE = 0,               // the expression is empty
    ERR_UNKNOWN_CHARACTER = 1,   // a character fits no token class
    ERR_INVALID_NUMBER = 2,      // a second point, or a point in the exponent
    ERR_EXPONENT_TOO_BIG = 3,    // the exponent's digits exceed 327
    ERR_NO_TOKEN_SPACE = 4,      // the token pool is full
    ERR_NO_FUNCTION_SPACE = 5,   // the function names' pool is full
    ERR_BAD_FUNCTION_CHAR = 6,   // not a letter before a function's "("
    ERR_FUNCTION_NAME_LONG = 7,  // a function name reached its 71st letter
    ERR_TOO_MANY_LEFT = 8,       // more openers than closers
    ERR_TOO_MANY_RIGHT = 9,      // more closers than openers
    ERR_UNARY_CONTEXT = 10,      // a unary minus where no operand is expected
    ERR_BINARY_CONTEXT = 11,     // never raised
    ERR_INTERNAL = 12,           // a token that cannot be applied was applied
    ERR_NO_OPERAND = 13,         // an operator or function lacks its operand
    ERR_EMPTY_BRACKETS = 14,     // "(" right before ")"
    ERR_DIVISION_BY_ZERO = 15,   // "/" or "%" by 0
    ERR_NONREAL_POWER = 16,      // never raised
    ERR_UNKNOWN_FUNCTION = 17,   // a name that is in no row of the table
    ERR_TRIG_RANGE = 18,         // a math routine's domain check failed
    ERR_FACTORIAL = 19,          // FACT of a non-integer
    ERR_LOGARITHM = 20,          // LN or LOG of a value not above 0
    ERR_NO_UNARY_OPERAND = 21,   // a unary minus with nothing after it
    ERR_NO_MEMORY_VALUE = 22,    // "@" with no value stored
    ERR_MISSING_OPERATOR = 23,   // two operands side by side
    ERR_MISPLACED_PAREN = 24,    // a bracket the reduction cannot pair
    ERR_TOO_LONG = 25,           // the expression is longer than 249 characters
};

constexpr int error_count = 26;
extern const char* const error_messages[error_count];

// Prints the report for `number` with the caret under offset `pos` of
// expr_text and ends the run with status 1.
[[noreturn]] void error_exit(error_number number, int pos);

// error_exit with the caret under the scanner's cursor.
[[noreturn]] void error_at_cursor(error_number number);
