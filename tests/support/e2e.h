// The end-to-end case: one run of the real binary, single or a --stdin
// batch, from its arguments, environment, standard input and memory, with
// everything it must write and leave behind. A table of them is a test.
#pragma once

#include <string>
#include <vector>

#include "support/state.h"

// Where a run's standard input comes from.
enum class input_from {
    null_device,  // /dev/null
    pipe,         // `input`, written as the run reads it
    file,         // a file holding `input`
    folder,       // a folder, which cannot be read
    closed,       // no standard input at all
};

// A case that leaves the memory afterwards unchecked.
inline const std::string not_checked = "(not checked)";

// One run and what it must give. Every member has a default so that a row
// names only what it needs; a row that leaves `status` out fails.
struct e2e_case {
    std::string what = "";               // names the case in a failure (the arguments when empty)
    std::vector<std::string> args = {};  // after argv[0]
    std::string argv0 = "plovik";
    bool no_argv = false;               // started with argc 0
    std::vector<std::string> env = {};  // added to the private memory's XDG_STATE_HOME and HOME
    input_from input_kind = input_from::null_device;
    std::string input = "";            // standard input's text, by pipe or file
    std::string memory_before = "";    // the memory file's text before the run; none when empty
    std::string out = "";              // the whole of standard output
    std::string err = "";              // the whole of standard error
    int status = -1;                   // the exit status (a trap's too: 129, 131, 132)
    std::string stored = not_checked;  // the memory's PLOVIK value afterwards, or nothing_stored
};

// Runs the case as the binary and, where the same run can be made in this
// process, through run_plovik as well, each with a fresh memory; both must
// give exactly what the case says.
void check(const e2e_case& c);
void check_all(const std::vector<e2e_case>& cases);

// The arguments as a failure names them, each cut to a readable length.
std::string describe(const std::vector<std::string>& args);
