// The 80x87 extended format in software: a 64-bit significand with an
// explicit integer bit and a sign with a 15-bit exponent (bias 16383), with
// the coprocessor's results bit for bit under its default control word:
// round to nearest even, subnormals, infinities, and the NaNs it makes (the
// default NaN of an invalid operation: sign set, only the top fraction bit)
// and passes on (a signalling NaN comes out quiet; of two NaNs, the one with
// the larger significand). No exceptions are raised: every condition is
// masked, as in the program's arithmetic.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>

struct soft_extended {
    std::uint64_t mant;      // bit 63 is the integer bit
    std::uint16_t sign_exp;  // bit 15 the sign, bits 14-0 the biased exponent

    soft_extended() = default;
    static constexpr soft_extended from_bits(std::uint64_t m, std::uint16_t se) {
        soft_extended r;
        r.mant = m;
        r.sign_exp = se;
        return r;
    }

    // exact, as a load of a double is; a signalling NaN comes out quiet
    constexpr soft_extended(double d) : mant(0), sign_exp(0) {
        std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
        std::uint16_t sign = std::uint16_t((bits >> 63) << 15);
        int e = int((bits >> 52) & 0x7ff);
        std::uint64_t f = bits & 0xfffffffffffffull;
        if (e == 0x7ff) {
            mant = f == 0 ? 1ull << 63 : (3ull << 62) | (f << 11);
            sign_exp = std::uint16_t(sign | 0x7fff);
        } else if (e == 0) {
            if (f != 0) {
                int lz = std::countl_zero(f);
                mant = f << lz;
                sign_exp = std::uint16_t(sign | (63 - lz - 1074 + 16383));
            } else {
                sign_exp = sign;
            }
        } else {
            mant = (1ull << 63) | (f << 11);
            sign_exp = std::uint16_t(sign | (e - 1023 + 16383));
        }
    }

    // exact for every integer of up to 64 bits
    template <std::integral I>
    constexpr soft_extended(I i) : mant(0), sign_exp(0) {
        bool negative = i < 0;
        std::uint64_t u = negative ? 0 - std::uint64_t(i) : std::uint64_t(i);
        if (u != 0) {
            int lz = std::countl_zero(u);
            mant = u << lz;
            sign_exp = std::uint16_t((negative ? 0x8000 : 0) | (63 - lz + 16383));
        }
    }

    // rounded to nearest even as a store to a double is: a value beyond the
    // range becomes an infinity, a NaN keeps its sign and top fraction bits
    explicit operator double() const;

    soft_extended& operator+=(soft_extended b);
    soft_extended& operator-=(soft_extended b);
    soft_extended& operator*=(soft_extended b);
    soft_extended& operator/=(soft_extended b);
};

soft_extended operator+(soft_extended a, soft_extended b);
soft_extended operator-(soft_extended a, soft_extended b);
soft_extended operator*(soft_extended a, soft_extended b);
soft_extended operator/(soft_extended a, soft_extended b);

constexpr soft_extended operator-(soft_extended a) {
    return soft_extended::from_bits(a.mant, std::uint16_t(a.sign_exp ^ 0x8000));
}

bool operator==(soft_extended a, soft_extended b);
bool operator<(soft_extended a, soft_extended b);
bool operator<=(soft_extended a, soft_extended b);
inline bool operator>(soft_extended a, soft_extended b) { return b < a; }
inline bool operator>=(soft_extended a, soft_extended b) { return b <= a; }

constexpr soft_extended ext_abs(soft_extended a) {
    return soft_extended::from_bits(a.mant, std::uint16_t(a.sign_exp & 0x7fff));
}
soft_extended ext_floor(soft_extended a);
constexpr bool ext_isnan(soft_extended a) { return (a.sign_exp & 0x7fff) == 0x7fff && (a.mant << 1) != 0; }
constexpr bool ext_isinf(soft_extended a) { return (a.sign_exp & 0x7fff) == 0x7fff && (a.mant << 1) == 0; }

// IEEE binary128 as two 64-bit halves: exact from the extended format, and
// rounded to nearest even into it.
struct binary128_bits {
    std::uint64_t low, high;
};
binary128_bits ext_to_binary128(soft_extended a);
soft_extended ext_from_binary128(binary128_bits q);
