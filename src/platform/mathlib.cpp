#include "platform/mathlib.h"

#include <cfloat>
#include <cmath>

#include "platform/console.h"

namespace {

constexpr long double accurate_trig_limit = 2147483648.0L;  // 2^31
constexpr long double sign_lost_log2 = 32767.5L;

void library_line(const char* routine, const char* condition) {
    con_puts(CON_ERR, routine);
    con_puts(CON_ERR, ": ");
    con_puts(CON_ERR, condition);
    con_char(CON_ERR, '\n');
}

bool is_integer(long double y) { return std::floor(y) == y; }

}  // namespace

long double lib_pow(long double x, long double y) {
    if ((x < 0 && !is_integer(y)) || (x == 0 && y <= 0)) {
        library_line("pow", "DOMAIN error");
        return 0;
    }
    long double r = std::pow(x, y);
    if (std::fabs(r) > DBL_MAX) {
        bool odd = x < 0 && std::fmod(y, 2.0L) != 0;
        bool sign_kept = y * std::log2(std::fabs(x)) < sign_lost_log2;
        return odd && sign_kept ? -DBL_MAX : DBL_MAX;
    }
    return r;
}

long double lib_exp(long double x) {
    long double r = std::exp(x);
    return r > DBL_MAX ? DBL_MAX : r;
}

long double lib_sin(long double x) {
    if (std::fabs(x) > accurate_trig_limit) {
        library_line("sin", "TLOSS error");
        return 0;
    }
    return std::sin(x);
}

long double lib_cos(long double x) {
    if (std::fabs(x) > accurate_trig_limit) {
        library_line("cos", "TLOSS error");
        return 0;
    }
    return std::cos(x);
}

long double lib_tan(long double x) { return std::tan(x); }
long double lib_asin(long double x) { return std::asin(x); }
long double lib_acos(long double x) { return std::acos(x); }
long double lib_atan(long double x) { return std::atan(x); }
long double lib_log(long double x) { return std::log(x); }
long double lib_log10(long double x) { return std::log10(x); }
double lib_floor(double x) { return std::floor(x); }
double lib_fmod(double x, double y) { return std::fmod(x, y); }
