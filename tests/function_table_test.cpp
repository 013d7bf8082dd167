// The lookup of a function name against a walk of the one table: every
// row under its name in any case, and no row under any other name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "functions/table.h"
#include "runtime/chars.h"

namespace {

// The row whose name equals name in full, letters compared without regard
// to case, by a walk of the rows.
const func_entry* walk_table(const std::string& name) {
    for (const func_entry* f = func_table; f->routine != nullptr; ++f) {
        std::string row = f->name;
        if (row.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < row.size(); ++i) same = same && to_lower(name[i]) == row[i];
        if (same) return f;
    }
    return nullptr;
}

TEST(FunctionTable, EveryRowIsFoundUnderItsNameInAnyCase) {
    for (const func_entry* f = func_table; f->routine != nullptr; ++f) {
        std::string lower = f->name, upper = f->name, mixed = f->name;
        for (std::size_t i = 0; i < upper.size(); ++i) {
            upper[i] = to_upper(upper[i]);
            if (i % 2 == 0) mixed[i] = upper[i];
        }
        for (const std::string& name : {lower, upper, mixed}) EXPECT_EQ(find_function(name.c_str()), f) << name;
    }
}

// Every name of up to as many letters as the longest row's, and each row's
// name with a letter more or another last letter: what the walk finds.
TEST(FunctionTable, EveryOtherNameFindsWhatTheWalkFinds) {
    std::size_t longest = 0;
    for (const func_entry* f = func_table; f->routine != nullptr; ++f)
        longest = std::max(longest, std::string(f->name).size());
    EXPECT_EQ(find_function(""), nullptr);
    std::string name;
    // the names in order of length, then as a number in base 26
    for (name = "A"; name.size() <= longest;) {
        EXPECT_EQ(find_function(name.c_str()), walk_table(name)) << name;
        std::size_t i = name.size();
        while (i > 0 && name[i - 1] == 'Z') name[--i] = 'A';
        if (i == 0)
            name.insert(0, 1, 'A');
        else
            ++name[i - 1];
    }
    for (const func_entry* f = func_table; f->routine != nullptr; ++f) {
        const std::string row = f->name;
        for (char c = 'A'; c <= 'Z'; ++c) {
            for (const std::string& near : {row + c, c + row, row.substr(0, row.size() - 1) + c}) {
                std::string upper = near;
                for (char& l : upper) l = to_upper(l);
                EXPECT_EQ(find_function(upper.c_str()), walk_table(upper)) << upper;
            }
        }
    }
}

}  // namespace
