/*
 * Ties function names and usage-screen descriptions to the routines that compute them. Both the
 * lookup here and the usage screen walk the rows until one has a null routine, so a new row must
 * stand before that last one. Its name must be in lower case, since only the token's letters are
 * folded.
 */
#include "functions/table.h"

#include "functions/routines.h"
#include "runtime/chars.h"

const func_entry func_table[] = {
    {fn_abs, "abs", "absolute value"},
    {fn_acos, "acos", "arccosine"},
    {fn_acot, "acot", "arccotangent"},
    {fn_acsc, "acsc", "arccosecant"},
    {fn_asec, "asec", "arcsecant"},
    {fn_asin, "asin", "arcsine"},
    {fn_atan, "atan", "arctangent"},
    {fn_cos, "cos", "cosine"},
    {fn_cot, "cot", "cotangent"},
    {fn_deg, "deg", "convert radians to degrees"},
    {fn_exp, "exp", "e to a power"},
    {fn_fact, "fact", "factorial"},
    {fn_ln, "ln", "natural logarithm"},
    {fn_log, "log", "base 10 logarithm"},
    {fn_pi, "pi", "pi units"},
    {fn_rad, "rad", "convert degrees to radians"},
    {fn_sec, "sec", "secant"},
    {fn_sin, "sin", "sine"},
    {fn_tan, "tan", "tangent"},
    {fn_sinh, "sinh", "hyperbolic sine"},
    {fn_cosh, "cosh", "hyperbolic cosine"},
    {fn_tanh, "tanh", "hyperbolic tangent"},
    {fn_sech, "sech", "hyperbolic secant"},
    {fn_csch, "csch", "hyperbolic cosecant"},
    {nullptr, nullptr, nullptr},
};

const func_entry* find_function(const char* token_name) {
    for (const func_entry* f = func_table; f->routine != nullptr; ++f) {
        const char* a = token_name;
        const char* b = f->name;
        // Stops at the first difference or at the token's end; both texts must then be used up.
        // SIN against "sinh" leaves b on the h, so that row is passed over.
        while (*a != '\0' && to_lower(*a) == *b) {
            ++a;
            ++b;
        }
        if (*a == '\0' && *b == '\0') return f;
    }
    return nullptr;
}
