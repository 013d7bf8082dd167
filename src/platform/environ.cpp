/*
 * Finds a variable by scanning the table last given to env_open, kept by pointer, so it must
 * outlive lookups and their results.
 */
#include "platform/environ.h"

namespace {
const char* const* run_environ = nullptr;
}

void env_open(const char* const* envp) { run_environ = envp; }

const char* env_lookup(const char* name) {
    if (run_environ == nullptr) return nullptr;
    for (const char* const* e = run_environ; *e != nullptr; ++e) {
        const char* p = *e;
        const char* n = name;
        while (*n != '\0' && *p == *n) {
            ++p;
            ++n;
        }
        // Both tests are needed: HOME must match neither HOMEDIR=x nor HOM=x.
        if (*n == '\0' && *p == '=') return p + 1;
    }
    return nullptr;
}
