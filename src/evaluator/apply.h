// Applying one token: computing what it stands for from its neighbours and
// rewriting the list around it.
#pragma once

#include "scanner/token.h"

// Receives every value the evaluator computes or copies; after the
// reduction it holds the expression's value.
extern double accumulator;

void apply_token(token* t);
