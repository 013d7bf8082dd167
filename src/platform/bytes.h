// Copying the few bytes that most copies of a run are: a number, a piece
// of a line, a function's name. Up to 32 bytes the copy is a few moves of
// the processor's words, overlapping where the length is not one of
// theirs, instead of a call: musl's memcpy begins every copy with string
// instructions, which take longer to start than such a copy takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// n bytes, from sizeof(word) to twice that, as two words that overlap
// where n is not twice the size
template <class word>
inline void copy_words(char* to, const char* from, std::size_t n) {
    word head, tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// 16 bytes, which the compiler moves in one vector register where there is one
struct word16 {
    std::uint64_t low, high;
};

// Copies n bytes from `from` to `to`, which do not overlap.
inline void copy_bytes(char* to, const char* from, std::size_t n) {
    if (n > 32) {
        std::memcpy(to, from, n);
    } else if (n >= 16) {
        copy_words<word16>(to, from, n);
    } else if (n >= 8) {
        copy_words<std::uint64_t>(to, from, n);
    } else if (n >= 4) {
        copy_words<std::uint32_t>(to, from, n);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}
