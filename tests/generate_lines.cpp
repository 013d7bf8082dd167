// Writes a deterministic mix of expressions, one a line, for comparing the
// builds of plovik for every CPU: all 24 functions, powers, literals of
// every magnitude, recalls and errors. Integers only, so that every CPU
// writes the same lines.
//
// usage: generate_lines [COUNT]   (default 20000)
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
    "",        " ",        "2+3#4",   "SIN 30",  "(1+2",     "(1+2))+3", "1/0",       "5%0",    "LN(0)",
    "LOG(-1)", "ACOS(1.5)", "FACT(2.5)", "FACT(171)", "1E308*10", "2E309",    "1E400",     "1.2.3",  "FOO(1)",
    "3+",      "+3",       "3)(4",    "(3+)*2",  "--)(+1",   "+-)(+1",   "CSCH(1E-25)", "0^0",  "(-8)^0.5",
    "0^-1",    "SIN(3E9)", "TAN(3E9)", "COT(0)",  "TANH(0)",  "SIN(-)",   "@5",        "@*2",    "@+1",
    "-0",      "2^3^2",    "6/2*3",   "7%-3",    "-7%3",     "+1+",      "++1",       "1)(+1",  "EXP(1000)",
    "SINH(710)", "FACT(170)", "(-2)^1025", "2^1024", "(-2)^1024", "0.1+0.2", "1E21", "0.00001", "2^60"};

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

}  // namespace

int main(int argc, char** argv) {
    long count = argc > 1 ? std::atol(argv[1]) : 20000;
    for (long i = 0; i < count; ++i) std::printf("%s\n", line().c_str());
    return 0;
}
