#include "scanner/tokenize.h"

#include <array>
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

// What a character begins, by one look at a table made from the classes at
// compile time, in the order in which the scanner below tests them.
enum class begins : std::uint8_t { unknown, blank, number, operation, open, close, name };
constexpr auto begins_of = [] {
    std::array<begins, 256> t{};
    for (int i = 0; i < 256; ++i) {
        const char c = char(i);
        // the scanner's tests from its last to its first: the first that holds is kept
        begins b = begins::unknown;
        if (is_upper(c)) b = begins::name;
        if (c == ')') b = begins::close;
        if (c == '(') b = begins::open;
        if (in_class(unary_ops_class, c) || in_class(binary_ops_class, c)) b = begins::operation;
        if (in_class(number_start_class, c)) b = begins::number;
        if (c == ' ' || c == '\t') b = begins::blank;
        t[std::size_t(i)] = b;
    }
    return t;
}();

}  // namespace

void scan_function_name() {
    const char* name = &expr_text[scan_cursor];  // the pool takes its copy from the text
    int len = 0;
    while (expr_text[scan_cursor] != '(') {
        char c = expr_text[scan_cursor];
        if (!is_upper(c)) error_at_cursor(ERR_BAD_FUNCTION_CHAR);  // the end of the text included
        if (len == max_name_letters) error_at_cursor(ERR_FUNCTION_NAME_LONG);
        ++len;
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
        switch (begins_of[static_cast<unsigned char>(c)]) {
        case begins::blank: break;
        case begins::number:
            scan_number();  // number or "@"
            expect_operand = false;
            break;
        case begins::operation:
            if (in_class(unary_ops_class, c) && expect_operand) {
                add_unary();  // unary "-"
            } else if (in_class(unary_ops_class, c) && !in_class(binary_ops_class, c)) {
                error_at_cursor(ERR_UNARY_CONTEXT);
            } else {
                add_binary();  // "+-/*%^" and "**"
                expect_operand = true;
            }
            break;
        case begins::open:
            add_open();  // "("
            expect_operand = true;
            ++open_count;
            break;
        case begins::close:
            add_close();  // ")"
            expect_operand = false;
            ++close_count;
            break;
        case begins::name:
            scan_function_name();  // "NAME("
            expect_operand = true;
            break;
        case begins::unknown: error_at_cursor(ERR_UNKNOWN_CHARACTER);
        }
    }
    add_close();  // after the text, at its length

    // balance by counts only; the added brackets are not counted
    if (open_count > close_count) error_exit(ERR_TOO_MANY_LEFT, int(std::strchr(expr_text, '(') - expr_text));
    if (open_count < close_count) error_exit(ERR_TOO_MANY_RIGHT, int(std::strrchr(expr_text, ')') - expr_text));
}
