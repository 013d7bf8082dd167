// The result memory: every result is left in the variable PLOVIK of the
// system's master environment, where "@" in a later run finds it.
#pragma once

#include <cstddef>

constexpr std::size_t command_record_size = 82;

// Builds the counted command record: a count byte n, the n characters of
// "SET <name>=<text>", and a carriage return. Returns the record's length,
// or 0 when the command does not fit.
std::size_t build_command_record(const char* name, const char* text, char (&record)[command_record_size]);

// Has the command interpreter set `name` to `text`. Silent: a failure to
// store changes nothing in the run.
void store_result(const char* name, const char* text);

// The stored text of PLOVIK for the recall "@": the run's environment
// variable, else the master environment's; nullptr when neither holds it.
const char* recall_text();
