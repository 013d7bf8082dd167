// What the program is expected to write, as the tests know it: the banner,
// the catalogue's messages and the shape of a numbered report. Kept apart
// from the program's own tables so that a changed text fails the tests.
#pragma once

#include <string>

inline const std::string banner =
    "Brastolen\n"
    "Version 1.20 of 10 July 1989\n"
    "Free software under the MIT License; it comes with no warranty.\n";

inline const char* const messages[] = {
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
inline constexpr int message_count = int(sizeof messages / sizeof messages[0]);

// The expression line as the program shows it: letters a to z upper-cased.
inline std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The report of error `number` for the expression line `expr`, caret at `pos`.
inline std::string report(int number, const std::string& expr, std::size_t pos, const std::string& name = "PLOVIK") {
    return name + ": error number " + std::to_string(number) + ": " + messages[number] + "\n" + expr + "\n" +
           std::string(pos, ' ') + "^\n";
}

// The run-time library's report of a floating-point trap, "M61" + digits.
inline std::string trap_report(const char* digits, const char* text) {
    return std::string("\r\nrun-time error M61") + digits + ": MATH\r\n- floating-point error: " + text + "\r\n";
}
