// The system's master environment, which later runs inherit their result
// memory from, and the primary command interpreter's one command that sets
// a variable in it. On Linux it is the file $XDG_STATE_HOME/plovik/environment,
// or $HOME/.local/state/plovik/environment when XDG_STATE_HOME is unset,
// empty or relative; with no absolute folder there is no master environment.
//
// The folder that the variable names, the base, is opened as every program
// opens it, following links, and is never made. The folders below it
// (plovik, or .local, state and plovik) are opened one at a time with no
// link followed, nor at the file: a link there means there is no master
// environment. The folder `plovik` and the file are used only when they
// belong to the running user (the effective uid) and neither group nor
// others may write them. A missing folder below the base is made (mode
// 0700, the file 0600) only inside a folder of the running user's own or a
// sticky one that all may write (/tmp), so that root running with another
// user's HOME makes and writes nothing there. A FIFO or a device is never
// opened.
//
// The file holds lines NAME=VALUE. The value of a name is the rest of the
// first line that begins with NAME=, whatever else the file holds (lines
// of any length, NUL bytes, any size). A store leaves the name's lines as a
// block: NAME=VALUE, then at once NAME_STAMP= and the stamp's digits,
// padded with blanks to the room of a value of 24 characters and a stamp
// of 9 digits (55 bytes for PLOVIK). A store whose lines fit the block's
// room, where the block lies within one page of the file, changes only
// the block's bytes, in one write; any other (a file written before the
// block, a value past its room) writes the file anew: the name's first
// line and the stamp's give way to the block, at the name line's place
// when the block lies within one page there, else at the file's start
// (appended when there was no line for the name), and every other byte
// stays. The host writes so that a writer killed at any point, and a
// reader at any point, finds the old text or the new one
// (platform/env_file.h). A file that is, or would become, larger than
// master_env_cap is never written: the store says so on standard error.
// So does every store that does not land, with why (a folder or file
// refused, a write that failed: the host's env_file_failure), leaving the
// old text; where there is no master environment at all, a store says
// nothing.
//
// A run that recalls and then stores holds the memory's lock from its
// lookup to its store, so that no other run stores in between, and every
// store takes it. Waiting for the lock is bounded (env_file_lock_wait_ms):
// after that a lookup reads without the lock, and a store does nothing and
// says so on standard error. A run that only reads takes a shared lock for
// the moment it reads.
#pragma once

#include <cstddef>

constexpr std::size_t master_env_cap = 512 * 1024;

enum master_env_use {
    ENV_HOLD,  // the run stores later: the file stays open, locked, until then
    ENV_READ,  // the run only reads: a shared lock for the moment it reads
};

// The value of the first line for `name`, terminated, or nullptr when the
// master environment holds none. The text stays valid until the next call.
// With ENV_HOLD the file stays open under an exclusive lock until the
// run's store or master_env_close; later lookups of the run read the same
// file.
const char* master_env_lookup(const char* name, master_env_use use);

// The value of the first line for `name` in the master environment itself
// (read as ENV_READ does), and in `stamp` the digits of its stamp, the
// count of stores that the line NAME_STAMP holds ("" when there is none):
// a store sets it to one more each time, even for the same value.
const char* master_env_mirror(const char* name, const char*& stamp);

// The primary command interpreter's entry for one command line (the old
// SET command, not the shell integration of --shell-init). record: the
// command tail that the interpreter executes, a count byte n,
// n characters of command text and a carriage return. "SET NAME=VALUE"
// sets NAME in the master environment, and NAME_STAMP to the next stamp
// (an empty VALUE removes NAME and its stamp), and ends
// the run's hold on the file. Every other command, a name that is not a
// portable variable name, and a value that would break the file's lines
// are ignored; nothing is ever started.
void interpreter_execute(const char* record);

// Whether the run holds the file under its lock for a store to come.
bool master_env_holds();

// Lets go of the run's hold on the file, and of the lock, while the run
// waits for something else (its output), but keeps what its lookup saw:
// the store then takes the lock again and stores only when no other run
// has stored meanwhile, and else says so on standard error.
void master_env_let_go();

// Ends the run's hold on the file, if any: closes it, and with it the lock.
// Every way a run ends passes here.
void master_env_close();
