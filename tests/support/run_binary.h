// Runs the built plovik binary as a child process and collects what it wrote.
#pragma once

#include <string>
#include <vector>

struct run_result {
    std::string out;
    std::string err;
    int status;  // the exit status, or 128 + the signal that ended it
    bool signaled;
    bool timed_out = false;  // run_binary killed the child at its time limit
};

struct run_spec {
    std::vector<std::string> args;  // the arguments after argv[0]
    std::vector<std::string> env;   // NAME=VALUE entries, the whole environment
    std::string argv0 = "plovik";
    bool no_argv = false;       // exec with argc 0
    int timeout_ms = 10000;     // run_binary kills the child after this long
    std::string stdout_file;    // run_binary: standard output opened on this file instead
    std::string binary;         // a copy of the program to run instead of the one under test
    std::string stdin_file;     // run_binary: standard input opened on this file instead
    bool stdin_closed = false;  // run_binary: started without standard input
    bool has_input = false;     // standard input is `input` (else /dev/null)
    std::string input;
};

// The strings of v as an argv or envp for exec: pointers into v, then a
// null pointer; valid while v is unchanged.
std::vector<char*> c_strings(std::vector<std::string>& v);

// The path of the binary under test.
const char* plovik_binary();

run_result run_binary(const run_spec& spec);

// The same for another program (argv[0] is spec.argv0).
run_result run_program(const char* path, const run_spec& spec);

// Whether run_binary hands the binary exactly this environment: exec takes
// no entry of 128 KiB or more, and the emulator that runs a binary of
// another CPU keeps one entry of a name.
bool binary_gets_env(const std::vector<std::string>& env);

// Whether the binary under test is of another CPU, run under an emulator:
// then a shell cannot start it by its own path, as the shell snippets do.
bool under_emulator();

// Whether the binary under test is a Windows build (under wine), whose
// lines end in a carriage return and a newline.
bool windows_binary();

// The text with each carriage return and newline made a newline, for a
// Windows build; as it is otherwise. run_binary and run_in_process give
// their output so, and a test compares what it expects so made.
std::string line_ends(std::string text);

// The same run, in this process, through run_plovik.
run_result run_in_process(const run_spec& spec);

// A fresh private directory, removed when the test program ends.
std::string temp_dir();

// The environment every run starts from: the result memory kept in a
// private folder, so that no test touches the user's own. Each call gives
// a fresh folder, so that no case sees what an earlier one stored.
std::vector<std::string> base_env();
