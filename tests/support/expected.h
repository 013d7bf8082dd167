// What the program is expected to write, as the tests know it: the banner,
// the usage and help screens, the catalogue's messages, the shape of a
// numbered report and the trap reports. Kept apart from the program's own
// tables so that a changed text fails the tests.
#pragma once

#include <cstdio>
#include <string>

// The first two lines of the banner, which --version writes after the build.
inline const std::string version_lines =
    "Brastolen\n"
    "Version 1.20 of 10 July 1989\n";

inline const std::string banner = version_lines + "Free software under the MIT License; it comes with no warranty.\n";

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

// A trap as a run ends in it: its report on standard error and its status.
struct trap {
    std::string report;
    int status;
};
inline const trap overflow_trap = {trap_report("04", "overflow"), 132};
inline const trap zero_divide_trap = {trap_report("03", "divide by 0"), 131};

// The screen that an empty expression shows before its report of error 0,
// the functions two to a line as the old format strings set them.
inline std::string usage_screen() {
    // clang-format off
    static const char* const rows[][2] = {
        {"abs", "absolute value"},     {"acos", "arccosine"},
        {"acot", "arccotangent"},      {"acsc", "arccosecant"},
        {"asec", "arcsecant"},         {"asin", "arcsine"},
        {"atan", "arctangent"},        {"cos", "cosine"},
        {"cot", "cotangent"},          {"deg", "convert radians to degrees"},
        {"exp", "e to a power"},       {"fact", "factorial"},
        {"ln", "natural logarithm"},   {"log", "base 10 logarithm"},
        {"pi", "pi units"},            {"rad", "convert degrees to radians"},
        {"sec", "secant"},             {"sin", "sine"},
        {"tan", "tangent"},            {"sinh", "hyperbolic sine"},
        {"cosh", "hyperbolic cosine"}, {"tanh", "hyperbolic tangent"},
        {"sech", "hyperbolic secant"}, {"csch", "hyperbolic cosecant"},
    };
    // clang-format on
    std::string s =
        "\nUsage:\n"
        "\tplovik <expression>\n\n"
        "\t<expression> may include numbers, both inplicit and scientific\n"
        "\t\tas well as the operators +, -, /, %, *, **, and ^, and may\n"
        "\t\tuse any of the following functions:\n\n";
    for (int i = 0; i < 24; ++i) {
        char buf[128];
        std::snprintf(buf, sizeof buf, i % 2 == 0 ? "%5s() %-25s     " : "%5s() %-25s\n", rows[i][0], rows[i][1]);
        s += buf;
    }
    return s + "\n";
}

// What a run with no expression writes to standard output.
inline std::string usage_output() { return usage_screen() + report(0, "", 0); }

// What --help writes: the usage screen and the options.
inline std::string help_screen() {
    return usage_screen() +
           "Options, in front of the expression:\n"
           "  -q, --quiet         write no banner\n"
           "  --terse             write the number alone to standard output and a report to\n"
           "                      standard error; implies --quiet\n"
           "  --trace             write each step of the evaluation to standard error\n"
           "  --strict            fail with status 3 where the math library gives up on the\n"
           "                      value (a DOMAIN or TLOSS error, or the largest double)\n"
           "  --stdin             read the expressions from standard input, one a line\n"
           "  -i, --interactive   as --stdin, with a prompt and line editing at a terminal\n"
           "                      at the prompt the status is 0 at the end, not the highest\n"
           "  -h, --help          write this screen\n"
           "  -V, --version       write the version and the build\n"
           "  --recall            write the value that @ would recall\n"
           "  --mirror            write the stored value with the stamp of its store, for\n"
           "                      the shell integration\n"
           "  --shell-init SHELL  write the code that makes SHELL (bash, zsh, fish or sh)\n"
           "                      follow the stored result\n"
           "\n"
           "Operators bind strongest first: unary -, ^, %, *, /, binary -, +; equal ones\n"
           "from the left. So 6/2*3 is 1, -2^2 is 4 and 2^3^2 is 64.\n"
           "\n"
           "See plovik(1) for the expression language, the errors and the memory.\n";
}

// What --shell-init says of a shell it does not know.
inline std::string unknown_shell(const std::string& name) {
    return "plovik: --shell-init: unknown shell '" + name + "' (choose bash, zsh, fish or sh)\n";
}
