// The character classes of the expression language. Their order is data:
// an operator's precedence is derived from its place in unary_ops and
// binary_ops, so "/" is weaker than "*".
#pragma once

inline constexpr char number_start[] = "@0123456789.";
inline constexpr char number_chars[] = "0123456789.DE";
inline constexpr char unary_ops[] = "-";
inline constexpr char binary_ops[] = "+-/*%^";

// The place of c in set, or -1; the terminator never matches.
constexpr int set_index(const char* set, char c) {
    for (int i = 0; set[i] != '\0'; ++i)
        if (set[i] == c) return i;
    return -1;
}

constexpr bool in_set(const char* set, char c) { return set_index(set, c) >= 0; }

// A set as a table of every byte, made from the set at compile time, for
// the scanner's tests of each character.
struct char_class {
    bool member[256];
};

constexpr char_class make_class(const char* set) {
    char_class k{};
    for (int i = 0; set[i] != '\0'; ++i) k.member[static_cast<unsigned char>(set[i])] = true;
    return k;
}

inline constexpr char_class number_start_class = make_class(number_start);
inline constexpr char_class number_chars_class = make_class(number_chars);
inline constexpr char_class unary_ops_class = make_class(unary_ops);
inline constexpr char_class binary_ops_class = make_class(binary_ops);

constexpr bool in_class(const char_class& k, char c) { return k.member[static_cast<unsigned char>(c)]; }
