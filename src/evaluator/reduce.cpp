#include "evaluator/reduce.h"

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

int strength(const token* t) {
    return t->kind == TK_UNARY ? binary_count + set_index(unary_ops, t->op) : set_index(binary_ops, t->op);
}

// Every token is passed once, so a text's tokens bound the chains' links
// and the openers.
constexpr int link_capacity = int(expr_text_size) + 2;

struct op_link {
    token* op;
    int next;  // the next link of the chain, or -1
};

struct op_chain {
    int first;  // -1 while empty
    int last;
};

// The openers passed: groups[0] holds what comes before the first of them
// (from the head, which competes too), groups[i] what comes after the
// i-th, to the next opener or to the first closer.
struct group_ops {
    token* opener;
    op_chain chain[strengths];
};

op_link links[link_capacity];
int links_used;
group_ops groups[link_capacity + 1];
int depth;

void open_group(int at, token* opener) {
    depth = at;
    groups[at].opener = opener;
    for (op_chain& c : groups[at].chain) c = op_chain{-1, -1};
}

void add_operator(token* t) {
    op_chain& c = groups[depth].chain[strength(t)];
    links[links_used] = op_link{t, -1};
    if (c.first < 0)
        c.first = links_used;
    else
        links[c.last].next = links_used;
    c.last = links_used;
    ++links_used;
}

// The innermost opener has left the list or become a number: what followed
// it now belongs to the group around it.
void close_group() {
    group_ops& inner = groups[depth];
    group_ops& outer = groups[--depth];
    for (int s = 0; s < strengths; ++s) {
        const op_chain& from = inner.chain[s];
        op_chain& to = outer.chain[s];
        if (from.first < 0) continue;
        if (to.first < 0)
            to.first = from.first;
        else
            links[to.last].next = from.first;
        to.last = from.last;
    }
}

// Passes the tokens from `from` to the first closer, which it returns
// (nullptr when the list ends first).
token* pass_to_closer(token* from) {
    token* c = from;
    for (; c != nullptr && c->kind != TK_CLOSE; c = c->next) {
        if (is_opener(c))
            open_group(depth + 1, c);
        else if (is_operator(c))
            add_operator(c);
    }
    return c;
}

// Still in the list: both neighbours point back at it. The tokens on
// either side of those a step takes out are linked to each other, and no
// link ever points at a token that has left.
bool in_list(const token* t) {
    return (t->prev != nullptr ? t->prev->next == t : tokens.head == t) &&
           (t->next != nullptr ? t->next->prev == t : tokens.tail == t);
}

// The strongest operator of the innermost group, the leftmost of equals,
// or nullptr when it holds none.
token* strongest_operator() {
    for (int s = strengths - 1; s >= 0; --s) {
        op_chain& c = groups[depth].chain[s];
        while (c.first >= 0) {
            token* t = links[c.first].op;
            if (in_list(t) && is_operator(t)) return t;
            c.first = links[c.first].next;
        }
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
    bracket_sweep();

    links_used = 0;
    open_group(0, nullptr);
    token* end = pass_to_closer(list.head);

    // Every pass applies a token that leaves the list or drops a bracket
    // pair, or ends the run, so the loop ends on every list.
    for (;;) {
        // the group: from the last opener before the first closer
        if (list.head->next != nullptr && list.head->next->kind == TK_CLOSE) error_exit(ERR_EMPTY_BRACKETS, list.head->pos);
        token* start = depth > 0 ? groups[depth].opener : list.head;
        if (end != nullptr && depth > 0 && start->next == end) error_exit(ERR_EMPTY_BRACKETS, start->pos);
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
        if (depth > 0 && !is_opener(start)) close_group();  // the opener became the left operand
        if (takes_end) {  // the closer left with the operator: the group goes on past it
            end = pass_to_closer(left->next);
            continue;
        }

        if (start->next != end->prev) continue;           // more is left in the group
        if (start == list.head && end == list.tail) return;  // the whole text is one value
        if (start->kind == TK_FUNCTION) continue;         // the function is applied next
        token* value = start->next;
        drop_brackets(value);
        if (depth > 0 && groups[depth].opener == start) close_group();
        end = pass_to_closer(value->next);
    }
}
