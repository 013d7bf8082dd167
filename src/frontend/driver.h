// The driver: names the program, joins the arguments into one expression,
// runs it through the scanner and the evaluator, prints the result line and
// leaves the result in the memory.
#pragma once

#include <cstddef>

#include "run/state.h"

// The exit status of a run that --strict failed.
constexpr int strict_status = 3;

// The exit status of a run whose standard output was a pipe that its reader
// had closed: that of a filter that SIGPIPE ended, 128 and the signal's 13,
// the same on every system.
constexpr int closed_pipe_status = 141;

// Names the program from its path: the file name without its extension,
// upper-cased, at most 15 characters; "PLOVIK" for the placeholder "C" or
// for no path at all (none, or an empty one).
void set_prog_name(const char* path);

// Runs one expression given as a process's arguments and environment, with
// output going to the console (see platform/console.h). Returns the exit
// status: 0 after a result, 1 after a numbered report or a failed write
// to standard output, 141 (quietly) when standard output was a pipe that
// its reader had closed, 3 when --strict refused the value, 129, 131 or
// 132 after a floating-point trap, 0 or 2 for the options, 129, 130 or 143
// for a batch that a hang-up, an interrupt or a termination ended.
int run_plovik(int argc, const char* const* argv, const char* const* envp);

// The stages of one run, for the lines of --stdin as for the arguments.
// load_expression puts len characters of text into expr_text, upper-cased
// (the caller keeps len within expr_text_size - 1), and sets the cursor
// to its start; evaluate_expression scans and reduces it and writes the
// value's number text into result, or ends the run with a report or a
// trap; put_result_line writes the result line (the number alone with
// --terse).
void load_expression(const char* text, std::size_t len);
std::size_t evaluate_expression(char* result);
void put_result_line(const char* result, std::size_t len);
