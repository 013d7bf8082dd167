// "plovik --stdin" and "plovik -i": the lines of standard input as the
// expressions of as many runs, one after the other, in one process.
#pragma once

// Runs every line of standard input as the expression of a single run would
// be run: the same result line or report, the same library lines and trap
// reports, "@" recalling the result of the line before. The memory is read
// at the first "@" that needs it and the last result stored once, at the
// end; when standard input is a terminal, each result as soon as it is
// shown. With -i at a terminal the line editor reads the lines. Returns the
// highest exit status of all lines (0 when there were none), at least 1
// when standard input could not be read (after the lines read before), 1
// when standard output could not be written, or 128 and the signal's
// number when an interrupt, a termination or a hang-up ended the batch
// (its last result stored first).
int run_batch();
