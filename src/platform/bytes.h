// Copying the few bytes that most copies of a run are: a number, a piece
// of a line. Up to 16 bytes the copy is a few moves of the processor's
// words, overlapping where the length is not one of theirs, instead of a
// call: musl's memcpy begins every copy with string instructions, which
// take longer to start than such a copy takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies n bytes from `from` to `to`, which do not overlap.
inline void copy_bytes(char* to, const char* from, std::size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}
