// The program's 128-bit integers, u128 (unsigned) and i128 (signed): GCC's
// own where the target has them, else a pair of 64-bit halves with the
// operators the program uses (PLOVIK_INT128_HALVES forces the halves, so
// that they are tested where the builtin exists). Both behave as the
// builtin does: arithmetic modulo 2^128, shifts by 0 to 127, i128's shift
// right arithmetic, its conversions two's complement. Widening from a
// built-in integer is implicit (a signed one is sign-extended), narrowing
// to one is written out (`std::uint64_t(x)` keeps the low 64 bits), and so
// is a change between u128 and i128. Every operation is constexpr, so that
// tables of them are constant. Division and remainder are unsigned only.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>

namespace int128_halves {

struct i128;

struct u128 {
    std::uint64_t low = 0, high = 0;

    constexpr u128() = default;
    template <std::integral T>
    constexpr u128(T v) : low(std::uint64_t(v)), high(fill(v)) {}
    explicit constexpr u128(i128 v);

    // high 2^64 + low
    static constexpr u128 join(std::uint64_t high, std::uint64_t low) {
        u128 r;
        r.high = high;
        r.low = low;
        return r;
    }
    // the high half of a built-in integer widened: its sign
    template <std::integral T>
    static constexpr std::uint64_t fill(T v) {
        if constexpr (std::signed_integral<T>)
            return v < 0 ? ~std::uint64_t(0) : 0;
        else
            return 0;
    }

    template <std::integral T>
    explicit constexpr operator T() const {
        if constexpr (std::same_as<T, bool>)
            return (low | high) != 0;
        else
            return T(low);
    }

    // the full product of two 64-bit integers, from four of 32 bits by 32
    static constexpr u128 product(std::uint64_t a, std::uint64_t b) {
        const std::uint64_t mask = 0xffffffff;
        std::uint64_t a0 = a & mask, a1 = a >> 32, b0 = b & mask, b1 = b >> 32;
        std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        std::uint64_t middle = (p00 >> 32) + (p01 & mask) + (p10 & mask);  // below 3 2^32
        return join(p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & mask));
    }

    friend constexpr u128 operator+(u128 a, u128 b) {
        std::uint64_t l = a.low + b.low;
        return join(a.high + b.high + (l < a.low ? 1 : 0), l);
    }
    friend constexpr u128 operator-(u128 a, u128 b) {
        return join(a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low);
    }
    friend constexpr u128 operator*(u128 a, u128 b) {
        u128 p = product(a.low, b.low);
        p.high += a.low * b.high + a.high * b.low;  // the rest lies at 2^128 and above
        return p;
    }
    friend constexpr u128 operator-(u128 a) { return u128() - a; }
    friend constexpr u128 operator+(u128 a) { return a; }
    friend constexpr u128 operator~(u128 a) { return join(~a.high, ~a.low); }
    friend constexpr u128 operator&(u128 a, u128 b) { return join(a.high & b.high, a.low & b.low); }
    friend constexpr u128 operator|(u128 a, u128 b) { return join(a.high | b.high, a.low | b.low); }
    friend constexpr u128 operator^(u128 a, u128 b) { return join(a.high ^ b.high, a.low ^ b.low); }

    // n from 0 to 127 (others are taken modulo 128)
    friend constexpr u128 operator<<(u128 a, int n) {
        n &= 127;
        if (n == 0) return a;
        if (n >= 64) return join(a.low << (n - 64), 0);
        return join((a.high << n) | (a.low >> (64 - n)), a.low << n);
    }
    friend constexpr u128 operator>>(u128 a, int n) {
        n &= 127;
        if (n == 0) return a;
        if (n >= 64) return join(0, a.high >> (n - 64));
        return join(a.high >> n, (a.low >> n) | (a.high << (64 - n)));
    }

    // q = n / d and r = n % d for d not 0, by long division a bit at a
    // time. A divisor below 2^64, as all the program's are, takes n's high
    // half at once and then its low half after that remainder, on 64 bits,
    // where the remainder shifted may pass 2^64 (`carry`). A larger one
    // takes all of n: before bit i of n comes in, r is at most n >> (i + 1),
    // below 2^(127 - i), so that its shift loses nothing.
    static constexpr void divide(u128 n, u128 d, u128& q, u128& r) {
        q = 0;
        r = 0;
        if (d.high == 0) {
            std::uint64_t rest = n.high % d.low, quotient = 0;
            for (int i = 63; i >= 0; --i) {
                bool carry = (rest >> 63) != 0;
                rest = (rest << 1) | ((n.low >> i) & 1);
                if (carry || rest >= d.low) {
                    rest -= d.low;
                    quotient |= std::uint64_t(1) << i;
                }
            }
            q = join(n.high / d.low, quotient);
            r = rest;
            return;
        }
        for (int i = 127; i >= 0; --i) {
            r = (r << 1) | ((n >> i) & 1);
            if (r >= d) {
                r = r - d;
                q = q | (u128(1) << i);
            }
        }
    }
    friend constexpr u128 operator/(u128 n, u128 d) {
        u128 q, r;
        divide(n, d, q, r);
        return q;
    }
    friend constexpr u128 operator%(u128 n, u128 d) {
        u128 q, r;
        divide(n, d, q, r);
        return r;
    }

