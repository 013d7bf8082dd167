#include "scanner/tokenize.h"

#include <cstdint>
#include <cstring>

#include "run/errors.h"
#include "run/state.h"
#include "runtime/chars.h"
#include "scanner/charsets.h"
#include "scanner/number.h"
#include "scanner/token.h"

namespace {

constexpr int max_name_letters = 70;

std::int16_t open_count;
std::int16_t close_count;

}  // namespace

void scan_function_name() {
    char name[max_name_letters + 1];
    int len = 0;
    while (expr_text[scan_cursor] != '(') {
        char c = expr_text[scan_cursor];
        if (!is_upper(c)) error_at_cursor(ERR_BAD_FUNCTION_CHAR);  // the end of the text included
        if (len == max_name_letters) error_at_cursor(ERR_FUNCTION_NAME_LONG);
        name[len++] = c;
        ++scan_cursor;
    }
    token* t = new_token();  // at the "("
    t->kind = TK_FUNCTION;
    append_token(t);
    t->name = new_name(name, len);
    ++open_count;
}

void tokenize() {
    bool expect_operand = true;
    open_count = 0;
    close_count = 0;
    clear_tokens();
    add_open();  // before the text, at offset 0

    // to the text's length: a NUL byte in a line of --stdin is a character
    // like any other outside the language
    for (; scan_cursor < expr_length; ++scan_cursor) {
        const char c = expr_text[scan_cursor];
        if (c == ' ' || c == '\t') {
            continue;  // blank
        } else if (in_class(number_start_class, c)) {
            scan_number();  // number or "@"
            expect_operand = false;
        } else if (in_class(unary_ops_class, c) && expect_operand) {
            add_unary();  // unary "-"
        } else if (in_class(unary_ops_class, c) && !in_class(binary_ops_class, c)) {
            error_at_cursor(ERR_UNARY_CONTEXT);
        } else if (in_class(binary_ops_class, c)) {
            add_binary();  // "+-/*%^" and "**"
            expect_operand = true;
        } else if (c == '(') {
            add_open();  // "("
            expect_operand = true;
            ++open_count;
        } else if (c == ')') {
            add_close();  // ")"
            expect_operand = false;
            ++close_count;
        } else if (is_upper(c)) {
            scan_function_name();  // "NAME("
            expect_operand = true;
        } else {
            error_at_cursor(ERR_UNKNOWN_CHARACTER);
        }
    }
    add_close();  // after the text, at its length

    // balance by counts only; the added brackets are not counted
    if (open_count > close_count) error_exit(ERR_TOO_MANY_LEFT, int(std::strchr(expr_text, '(') - expr_text));
    if (open_count < close_count) error_exit(ERR_TOO_MANY_RIGHT, int(std::strrchr(expr_text, ')') - expr_text));
}
