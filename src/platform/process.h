// The one way a run ends early. The shipped program maps the status to the
// process exit; in-process callers get it back from run_plovik.
#pragma once

struct run_end {
    int status;
};

[[noreturn]] inline void end_run(int status) { throw run_end{status}; }
