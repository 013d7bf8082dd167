// Writes the driver's table of option words, one word a line after its
// role, for the completion check (completion_check.sh):
//   run WORD       a run option, after which the expression may follow
//   lines WORD     a run option after which none may (the expressions
//                  are the lines of standard input)
//   action WORD    an action, which stands alone among the run options
//   argument WORD  an action that takes the word after it
#include <cstdio>

#include "frontend/option_table.h"

int main() {
    for (const option_row& o : option_table) {
        bool lines = false;
        for (bool run_options::*field : o.sets) lines = lines || field == &run_options::lines;
        const char* role = o.role == option_role::run ? (lines ? "lines" : "run")
                           : o.argument != nullptr    ? "argument"
                                                      : "action";
        if (o.short_word != nullptr) std::printf("%s %s\n", role, o.short_word);
        std::printf("%s %s\n", role, o.long_word);
    }
    return 0;
}
