// The run's shared state: the program's name, the expression text that the
// scanner reads and the reports print, the scanner's cursor, and what the
// words in front of the expression ask of the run. The driver sets it; the
// stages beneath the driver read it.
#pragma once

#include <cstddef>

constexpr std::size_t prog_name_size = 16;   // 15 characters and the terminator
constexpr std::size_t expr_text_size = 250;  // 249 characters and the terminator

extern char prog_name[prog_name_size];
extern char expr_text[expr_text_size];
extern int expr_length;  // its characters; a line read by --stdin may hold NUL bytes
extern int scan_cursor;

// What the expression calls the value that the math library is computing,
// for the report of --strict: a function's name as typed ("SINH"), "^" for a
// power, or "the number" for the scaling of a literal. The scanner and the
// evaluator set it before each call of the library.
extern const char* library_caller;

// What the words in front of the expression ask of a run. Every field is
// false in a run without options.
struct run_options {
    bool quiet;        // no banner
    bool terse;        // standard output holds the number text alone; reports go to standard error
    bool trace;        // each reduction step on standard error
    bool strict;       // a value the math library gave up on fails the run (strict_status)
    bool lines;        // --stdin: the expressions are the lines of standard input
    bool interactive;  // -i: as --stdin, with the line editor at a terminal
};

extern run_options options;
