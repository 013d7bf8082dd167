// Time per call of each library routine, in nanoseconds, side by side in
// one run: the binary128 path alone, the first phase with that path as its
// fallback (the program's library), and, on x86-64, the processor's own x87
// routine of the C library. Each is the median of 31 rounds over a fixed
// set of 4,096 arguments, the three interleaved round by round so that a
// change of load falls on all of them alike; the fallback rate is the share
// of the set that the first phase leaves to the binary128 path.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/console.h"
#include "runtime/extended.h"
#include "runtime/first_phase.h"
#include "runtime/mathlib.h"

namespace {

// An odd number of rounds gives the median a true middle element, and one figure averages passes *
// set_size = 16,384 calls.
constexpr int set_size = 4096, rounds = 31, passes = 4;
// Storing each sum in a volatile makes the results observable, so the compiler can't discard the
// timed calls as unused.
volatile double sink;

// Only power writes y; the other fill functions leave it alone, and the unary routines never
// receive it.
struct argument_set {
    extended x[set_size], y[set_size];
};

// the same arguments every run
std::uint64_t state = 0x243f6a8885a308d3ull;
// A xorshift step keeps a nonzero state nonzero. The top 53 bits, scaled by 2^-53, give a double
// from 0 up to but not including 1. Every draw advances the shared state, so the arguments a
// routine gets depend on which sets were filled before its own.
double uniform() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return double(state >> 11) * 0x1p-53;
}
double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }

enum class way { core, library, x87 };

// In each unary/binary pair exactly one pointer is set, and callers choose by testing the unary
// one for null. The x87 pair is the exception: both are null where long double lacks a 64-bit
// significand.
struct routine {
    const char* name;
    extended (*unary)(extended);
    extended (*binary)(extended, extended);
    bool (*first)(soft_extended, soft_extended&);
    bool (*first_binary)(soft_extended, soft_extended, soft_extended&);
    long double (*x87_unary)(long double);
    long double (*x87_binary)(long double, long double);
    void (*fill)(argument_set&);
};

// Selects the path through the global lib_core_only, which the lib_ routines are timed under, and
// clears it again afterwards. The single-argument timings in main set nothing themselves and
// depend on that reset.
double time_per_call(const routine& r, const argument_set& a, way w) {
    lib_core_only = w == way::core;
    double sum = 0;
    auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < passes; ++p)
        for (int i = 0; i < set_size; ++i) {
#if LDBL_MANT_DIG == 64
            // The conversions to long double happen inside the timed loop, for y as well as x even
            // when the routine is unary, so the x87 figure includes their cost.
            if (w == way::x87) {
                long double x = long_double_from_soft(ext_bits(a.x[i])), y = long_double_from_soft(ext_bits(a.y[i]));
                sum += double(r.x87_unary != nullptr ? r.x87_unary(x) : r.x87_binary(x, y));
                continue;
            }
#endif
            sum += static_cast<double>(r.unary != nullptr ? r.unary(a.x[i]) : r.binary(a.x[i], a.y[i]));
        }
    sink = sum;
    lib_core_only = false;
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
           (double(passes) * set_size);
}

void trig(argument_set& a) {
    for (extended& x : a.x) x = between(-10, 10);
}
void unit(argument_set& a) {
    for (extended& x : a.x) x = between(-1, 1);
}
void arctangent(argument_set& a) {
    // Drawing the exponent uniformly spreads the magnitudes evenly over the decades from 0.01 to
    // 100; the factor then makes about half of them negative.
    for (extended& x : a.x) x = std::pow(10.0, between(-2, 2)) * (uniform() < 0.5 ? -1 : 1);
}
void exponential(argument_set& a) {
    for (extended& x : a.x) x = between(-50, 50);
}
void logarithm(argument_set& a) {
    for (extended& x : a.x) x = std::pow(10.0, between(-30, 30));
}
// integer and fractional exponents, negative bases with integer ones
void power(argument_set& a) {
    for (int i = 0; i < set_size; ++i) {
        double x = std::pow(10.0, between(-3, 3)), y = between(-20, 20);
        // Of every four pairs, one has a positive base with an integer exponent, one a negative
        // base with an integer exponent, and two keep their fractional exponent. A negative base
        // needs the rounding because its fractional powers are not real.
        if (i % 4 == 0) y = std::round(y);
        if (i % 4 == 1) x = -x, y = std::round(y);
        a.x[i] = x;
        a.y[i] = y;
    }
}

