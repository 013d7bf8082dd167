// The process environment of a run. The shipped program hands in its own
// environment; tests hand in one of their own making.
#pragma once

void env_open(const char* const* envp);

// The value of the variable named exactly `name`, or nullptr when unset.
const char* env_lookup(const char* name);
