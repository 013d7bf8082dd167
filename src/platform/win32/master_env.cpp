// The master environment on Windows, for now: there is none, so a result
// is not kept between runs and `@` has only PLOVIK to recall.
#include "platform/master_env.h"

const char* master_env_lookup(const char*) { return nullptr; }

const char* master_env_peek(const char*) { return nullptr; }

void master_env_set(const char*, std::size_t, const char*, std::size_t) {}

void master_env_close() {}
