// The table of the 24 functions: it drives both the usage screen and the
// evaluation of function tokens.
#pragma once

struct func_entry {
    double (*routine)(double);  // nullptr in the terminating row
    const char* name;           // lower case
    const char* description;
};

// The 24 rows in their usage-screen order, then the terminating row.
extern const func_entry func_table[];

// The row whose name equals token_name in full, letters compared without
// regard to case, or nullptr.
const func_entry* find_function(const char* token_name);
