// The trace of a reduction: with --trace every operator and function the
// reduction applies is shown on standard error, one line each, in the order
// applied.
#pragma once

#include "evaluator/apply.h"
#include "scanner/token.h"

extern bool trace_steps;

// apply_token(t), and the line that shows it.
void traced_apply(const token* start, const token* end, token* t);

// Applies t, which the reduction chose in the group from the opener start
// to the closer end. A lone number only hands its value on: no step to show.
inline void apply_step(const token* start, const token* end, token* t) {
    if (trace_steps && t->kind != TK_NUMBER)
        traced_apply(start, end, t);
    else
        apply_token(t);
}
