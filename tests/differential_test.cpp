// Random expressions against an independent model of the evaluation rules:
// every bracket group and function argument first, then within a group the
// unary minus signs, then the strongest binary operator, the leftmost of
// equals ("+" < "-" < "/" < "*" < "%" < "^"), each result rounded to double.
// The model works on a tree; the program works on its token list in place.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "functions/routines.h"
#include "runtime/extended.h"
#include "runtime/mathlib.h"
#include "runtime/number_text.h"
#include "support/expected.h"
#include "support/random.h"
#include "support/run_binary.h"

namespace {

struct function_row {
    const char* name;
    double (*routine)(double);
};
const function_row functions[] = {{"abs", fn_abs},   {"sin", fn_sin}, {"cos", fn_cos},   {"atan", fn_atan},
                                  {"cosh", fn_cosh}, {"deg", fn_deg}, {"SINH", fn_sinh}, {"Pi", fn_pi}};

struct group;

struct operand {
    int minus = 0;                 // unary minus signs before it
    int literal = 0;               // when neither of the two below
    std::unique_ptr<group> inner;  // "(...)" or the argument of a function
    const function_row* function = nullptr;
};

struct group {
    std::vector<operand> operands;
    std::vector<char> ops;  // ops[i] stands between operands i and i + 1
};

// false when the model meets what the test leaves out: a zero divisor,
// 0^0, or a value beyond the double range
bool evaluate(const group& g, double& out);

bool value_of(const operand& o, double& out) {
    if (o.inner == nullptr) {
        out = o.literal;
    } else {
        if (!evaluate(*o.inner, out)) return false;
        if (o.function != nullptr) {
            if (std::fabs(out) > 2147483648.0) return false;  // sin and cos lose their digits there
            out = o.function->routine(out);
        }
    }
    if (o.minus % 2 != 0) out = -out;
    return true;
}

int strength(char op) { return int(std::string("+-/*%^").find(op)); }

bool evaluate(const group& g, double& out) {
    std::vector<double> values;
    for (const operand& o : g.operands) {
        double v;
        if (!value_of(o, v)) return false;
        values.push_back(v);
    }
    std::vector<char> ops = g.ops;
    while (!ops.empty()) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < ops.size(); ++i)
            if (strength(ops[i]) > strength(ops[best])) best = i;
        extended x = values[best], y = values[best + 1], r = 0;
        switch (ops[best]) {
        case '+': r = x + y; break;
        case '-': r = x - y; break;
        case '*': r = x * y; break;
        case '/':
            if (y == 0) return false;
            r = x / y;
            break;
        case '%':
            if (y == 0) return false;
            r = std::fmod(values[best], values[best + 1]);  // exact
            break;
        case '^':
            if (x == 0 && y <= 0) return false;
            r = lib_pow(x, y);
            break;
        }
        if (!(ext_abs(r) <= DBL_MAX)) return false;
        values[best] = static_cast<double>(r);
        values.erase(values.begin() + long(best) + 1);
        ops.erase(ops.begin() + long(best));
    }
    out = values[0];
    return std::isfinite(out);
}

std::unique_ptr<group> make_group(rng& r, int depth);

operand make_operand(rng& r, int depth) {
    operand o;
    o.minus = r.below(4) == 0 ? 1 + r.below(3) : 0;
    int kind = depth > 0 ? r.below(6) : 0;
    if (kind == 4) {
        o.inner = make_group(r, depth - 1);
    } else if (kind == 5) {
        o.inner = make_group(r, depth - 1);
        o.function = &functions[r.below(int(std::size(functions)))];
    } else {
        o.literal = r.below(4) == 0 ? r.below(1000) : r.below(10);
    }
    return o;
}

std::unique_ptr<group> make_group(rng& r, int depth) {
    auto g = std::make_unique<group>();
    int n = 1 + r.below(4);
    for (int i = 0; i < n; ++i) {
        if (i > 0) g->ops.push_back("+-/*%^"[r.below(6)]);
        if (i > 0 && g->ops.back() == '^') {
            operand exponent;  // small integer powers only
            exponent.literal = r.below(4);
            g->operands.push_back(std::move(exponent));
        } else {
            g->operands.push_back(make_operand(r, depth));
        }
    }
    return g;
}

std::string text_of(const group& g, rng& r);

std::string text_of(const operand& o, rng& r) {
    std::string t(std::size_t(o.minus), '-');
    if (o.inner == nullptr) return t + std::to_string(o.literal);
    if (o.function != nullptr) t += o.function->name;
    return t + "(" + text_of(*o.inner, r) + ")";
}

std::string text_of(const group& g, rng& r) {
    std::string t = text_of(g.operands[0], r);
    for (std::size_t i = 0; i < g.ops.size(); ++i) {
        bool blank = r.below(5) == 0;
        if (blank) t.push_back(' ');
        if (g.ops[i] == '^' && r.below(2) == 0)
            t.append("**");  // the other way to write "^"
        else
            t.push_back(g.ops[i]);
        if (blank) t.push_back(' ');
        t.append(text_of(g.operands[i + 1], r));
    }
    return t;
}

TEST(Differential, RandomExpressionsAgreeWithTheModel) {
    rng r{0x2545f4914f6cdd1du};
    int compared = 0;
    for (int i = 0; i < 20000; ++i) {
        auto g = make_group(r, 3);
        double expected;
        if (!evaluate(*g, expected)) continue;
        std::string text = text_of(*g, r);
        if (text.size() > 249) continue;

        run_spec spec;
        spec.args = {text};
        run_result got = run_in_process(spec);
        char value[number_text_size];
        number_text(expected, value);
        ASSERT_EQ(got.out, upper(text) + " = " + value + "\n") << text;
        ASSERT_EQ(got.status, 0) << text;
        ASSERT_EQ(got.err, banner) << text;
        ++compared;
    }
    EXPECT_GT(compared, 10000);
}

}  // namespace