#if LDBL_MANT_DIG == 64
long double x87_sin(long double x) { return sinl(x); }
long double x87_cos(long double x) { return cosl(x); }
long double x87_tan(long double x) { return tanl(x); }
long double x87_asin(long double x) { return asinl(x); }
long double x87_acos(long double x) { return acosl(x); }
long double x87_atan(long double x) { return atanl(x); }
long double x87_exp(long double x) { return expl(x); }
long double x87_log(long double x) { return logl(x); }
long double x87_log10(long double x) { return log10l(x); }
long double x87_pow(long double x, long double y) { return powl(x, y); }
// X87(sin) pastes to x87_sin. The other branch yields nullptr for any name, so the table below
// compiles unchanged on both kinds of target.
#define X87(f) x87_##f
#else
#define X87(f) nullptr
#endif

// The order here fixes the order of the printed rows and of the random draws. The names are also
// keys for trivial_cases: "ln" is the natural logarithm and "log" the decimal one.
const routine routines[] = {
    {"sin", lib_sin, nullptr, first_sin, nullptr, X87(sin), nullptr, trig},
    {"cos", lib_cos, nullptr, first_cos, nullptr, X87(cos), nullptr, trig},
    {"tan", lib_tan, nullptr, first_tan, nullptr, X87(tan), nullptr, trig},
    {"asin", lib_asin, nullptr, first_asin, nullptr, X87(asin), nullptr, unit},
    {"acos", lib_acos, nullptr, first_acos, nullptr, X87(acos), nullptr, unit},
    {"atan", lib_atan, nullptr, first_atan, nullptr, X87(atan), nullptr, arctangent},
    {"exp", lib_exp, nullptr, first_exp, nullptr, X87(exp), nullptr, exponential},
    {"ln", lib_log, nullptr, first_log, nullptr, X87(log), nullptr, logarithm},
    {"log", lib_log10, nullptr, first_log10, nullptr, X87(log10), nullptr, logarithm},
    {"pow", nullptr, lib_pow, nullptr, first_pow, nullptr, X87(pow), power},
};

argument_set sets[std::size(routines)];

// one argument over and over, as the ordinary sets are timed
double time_per_call(extended (*unary)(extended), extended (*binary)(extended, extended), extended x, extended y) {
    // Makes the same 16,384 calls as the overload above, so that the two results can be divided by
    // each other.
    double sum = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < passes * set_size; ++i) sum += static_cast<double>(unary != nullptr ? unary(x) : binary(x, y));
    sink = sum;
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
           (double(passes) * set_size);
}

struct trivial_case {
    const char* text;
    // Must match a name in routines exactly, since the search in main ends only on a match.
    const char* routine;  // whose ordinary set it is set against
    double x, y;
};

