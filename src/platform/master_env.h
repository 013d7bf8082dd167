// The system's master environment, which later runs inherit their result
// memory from. On Linux it is the file $XDG_STATE_HOME/plovik/environment,
// or $HOME/.local/state/plovik/environment when XDG_STATE_HOME is unset,
// empty or relative; with no absolute folder there is no master environment.
//
// The path is walked one folder at a time from the root, and no symbolic
// link is followed on the way, nor at the file: a link anywhere on the path
// means there is no master environment. The folder `plovik` and the file
// are used only when they belong to the running user (the effective uid)
// and neither group nor others may write them; otherwise there is none.
// Missing folders are made (mode 0700, the file 0600) only inside a folder
// of the running user's own or a sticky world-writable one (/tmp), so that
// root running with another user's HOME makes and writes nothing there.
//
// The file holds lines NAME=VALUE, each ended by a newline. It is read only
// when it is a regular file of at most master_env_cap bytes with no NUL
// byte; anything else (a folder, a device, a FIFO, a larger file, an
// unreadable one) holds no variables. A FIFO or a device is never opened.
//
// Runs share the file under flock: a reader holds a shared lock, a run that
// stores an exclusive one, from its first lookup to its store, so that no
// other run stores in between. A store rewrites the file in place with one
// write and then truncates it; a shorter text is padded with newlines
// first, so that a writer killed at any point leaves the old text or the
// new one (perhaps followed by blank lines, which mean nothing). Waiting
// for a lock is bounded (master_env_lock_wait_ms): after that, a lookup
// reads without the lock and the run's store does nothing.
#pragma once

#include <cstddef>

constexpr std::size_t master_env_cap = 65536;
constexpr int master_env_lock_wait_ms = 2000;

// The value of the first line for `name`, or nullptr when the master
// environment holds none, for a run that goes on to store: the first
// lookup of a run reads the file and keeps it open under an exclusive lock
// until master_env_set or master_env_close; later lookups of the same run
// read what the first one read. The text stays valid until the next call.
const char* master_env_lookup(const char* name);

// The same for a reader that stores nothing: the file is read under a
// shared lock, released before this returns (or the run's own text, when
// the run already holds the file).
const char* master_env_peek(const char* name);

// Sets name to value (removes the variable when value_len is 0) and ends
// the run's hold on the file: the line for the name is replaced, the other
// lines are kept, and a file that already says so is not written. Silent:
// when the file cannot be written, it keeps what it held.
void master_env_set(const char* name, std::size_t name_len, const char* value, std::size_t value_len);

// Ends the run's hold on the file, if any: closes it, and with it the lock.
// Every way a run ends passes here.
void master_env_close();
