#include "functions/table.h"

#include <array>
#include <cstdint>

#include "functions/routines.h"
#include "runtime/chars.h"

constexpr func_entry func_table[] = {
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

namespace {

// A name as one number: five bits a letter, the first letter lowest, which
// makes no difference between cases; 0 for a name with anything but
// letters or with more letters than the longest row's.
constexpr int max_name_length = [] {
    int longest = 0;
    for (const func_entry* f = func_table; f->name != nullptr; ++f) {
        int n = 0;
        while (f->name[n] != '\0') ++n;
        if (n > longest) longest = n;
    }
    return longest;
}();
static_assert(5 * max_name_length <= 32, "a name fits one 32-bit key");

constexpr std::uint32_t name_key(const char* name) {
    std::uint32_t key = 0;
    for (int i = 0; name[i] != '\0'; ++i) {
        if (i == max_name_length || !is_letter(name[i])) return 0;
        key |= std::uint32_t(name[i] & 31) << (5 * i);
    }
    return key;
}

// The rows by their keys: a multiplicative hash into 128 slots, its factor
// the first odd one from the golden ratio's that gives every row a slot
// of its own, found when the program is compiled.
constexpr int slot_bits = 7;
constexpr int slot_count = 1 << slot_bits;

constexpr int slot(std::uint32_t key, std::uint32_t factor) { return int((key * factor) >> (32 - slot_bits)); }

constexpr std::uint32_t slot_factor = [] {
    for (std::uint32_t factor = 0x9e3779b1u; factor != 0x9e3779b1u + 2 * 4096; factor += 2) {
        bool taken[slot_count] = {};
        bool apart = true;
        for (const func_entry* f = func_table; f->name != nullptr && apart; ++f) {
            const int s = slot(name_key(f->name), factor);
            apart = !taken[s];
            taken[s] = true;
        }
        if (apart) return factor;
    }
    return 0u;
}();
static_assert(slot_factor != 0, "no factor gives every row a slot of its own: more slots, or other keys");

struct slot_row {
    std::uint32_t key;  // 0 in a slot that no row takes
    std::uint8_t row;
};
static_assert(sizeof func_table / sizeof func_table[0] <= slot_count, "every row has a slot, and its number a byte");

constexpr auto slots = [] {
    std::array<slot_row, slot_count> table{};
    for (int i = 0; func_table[i].name != nullptr; ++i) {
        const std::uint32_t key = name_key(func_table[i].name);
        table[std::size_t(slot(key, slot_factor))] = slot_row{key, static_cast<std::uint8_t>(i)};
    }
    return table;
}();

}  // namespace

const func_entry* find_function(const char* token_name) {
    const std::uint32_t key = name_key(token_name);
    const slot_row& s = slots[std::size_t(slot(key, slot_factor))];
    return key != 0 && s.key == key ? &func_table[s.row] : nullptr;
}
