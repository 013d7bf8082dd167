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

// The shell integration exports, beside PLOVIK, the variable
// PLOVIK_MIRRORED, its mark: '#' and the stamp of the store it last copied
// from the memory into PLOVIK, then the texts it copied, newest first,
// all separated by ':' (which no number text holds). A PLOVIK whose text is
// one of them is the integration's mirror; any other PLOVIK, and every
// PLOVIK when the mark is not set or longer than mirror_mark_cap, was set
// by hand.
constexpr char mirror_mark_name[] = "PLOVIK_MIRRORED";
constexpr char mirror_separator = ':';
constexpr char mirror_stamp_sign = '#';
constexpr std::size_t mirror_mark_cap = 255;

// Whether text is one of the entries of mark (nullptr: no mark). The mark
// may hold any bytes; an empty text or entry, and the stamp, never count.
bool mirrored(const char* text, const char* mark);

// The stored text of PLOVIK for the recall "@": the run's environment
// variable when it was set by hand, else the master environment's; nullptr
// when neither holds it.
const char* recall_text();

// "plovik --recall": the number text of the value "@" would recall and a
// newline on standard output, and 0; with no value, a message on standard
// error and 1.
int print_recall();

// "plovik --mirror", for the shell integration: '#', the stamp of the
// stored value, ':' and its number text (#12:3.5) and a newline on
// standard output, and 0, whatever PLOVIK holds; with no value stored, a
// message on standard error and 1. The stamp is 0 for a value stored
// without one.
int print_mirror();

// From now on "@" recalls text, the result of an earlier expression of the
// same run (--stdin); nullptr goes back to the memory.
void recall_result(const char* text);

// Whether "@" reads the memory once under a shared lock that it lets go at
// once (on), instead of holding the memory until the run stores (off, as a
// single run does): for a --stdin batch, which may last for hours, so that
// other runs store meanwhile. The batch then stores its last result under
// a lock of a moment, the last writer winning.
void recall_without_hold(bool on);
