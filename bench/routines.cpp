// Time per call of each library routine, in nanoseconds: the median of
// seven rounds of a million calls on arguments inside its domain.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/console.h"
#include "runtime/extended.h"
#include "runtime/mathlib.h"

namespace {

constexpr int calls = 1000000;
volatile double sink;

template <class F>
double time_per_call(F f) {
    double rounds[7];
    for (double& r : rounds) {
        auto start = std::chrono::steady_clock::now();
        double sum = 0;
        for (int i = 0; i < calls; ++i) sum += static_cast<double>(f(i));
        sink = sum;
        r = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
    }
    std::sort(rounds, rounds + 7);
    return rounds[3];
}

// an argument from 0 to 1 (or from 1 to 2 where shift is 1), a step at a time
extended step(int i, double shift = 0) { return shift + (i % 1000 + 0.5) / 1000.0; }

}  // namespace

int main() {
    console_open(true);
    struct routine {
        const char* name;
        double ns;
    } const table[] = {
        {"sin", time_per_call([](int i) { return lib_sin(step(i) * 3); })},
        {"cos", time_per_call([](int i) { return lib_cos(step(i) * 3); })},
        {"tan", time_per_call([](int i) { return lib_tan(step(i)); })},
        {"asin", time_per_call([](int i) { return lib_asin(step(i)); })},
        {"acos", time_per_call([](int i) { return lib_acos(step(i)); })},
        {"atan", time_per_call([](int i) { return lib_atan(step(i) * 4); })},
        {"exp", time_per_call([](int i) { return lib_exp(step(i) * 10); })},
        {"ln", time_per_call([](int i) { return lib_log(step(i, 1)); })},
        {"log", time_per_call([](int i) { return lib_log10(step(i, 1)); })},
        {"pow", time_per_call([](int i) { return lib_pow(step(i, 1), step(i) * 20); })},
    };
    std::printf("| routine | ns per call |\n|---|---:|\n");
    for (const routine& r : table) std::printf("| %s | %.0f |\n", r.name, r.ns);
    return 0;
}
