#include "evaluator/apply.h"

#include "functions/table.h"
#include "run/errors.h"
#include "run/state.h"
#include "runtime/fp_traps.h"
#include "runtime/mathlib.h"

double accumulator;

namespace {

// A binary operator: its left neighbour becomes the result, and the
// operator and its right neighbour leave the list.
void apply_binary(token* t) {
    token* l = t->prev;
    token* r = t->next;
    if (l == nullptr || r == nullptr) error_exit(ERR_NO_OPERAND, t->pos);
    extended x = l->value;  // a token that is not a number reads 0.0
    extended y = r->value;
    switch (t->op) {
    case '+': accumulator = store_double(x + y); break;
    case '-': accumulator = store_double(x - y); break;
    case '*': accumulator = store_double(x * y); break;
    case '/':
        if (y == 0) error_exit(ERR_DIVISION_BY_ZERO, r->pos);
        accumulator = store_double(x / y);
        break;
    case '%':  // truncating remainder, with the sign of x
        if (y == 0) error_exit(ERR_DIVISION_BY_ZERO, r->pos);
        accumulator = lib_fmod(l->value, r->value);
        break;
    case '^':
        library_caller = "^";
        accumulator = store_double(lib_pow(x, y));
        break;
    default: error_at_cursor(ERR_INTERNAL);
    }
    if (r == tokens.tail) error_exit(ERR_NO_OPERAND, t->pos);  // typed last: nothing follows
    l->next = r->next;
    r->next->prev = l;
    l->value = accumulator;
    l->kind = TK_NUMBER;
}

// A unary minus negates the first number after it, passing over anything
// else, and leaves the list.
void apply_unary(token* t) {
    if (t->next == nullptr) error_exit(ERR_NO_OPERAND, t->pos);
    token* w = t;
    while (w->next != nullptr && w->next->kind != TK_NUMBER) w = w->next;
    if (w->next == nullptr) error_exit(ERR_NO_UNARY_OPERAND, t->pos);
    token* operand = w->next;
    if (t->op != '-') error_at_cursor(ERR_INTERNAL);
    accumulator = -operand->value;
    operand->value = accumulator;
    if (t->prev == nullptr) error_exit(ERR_MISPLACED_PAREN, t->pos);  // a minus left first
    t->prev->next = t->next;
    t->next->prev = t->prev;
}

// A function computes its value into the number after it; the reduction
// then drops the function token and its closer.
void apply_function(token* t) {
    token* a = t->next;
    if (a == nullptr) error_exit(ERR_NO_OPERAND, t->pos);
    if (a->kind != TK_NUMBER) error_at_cursor(ERR_INTERNAL);
    const func_entry* f = t->name != nullptr ? find_function(t->name) : nullptr;
    if (f == nullptr) error_exit(ERR_UNKNOWN_FUNCTION, t->pos);
    library_caller = t->name;
    accumulator = f->routine(a->value);
    t->name = nullptr;  // the name is released with the run's pool
    a->value = accumulator;
}

}  // namespace

void apply_token(token* t) {
    switch (t->kind) {
    case TK_NUMBER: accumulator = t->value; break;
    case TK_BINARY: apply_binary(t); break;
    case TK_UNARY: apply_unary(t); break;
    case TK_FUNCTION: apply_function(t); break;
    default: error_at_cursor(ERR_INTERNAL);
    }
}
