#include "scanner/token.h"

#include "platform/bytes.h"
#include "run/errors.h"
#include "run/state.h"

token_list tokens;

namespace {

// A run's tokens and names come from fixed pools that the next run reuses.
// Every character makes at most one token, plus the two added brackets, and
// every name is followed by its "(", so the pools never run out on a text
// that fits expr_text; the errors stay for the sake of the catalogue.
constexpr int token_capacity = int(expr_text_size) + 2;
constexpr int name_capacity = int(expr_text_size) + 1;

// The first tokens come from a pool of their own, small enough to lie
// with the run's other small state: a short expression touches no page of
// the large pool.
constexpr int first_tokens = 10;
token first_pool[first_tokens];
token token_pool[token_capacity - first_tokens];
int tokens_used;
char name_pool[name_capacity];
int names_used;

}  // namespace

void clear_tokens() {
    tokens.head = nullptr;
    tokens.tail = nullptr;
    tokens.bracketed_number = false;
    tokens_used = 0;
    names_used = 0;
}

token* new_token() {
    token* t;
    if (tokens_used < first_tokens) {
        t = &first_pool[tokens_used];
    } else {
        if (tokens_used == token_capacity) error_at_cursor(ERR_NO_TOKEN_SPACE);
        t = &token_pool[tokens_used - first_tokens];
    }
    ++tokens_used;
    *t = token{};
    t->pos = static_cast<std::int16_t>(scan_cursor);
    return t;
}

char* new_name(const char* text, int len) {
    if (names_used + len + 1 > name_capacity) error_at_cursor(ERR_NO_FUNCTION_SPACE);
    char* copy = &name_pool[names_used];
    copy_bytes(copy, text, static_cast<std::size_t>(len));
    copy[len] = '\0';
    names_used += len + 1;
    return copy;
}

void append_token(token* t) {
    t->prev = tokens.tail;
    t->next = nullptr;
    if (tokens.tail != nullptr)
        tokens.tail->next = t;
    else
        tokens.head = t;
    tokens.tail = t;
}

void add_open() {
    token* t = new_token();
    t->kind = TK_OPEN;
    append_token(t);
}

void add_close() {
    const token* last = tokens.tail;
    if (last != nullptr && last->kind == TK_NUMBER && last->prev != nullptr && last->prev->kind == TK_OPEN)
        tokens.bracketed_number = true;
    token* t = new_token();
    t->kind = TK_CLOSE;
    append_token(t);
}

void add_unary() {
    token* t = new_token();
    t->kind = TK_UNARY;
    t->op = expr_text[scan_cursor];
    append_token(t);
}

void add_binary() {
    token* t = new_token();
    t->kind = TK_BINARY;
    t->op = expr_text[scan_cursor];
    if (t->op == '*' && expr_text[scan_cursor + 1] == '*') {  // "**"
        t->op = '^';
        ++scan_cursor;
    }
    append_token(t);
}

void drop_brackets(token* t) {
    token* l = t->prev;
    token* r = t->next;
    if (l == nullptr || r == nullptr) error_exit(ERR_MISPLACED_PAREN, expr_length);
    t->prev = l->prev;
    if (l == tokens.head)
        tokens.head = t;
    else
        l->prev->next = t;
    t->next = r->next;
    if (r == tokens.tail)
        tokens.tail = t;
    else
        r->next->prev = t;
    // the two brackets go back to the pool with the rest of the run
}
