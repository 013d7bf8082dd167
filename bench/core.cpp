// Time per call of each routine of the library's accurate phase
// (math_core.h), in nanoseconds: the core alone, on binary128 bits, without
// the first phase before it or the rounding test after it. Each figure is
// the median of 31 rounds over a fixed set of 1,024 arguments, the routines
// interleaved round by round so that a change of load falls on all of them
// alike. Pin it to one CPU (taskset -c N) for figures that compare.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "runtime/math_core.h"
#include "runtime/soft_extended.h"

namespace {

constexpr int set_size = 1024, rounds = 31;
volatile std::uint64_t sink;

// the same arguments every run
std::uint64_t state = 0x243f6a8885a308d3ull;
double uniform() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return double(state >> 11) * 0x1p-53;
}
double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }

struct argument_set {
    binary128_bits x[set_size], y[set_size];
};

binary128_bits bits(double d) { return ext_to_binary128(soft_extended(d)); }

void trig(argument_set& a) {
    for (binary128_bits& x : a.x) x = bits(between(-10, 10));
}
void unit(argument_set& a) {
    for (binary128_bits& x : a.x) x = bits(between(-1, 1));
}
void arctangent(argument_set& a) {
    for (binary128_bits& x : a.x) x = bits(std::pow(10.0, between(-2, 2)) * (uniform() < 0.5 ? -1 : 1));
}
void exponential(argument_set& a) {
    for (binary128_bits& x : a.x) x = bits(between(-50, 50));
}
void logarithm(argument_set& a) {
    for (binary128_bits& x : a.x) x = bits(std::pow(10.0, between(-30, 30)));
}
// integer and fractional exponents, negative bases with integer ones
void power(argument_set& a) {
    for (int i = 0; i < set_size; ++i) {
        double x = std::pow(10.0, between(-3, 3)), y = between(-20, 20);
        if (i % 4 == 0) y = std::round(y);
        if (i % 4 == 1) x = -x, y = std::round(y);
        a.x[i] = bits(x);
        a.y[i] = bits(y);
    }
}
// the products of the power's sign test and of the number scanner
void product(argument_set& a) {
    for (int i = 0; i < set_size; ++i) {
        a.x[i] = bits(between(-1e6, 1e6));
        a.y[i] = bits(std::pow(10.0, between(-30, 30)));
    }
}

struct routine {
    const char* name;
    binary128_bits (*unary)(binary128_bits);
    binary128_bits (*binary)(binary128_bits, binary128_bits);
    void (*fill)(argument_set&);
};

const routine routines[] = {
    {"exp", core_exp, nullptr, exponential},   {"log", core_log, nullptr, logarithm},
    {"log10", core_log10, nullptr, logarithm}, {"log2", core_log2, nullptr, logarithm},
    {"sin", core_sin, nullptr, trig},          {"cos", core_cos, nullptr, trig},
    {"tan", core_tan, nullptr, trig},          {"asin", core_asin, nullptr, unit},
    {"acos", core_acos, nullptr, unit},        {"atan", core_atan, nullptr, arctangent},
    {"pow", nullptr, core_pow, power},         {"mul", nullptr, core_mul, product},
};

argument_set sets[std::size(routines)];
double times[std::size(routines)][rounds];

double time_per_call(const routine& r, const argument_set& a) {
    std::uint64_t sum = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < set_size; ++i) {
        binary128_bits v = r.unary != nullptr ? r.unary(a.x[i]) : r.binary(a.x[i], a.y[i]);
        sum += v.low ^ v.high;
    }
    sink = sum;
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / set_size;
}

}  // namespace

int main() {
    for (std::size_t k = 0; k < std::size(routines); ++k) routines[k].fill(sets[k]);
    for (int i = 0; i < rounds; ++i)
        for (std::size_t k = 0; k < std::size(routines); ++k) times[k][i] = time_per_call(routines[k], sets[k]);
    std::printf("| core routine | ns a call (median) | fastest round |\n|---|---:|---:|\n");
    for (std::size_t k = 0; k < std::size(routines); ++k) {
        double* t = times[k];
        std::sort(t, t + rounds);
        std::printf("| %s | %.0f | %.0f |\n", routines[k].name, t[rounds / 2], t[0]);
    }
    return 0;
}
