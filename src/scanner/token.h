// The token record and the doubly linked token list that the scanner builds
// and the evaluator rewrites in place.
#pragma once

#include <cstdint>

enum : std::int16_t {
    TK_NUMBER = 1,
    TK_FUNCTION = 2,  // a function name with its "(": acts as an opener
    TK_BINARY = 3,
    TK_UNARY = 4,
    TK_CLOSE = 5,
    TK_OPEN = 6,
};

struct token {
    std::int16_t kind;  // 0 while fresh
    std::int16_t pos;   // offset into expr_text that reports point at
    char op;            // "+-/*%^" of an operator token, else 0
    double value;       // 0.0 in every token that is not a number
    char* name;         // the upper-case name of a function token
    token* prev;
    token* next;
    token* chained;  // the reduction's: the next operator of its strength in its group
};

struct token_list {
    token* head;
    token* tail;
    bool bracketed_number;  // the scanner closed a bracket right after "(" and a number
};

extern token_list tokens;

// Empties the list and returns every token and name of the previous run.
void clear_tokens();

// A cleared token whose pos is the scanner's cursor (error 4 when none is left).
token* new_token();

// A copy of a function name (error 5 when there is no room left).
char* new_name(const char* text, int len);

void append_token(token* t);
void add_open();
void add_close();
void add_unary();
void add_binary();  // "**" becomes one "^", consuming both characters

// Unlinks the two neighbours of t (an opener and a closer around it).
void drop_brackets(token* t);
