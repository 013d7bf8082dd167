// The master environment's file as each system finds, opens, locks, reads
// and writes it (platform/posix/env_file.cpp, platform/win32/env_file.cpp);
// what the file holds, and how a store changes it, is the same everywhere
// (memory/master_env.cpp). One file is open at a time.
#pragma once

#include <cstddef>
#include <cstdint>

enum env_lock { ENV_LOCK_SHARED, ENV_LOCK_EXCLUSIVE };

// How long a run waits for another run's lock before it goes on without.
constexpr int env_file_lock_wait_ms = 2000;

// Opens the file: for writing when `update` says so (reading only when it
// cannot be written, so that a read-only file still recalls), making it and
// its folder when `create` does, under the lock `how`, which it waits for at
// most env_file_lock_wait_ms. writable: it was opened for writing; locked:
// the lock was had in time (a file system without locks counts as locked).
// false when there is none to use.
bool env_file_open(bool update, bool create, env_lock how, bool& writable, bool& locked);

// The open file's size; false when it is no longer a regular file of the
// user's own, and must not be used.
bool env_file_size(std::uint64_t& size);

// Up to n bytes from offset `at` into buf: how many were read.
std::size_t env_file_read(std::uint64_t at, char* buf, std::size_t n);

// A piece of a text: n bytes.
struct env_piece {
    const char* data;
    std::size_t len;
};

// Writes the n bytes at offset `at` of the file, over as many of its
// bytes, in one write that lies within one page of the file: a run killed
// at any moment, and a reader at any moment, finds all of them written or
// none. false when they were not all written.
bool env_file_write_in_place(std::uint64_t at, const char* bytes, std::size_t n);

// Makes the file's text the pieces one after the other: a new file in the
// same folder, with the old one's access, put in its place, so that a run
// killed at any moment, and a reader at any moment, finds the old text or
// the new one. false when the file still holds the old text.
bool env_file_replace(const env_piece* pieces, std::size_t count);

// Closes the file, and with it the lock.
void env_file_close();

// Why the last env_file_open gave no file to store in (or one for reading
// only), or the last env_file_replace left the old text: words for a
// message, such as "the memory folder belongs to another user" or "the
// memory file cannot be written: No space left on device". nullptr when
// there is no master environment at all: no folder is named, or the one
// named is not there.
const char* env_file_failure();

// The history of the line editor of -i (platform/line_editor.h): the file
// `history` in the same folder, under the same rules of ownership, links and
// mode (on Windows, of owner and access) as the memory file, one entered
// line a line.

// The last n bytes of the file at most into buf: how many (0 without a
// file). whole: they are the whole file.
std::size_t history_file_read(char* buf, std::size_t n, bool& whole);

// Appends the n bytes of `line` and a newline, making the file when there
// is none, all of them or none (a line cut short is undone, and a file
// that does not end with a newline gets one first, so that no line is
// glued to another); false when that failed.
bool history_file_append(const char* line, std::size_t n);

// Adds the n bytes of `line` as the file's last line and keeps its last
// `cap` lines, those that other prompts added meanwhile among them: the
// file as it is now, read under the lock and written anew under the same
// lock, whole or not at all. work: room for work_cap bytes of the file's
// text. How many lines the file holds then, or 0 when it is unchanged.
std::size_t history_file_rewrite(const char* line, std::size_t n, std::size_t cap, char* work, std::size_t work_cap);
