// The reduction loop: collapses the token list in place, the group that
// closes first and its strongest operator first, into one value.
#pragma once

#include "evaluator/apply.h"
#include "scanner/token.h"

// The binding strength of an operator token: 1 + its place in binary_ops
// for a binary one, 100 + its place in unary_ops for a unary one.
int precedence(const token* t);

// Leaves the expression's value in accumulator, or ends the run with a report.
void reduce_list();
