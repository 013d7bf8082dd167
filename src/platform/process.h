// The one way a run ends early. run_plovik marks with setjmp the point that
// a run returns to; end_run jumps back there with the status, past every
// stage in between. Nothing on the way owns a resource or has a destructor:
// what a run holds open (the memory file) is let go by run_plovik. The
// shipped program maps the status to the process exit; in-process callers
// get it back from run_plovik.
#pragma once

#include <csetjmp>

inline std::jmp_buf run_exit;
inline int run_exit_status;

[[noreturn]] inline void end_run(int status) {
    run_exit_status = status;
    std::longjmp(run_exit, 1);
}
