// The character tests and case changes of the old C library in its only
// locale: ASCII letters and digits, whatever the host's locale says. Every
// folder above the host reads characters with these.
#pragma once

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_letter(char c) { return is_upper(c) || is_lower(c); }
constexpr char to_upper(char c) { return is_lower(c) ? char(c - 'a' + 'A') : c; }
constexpr char to_lower(char c) { return is_upper(c) ? char(c - 'A' + 'a') : c; }
