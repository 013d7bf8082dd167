#include "runtime/exit.h"

#include <csetjmp>
#include <cstdlib>

namespace {

// A protected run under way: where end_run goes back to, and the run it is
// nested in.
struct run_frame {
    std::jmp_buf resume;
    int status;
    run_frame* outer;
};

run_frame* innermost;

}  // namespace

int protected_run(run_stage stage, void* context) {
    run_frame frame;
    frame.outer = innermost;
    innermost = &frame;
    int status;
    if (setjmp(frame.resume) == 0)
        status = stage(context);
    else
        status = frame.status;  // end_run came back here
    innermost = frame.outer;
    return status;
}

void end_run(int status) {
    if (innermost == nullptr) std::abort();  // a stage called outside any run
    innermost->status = status;
    std::longjmp(innermost->resume, 1);
}
