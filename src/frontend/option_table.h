// The words in front of the expression, in one table: what the driver
// recognises, what --help lists, and what the completions for bash, zsh
// and fish must offer (tests/completion_check.sh reads it through
// tests/option_words.cpp).
#pragma once

#include "run/state.h"

// What a word is to the driver. A run option sets fields of run_options and
// may stand beside other run options and one action, in any order; an
// action does its own work instead of a run, and is taken only when
// nothing but run options follows it (with its argument, if it takes one).
enum class option_role { run, action };

enum class option_action { none, help, version, shell_init, recall, mirror };

struct option_row {
    const char* short_word;  // "-q", or nullptr
    const char* long_word;   // "--quiet"
    option_role role;
    // a run option: the fields of run_options it sets (the second may be
    // nullptr); an action: which one, and the name of the word it takes
    // after it, or nullptr
    bool run_options::*sets[2];
    option_action action;
    const char* argument;
    // its text on the help screen: one line, and a second or nullptr
    const char* help[2];
};

constexpr int option_count = 11;
extern const option_row option_table[option_count];

// The row whose short or long word is w; nullptr when there is none.
const option_row* find_option(const char* w);
