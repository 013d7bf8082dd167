#include "evaluator/trace.h"

#include <cstring>

#include "platform/console.h"
#include "runtime/number_text.h"

bool trace_steps;

namespace {

// One line: the group, the step and its result. A group holds at most
// every token of a 249-character text, each shown in at most
// number_text_size characters or as the function name it was typed as.
constexpr std::size_t line_size = 16384;
char line[line_size];
std::size_t line_len;

void put(const char* text, std::size_t len) {
    if (len > line_size - line_len) len = line_size - line_len;
    std::memcpy(line + line_len, text, len);
    line_len += len;
}

void put(const char* text) { put(text, std::strlen(text)); }

void put_number(double v) {
    char text[number_text_size];
    put(text, number_text(v, text));
}

void put_token(const token* t) {
    switch (t->kind) {
    case TK_NUMBER: put_number(t->value); break;
    case TK_BINARY:
    case TK_UNARY: put(&t->op, 1); break;
    case TK_FUNCTION:
        if (t->name != nullptr) put(t->name);
        put("(");
        break;
    case TK_OPEN: put("("); break;
    case TK_CLOSE: put(")"); break;
    default: break;
    }
}

}  // namespace

// "(6/2*3): 2 * 3 = 6": the group as the list holds it now, then what is
// applied to which operands, as the application reads them. A step whose
// application ends the run is not shown; the report tells of it.
void traced_apply(const token* start, const token* end, token* t) {
    line_len = 0;
    for (const token* g = start; g != nullptr; g = g->next) {
        if (g != start && g->kind == TK_NUMBER && g->prev->kind == TK_NUMBER) put(" ");  // "1 2", not "12"
        put_token(g);
        if (g == end) break;
    }
    put(": ");
    if (t->kind == TK_BINARY && t->prev != nullptr && t->next != nullptr) {
        put_number(t->prev->value);
        put(" ");
        put(&t->op, 1);
        put(" ");
        put_number(t->next->value);
    } else if (t->kind == TK_UNARY) {
        const token* operand = t->next;
        while (operand != nullptr && operand->kind != TK_NUMBER) operand = operand->next;
        put("-(");
        if (operand != nullptr) put_number(operand->value);
        put(")");
    } else if (t->kind == TK_FUNCTION) {
        if (t->name != nullptr) put(t->name);
        put("(");
        if (t->next != nullptr) put_number(t->next->value);
        put(")");
    } else {
        put_token(t);
    }
    apply_token(t);
    put(" = ");
    put_number(accumulator);
    put("\n");
    con_write(CON_ERR, line, line_len);
}
