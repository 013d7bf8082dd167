// A private result memory for the runs of a test, and the files it reads
// and writes.
#pragma once

#include <string>
#include <vector>

#include "support/run_binary.h"

// The whole of a file's bytes, or "" when it cannot be read.
std::string read_file(const std::string& path);

// Writes text as the whole of the file, making the folders above it.
void write_file(const std::string& path, const std::string& text);

// The file's text less the stamp lines that every store writes, NAME_STAMP=,
// digits and the blanks that pad them (their own tests look at them): what
// the file holds besides.
std::string without_stamp(const std::string& text);

// The lines a store leaves for PLOVIK: the value's, then the stamp's, its
// digits padded with blanks so that the two take `len` bytes (55: the room
// of a value of 24 characters and a stamp of 9 digits).
std::string stored_lines(const std::string& value, const std::string& stamp, std::size_t len = 55);

// What the memory holds after a run: the value of its PLOVIK line, or this
// when there is no such line or no file.
inline const std::string nothing_stored = "(none)";

// A fresh private state folder, the memory file inside it, and runs that
// use it.
struct state {
    std::string home = temp_dir();
    std::string file = home + "/plovik/environment";
    std::vector<std::string> env = {"XDG_STATE_HOME=" + home, "HOME=" + home};

    // A run of these arguments with this memory and extra environment.
    run_spec spec(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {}) const;
    // A --stdin run of the input after the options.
    run_spec batch(const std::string& input, std::vector<std::string> options = {}) const;
    // The binary run on one expression.
    run_result run(const std::string& expr, const std::vector<std::string>& extra_env = {}) const;

    std::string text() const { return without_stamp(read_file(file)); }
    std::string raw_text() const { return read_file(file); }
    void holds(const std::string& text) const { write_file(file, text); }
    // The value of the memory's PLOVIK line, or nothing_stored.
    std::string stored() const;
};
