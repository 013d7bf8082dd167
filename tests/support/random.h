// The tests' random numbers: xorshift64, seeded by each test, so that every
// run draws the same cases.
#pragma once

#include <cmath>
#include <cstdint>

// How many random cases a test of n draws: all of them natively, a fifth
// (PLOVIK_FEWER_CASES, set by the build) under an emulator, where every
// instruction is emulated and the software extended type and the integer
// core take many of them a step, and on a slow native builder that asks for
// it (-DPLOVIK_FEWER_CASES=ON). Every check of the test still runs there,
// on fewer arguments; the other native builds, the software type's and the
// integer core's among them, draw them all.
#ifdef PLOVIK_FEWER_CASES
constexpr long random_cases(long n) { return n / 5; }
#else
constexpr long random_cases(long n) { return n; }
#endif

struct rng {
    std::uint64_t s;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    int below(int n) { return int(next() % std::uint64_t(n)); }
    double uniform() { return double(next() >> 11) * 0x1p-53; }
    // |x| from 2^lo to 2^hi, uniform in the exponent, either sign
    double log_uniform(int lo, int hi, bool signed_too = true) {
        double x = std::exp2(lo + (hi - lo) * uniform());
        return signed_too && (next() & 1) ? -x : x;
    }
};
