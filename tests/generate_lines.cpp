// Writes a deterministic mix of expressions, one a line, for comparing the
// builds of plovik for every CPU: all 24 functions, powers, literals of
// every magnitude, recalls and errors. Integers only, so that every CPU
// writes the same lines.
//
// usage: generate_lines [COUNT]            (default 20000)
//        generate_lines --recall [COUNT]   (default 10000)
// --recall writes lines that lean on "@": each value is read back from the
// number text of the line before, through long chains of every function
// and operator, from tiny and huge values as well as ordinary ones.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "support/random.h"

namespace {

rng r{0x9e3779b97f4a7c15ull};
int below(int n) { return r.below(n); }

// The pieces one after the other. A braced list is made from left to
// right, so the random draws come in the same order on every compiler,
// which the operands of + and the arguments of a call do not promise.
std::string join(std::initializer_list<std::string> parts) {
    std::string s;
    for (const std::string& p : parts) s += p;
    return s;
}

const char* const functions[] = {"abs", "acos", "acot", "acsc", "asec", "asin", "atan", "cos",
                                 "cot", "deg",  "exp",  "fact", "ln",   "log",  "pi",   "rad",
                                 "sec", "sin",  "tan",  "sinh", "cosh", "tanh", "sech", "csch"};

// A literal: small integers, short decimals, long digit strings, and
// exponents from -330 to 330 with either letter and sign.
std::string literal() {
    std::string s;
    switch (below(6)) {
    case 0: return std::to_string(below(200));
    case 1: return join({std::to_string(below(10)), ".", std::to_string(below(100000))});
    case 2: s = join({".", std::to_string(below(1000))}); break;
    case 3: {
        int n = 1 + below(22), point = below(2) ? below(n + 1) : -1;
        for (int i = 0; i <= n; ++i) {
            if (i == point) s += '.';
            if (i < n) s += char('0' + below(10));
        }
        return s;
    }
    default: s = join({std::to_string(1 + below(9)), below(2) ? join({".", std::to_string(below(1000))}) : ""}); break;
    }
    s += below(2) ? 'E' : 'D';
    int r = below(4);
    if (r == 0) s += '-';
    if (r == 1) s += '+';
    s += std::to_string(below(4) == 0 ? below(331) : below(40));
    return s;
}

// An argument that suits most functions: near their domain, or anywhere.
std::string argument() {
    switch (below(7)) {
    case 0: return join({"0.", std::to_string(below(1000))});
    case 1: return join({"-0.", std::to_string(below(1000))});
    case 2: return join({std::to_string(below(1000)), "/", std::to_string(1 + below(300))});
    case 3: return std::to_string(r.next() % 3000000000u);  // both sides of 2^31
    case 4: return join({"-", literal()});
    default: return literal();
    }
}

std::string call() { return join({functions[below(24)], "(", argument(), ")"}); }

std::string power() {
    std::string x = below(3) == 0 ? join({"(-", literal(), ")"}) : below(4) == 0 ? "10" : literal();
    std::string y = below(2) ? std::to_string(below(80) - 40) : literal();
    if (below(4) == 0) y = join({"-", y});
    return join({x, below(2) ? "^" : "**", y});
}

const char* const binary_ops[] = {"+", "-", "*", "/", "%", "^"};

const char* const oddities[] = {
    "",          " ",         "2+3#4",     "SIN 30",    "(1+2",      "(1+2))+3", "1/0",         "5%0",     "LN(0)",
    "LOG(-1)",   "ACOS(1.5)", "FACT(2.5)", "FACT(171)", "1E308*10",  "2E309",    "1E400",       "1.2.3",   "FOO(1)",
    "3+",        "+3",        "3)(4",      "(3+)*2",    "--)(+1",    "+-)(+1",   "CSCH(1E-25)", "0^0",     "(-8)^0.5",
    "0^-1",      "SIN(3E9)",  "TAN(3E9)",  "COT(0)",    "TANH(0)",   "SIN(-)",   "@5",          "@*2",     "@+1",
    "-0",        "2^3^2",     "6/2*3",     "7%-3",      "-7%3",      "+1+",      "++1",         "1)(+1",   "EXP(1000)",
    "SINH(710)", "FACT(170)", "(-2)^1025", "2^1024",    "(-2)^1024", "0.1+0.2",  "1E21",        "0.00001", "2^60"};

std::string line() {
    switch (below(8)) {
    case 0: return oddities[below(int(sizeof oddities / sizeof *oddities))];
    case 1: return power();
    case 2: return literal();
    case 3: return join({call(), binary_ops[below(6)], call()});
    case 4: return join({functions[below(24)], "(", call(), ")"});
    case 5: return join({"@", binary_ops[below(6)], argument()});
    case 6: {  // a long one, sometimes past the 249 characters a line may hold
        std::string s = call();
        while (s.size() < 200 + std::size_t(below(80))) s = join({s, binary_ops[below(6)], call()});
        return s;
    }
    default: return call();
    }
}

// Values at the edges of the double range and of its precision, to start
// a chain from: subnormals, the smallest normal, the largest double, and
// values whose 16 digits of text are not the double they came from.
// clang-format off
const char* const edge_values[] = {
    "4.9E-324", "1E-320",   "2.2250738585072014E-308", "2.225073858507201E-308", "1E-300", "1E-200",
    "1.7976931348623157E308", "1.797693134862316E308", "1E300", "1E200", "9007199254740993", "0.1",
    "2/3",      "1/3",      "1E-20",   "1E20",    "PI(1)",   "EXP(1)",  "-1E-310", "-1E308",
    "1E22",     "1E23",     "5E-324",  "8.98846567431158E307", "1.1125369292536007E-308", "4503599627370497"};
// clang-format on

// One step applied to the chain so far: a function around it, an operator
// with another recall or an argument, or the chain bracketed under an
// operator. Every function and operator comes up.
std::string recall_step(const std::string& s) {
    const char* op = binary_ops[below(6)];
    switch (below(6)) {
    case 0:
    case 1: return join({functions[below(24)], "(", s, ")"});
    case 2: return join({s, op, "@"});
    case 3: return join({"@", op, "(", s, ")"});
    case 4:
        return join(
            {s, op, below(3) == 0 ? edge_values[below(int(sizeof edge_values / sizeof *edge_values))] : argument()});
    default: return join({"(", s, ")", op, functions[below(24)], "(@)"});
    }
}

// A line of the recall-heavy mix: mostly chains that start from "@", now
// and then a fresh value (an edge one or a literal) or a scaling of "@"
// towards the ends of the range, so that the chains see every magnitude.
std::string recall_line() {
    switch (below(10)) {
    case 0: return edge_values[below(int(sizeof edge_values / sizeof *edge_values))];
    case 1: return below(2) ? literal() : join({"-", literal()});
    case 2: return join({"@", below(2) ? "*" : "/", "1E", std::to_string(below(310))});
    case 3: {  // the same recall many times over: @*@*@..., @+@+@..., @^@^@...
        std::string s = "@", op = binary_ops[below(6)];
        for (int n = 1 + below(60); n > 0; --n) s = join({s, op, "@"});
        return s;
    }
    default: {
        std::string s = "@";
        for (int n = 1 + below(14); n > 0; --n) s = recall_step(s);
        return s;
    }
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool recall = argc > 1 && std::string(argv[1]) == "--recall";
    if (recall) {
        --argc;
        ++argv;
        r = rng{0xd1b54a32d192ed03ull};
    }
    long count = argc > 1 ? std::atol(argv[1]) : recall ? 10000 : 20000;
    for (long i = 0; i < count; ++i) std::printf("%s\n", (recall ? recall_line() : line()).c_str());
    return 0;
}
