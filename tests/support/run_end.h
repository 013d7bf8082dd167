// Calls that may end the run, made from a test: the status they end it
// with, caught at a setjmp of the test's own as run_plovik catches it.
#pragma once

#include "platform/process.h"

// The status end_run was called with, or -1 when f returned. f must own
// nothing with a destructor across the call that ends the run.
template <class F>
int end_status(F&& f) {
    if (setjmp(run_exit) != 0) return run_exit_status;
    f();
    return -1;
}
