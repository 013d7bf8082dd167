/*
 * Turns a trapped condition into a two-part error report and an exit status; both other functions
 * end in fp_trap.
 */
#include "runtime/fp_traps.h"

#include <cmath>

#include "platform/console.h"
#include "runtime/exit.h"

void fp_trap(fp_condition c) {
    const char* text = c == FP_INVALID ? "invalid\r\n" : c == FP_ZERODIVIDE ? "divide by 0\r\n" : "overflow\r\n";
    char code[] = "\r\nrun-time error M6100: MATH\r\n- floating-point error: ";
    // The index counts the leading CR and LF; FP_ZERODIVIDE gives M6103.
    code[21] = static_cast<char>('0' + c);  // the last digit of M61xx
    con_puts(CON_ERR, code);
    con_puts(CON_ERR, text);
    end_run(128 + c);
}

void fp_store_trap(double d) { fp_trap(std::isnan(d) ? FP_INVALID : FP_OVERFLOW); }

extended fp_divide(extended dividend, extended divisor) {
    // Tested before the dividend is looked at, so 0/0 reports division by zero, not invalid.
    if (divisor == 0) fp_trap(FP_ZERODIVIDE);
    return dividend / divisor;
}
