// The number of the library's accurate phase in integer arithmetic: a
// binary floating-point value with a 384-bit significand in 32-bit limbs
// (every product of two limbs fits 64 bits, so no wider integer is
// needed), an exponent far wider than binary128's, and a sign.
#pragma once

#include <cstdint>

constexpr int int_core_limbs = 12;

// 0.limb[0] limb[1] ... limb[11] * 2^exponent: limb[0] is the most
// significant, its top bit set unless the value is zero (every limb 0)
struct int_core_number {
    std::uint32_t limb[int_core_limbs];
    std::int32_t exponent;
    bool negative;
};
