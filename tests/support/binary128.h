// IEEE binary128 as the compiler's own type, for the tests that hold the
// program's bits of it to the compiler's: long double where it has that
// format (64-bit ARM, RISC-V, IBM Z), else GCC's __float128 (x86-64,
// POWER), whose conversions and arithmetic come from libgcc. Its bits are
// read and written in the order of significance, whatever the CPU's byte
// order.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "runtime/soft_extended.h"

#if LDBL_MANT_DIG == 113
using wide = long double;
#else
__extension__ typedef __float128 wide;
#endif

static_assert(sizeof(wide) == 16, "binary128 takes 16 bytes");
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "a binary128 is stored in one byte order or the other");

inline binary128_bits wide_to_bits(wide w) {
    std::uint64_t half[2];
    std::memcpy(half, &w, sizeof half);
    if constexpr (std::endian::native == std::endian::little)
        return {half[0], half[1]};
    else
        return {half[1], half[0]};
}

inline wide wide_from_bits(binary128_bits b) {
    std::uint64_t half[2];
    if constexpr (std::endian::native == std::endian::little) {
        half[0] = b.low;
        half[1] = b.high;
    } else {
        half[0] = b.high;
        half[1] = b.low;
    }
    wide w;
    std::memcpy(&w, half, sizeof w);
    return w;
}
