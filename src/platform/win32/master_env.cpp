// The master environment on Windows, for now: there is none, so a result
// is not kept between runs and `@` has only PLOVIK to recall.
#include "platform/master_env.h"

const char* master_env_lookup(const char*, master_env_use) { return nullptr; }

void shell_command(const char*) {}

void master_env_close() {}
