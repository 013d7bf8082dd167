// The system's master environment, which later runs inherit their result
// memory from. On Linux it is the file $XDG_STATE_HOME/plovik/environment,
// or $HOME/.local/state/plovik/environment when XDG_STATE_HOME is unset,
// empty or relative; with no absolute folder there is no master environment.
//
// The file holds lines NAME=VALUE, each ended by a newline. It is read only
// when it is a regular file of at most master_env_cap bytes with no NUL
// byte; anything else (a folder, a device, a FIFO, a larger file, an
// unreadable one) holds no variables.
#pragma once

#include <cstddef>

constexpr std::size_t master_env_cap = 65536;

// The value of the first line for `name`, or nullptr when the master
// environment holds none. The text stays valid until the next call.
const char* master_env_lookup(const char* name);

// Sets name to value (removes the variable when value_len is 0): the line
// for the name is replaced in place, the other lines are kept, and the file
// is replaced as a whole, so a reader sees either the old file or the new
// one. Creates the folders it needs with mode 0700 and the file with 0600.
// Silent: when the file cannot be written, nothing changes.
void master_env_set(const char* name, std::size_t name_len, const char* value, std::size_t value_len);
