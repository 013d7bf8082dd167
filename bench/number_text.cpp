// Time per call of the number text, in nanoseconds, on sets of values of
// the kinds that a run prints: the whole text, its 16 digits by the
// product with a power of ten, and those digits by the exact expansion
// alone (the way the text took before). Each is the median of 31 rounds
// over a fixed set of 4,096 values, interleaved round by round.
//
//   bench_number_text          the table
//   bench_number_text SET      one pass of the text over SET alone, for an
//                              instruction count: valgrind --tool=callgrind
//                              --toggle-collect='number_text*' bench_number_text SET
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "runtime/number_text.h"

namespace {

constexpr int set_size = 4096, rounds = 31, passes = 4;
volatile std::uint64_t sink;

// the same values every run
std::uint64_t state = 0x243f6a8885a308d3ull;
std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}
double uniform() { return double(next() >> 11) * 0x1p-53; }

struct value_set {
    const char* name;
    double (*draw)();
};

const value_set sets[] = {
    {"sines", [] { return std::sin(double(1 + next() % 1000000) / 1000); }},
    {"quotients", [] { return double(1 + next() % 1000000) / double(1 + next() % 1000); }},
    {"integers", [] { return double(next() % 10000000000000000ull); }},
    {"powers", [] { return std::pow(10.0, 600 * uniform() - 300); }},
    {"bits",
     [] {
         for (;;) {
             double v;
             std::uint64_t b = next();
             std::memcpy(&v, &b, sizeof v);
             if (std::isfinite(v) && v != 0) return v;
         }
     }},
};

enum class way { text, digits, exact };

double time_per_call(const double* v, way w) {
    std::uint64_t sum = 0;
    char out[number_text_size];
    auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < passes; ++p)
        for (int i = 0; i < set_size; ++i) {
            if (w == way::text)
                sum += number_text(v[i], out) + std::uint64_t(out[0]);
            else if (v[i] != 0)
                sum += w == way::digits ? shown_decimal(v[i]).digits : exact_shown_decimal(v[i]).digits;
        }
    sink = sum;
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
           (double(passes) * set_size);
}

double median(double* t) {
    std::sort(t, t + rounds);
    return t[rounds / 2];
}

}  // namespace

int main(int argc, char** argv) {
    static double values[std::size(sets)][set_size];
    for (std::size_t k = 0; k < std::size(sets); ++k)
        for (double& v : values[k]) v = sets[k].draw();
    if (argc > 1) {
        for (std::size_t k = 0; k < std::size(sets); ++k) {
            if (std::strcmp(argv[1], sets[k].name) != 0) continue;
            char out[number_text_size];
            std::uint64_t sum = 0;
            for (double v : values[k]) sum += number_text(v, out);
            sink = sum;
            return 0;
        }
        std::fprintf(stderr, "usage: bench_number_text [sines|quotients|integers|powers|bits]\n");
        return 2;
    }
    std::printf("| values | number text | its digits | exact expansion |\n|---|---:|---:|---:|\n");
    for (std::size_t k = 0; k < std::size(sets); ++k) {
        double text[rounds], digits[rounds], exact[rounds];
        for (int i = 0; i < rounds; ++i) {
            text[i] = time_per_call(values[k], way::text);
            digits[i] = time_per_call(values[k], way::digits);
            exact[i] = time_per_call(values[k], way::exact);
        }
        std::printf("| %s | %.1f | %.1f | %.1f |\n", sets[k].name, median(text), median(digits), median(exact));
    }
    return 0;
}