const trivial_case trivial_cases[] = {
    {"EXP(0)", "exp", 0, 0},
    {"EXP(1E-30)", "exp", 1e-30, 0},
    {"EXP(-11380)", "exp", -11380, 0},
    {"EXP(-11400)", "exp", -11400, 0},
    {"EXP(800)", "exp", 800, 0},
    {"LN(1)", "ln", 1, 0},
    {"LOG(1)", "log", 1, 0},
    {"SIN(0)", "sin", 0, 0},
    {"COS(0)", "cos", 0, 0},
    {"TAN(0)", "tan", 0, 0},
    {"ATAN(0)", "atan", 0, 0},
    {"ASIN(0)", "asin", 0, 0},
    {"ASIN(1)", "asin", 1, 0},
    {"ACOS(0)", "acos", 0, 0},
    {"ACOS(1)", "acos", 1, 0},
    {"ACOS(-1)", "acos", -1, 0},
    {"7^0", "pow", 7, 0},
    {"1^0.5", "pow", 1, 0.5},
    {"0^3", "pow", 0, 3},
    {"3^5000", "pow", 3, 5000},
    {"(-3)^5001", "pow", -3, 5001},
    {"3^-5000", "pow", 3, -5000},
    {"0.5^20000", "pow", 0.5, 20000},
    {"(-1)^5001", "pow", -1, 5001},
    {"3^0.5", "pow", 3, 0.5},
};

// Sorts the caller's array in place, so the round order is lost; with 31 entries the result is
// t[15].
double median(double* t) {
    std::sort(t, t + rounds);
    return t[rounds / 2];
}

}  // namespace

int main() {
    console_open(true);
    // Same condition as the #if blocks, so the null x87 pointers are never called when it is
    // false.
    bool x87 = LDBL_MANT_DIG == 64;
    std::printf(
        "| routine | binary128 path | first phase and fallback | x87 routine | first phase / x87 | fallbacks |\n"
        "|---|---:|---:|---:|---:|---:|\n");
    // ordinary keeps each routine's library median for the second table.
    double log_ratio_sum = 0, ordinary[std::size(routines)];
    int ratios = 0;
    for (std::size_t k = 0; k < std::size(routines); ++k) {
        const routine& r = routines[k];
        argument_set& a = sets[k];
        r.fill(a);
        double core[rounds], library[rounds], own[rounds];
        for (int i = 0; i < rounds; ++i) {
            core[i] = time_per_call(r, a, way::core);
            library[i] = time_per_call(r, a, way::library);
            own[i] = x87 ? time_per_call(r, a, way::x87) : 0;
        }
        // Counted in a separate untimed pass: a false return from the first phase means a
        // fallback, and the value in out is ignored.
        int fallbacks = 0;
        for (int i = 0; i < set_size; ++i) {
            soft_extended out;
            soft_extended x = ext_bits(a.x[i]), y = ext_bits(a.y[i]);
            if (!(r.first != nullptr ? r.first(x, out) : r.first_binary(x, y, out))) ++fallbacks;
        }
        double c = median(core), l = median(library), o = median(own);
        ordinary[k] = l;
        std::printf("| %s | %.0f | %.0f |", r.name, c, l);
        if (x87) {
            std::printf(" %.0f | %.2f |", o, l / o);
            // Summing logarithms gives a geometric mean, in which ratios of 0.5 and 2 cancel to
            // 1.00.
            log_ratio_sum += std::log(l / o);
            ++ratios;
        } else {
            std::printf(" - | - |");
        }
        std::printf(" %d of %d |\n", fallbacks, set_size);
    }
    // Without x87 timings ratios stays 0, and the mean would divide by it.
    if (ratios > 0)
        std::printf("\nGeometric mean of the ratios to the x87 routines: %.2f\n", std::exp(log_ratio_sum / ratios));
    std::printf("\n| argument | ns a call | against an ordinary argument |\n|---|---:|---:|\n");
    for (const trivial_case& t : trivial_cases) {
        std::size_t k = 0;
        while (std::string_view(routines[k].name) != t.routine) ++k;
        double each[rounds];
        for (double& e : each) e = time_per_call(routines[k].unary, routines[k].binary, t.x, t.y);
        double n = median(each);
        // The last column is relative to the routine's ordinary set: 20 ns against 40 ns prints
        // 0.50.
        std::printf("| %s | %.0f | %.2f |\n", t.text, n, n / ordinary[k]);
    }
    return 0;
}
