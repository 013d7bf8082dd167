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

// Makes the file's text the first `at` bytes of old_text (the whole file as
// read) followed by the n bytes of tail, so that a run killed at any moment,
// and a reader at any moment, finds the old text or the new one (the new
// one perhaps followed by blank lines). tail has room for old_len - at
// bytes, old_len being the old text's length, where that is more than n.
// false when the file still holds the old text.
bool env_file_replace(const char* old_text, std::size_t at, char* tail, std::size_t n, std::size_t old_len);

// Closes the file, and with it the lock.
void env_file_close();

// The history of the line editor of -i (platform/line_editor.h): the file
// `history` in the same folder, under the same rules of ownership, links and
// mode as the memory file, one entered line a line. POSIX systems only.

// The last n bytes of the file at most into buf: how many (0 without a
// file). whole: they are the whole file.
std::size_t history_file_read(char* buf, std::size_t n, bool& whole);

// Appends the n bytes of `line` and a newline, making the file when there
// is none; false when that failed.
bool history_file_append(const char* line, std::size_t n);

// Replaces what the file holds with the n bytes of `text`.
bool history_file_replace(const char* text, std::size_t n);
