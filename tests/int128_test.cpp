// The program's 128-bit integers of two 64-bit halves (int128_halves, what
// CPUs without GCC's own compute with) against GCC's own, operator by
// operator, on the edges (0, 1, 2^63, 2^64 - 1, 2^64, 2^127, all ones,
// shifts by 0, 1, 63, 64, 65 and 127) and on random values. Each operation
// is written once, as a generic lambda, and run on both types. The
// compile-time checks hold everywhere, the comparison where GCC has its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/int128.h"
#include "support/random.h"

namespace {

using halves = int128_halves::u128;
using signed_halves = int128_halves::i128;

// What the generated tables need: the operations in constant expressions,
// and known values that a slip in a carry or a shift would change.
constexpr halves all_ones = ~halves(0);
constexpr halves top = halves(1) << 127;
static_assert(all_ones == halves::join(~0ull, ~0ull));
static_assert(top == halves::join(1ull << 63, 0) && (top >> 127) == 1 && (top >> 64) == (1ull << 63));
static_assert(halves(~0ull) * ~0ull == halves::join(~0ull - 1, 1));  // (2^64 - 1)^2
static_assert(halves(~0ull) + 1 == halves::join(1, 0) && halves::join(1, 0) - 1 == ~0ull);
static_assert(all_ones + 1 == 0 && halves(0) - 1 == all_ones && -halves(1) == all_ones);
static_assert(all_ones / 3 == halves::join(0x5555555555555555, 0x5555555555555555) && all_ones % 3 == 0);
static_assert(all_ones / top == 1 && all_ones % top == top - 1);
static_assert(all_ones / (top + 1) == 1 && all_ones % (top + 1) == top - 2);  // a divisor above 2^127
static_assert(all_ones / (all_ones - 1) == 1 && all_ones % (all_ones - 1) == 1);
static_assert(halves(-1) == all_ones && halves(std::int64_t(-2)) == all_ones - 1);
static_assert(std::uint64_t(halves::join(7, 9)) == 9 && int(halves::join(7, ~0ull)) == -1);
static_assert(bool(halves::join(1, 0)) && !bool(halves(0)));
static_assert((signed_halves(-1) >> 127) == -1 && (signed_halves(top) >> 64) == std::int64_t(1ull << 63));
static_assert(signed_halves(-5) < signed_halves(3) && halves(signed_halves(-5)) > halves(3));
static_assert(std::int64_t(signed_halves(-7) * signed_halves(6)) == -42);
constexpr halves table[] = {halves(1) << 64 | 5, top};  // as the generated tables are
static_assert(table[0] > ~0ull && table[1] > table[0]);

#ifdef __SIZEOF_INT128__

__extension__ typedef unsigned __int128 builtin;
__extension__ typedef __int128 signed_builtin;

halves from(builtin v) { return halves::join(std::uint64_t(v >> 64), std::uint64_t(v)); }
signed_halves from(signed_builtin v) { return signed_halves(from(builtin(v))); }
builtin bits_of(halves v) { return builtin(v.high) << 64 | v.low; }
signed_builtin bits_of(signed_halves v) { return signed_builtin(bits_of(halves(v))); }

std::string hex(builtin v) {
    char text[40];
    std::snprintf(text, sizeof text, "%016llx:%016llx", static_cast<unsigned long long>(v >> 64),
                  static_cast<unsigned long long>(v));
    return text;
}

// the edges, and values next to them
std::vector<builtin> edge_values() {
    const builtin one = 1;
    std::vector<builtin> v;
    for (builtin e : {builtin(0), one, one << 32, one << 63, one << 64, one << 127, ~builtin(0), builtin(~0ull) << 32,
                      builtin(0x5555555555555555) * ((one << 64) + 1)}) {
        v.push_back(e);
        v.push_back(e + 1);
        v.push_back(e - 1);
        v.push_back(e + 2);
    }
    return v;
}

// random values of every length, often with runs of ones or zeros, where
// carries and borrows travel
builtin draw(rng& r) {
    builtin full = builtin(r.next()) << 64 | r.next();
    switch (r.below(7)) {
    case 0: return full;
    case 1: return r.next();
    case 2: return r.next() >> r.below(64);
    case 3: return full >> r.below(128);
    case 4: return full << r.below(128);
    case 5: return ~builtin(0) << r.below(128);
    default: return (builtin(1) << r.below(128)) + (r.below(3) - 1);
    }
}

// every pair of edge values, then random pairs, each with an edge value
// now and then
template <class F>
void for_pairs(F check) {
    const std::vector<builtin> edges = edge_values();
    for (builtin a : edges)
        for (builtin b : edges) check(a, b);
    rng r{0x9e3779b97f4a7c15ull};
    for (int i = 0; i < 200000 && !::testing::Test::HasFailure(); ++i) {
        builtin a = r.below(8) == 0 ? edges[r.below(int(edges.size()))] : draw(r);
        builtin b = r.below(8) == 0 ? edges[r.below(int(edges.size()))] : draw(r);
        check(a, b);
    }
}

// An operation on two values, the same expression on both types; the
// generic lambda `f` converts to either function.
template <class B, class H>
struct binary_op {
    const char* name;
    B (*on_builtin)(B, B);
    H (*on_halves)(H, H);
};
template <class B, class H, class F>
binary_op<B, H> op(const char* name, F f) {
    return {name, f, f};
}

template <class B, class H>
struct compare_op {
    const char* name;
    bool (*on_builtin)(B, B);
    bool (*on_halves)(H, H);
};
template <class B, class H, class F>
compare_op<B, H> comparison(const char* name, F f) {
    return {name, f, f};
}

// the arithmetic both types share, with the compound assignments and the
// mixed forms the program writes (a 64-bit operand, a constant)
template <class B, class H>
std::vector<binary_op<B, H>> arithmetic_ops() {
    return {
        op<B, H>("a + b", [](auto a, auto b) { return a + b; }),
        op<B, H>("a - b", [](auto a, auto b) { return a - b; }),
        op<B, H>("a * b", [](auto a, auto b) { return a * b; }),
        op<B, H>("a += b", [](auto a, auto b) { return a += b; }),
        op<B, H>("a -= b", [](auto a, auto b) { return a -= b; }),
        op<B, H>("a *= b", [](auto a, auto b) { return a *= b; }),
        op<B, H>("int64(a) * b", [](auto a, auto b) { return std::int64_t(a) * b; }),
        op<B, H>("a + int64(b)", [](auto a, auto b) { return a + std::int64_t(b); }),
        op<B, H>("0 - a", [](auto a, auto) { return 0 - a; }),
        op<B, H>("-a", [](auto a, auto) { return -a; }),
        op<B, H>("++a", [](auto a, auto) { return ++a; }),
        op<B, H>("--a", [](auto a, auto) { return --a; }),
        op<B, H>("a++", [](auto a, auto) { return a++; }),
        op<B, H>("a--", [](auto a, auto) { return a--; }),
        op<B, H>("a++, then a",
                 [](auto a, auto) {
                     a++;
                     return a;
                 }),
        op<B, H>("a--, then a",
                 [](auto a, auto) {
                     a--;
                     return a;
                 }),
        op<B, H>("a << n", [](auto a, auto b) { return a << int(b & 127); }),
        op<B, H>("a <<= n", [](auto a, auto b) { return a <<= int(b & 127); }),
    };
}

// the bitwise operators and the shift right, which cannot overflow
template <class B, class H>
std::vector<binary_op<B, H>> bit_ops() {
    return {
        op<B, H>("a & b", [](auto a, auto b) { return a & b; }),
        op<B, H>("a | b", [](auto a, auto b) { return a | b; }),
        op<B, H>("a ^ b", [](auto a, auto b) { return a ^ b; }),
        op<B, H>("a &= b", [](auto a, auto b) { return a &= b; }),
        op<B, H>("a |= b", [](auto a, auto b) { return a |= b; }),
        op<B, H>("a ^= b", [](auto a, auto b) { return a ^= b; }),
        op<B, H>("~a", [](auto a, auto) { return ~a; }),
        op<B, H>("a >> n", [](auto a, auto b) { return a >> int(b & 127); }),
        op<B, H>("a >>= n", [](auto a, auto b) { return a >>= int(b & 127); }),
    };
}

template <class B, class H>
std::vector<compare_op<B, H>> comparisons() {
    return {
        comparison<B, H>("a == b", [](auto a, auto b) { return a == b; }),
        comparison<B, H>("a != b", [](auto a, auto b) { return a != b; }),
        comparison<B, H>("a < b", [](auto a, auto b) { return a < b; }),
        comparison<B, H>("a <= b", [](auto a, auto b) { return a <= b; }),
        comparison<B, H>("a > b", [](auto a, auto b) { return a > b; }),
        comparison<B, H>("a >= b", [](auto a, auto b) { return a >= b; }),
        comparison<B, H>("a == 0", [](auto a, auto) { return a == 0; }),
        comparison<B, H>("a < 1", [](auto a, auto) { return a < 1; }),
        comparison<B, H>("bool(a)", [](auto a, auto) { return bool(a); }),
        comparison<B, H>("!a", [](auto a, auto) { return !a; }),
    };
}

// the conversions to built-in integers, each the low bits in two's complement
template <class B, class H>
void check_narrowing(B a, H h) {
    EXPECT_EQ(std::uint64_t(a), std::uint64_t(h)) << hex(builtin(a));
    EXPECT_EQ(std::int64_t(a), std::int64_t(h)) << hex(builtin(a));
    EXPECT_EQ(unsigned(a), unsigned(h)) << hex(builtin(a));
    EXPECT_EQ(int(a), int(h)) << hex(builtin(a));
    EXPECT_EQ(std::int8_t(a), std::int8_t(h)) << hex(builtin(a));
}

// `narrow`: the operands' low halves alone, sign-extended
template <class B, class H>
void check_all(const std::vector<binary_op<B, H>>& ops, const std::vector<compare_op<B, H>>& compares,
               bool narrow = false) {
    for_pairs([&](builtin ua, builtin ub) {
        if (narrow) {
            ua = builtin(std::int64_t(ua));
            ub = builtin(std::int64_t(ub));
        }
        B a = B(ua), b = B(ub);
        H ha = from(a), hb = from(b);
        ASSERT_TRUE(bits_of(ha) == a) << hex(ua);
        for (const auto& o : ops) {
            B want = o.on_builtin(a, b);
            B got = bits_of(o.on_halves(ha, hb));
            ASSERT_TRUE(got == want) << o.name << " with a = " << hex(ua) << ", b = " << hex(ub) << ": gave "
                                     << hex(builtin(got)) << ", expected " << hex(builtin(want));
        }
        for (const auto& c : compares)
            ASSERT_EQ(c.on_halves(ha, hb), c.on_builtin(a, b))
                << c.name << " with a = " << hex(ua) << ", b = " << hex(ub);
        check_narrowing(a, ha);
    });
}

TEST(Int128Halves, UnsignedOperatorsGiveTheBuiltinsBits) {
    auto ops = arithmetic_ops<builtin, halves>();
    for (auto o : bit_ops<builtin, halves>()) ops.push_back(o);
    // the 64 by 64 bit product; b | 1 for a divisor that is never 0, b >> n
    // for divisors of every length
    for (auto o :
         {op<builtin, halves>("a * uint64(b)", [](auto a, auto b) { return a * std::uint64_t(b); }),
          op<builtin, halves>("uint64(a) * uint64(b)",
                              [](auto a, auto b) { return decltype(a)(std::uint64_t(a)) * std::uint64_t(b); }),
          op<builtin, halves>("a / (b | 1)", [](auto a, auto b) { return a / (b | 1); }),
          op<builtin, halves>("a % (b | 1)", [](auto a, auto b) { return a % (b | 1); }),
          op<builtin, halves>("a / uint64(b | 1)", [](auto a, auto b) { return a / std::uint64_t(b | 1); }),
          op<builtin, halves>("a % uint64(b | 1)", [](auto a, auto b) { return a % std::uint64_t(b | 1); }),
          op<builtin, halves>("a /= (b >> n | 1)", [](auto a, auto b) { return a /= (b >> int(b & 127) | 1); }),
          op<builtin, halves>("a %= (b >> n | 1)", [](auto a, auto b) { return a %= (b >> int(b & 127) | 1); })})
        ops.push_back(o);
    check_all(ops, comparisons<builtin, halves>());
}

// The builtin's signed arithmetic is undefined where it overflows, so it
// runs here on operands of 64 bits, whose sums and products fit; the
// halves' signed arithmetic is their unsigned one, which the test above
// takes over the whole range.
TEST(Int128Halves, SignedOperatorsGiveTheBuiltinsBits) {
    check_all(bit_ops<signed_builtin, signed_halves>(), comparisons<signed_builtin, signed_halves>());
    check_all(arithmetic_ops<signed_builtin, signed_halves>(), comparisons<signed_builtin, signed_halves>(), true);
}

TEST(Int128Halves, ShiftsByEveryEdgeCountGiveTheBuiltinsBits) {
    const std::vector<builtin> edges = edge_values();
    rng r{0x2545f4914f6cdd1dull};
    for (int i = 0; i < 2000; ++i) {
        builtin a = i < int(edges.size()) ? edges[i] : draw(r);
        for (int n : {0, 1, 2, 31, 32, 63, 64, 65, 96, 126, 127}) {
            ASSERT_TRUE(bits_of(from(a) << n) == a << n) << hex(a) << " << " << n;
            ASSERT_TRUE(bits_of(from(a) >> n) == a >> n) << hex(a) << " >> " << n;
            signed_builtin s = signed_builtin(a);
            ASSERT_TRUE(bits_of(from(s) >> n) == s >> n) << hex(a) << " >> " << n << ", signed";
            ASSERT_TRUE(bits_of(from(s) << n) == s << n) << hex(a) << " << " << n << ", signed";
        }
    }
}

// from built-in integers of each width and sign: a negative one is
// sign-extended, into either type
TEST(Int128Halves, WideningGivesTheBuiltinsBits) {
    for (std::int64_t v :
         {std::int64_t(0), std::int64_t(1), std::int64_t(-1), std::int64_t(-2), INT64_MAX, INT64_MIN}) {
        EXPECT_TRUE(bits_of(halves(v)) == builtin(v)) << v;
        EXPECT_TRUE(bits_of(signed_halves(v)) == signed_builtin(v)) << v;
        EXPECT_TRUE(bits_of(halves(std::uint64_t(v))) == builtin(std::uint64_t(v))) << v;
        EXPECT_TRUE(bits_of(signed_halves(std::uint64_t(v))) == signed_builtin(std::uint64_t(v))) << v;
        EXPECT_TRUE(bits_of(halves(int(v))) == builtin(int(v))) << v;
        EXPECT_TRUE(bits_of(signed_halves(unsigned(v))) == signed_builtin(unsigned(v))) << v;
        EXPECT_TRUE(bits_of(halves(std::int8_t(v))) == builtin(std::int8_t(v))) << v;
    }
    EXPECT_TRUE(bits_of(halves(true)) == builtin(true));
    EXPECT_TRUE(bits_of(halves()) == 0);
    EXPECT_TRUE(bits_of(signed_halves()) == 0);
}

#endif

}  // namespace
