// The reduction loop against a model of it that walks the list again for
// every step: the same steps (the --trace lines), the same value bits, the
// same report with its number and caret, on odd shapes and on random
// expressions, well formed or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "evaluator/reduce.h"
#include "evaluator/trace.h"
#include "frontend/driver.h"
#include "platform/console.h"
#include "run/errors.h"
#include "run/state.h"
#include "runtime/chars.h"
#include "scanner/token.h"
#include "scanner/tokenize.h"
#include "support/random.h"
#include "support/run_end.h"

namespace {

// The model: each pass walks from the head to the first closer for the
// group, and the whole group for its strongest operator.
bool model_opener(const token* t) { return t->kind == TK_OPEN || t->kind == TK_FUNCTION; }

void rescan_reduce() {
    token_list& list = tokens;
    if (list.head->next == list.tail->prev) {
        accumulator = list.head->next->value;
        return;
    }
    for (token* c = list.head->next; c != nullptr && c != list.tail; c = c->next) {
        if (c->kind == TK_NUMBER && c->prev != nullptr && c->prev->kind == TK_OPEN && c->next != nullptr &&
            c->next->kind == TK_CLOSE)
            drop_brackets(c);
    }
    for (;;) {
        token* start = list.head;
        if (list.head->next != nullptr && list.head->next->kind == TK_CLOSE)
            error_exit(ERR_EMPTY_BRACKETS, list.head->pos);
        token* c = list.head;
        for (; c != nullptr && c->kind != TK_CLOSE; c = c->next) {
            if (model_opener(c)) {
                start = c;
                if (c->next != nullptr && c->next->kind == TK_CLOSE) error_exit(ERR_EMPTY_BRACKETS, c->pos);
            }
        }
        if (c == nullptr || c == start) error_exit(ERR_MISPLACED_PAREN, expr_length);
        token* end = c;
        if (start->kind == TK_FUNCTION && start->next == end->prev) {
            apply_step(start, end, start);
            drop_brackets(start->next);
            continue;
        }
        token* best = start->next;
        int best_prec = 0;
        for (token* o = start; o != end && o != nullptr; o = o->next) {
            if ((o->kind == TK_BINARY || o->kind == TK_UNARY) && precedence(o) > best_prec) {
                best = o;
                best_prec = precedence(o);
            }
        }
        if (best_prec == 0 && start->next != end->prev) error_exit(ERR_MISSING_OPERATOR, start->next->next->pos);
        apply_step(start, end, best);
        if (start->next != end->prev) continue;
        if (start == list.head && end == list.tail) return;
        if (start->kind == TK_FUNCTION) continue;
        drop_brackets(start->next);
    }
}

std::string captured[2];

void keep(console_stream s, const char* text, std::size_t len) { captured[s].append(text, len); }

// What a run of one expression shows: its status (-1 after a value), the
// value's bits, the trace and the report.
struct outcome {
    int status;
    std::uint64_t bits;
    std::string out;
    std::string err;
};

outcome reduce_with(void (*reduce)(), const std::string& text) {
    console_open(true);
    console_capture_sink(keep);
    captured[CON_OUT].clear();
    captured[CON_ERR].clear();
    options = run_options{};
    trace_steps = true;
    load_expression(text.data(), text.size());
    accumulator = 0;
    int status = end_status([reduce] {
        tokenize();
        reduce();
    });
    console_flush();
    console_capture_sink(nullptr);
    return outcome{status, std::bit_cast<std::uint64_t>(accumulator), captured[CON_OUT], captured[CON_ERR]};
}

std::string hex(std::uint64_t bits) {
    char text[32];
    std::snprintf(text, sizeof text, "%a", std::bit_cast<double>(bits));
    return text;
}

void expect_same_steps(const std::string& text) {
    const outcome model = reduce_with(rescan_reduce, text);
    const outcome got = reduce_with(reduce_list, text);
    EXPECT_EQ(got.status, model.status) << text;
    if (model.status == -1) {
        EXPECT_EQ(hex(got.bits), hex(model.bits)) << text;
    }
    EXPECT_EQ(got.err, model.err) << text;
    EXPECT_EQ(got.out, model.out) << text;
}

// Shapes where an operand is not a number, a bracket closes the added one,
// an operator takes a bracket away or a group never closes.
TEST(Reduction, OddShapesTakeTheStepsOfTheRescan) {
    // clang-format off
    const char* const shapes[] = {
        "5", "((5))", "-", "*", " ", "()", ")(", "SIN()", "1+2*3", "2*(3+4)", "SIN(0)+COS(0)", "SIN(1+2)",
        "-SIN(0)", "(1)(2)", "+1+", "++1", "1)(+1", "12*(+3)", "SIN(+3)", "+3", "(+3)", "3)(4", "1)SIN(1",
        "(3+)*2", "(+)", "(2+)/0", "+-)(+1", "--)(+1", "(-)2", "SIN(-)", "-(2)", "--3", "---3", "2--3", "2*-3",
        "3 4", "2(3)", "2SIN(1)", "2*+3", "6/2*3", "2*7%4", "2^3^2", "8-3-2", "-2^2", "2^-2", "3+", "1+2*",
        "1/", "1/0", "5%0", "FOO(1)", "ABS(-5)", "SINH(1)-SIN(1)", "1E308*10", "(-8)^0.5", "((1+2)*(3+4))^2",
        "(1+(2*(3-(4/(5%(6^7))))))", "SIN(COS(TAN(1+2)*3)-4)", "1+(2+(3+)+4)+5", "(1+)(2+)(3+)", "1)(2)(3",
        ")(1+2)*3(", "SIN(1)COS(2)", "(SIN(+1)+2)", "PI(1)**2*-1", "1--2---3----4", "-(-(-(1)))", "(1+2",
        "1+2)", ")1(", "))((", "SIN(1))(", "+(1)", "*(+(1))", "-)(", "1)(-", "(1+2)(+3)", "((2+)3)",
    };
    // clang-format on
    for (const char* text : shapes) expect_same_steps(text);
}

// A long flat sum and a long chain: the steps the rescan takes on every
// length a line may have.
TEST(Reduction, LongLinesTakeTheStepsOfTheRescan) {
    std::string sum = "1", chain = "2", nest = "1";
    while (sum.size() + 2 <= expr_text_size - 1) {
        sum += "+1";
        chain += sum.size() % 3 == 0 ? "*1" : sum.size() % 3 == 1 ? "-3" : "^1";
        expect_same_steps(sum);
        expect_same_steps(chain);
    }
    while (nest.size() + 4 <= expr_text_size - 1) {
        nest.insert(0, 1, '(');
        nest.append("+1)");
        expect_same_steps(nest);
        nest[0] = '-';  // a unary minus walking past the openers
        expect_same_steps(nest);
        nest[0] = '(';
    }
}

// Random texts of the expression's pieces: well formed ones, with a few
// pieces then taken out, put in or swapped, and any pieces at all. The
// brackets are made as many on each side, so that the scanner's count lets
// them through, but a ")" may come before its "(" and close the added one.
const char* const numbers[] = {"1", "2", "0", "3.5", "0.1", "7", "1E300", "9", "1E-5"};
const char* const operators[] = {"+", "-", "*", "/", "%", "^", "**"};
const char* const functions[] = {"SIN(", "SINH(", "ABS(", "LN(", "PI(", "EXP(", "COS(", "ATAN(", "FACT("};

template <std::size_t n>
const char* pick(rng& r, const char* const (&from)[n]) {
    return from[r.below(int(n))];
}

void add_term(rng& r, std::vector<std::string>& text, int depth);

void add_sum(rng& r, std::vector<std::string>& text, int depth) {
    add_term(r, text, depth);
    for (int terms = r.below(depth > 3 ? 2 : 5); terms > 0; --terms) {
        text.push_back(pick(r, operators));
        add_term(r, text, depth);
    }
}

void add_term(rng& r, std::vector<std::string>& text, int depth) {
    while (r.below(5) == 0) text.push_back("-");
    const int shape = depth > 4 ? 0 : r.below(4);
    if (shape == 0) {
        text.push_back(pick(r, numbers));
        return;
    }
    text.push_back(shape == 1 ? "(" : r.below(10) == 0 ? "FOO(" : pick(r, functions));
    add_sum(r, text, depth + 1);
    text.push_back(")");
}

std::string random_expression(rng& r) {
    const char* const any[] = {"1", "0", "7", "-", "+", "*", "^", "(", ")", "SIN(", "FOO(", " "};
    for (;;) {
        std::vector<std::string> text;
        if (r.below(6) == 0) {
            for (int n = 1 + r.below(r.below(4) == 0 ? 80 : 16); n > 0; --n) text.push_back(pick(r, any));
        } else {
            add_sum(r, text, 0);
            for (int n = r.below(4) - 2; n > 0; --n) {
                const auto at = text.begin() + r.below(int(text.size()));
                switch (r.below(3)) {
                case 0: text.erase(at); break;
                case 1: text.insert(at, pick(r, any)); break;
                default: std::swap(*at, text[std::size_t(r.below(int(text.size())))]); break;
                }
                if (text.empty()) text.push_back(pick(r, any));
            }
        }
        // even the counts, each bracket between two pieces
        int opens = 0, closes = 0;
        for (const std::string& piece : text) {
            if (piece.back() == '(') ++opens;
            if (piece == ")") ++closes;
        }
        for (; opens != closes; opens > closes ? ++closes : ++opens)
            text.insert(text.begin() + r.below(int(text.size()) + 1), opens > closes ? ")" : "(");
        std::string joined;
        for (const std::string& piece : text) {
            // numbers side by side, not one number of their digits
            if (!joined.empty() && (is_digit(joined.back()) || joined.back() == '.') && is_digit(piece[0]))
                joined += ' ';
            joined += piece;
        }
        if (joined.size() < expr_text_size) return joined;
    }
}

TEST(Reduction, RandomExpressionsTakeTheStepsOfTheRescan) {
    rng r{0x2545f4914f6cdd1dull};
    for (long i = 0; i < random_cases(100000); ++i) {
        const std::string text = random_expression(r);
        expect_same_steps(text);
        if (testing::Test::HasFailure()) break;  // the first text that differs says it all
    }
}

}  // namespace
