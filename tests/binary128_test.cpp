// The bits of a binary128 value, read and written in the order of
// significance on a CPU of either byte order, and the library's values
// where every CPU must give the same bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/console.h"
#include "support/binary128.h"
#include "runtime/extended.h"
#include "runtime/mathlib.h"

namespace {

TEST(Binary128, BitsAreInTheOrderOfSignificance) {
    struct known {
        double value;
        std::uint64_t high, low;
    } const cases[] = {
        {1.0, 0x3fff000000000000ull, 0},
        {-2.5, 0xc000400000000000ull, 0},
        {0.1, 0x3ffb999999999999ull, 0xa000000000000000ull},
        {0x1p-1074, 0x3bcd000000000000ull, 0},
    };
    for (const known& k : cases) {
        wide w = static_cast<wide>(k.value);
        binary128_bits b = wide_to_bits(w);
        EXPECT_EQ(b.high, k.high) << k.value;
        EXPECT_EQ(b.low, k.low) << k.value;
        EXPECT_TRUE(wide_from_bits(b) == w) << k.value;
        EXPECT_EQ(static_cast<double>(ext_from_binary128(b)), k.value);
        binary128_bits back = ext_to_binary128(soft_extended(k.value));
        EXPECT_EQ(back.high, k.high) << k.value;
        EXPECT_EQ(back.low, k.low) << k.value;
    }
}

std::uint64_t mant_of(extended e) { return ext_bits(e).mant; }
std::uint16_t sign_exp_of(extended e) { return ext_bits(e).sign_exp; }

// Correctly rounded extended values (from MPFR at 64 bits), which every
// CPU's build must give bit for bit.
TEST(Binary128, LibraryValuesAreTheSameOnEveryCpu) {
    console_open(true);
    struct value {
        const char* name;
        extended got;
        std::uint16_t sign_exp;
        std::uint64_t mant;
    } const cases[] = {
        {"sin(0.5)", lib_sin(0.5), 0x3ffd, 0xf57743a2582f7f44ull},
        {"cos(1)", lib_cos(1.0), 0x3ffe, 0x8a51407da8345c92ull},
        {"tan(1)", lib_tan(1.0), 0x3fff, 0xc75922e5f71d2dc5ull},
        {"asin(0.5)", lib_asin(0.5), 0x3ffe, 0x860a91c16b9b2c23ull},
        {"acos(0.5)", lib_acos(0.5), 0x3fff, 0x860a91c16b9b2c23ull},
        {"atan(1)", lib_atan(1.0), 0x3ffe, 0xc90fdaa22168c235ull},
        {"exp(1)", lib_exp(1.0), 0x4000, 0xadf85458a2bb4a9bull},
        {"ln(2)", lib_log(2.0), 0x3ffe, 0xb17217f7d1cf79acull},
        {"log(2)", lib_log10(2.0), 0x3ffd, 0x9a209a84fbcff799ull},
        {"pow(2, 0.5)", lib_pow(2.0, 0.5), 0x3fff, 0xb504f333f9de6484ull},
        {"pow(7, 23)", lib_pow(7.0, 23.0), 0x403f, 0xbde8a959987853bcull},    // an exact tie, up to even
        {"pow(41, 12)", lib_pow(41.0, 12.0), 0x403f, 0x9c90cf70db263330ull},  // an exact tie, down to even
        {"pow(-41, 12)", lib_pow(-41.0, 12.0), 0x403f, 0x9c90cf70db263330ull},
        {"pow(-57, 11)", lib_pow(-57.0, 11.0), 0xc03f, 0x8f30b8cf3cab3514ull},
        // 2^8 units of binary128 above a midpoint, rounded up to the odd neighbour
        {"pow(-4504149383184385, 2)", lib_pow(-4504149383184385.0, 2.0), 0x4067, 0x8008002000001001ull},
        {"sin(1e9)", lib_sin(1e9), 0x3ffe, 0x8bbc65741e34d872ull},
    };
    for (const value& v : cases) {
        EXPECT_EQ(sign_exp_of(v.got), v.sign_exp) << v.name;
        EXPECT_EQ(mant_of(v.got), v.mant) << v.name << std::hex << ": " << mant_of(v.got);
    }
}

}  // namespace
