// How a run ends early, as the old run-time's exit ended the process.
// protected_run calls a stage and returns its status; end_run, called from
// any depth inside it, goes straight back to the innermost protected_run
// with its status, past every stage in between. The driver runs the whole
// of a run so, and a batch each of its lines: the line's report ends the
// line, and the batch goes on. Nothing on the way owns a resource or has a
// destructor: what a run holds open (the memory file) is let go by the
// driver after its protected run.
#pragma once

using run_stage = int (*)(void* context);

// stage(context), or the status that end_run was called with inside it.
int protected_run(run_stage stage, void* context);

// Ends the innermost protected run with `status`.
[[noreturn]] void end_run(int status);

// protected_run of a callable that returns the status.
template <class F>
int protected_run(F& f) {
    return protected_run([](void* f) { return (*static_cast<F*>(f))(); }, &f);
}
