/*
 * Ends a run with a numbered report. The number selects the message and is printed too; the
 * program name and expression come from the shared state, which must be set first. Control never
 * returns to the caller.
 */
#include "run/errors.h"

#include "platform/console.h"
#include "run/state.h"
#include "runtime/exit.h"

// Indexed by error_number, so the order must match the enum; leaving one out shifts the later
// messages and makes the last entry null.
const char* const error_messages[error_count] = {
    "Invalid Usage -- check documentation",
    "Unknown character",
    "Invalid number",
    "Exponent is too big",
    "No more token space",
    "No more function space",
    "Bad character in function name",
    "Function name too long",
    "Parenthesis don't balance; too many left parenthesis",
    "Parenthesis don't balance; too many right parenthesis",
    "Unary operator in bad context",
    "Binary operator in bad context",
    "Internal Error!  Go call Zembo!",
    "No operand for specified operation",
    "Nothing between parenthesis",
    "Division by zero",
    "Nonreal exponentiation",
    "Unknown function",
    "Out of range value for trig function",
    "Bad value for factorial",
    "Bad value for logarihtm",
    "No operator for unary operator",
    "No value stored in PLOVIK memory",
    "Missing operator",
    "Misplaced parenthesis",
    "Expression too long",
};

// The expression goes out by length, since it may hold NUL bytes; a negative pos puts the caret in
// the first column.
void error_exit(error_number number, int pos) {
    // "%s: error number %d: %s\n%s\n", then the caret line; with --terse on
    // standard error, so that standard output holds nothing but a number
    const console_stream s = options.terse ? CON_ERR : CON_OUT;
    // Two digits at most, unterminated: 25 gives '2', '5' and 7 gives only '7'.
    char num[4];
    int n = 0;
    if (number >= 10) num[n++] = char('0' + number / 10);
    num[n++] = char('0' + number % 10);
    con_puts(s, prog_name);
    con_puts(s, ": error number ");
    con_write(s, num, static_cast<std::size_t>(n));
    con_puts(s, ": ");
    con_puts(s, error_messages[number]);
    con_char(s, '\n');
    con_write(s, expr_text, static_cast<std::size_t>(expr_length));
    con_char(s, '\n');
    con_repeat(s, ' ', pos > 0 ? static_cast<std::size_t>(pos) : 0);
    con_puts(s, "^\n");
    end_run(1);
}

void error_at_cursor(error_number number) { error_exit(number, scan_cursor); }
