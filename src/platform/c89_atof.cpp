#include "platform/c89_atof.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}

double c89_atof(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const char* number = p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // the decimal form needs a digit before or just after the point
    if (!is_digit(p[0]) && !(p[0] == '.' && is_digit(p[1]))) return 0.0;
    // "0x" would be taken as hexadecimal by strtod; here the x ends the number
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return negative ? -0.0 : 0.0;
    // strtod reads exactly the decimal grammar from here on
    double v = std::strtod(number, nullptr);
    if (std::isinf(v)) v = std::copysign(DBL_MAX, v);
    return v;
}
