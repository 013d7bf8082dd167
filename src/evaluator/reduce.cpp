#include "evaluator/reduce.h"

#include <bit>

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
bool is_operator(const token* t) { return t->kind == TK_BINARY || t->kind == TK_UNARY; }

// Removes the bracket pair around every lone number, looking at each token once.
void bracket_sweep() {
    for (token* c = tokens.head->next; c != nullptr && c != tokens.tail; c = c->next) {
        if (c->kind == TK_NUMBER && c->prev != nullptr && c->prev->kind == TK_OPEN && c->next != nullptr &&
            c->next->kind == TK_CLOSE)
            drop_brackets(c);
    }
}

// The reduction looks at each token once on its way to the first closer
// and remembers what it saw, instead of walking the list again for every
// step: the openers passed, innermost last, and after each of them (and
// before the first) its operators, one chain of each strength in list
// order. The group is always the last opener passed (or the head) up to
// the first closer, and its strongest operator is the first one in the
// strongest chain that is not empty. An operator that a step has taken out
// of the list, or turned into a number, stays in its chain until it comes
// first there, and is passed over then.

// An operator's place among the strengths: the binary ones in their order,
// then the unary ones, so that a higher place is a higher precedence.
constexpr int binary_count = sizeof binary_ops - 1;
constexpr int strengths = binary_count + int(sizeof unary_ops - 1);
static_assert(strengths <= 32, "a group's chains are one bit each of a mask");

struct strength_table {
    signed char binary[256];
    signed char unary[256];
};

constexpr strength_table strength_of = [] {
    strength_table t{};
    for (int i = 0; binary_ops[i] != '\0'; ++i) t.binary[static_cast<unsigned char>(binary_ops[i])] = char(i);
    for (int i = 0; unary_ops[i] != '\0'; ++i)
        t.unary[static_cast<unsigned char>(unary_ops[i])] = char(binary_count + i);
    return t;
}();

int strength(const token* t) {
    const unsigned char op = static_cast<unsigned char>(t->op);
    return t->kind == TK_UNARY ? strength_of.unary[op] : strength_of.binary[op];
}

// Every token is passed once, so it is in one chain at most, linked to the
// next of the chain by its own `chained` (read only before the chain's last
// operator), and a text's tokens bound the openers.
constexpr int token_capacity = int(expr_text_size) + 2;

// The openers passed: groups[0] holds what comes before the first of them
// (from the head, which competes too), each next one what comes after its
// opener, to the next opener or to the first closer. Bit s of `held` says
// that chain s holds an operator; a chain without its bit is not read.
struct group_ops {
    token* opener;
    unsigned held;
    token* first[strengths];
    token* last[strengths];
};

group_ops groups[token_capacity + 1];
group_ops* top;  // the innermost group

void open_group(group_ops* g, token* opener) {
    top = g;
    g->opener = opener;
    g->held = 0;
}

void add_operator(token* t) {
    const int s = strength(t);
    if ((top->held & (1u << s)) != 0)
        top->last[s]->chained = t;
    else
        top->first[s] = t;
    top->last[s] = t;
    top->held |= 1u << s;
}

// The innermost opener has left the list or become a number: what followed
// it now belongs to the group around it.
void close_group() {
    group_ops* inner = top--;
    for (unsigned rest = inner->held; rest != 0; rest &= rest - 1) {
        const int s = std::countr_zero(rest);
        if ((top->held & (1u << s)) != 0)
            top->last[s]->chained = inner->first[s];
        else
            top->first[s] = inner->first[s];
        top->last[s] = inner->last[s];
    }
    top->held |= inner->held;
}

// Passes the tokens from c to the first closer, which it returns (nullptr
// when the list ends first).
token* pass_to_closer(token* c) {
    for (; c != nullptr; c = c->next) {
        switch (c->kind) {
        case TK_CLOSE: return c;
        case TK_OPEN:
        case TK_FUNCTION: open_group(top + 1, c); break;
        case TK_BINARY:
        case TK_UNARY: add_operator(c); break;
        default: break;
        }
    }
    return nullptr;
}

// Still in the list: both neighbours point back at it. The tokens on
// either side of those a step takes out are linked to each other, and no
// link ever points at a token that has left.
bool in_list(const token* t) {
    return (t->prev != nullptr ? t->prev->next == t : tokens.head == t) &&
           (t->next != nullptr ? t->next->prev == t : tokens.tail == t);
}

// The strongest operator of the innermost group, the leftmost of equals,
// or nullptr when it holds none. It leaves its chain: applied, it leaves
// the list too, or ends the run.
token* strongest_operator() {
    group_ops* g = top;
    while (g->held != 0) {
        const int s = std::bit_width(g->held) - 1;
        token* t = g->first[s];
        if (t == g->last[s])
            g->held &= ~(1u << s);  // the chain is empty now
        else
            g->first[s] = t->chained;
        if (in_list(t) && is_operator(t)) return t;
    }
    return nullptr;
}

}  // namespace

void reduce_list() {
    token_list& list = tokens;
    // a single token between the added brackets is the value
    if (list.head->next == list.tail->prev) {
        accumulator = list.head->next->value;
        return;
    }
    if (list.bracketed_number) bracket_sweep();  // tokens are only appended: nothing to sweep otherwise

    open_group(groups, nullptr);
    token* end = pass_to_closer(list.head);

    // Every pass applies a token that leaves the list or drops a bracket
    // pair, or ends the run, so the loop ends on every list.
    for (;;) {
        // the group: from the last opener before the first closer
        if (list.head->next != nullptr && list.head->next->kind == TK_CLOSE)
            error_exit(ERR_EMPTY_BRACKETS, list.head->pos);
        token* start = top != groups ? top->opener : list.head;
        if (end != nullptr && top != groups && start->next == end) error_exit(ERR_EMPTY_BRACKETS, start->pos);
        if (end == nullptr || end == start) error_exit(ERR_MISPLACED_PAREN, expr_length);

        // a function with its one argument
        if (start->kind == TK_FUNCTION && start->next == end->prev) {
            apply_step(start, end, start);
            token* value = start->next;
            drop_brackets(value);
            close_group();
            end = pass_to_closer(value->next);
            continue;
        }

        // the strongest operator, the leftmost of equals; start competes too
        token* best = strongest_operator();
        if (best == nullptr && start->next != end->prev) error_exit(ERR_MISSING_OPERATOR, start->next->next->pos);
        if (best == nullptr) best = start->next;
        token* left = best->prev;
        const bool takes_end = best->kind == TK_BINARY && best->next == end;  // as in (3+)
        apply_step(start, end, best);
        if (top != groups && !is_opener(start)) close_group();  // the opener became the left operand
        if (takes_end) {  // the closer left with the operator: the group goes on past it
            end = pass_to_closer(left->next);
            continue;
        }

        if (start->next != end->prev) continue;              // more is left in the group
        if (start == list.head && end == list.tail) return;  // the whole text is one value
        if (start->kind == TK_FUNCTION) continue;            // the function is applied next
        token* value = start->next;
        drop_brackets(value);
        if (top != groups && top->opener == start) close_group();
        end = pass_to_closer(value->next);
    }
}
