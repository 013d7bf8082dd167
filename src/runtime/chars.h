// The character tests and case changes of the old C library in its only
// locale: ASCII letters and digits, whatever the host's locale says. Every
// folder above the host reads characters with these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_letter(char c) { return is_upper(c) || is_lower(c); }
constexpr char to_upper(char c) { return is_lower(c) ? char(c - 'a' + 'A') : c; }
constexpr char to_lower(char c) { return is_upper(c) ? char(c - 'A' + 'a') : c; }

// Eight bytes of in through to_upper into out, each byte on its own: no
// carry crosses from one byte to the next, so the order of the bytes in a
// word does not matter.
inline void upper_case_word(char* out, const char* in) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t high = 0x8080808080808080u;
    std::uint64_t x;
    std::memcpy(&x, in, 8);
    // with the top bit of every byte set, subtracting leaves it set where
    // the low seven bits are at least 'a', and at least 'z' + 1
    const std::uint64_t from_a = (x | high) - ones * std::uint64_t('a');
    const std::uint64_t past_z = (x | high) - ones * std::uint64_t('z' + 1);
    const std::uint64_t lower = from_a & ~past_z & ~x & high;  // and the byte itself below 128
    x ^= lower >> 2;                                           // 'a' - 'A' is 0x20, the top bit >> 2
    std::memcpy(out, &x, 8);
}

// n bytes of in into out (not overlapping), each through to_upper: eight at
// a time, the last eight ending at the last byte (some of them again, which
// gives them again the same).
inline void upper_case_copy(char* out, const char* in, std::size_t n) {
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i) out[i] = to_upper(in[i]);
        return;
    }
    for (std::size_t i = 0; i + 8 < n; i += 8) upper_case_word(out + i, in + i);
    upper_case_word(out + n - 8, in + n - 8);
}
