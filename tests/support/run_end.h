// Calls that may end the run, made from a test: the status they end it
// with, caught by a protected run as run_plovik catches it.
#pragma once

#include "runtime/exit.h"

// The status end_run was called with, or -1 when f returned. f must own
// nothing with a destructor across the call that ends the run.
template <class F>
int end_status(F&& f) {
    auto call = [&f] {
        f();
        return -1;
    };
    return protected_run(call);
}