    friend constexpr bool operator==(u128 a, u128 b) { return a.high == b.high && a.low == b.low; }
    friend constexpr std::strong_ordering operator<=>(u128 a, u128 b) {
        return a.high != b.high ? a.high <=> b.high : a.low <=> b.low;
    }

    constexpr u128& operator+=(u128 b) { return *this = *this + b; }
    constexpr u128& operator-=(u128 b) { return *this = *this - b; }
    constexpr u128& operator*=(u128 b) { return *this = *this * b; }
    constexpr u128& operator/=(u128 b) { return *this = *this / b; }
    constexpr u128& operator%=(u128 b) { return *this = *this % b; }
    constexpr u128& operator&=(u128 b) { return *this = *this & b; }
    constexpr u128& operator|=(u128 b) { return *this = *this | b; }
    constexpr u128& operator^=(u128 b) { return *this = *this ^ b; }
    constexpr u128& operator<<=(int n) { return *this = *this << n; }
    constexpr u128& operator>>=(int n) { return *this = *this >> n; }
    constexpr u128& operator++() { return *this += 1; }
    constexpr u128& operator--() { return *this -= 1; }
    constexpr u128 operator++(int) {
        u128 before = *this;
        ++*this;
        return before;
    }
    constexpr u128 operator--(int) {
        u128 before = *this;
        --*this;
        return before;
    }
};

// The same 128 bits as u128, read in two's complement.
struct i128 {
    u128 bits;

    constexpr i128() = default;
    template <std::integral T>
    constexpr i128(T v) : bits(v) {}
    explicit constexpr i128(u128 v) : bits(v) {}

    template <std::integral T>
    explicit constexpr operator T() const {
        return T(bits);
    }

    friend constexpr i128 operator+(i128 a, i128 b) { return i128(a.bits + b.bits); }
    friend constexpr i128 operator-(i128 a, i128 b) { return i128(a.bits - b.bits); }
    friend constexpr i128 operator*(i128 a, i128 b) { return i128(a.bits * b.bits); }
    friend constexpr i128 operator-(i128 a) { return i128(-a.bits); }
    friend constexpr i128 operator+(i128 a) { return a; }
    friend constexpr i128 operator~(i128 a) { return i128(~a.bits); }
    friend constexpr i128 operator&(i128 a, i128 b) { return i128(a.bits & b.bits); }
    friend constexpr i128 operator|(i128 a, i128 b) { return i128(a.bits | b.bits); }
    friend constexpr i128 operator^(i128 a, i128 b) { return i128(a.bits ^ b.bits); }
    friend constexpr i128 operator<<(i128 a, int n) { return i128(a.bits << n); }
    // arithmetic: the sign fills the bits shifted in
    friend constexpr i128 operator>>(i128 a, int n) {
        n &= 127;
        if (n == 0) return a;
        std::int64_t h = std::int64_t(a.bits.high);
        std::uint64_t sign = std::uint64_t(h >> 63);
        if (n >= 64) return i128(u128::join(sign, std::uint64_t(h >> (n - 64))));
        return i128(u128::join(std::uint64_t(h >> n), (a.bits.low >> n) | (a.bits.high << (64 - n))));
    }

    friend constexpr bool operator==(i128 a, i128 b) { return a.bits == b.bits; }
    friend constexpr std::strong_ordering operator<=>(i128 a, i128 b) {
        std::int64_t ha = std::int64_t(a.bits.high), hb = std::int64_t(b.bits.high);
        return ha != hb ? ha <=> hb : a.bits.low <=> b.bits.low;
    }

    constexpr i128& operator+=(i128 b) { return *this = *this + b; }
    constexpr i128& operator-=(i128 b) { return *this = *this - b; }
    constexpr i128& operator*=(i128 b) { return *this = *this * b; }
    constexpr i128& operator&=(i128 b) { return *this = *this & b; }
    constexpr i128& operator|=(i128 b) { return *this = *this | b; }
    constexpr i128& operator^=(i128 b) { return *this = *this ^ b; }
    constexpr i128& operator<<=(int n) { return *this = *this << n; }
    constexpr i128& operator>>=(int n) { return *this = *this >> n; }
    constexpr i128& operator++() { return *this += 1; }
    constexpr i128& operator--() { return *this -= 1; }
    constexpr i128 operator++(int) {
        i128 before = *this;
        ++*this;
        return before;
    }
    constexpr i128 operator--(int) {
        i128 before = *this;
        --*this;
        return before;
    }
};

constexpr u128::u128(i128 v) : u128(v.bits) {}

}  // namespace int128_halves

#if defined(__SIZEOF_INT128__) && !defined(PLOVIK_INT128_HALVES)
__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;
#else
using u128 = int128_halves::u128;
using i128 = int128_halves::i128;
#endif
