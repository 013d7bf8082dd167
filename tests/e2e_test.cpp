// End-to-end cases: the real binary run from tables of arguments, with its
// standard output, standard error and exit status checked in full.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/expected.h"

namespace {

// A run of these arguments that writes `out` after the banner.
e2e_case single(const std::vector<std::string>& args, const std::string& out, int status) {
    // The banner is expected on standard error for failing runs as well as good ones, so `out` has
    // to hold just the usage screen, the result line or the error report.
    return {.args = args, .out = out, .err = banner, .status = status};
}
// "EXPR = VALUE" for a one-argument run, the library's lines after the banner
e2e_case result(const std::string& arg, const std::string& shown, const std::string& value,
                const std::string& lines = "") {
    // `lines` is appended to the banner because the library writes its messages to standard error;
    // the status stays 0, since such a message does not stop the evaluation.
    return {.args = {arg}, .out = shown + " = " + value + "\n", .err = banner + lines, .status = 0};
}
// Two strings select this overload, which expects the argument echoed in upper case. A case that
// passes `lines` must also spell out `shown`, because the third string of the longer overload is
// the value.
e2e_case result(const std::string& arg, const std::string& value) { return result(arg, upper(arg), value); }
// `pos` counts characters from 0: in "2+3#4" the "#" is at 3. A position equal to the length of
// the text points just past its end.
e2e_case error(const std::string& arg, int number, int pos, const std::string& lines = "") {
    // The report goes to standard output and takes the place of the result line; `lines` holds
    // what the library wrote before the error was raised.
    return {.args = {arg}, .out = report(number, arg, pos), .err = banner + lines, .status = 1};
}
// A trap ends the run without a result line, so `out` is left unset and the trap supplies both the
// text after the banner and the exit status, which is not the 1 of an ordinary error.
e2e_case trapped(const std::string& arg, const trap& t) {
    return {.args = {arg}, .err = banner + t.report, .status = t.status};
}
// Takes the case by value and replaces its environment, so the helpers above can be wrapped
// without each needing an environment parameter.
e2e_case with_env(e2e_case c, const std::vector<std::string>& env) {
    c.env = env;
    return c;
}

// ---------------------------------------------------------------- driver

TEST(Driver, UsageScreenWhenTheExpressionIsEmpty) {
    // clang-format off
    check_all({
        single({}, usage_output(), 1),
        single({""}, usage_output(), 1),
        single({"", "", ""}, usage_output(), 1),
    });
    // clang-format on
}

// The expected screen above is built with the format strings; pin its shape.
TEST(Driver, UsageScreenLayout) {
    std::string s = usage_screen();
    std::string blanks(16, ' ');
    // A full row, with the padding written out by hand: 2 + 20 + 16 for the first column and 17 +
    // 16 for the second give the 71 characters checked below.
    EXPECT_NE(s.find("\n  abs() absolute value" + blanks + " acos() arccosine" + blanks + "\n"), std::string::npos);
    // The last row, 25 + 13 + 27 + 6 = 71 characters; the double newline pins the empty line after
    // the table.
    EXPECT_NE(s.find(" sech() hyperbolic secant" + std::string(13, ' ') + " csch() hyperbolic cosecant" +
                     std::string(6, ' ') + "\n\n"),
              std::string::npos);
    // twelve lines of 71 characters, 72 where deg or rad stands second
    std::size_t at = s.find("functions:\n\n") + 12;
    // `at` starts 12 characters after the heading's first letter, the length of "functions:" and
    // its two newlines, which is the start of the first row.
    for (int line = 0; line < 12; ++line) {
        std::size_t nl = s.find('\n', at);
        // Rows count from 0, so the wide ones are the fifth and the eighth.
        bool wide = line == 4 || line == 7;
        EXPECT_EQ(nl - at, wide ? 72u : 71u) << s.substr(at, nl - at);
        at = nl + 1;
    }
}

// Arguments are joined with nothing between them, so "1" and "5" become 15. Blanks and tabs inside
// an argument survive in the echoed text though they do not affect the value.
TEST(Driver, JoinsAndUpperCasesTheArguments) {
    // clang-format off
    check_all({
        result("sin(0)", "0"),
        single({"1", "5"}, "15 = 15\n", 0),
        single({"2", "+", "3"}, "2+3 = 5\n", 0),
        result("2 + 3", "5"),
        result("1/3", "0.3333333333333333"),
        result("-0", "0"),
        result("2*(3+4)", "14"),
        result("sin(0)+2^3", "8"),
        result("2\t*\t3", "6"),
    });
    // clang-format on
}

// The limit is tested from both sides: 249 characters evaluate, 250 do not.
TEST(Driver, ExpressionLongerThan249CharactersIsRejected) {
    std::string fits;
    // 124 pairs of "1+" make 248 characters and the last "1" the 249th; the sum is 124 + 1 = 125.
    for (int i = 0; i < 124; ++i) fits += "1+";
    fits += "1";  // 249 characters
    check(result(fits, "125"));

    // The 250th character has index 249, which is the reported position; the report shows only the
    // 249 characters that fit.
    std::string too_long = fits + "0";
    check(single({too_long}, report(25, fits, 249), 1));

    std::string long300;
    for (int i = 0; i < 150; ++i) long300 += "1+";
    check(single({long300}, report(25, long300.substr(0, 249), 249), 1));
    // the limit applies to the joined text, however it is split
    std::vector<std::string> pieces(300, "9");
    check(single(pieces, report(25, std::string(249, '9'), 249), 1));
}

// The name is what follows the last separator, less its last extension, in upper case and cut to
// 15 characters. Dots in directories do not count, and "calc.v2.exe" loses only ".exe". A path of
// exactly "C" gives the default name, while "c" is an ordinary name.
TEST(Driver, NamesItselfFromItsPath) {
    struct name_case {
        const char* argv0;
        const char* name;
    };
    const std::vector<name_case> posix = {
        {"plovik", "PLOVIK"},
        {"/usr/local/bin/calc", "CALC"},
        {"/opt/my.tools/calc.v2.exe", "CALC.V2"},
        {"./Plovik.exe", "PLOVIK"},
        {"C", "PLOVIK"},
        {"c", "C"},
        {"/usr/bin/averyveryverylongprogramname", "AVERYVERYVERYLO"},
    };
    // Windows: the backslash separates, and a slash is a character
    const std::vector<name_case> windows = {
        {"plovik", "PLOVIK"},
        {"C:\\TOOLS\\CALC.EXE", "CALC"},
        {"C:\\my.tools\\calc.v2.exe", "CALC.V2"},
        {".\\Plovik.exe", "PLOVIK"},
        {"tools/calc", "TOOLS/CALC"},
        {"C", "PLOVIK"},
        {"c", "C"},
        {"C:\\averyveryverylongprogramname.exe", "AVERYVERYVERYLO"},
    };
    // The name is visible only in an error report, so each path runs the same unbalanced "(1+2"
    // and the reports differ in the name alone.
    std::vector<e2e_case> cases;
    // The table follows the binary under test, because the two path rules disagree: "tools/calc"
    // keeps its slash on Windows.
    for (const auto& c : windows_binary() ? windows : posix)
        cases.push_back(
            {.args = {"(1+2"}, .argv0 = c.argv0, .out = report(8, "(1+2", 0, c.name), .err = banner, .status = 1});
    check_all(cases);
}

// ---------------------------------------------------------------- scanner

TEST(Scanner, CharactersAndNumbers) {
    // clang-format off
    check_all({
        error("2+3#4", 1, 3),
        error("2 [3]", 1, 2),
        error("2\xe9", 1, 1),
        // UTF-8 text: the first byte above 127 is the unknown character,
        // never a letter that looks like it (a Cyrillic a, the euro sign)
        error("2\xc3\xa9", 1, 1),
        error("2+\xd0\xb0", 1, 2),
        error("\xe2\x82\xac"
              "5",
              1, 0),
        error("1.2.3", 2, 3),
        error("1E2.5", 2, 3),
        error("1E.5", 2, 2),
        error("..", 2, 1),
        error("1E400", 3, 4),
        error("1E3270", 3, 5),
        result("1E0327", "1.797693134862316e+308"),
        result("1E309", "1.797693134862316e+308"),
        trapped("2E309", overflow_trap),
        result("1E2E3", "9.999999999999999e+022"),  // the double nearest 1E23
        result("1E+-2", "-1"),
        result("3-4", "-1"),
        result("5E", "5"),
        result("5e-", "5E-", "5"),
        result(".", "0"),
        result("2.5E-3", "0.0025"),
        result("2.5D+3", "2500"),
        result(".75*4-3", "4.440892098500626e-016"),  // the digits make .75 a little above 0.75
        error("1 000", 23, 4),                        // a number token stands at its last character
        result("2**3", "8"),
        error("2***3", 23, 4),
    });
    // clang-format on
}

// A name must be followed directly by its bracket, so both the blank in "SIN 30" and the digit in
// "LOG10(100)" are error 6 at index 3. In "2EXP(1)" the E is taken as the number's exponent mark,
// which leaves the unknown name XP with its bracket at 4.
TEST(Scanner, FunctionNames) {
    // 70 letters are the longest name accepted: it is merely unknown, error 17 at its bracket.
    // With 71, error 7 points at the letter that is too many, index 70.
    std::string name70(70, 'A');
    std::string name71(71, 'A');
    // clang-format off
    check_all({
        error("SIN 30", 6, 3),
        error("SIN", 6, 3),
        error("LOG10(100)", 6, 3),
        error(name70 + "(1)", 17, 70),
        error(name71 + "(1)", 7, 70),
        error("2EXP(1)", 17, 4),
    });
    // clang-format on
}

// A surplus closing bracket is reported where it stands, but a missing one at the first opening
// bracket of the text: "(1)+(2" gives 0, not 4. Only the totals have to match here; "1)(+1" in a
// later test passes this stage.
TEST(Scanner, BracketBalance) {
    // clang-format off
    check_all({
        error("SIN(30", 8, 3),
        error("(1+2))+3", 9, 5),
        error("(1)+(2", 8, 0),
        error("(1+2", 8, 0),
    });
    // clang-format on
}

// "@" stands for the number in the environment variable PLOVIK, and without it is error 22 at its
// own place. It is a complete operand, so "@5" is two operands in a row, error 23.
TEST(Scanner, MemoryRecall) {
    check(error("@", 22, 0));
    check(error("2*@", 22, 2));
    check_all({with_env(result("@ * 2", "5"), {"PLOVIK=2.5"}), with_env(error("@5", 23, 1), {"PLOVIK=2.5"})});
}

// ---------------------------------------------------------------- evaluator

TEST(Evaluator, PrecedenceAndBrackets) {
    // clang-format off
    check_all({
        result("1+2*3", "7"),
        result("6/2*3", "1"),
        result("2*7%4", "6"),
        result("2^3^2", "64"),
        result("8-3-2", "3"),
        result("-2^2", "4"),
        result("2^-2", "0.25"),
        result("-(2)", "-2"),
        result("((5))", "5"),
        result("5", "5"),
        result("SIN(0)+COS(0)", "1"),
        result("sin(1+2)", "SIN(1+2)", "0.1411200080598672"),
        result("(1+2)*(3+4)/(5-6)", "-21"),
    });
    // clang-format on
}

// A minus after an operator is unary, so "2--3" is 2 - (-3) = 5. A lone "-" or "*" gives 0 with
// status 0, unlike "(-)", which is error 21.
TEST(Evaluator, UnaryMinus) {
    // clang-format off
    check_all({
        result("--3", "3"),
        result("---3", "-3"),
        result("2--3", "5"),
        result("2*-3", "-6"),
        result("-SIN(0)", "0"),
        result("-", "0"),
        result("*", "0"),
    });
    // clang-format on
}

// The result takes the sign of the dividend, whatever the divisor's sign, and fractions are kept.
TEST(Evaluator, Remainder) {
    // clang-format off
    check_all({
        result("7%-3", "1"),
        result("-7%3", "-1"),
        result("7.5%2", "1.5"),
    });
    // clang-format on
}

// These texts have operators where operands belong and still produce a value. "(+)" gives 0,
// whereas "()" in the next test is error 14, so the two must stay distinct.
TEST(Evaluator, OperandsReadByPosition) {
    // clang-format off
    check_all({
        result("+1+", "1"),
        result("++1", "0"),
        result("1)(+1", "1"),
        result("(+)", "0"),
    });
    // clang-format on
}

// The position is that of the first token of the whole text, not of the bracket at fault:
// "12*(+3)" reports 1, where the token 12 ends, although the bracket is at 3.
TEST(Evaluator, NothingBetweenParenthesis) {
    // clang-format off
    check_all({
        error("+3", 14, 0),
        error("(+3)", 14, 0),
        error("2*(+3)", 14, 0),
        error("SIN(+3)", 14, 3),
        error("12*(+3)", 14, 1),
        error(")(", 14, 0),
        error(" ", 14, 0),
        error("(-)2", 14, 0),
        error("()", 14, 0),
        error("SIN()", 14, 3),
    });
    // clang-format on
}

// A zero divisor is reported at its last character, so "1/0.0" gives 4. A divisor that is absent
// counts as zero and is reported past the end: "1/" gives 2. Error 13 points at the operator
// lacking its operand instead.
TEST(Evaluator, OperationErrors) {
    // clang-format off
    check_all({
        error("1/0", 15, 2),
        error("1/0.0", 15, 4),
        error("5%0", 15, 2),
        error("(2+)/0", 15, 5),
        error("1/", 15, 2),
        error("3+", 13, 1),
        error("1+2*", 13, 3),
        error("+-)(+1", 13, 0),
        error("SIN(-)", 12, 6),
        error("FOO(1)", 17, 3),
        error("(-)", 21, 1),
        error("1+-", 21, 2),
    });
    // clang-format on
}

// Error 23 points at the operand left over, such as the 4 in "3 4" at index 2. Error 24 mostly
// points past the text, as in "3)(4", but "--)(+1" pins it at 1.
TEST(Evaluator, ListsThatCannotBeReduced) {
    // clang-format off
    check_all({
        error("3 4", 23, 2),
        error("2(3)", 23, 2),
        error("2SIN(1)", 23, 5),
        error("2*+3", 23, 3),
        error("(1)(2)", 23, 4),
        error("3)(4", 24, 4),
        error("1)SIN(1", 24, 7),
        error("(3+)*2", 24, 6),
        error("--)(+1", 24, 1),
    });
    // clang-format on
}

// Arithmetic operators trap on overflow, while "^" and EXP yield the largest double; the tests
// below pin that other behaviour.
TEST(Evaluator, OverflowTraps) {
    // clang-format off
    check_all({
        trapped("1E308*10", overflow_trap),
        trapped("1E308+1E308", overflow_trap),
        trapped("1E308/0.1", overflow_trap),
    });
    // clang-format on
}

// ---------------------------------------------------------------- math routines

const std::string largest = "1.797693134862316e+308";
// Values are compared as printed, with 16 significant digits: 1.5707963267948966 rounds to this
// text.
const std::string half_pi = "1.570796326794897";
const std::string pi = "3.141592653589793";

// The position equals the length of the text even when the failing call is in the middle:
// "1+LN(-0)*2" reports 10. TANH, SECH and CSCH refuse 0, while SINH and COSH accept it.
TEST(Math, DomainErrorsPointPastTheText) {
    // clang-format off
    check_all({
        error("ACOS(1.5)", 18, 9),
        error("ASIN(-2)", 18, 8),
        error("ACSC(0.5)", 18, 9),
        error("ASEC(0.99)", 18, 10),
        error("COT(0)", 18, 6),
        error("TANH(0)", 18, 7),
        error("SECH(0)", 18, 7),
        error("CSCH(0)", 18, 7),
        error("LN(0)", 20, 5),
        error("LOG(-1)", 20, 7),
        error("FACT(2.5)", 19, 9),
        error("FACT(-2.5)", 19, 10),
        error("1+LN(-0)*2", 20, 10),
    });
    // clang-format on
}

// Some conventions pinned here: ACOT of a negative number is negative, PI(x) multiplies x by pi,
// and FACT is 1 for whole numbers below 2. SINH(1E-25) is 0 because both exponentials round to 1
// before they are subtracted.
TEST(Math, Values) {
    // clang-format off
    check_all({
        result("ABS(-5)", "5"),
        result("ACOS(1)", "0"),
        result("ACOS(0.5)", "1.047197551196598"),
        result("ASIN(1)", half_pi),
        result("ACSC(1)", half_pi),
        result("ACSC(2)", "0.5235987755982989"),
        result("ASEC(-1)", pi),
        result("ASEC(2)", "1.047197551196598"),
        result("ACOT(0)", half_pi),
        result("ACOT(-0)", half_pi),
        result("ACOT(-1)", "-0.7853981633974483"),
        result("ATAN(1)", "0.7853981633974483"),
        result("COS(1)", "0.5403023058681398"),
        result("SIN(1)", "0.8414709848078965"),
        result("TAN(0)", "0"),
        result("TAN(1)", "1.557407724654902"),
        result("COT(1)", "0.6420926159343308"),
        result("SEC(0)", "1"),
        result("SEC(1)", "1.850815717680925"),
        result("EXP(1)", "2.718281828459045"),
        result("EXP(-1000)", "0"),
        result("LN(1)", "0"),
        result("LN(2)", "0.6931471805599453"),
        result("LOG(1000)", "3"),
        result("PI(1)", pi),
        result("DEG(PI(1))", "180"),
        result("RAD(180)", pi),
        result("SINH(0)", "0"),
        result("COSH(0)", "1"),
        result("SINH(1)", "1.175201193643801"),
        result("TANH(1)", "0.7615941559557649"),
        result("SECH(1)", "0.6480542736638855"),
        result("CSCH(1)", "0.8509181282393216"),
        result("FACT(5)", "120"),
        result("FACT(0)", "1"),
        result("FACT(1)", "1"),
        result("FACT(-3)", "1"),
        result("FACT(170)", "7.257415615307999e+306"),
        result("SINH(1E-25)", "0"),
        // the cosine of a double is never exactly 0: a large finite result
        result("TAN(1.5707963267948966)", "16331239353195370"),
    });
    // clang-format on
}

// The hyperbolic values are half the largest double, since the exponential is capped before it is
// halved. That shows at 710, where e^710 is out of range but half of it would fit.
TEST(Math, ExponentialBeyondTheRangeIsTheLargestDouble) {
    // clang-format off
    check_all({
        result("EXP(1000)", largest),
        result("SINH(1000)", "8.988465674311579e+307"),
        result("COSH(1000)", "8.988465674311579e+307"),
        result("SINH(710)", "8.988465674311579e+307"),
        result("TANH(1000)", "1"),
    });
    // clang-format on
}

// 2^31 itself is still computed. Beyond it SIN and COS write a line and give 0 with status 0, and
// the functions that divide by that 0 end in error 18. TAN expects only the cosine's line, and a
// sum lists its lines from left to right.
TEST(Math, TrigonometryBeyondTwoToThe31) {
    const std::string sin_line = "sin: TLOSS error\n";
    const std::string cos_line = "cos: TLOSS error\n";
    // clang-format off
    check_all({
        result("SIN(2147483648)", "-0.9713101757929392"),
        result("SIN(3E9)", "SIN(3E9)", "0", sin_line),
        result("COS(-3E9)", "COS(-3E9)", "0", cos_line),
        error("COT(3E9)", 18, 8, sin_line),
        error("TAN(3E9)", 18, 8, cos_line),
        error("SEC(3E9)", 18, 8, cos_line),
        result("SIN(3E9)+COS(3E9)", "SIN(3E9)+COS(3E9)", "0", sin_line + cos_line),
    });
    // clang-format on
}

// 170! is about 7.3E306 and fits, 171! is about 1.2E309 and does not. CSCH(1E-25) divides by the
// SINH that came out as 0, hence the other trap.
TEST(Math, Traps) {
    // clang-format off
    check_all({
        trapped("FACT(171)", overflow_trap),
        trapped("FACT(1755)", overflow_trap),
        trapped("FACT(1E300)", overflow_trap),
        trapped("DEG(1E307)", overflow_trap),
        trapped("PI(1E308)", overflow_trap),
        trapped("CSCH(1E-25)", zero_divide_trap),
    });
    // clang-format on
}

// A domain error in a power writes its line and yields 0, and evaluation goes on: "2^0.5+0^0"
// still gives the root of 2. Overflow gives the largest double, negative for a negative base with
// an odd exponent, until the sign is lost as noted below.
TEST(Math, PowerAtItsEdges) {
    const std::string domain = "pow: DOMAIN error\n";
    // clang-format off
    check_all({
        result("(-8)^0.5", "(-8)^0.5", "0", domain),
        result("0^0", "0^0", "0", domain),
        result("0^-1", "0^-1", "0", domain),
        result("2^0.5+0^0", "2^0.5+0^0", "1.414213562373095", domain),
        result("(-2)^3", "-8"),
        result("0^2", "0"),
        result("(-2)^1025", "-" + largest),
        result("(-2)^1024", largest),
        result("10^400", largest),
        result("10^-400", "0"),
        // the sign is lost once y * log2|x| reaches 32767.5
        result("(-2)^32767", "-" + largest),
        result("(-2)^32769", largest),
        result("(-2)^1E300", largest),
    });
    // clang-format on
}

}  // namespace
