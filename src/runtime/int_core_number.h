// The number of the library's accurate phase in integer arithmetic: a
// binary floating-point value with a 320-bit significand in limbs of the
// CPU's word (64 bits, their products in the program's 128-bit integers,
// on a 64-bit CPU; 32 bits, their products in 64, elsewhere), an exponent
// far wider than binary128's, and a sign.
#pragma once

#include <cstdint>

// 64-bit limbs where the program's u128 (int128.h) is the compiler's own
// type, whose products of two 64-bit integers the CPU makes at once
#if defined(__SIZEOF_INT128__) && !defined(PLOVIK_INT128_HALVES)
using int_core_limb = std::uint64_t;
#else
using int_core_limb = std::uint32_t;
#endif
constexpr int int_core_bits = 320;
constexpr int int_core_limb_bits = int(sizeof(int_core_limb)) * 8;
constexpr int int_core_limbs = int_core_bits / int_core_limb_bits;

// 0.limb[0] limb[1] ... * 2^exponent: limb[0] is the most significant, its
// top bit set unless the value is zero (every limb 0)
struct int_core_number {
    int_core_limb limb[int_core_limbs];
    std::int32_t exponent;
    bool negative;
};

// a constant as int_core_tables.h holds it, the same on every CPU: the
// significand in 32-bit words, the most significant first
struct int_core_constant {
    std::uint32_t word[int_core_bits / 32];
    std::int32_t exponent;
    bool negative;
};
