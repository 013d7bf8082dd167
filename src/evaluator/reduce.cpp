#include "evaluator/reduce.h"

#include <cstring>

#include "evaluator/trace.h"
#include "run/errors.h"
#include "run/state.h"
#include "scanner/charsets.h"

int precedence(const token* t) {
    if (t->kind == TK_UNARY) return 100 + set_index(unary_ops, t->op);
    if (t->kind == TK_BINARY) return 1 + set_index(binary_ops, t->op);
    return 0;
}

namespace {

bool is_opener(const token* t) { return t->kind == TK_OPEN || t->kind == TK_FUNCTION; }

// Removes the bracket pair around every lone number, looking at each token once.
void bracket_sweep() {
    for (token* c = tokens.head->next; c != nullptr && c != tokens.tail; c = c->next) {
        if (c->kind == TK_NUMBER && c->prev != nullptr && c->prev->kind == TK_OPEN && c->next != nullptr &&
            c->next->kind == TK_CLOSE)
            drop_brackets(c);
    }
}

}  // namespace

void reduce_list() {
    token_list& list = tokens;
    // a single token between the added brackets is the value
    if (list.head->next == list.tail->prev) {
        accumulator = list.head->next->value;
        return;
    }
    bracket_sweep();

    // Every pass applies a token that leaves the list or drops a bracket
    // pair, or ends the run, so the loop ends on every list.
    for (;;) {
        // the group: from the last opener before the first closer
        token* start = list.head;
        if (list.head->next != nullptr && list.head->next->kind == TK_CLOSE) error_exit(ERR_EMPTY_BRACKETS, list.head->pos);
        token* c = list.head;
        for (; c != nullptr && c->kind != TK_CLOSE; c = c->next) {
            if (is_opener(c)) {
                start = c;
                if (c->next != nullptr && c->next->kind == TK_CLOSE) error_exit(ERR_EMPTY_BRACKETS, c->pos);
            }
        }
        if (c == nullptr || c == start) error_exit(ERR_MISPLACED_PAREN, expr_length);
        token* end = c;

        // a function with its one argument
        if (start->kind == TK_FUNCTION && start->next == end->prev) {
            apply_step(start, end, start);
            drop_brackets(start->next);
            continue;
        }

        // the strongest operator, the leftmost of equals; start competes too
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

        if (start->next != end->prev) continue;           // more is left in the group
        if (start == list.head && end == list.tail) return;  // the whole text is one value
        if (start->kind == TK_FUNCTION) continue;         // the function is applied next
        drop_brackets(start->next);
    }
}
