/*
 * Holds the option words as one constant table and looks a word up in it. Each row carries its
 * spelling, its help text and either pointers to the run_options fields it sets or the action it
 * names, so a caller can act on the row without comparing words again. The compile-time checks
 * walk the same rows, so a row that would break the help columns or the lookup's shortcut stops
 * the build.
 */
#include "frontend/option_table.h"

#include <cstddef>
#include <cstring>

#include "platform/shells.h"

// In the order of the help screen.
// clang-format off
constexpr option_row option_table[option_count] = {
    {"-q", "--quiet", option_role::run, {&run_options::quiet, nullptr}, option_action::none, nullptr,
     {"write no banner", nullptr}},
    {nullptr, "--terse", option_role::run, {&run_options::terse, &run_options::quiet}, option_action::none, nullptr,
     {"write the number alone to standard output and a report to", "standard error; implies --quiet"}},
    {nullptr, "--trace", option_role::run, {&run_options::trace, nullptr}, option_action::none, nullptr,
     {"write each step of the evaluation to standard error", nullptr}},
    {nullptr, "--strict", option_role::run, {&run_options::strict, nullptr}, option_action::none, nullptr,
     {"fail with status 3 where the math library gives up on the",
      "value (a DOMAIN or TLOSS error, or the largest double)"}},
    {nullptr, "--stdin", option_role::run, {&run_options::lines, nullptr}, option_action::none, nullptr,
     {"read the expressions from standard input, one a line", nullptr}},
    {"-i", "--interactive", option_role::run, {&run_options::lines, &run_options::interactive}, option_action::none,
     nullptr,
     {"as --stdin, with a prompt and line editing at a terminal",
      "at the prompt the status is 0 at the end, not the highest"}},
    {"-h", "--help", option_role::action, {nullptr, nullptr}, option_action::help, nullptr,
     {"write this screen", nullptr}},
    {"-V", "--version", option_role::action, {nullptr, nullptr}, option_action::version, nullptr,
     {"write the version and the build", nullptr}},
    {nullptr, "--recall", option_role::action, {nullptr, nullptr}, option_action::recall, nullptr,
     {"write the value that @ would recall", nullptr}},
    {nullptr, "--mirror", option_role::action, {nullptr, nullptr}, option_action::mirror, nullptr,
     {"write the stored value with the stamp of its store, for", "the shell integration"}},
    {nullptr, "--shell-init", option_role::action, {nullptr, nullptr}, option_action::shell_init, "SHELL",
     {system_shell_help, system_shell_help_more}},
};
// clang-format on
static_assert(option_table[option_count - 1].long_word != nullptr, "option_count is the rows of the table");

namespace {

// Counts by hand because the checks below need a constant expression; text must not be null, so
// the optional words are tested before the call.
constexpr std::size_t length(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

// The help screen gives the words 20 columns: each row's leave a blank.
constexpr bool words_fit() {
    for (const option_row& o : option_table) {
        // "-i" with "--interactive" makes 13 + 2 + 2 = 17, and "--shell-init" with "SHELL" makes
        // 12 + 5 + 1 = 18; a width of 20 would leave no blank.
        std::size_t width = length(o.long_word);
        if (o.short_word != nullptr) width += length(o.short_word) + 2;
        if (o.argument != nullptr) width += length(o.argument) + 1;
        if (width >= 20) return false;
    }
    return true;
}
static_assert(words_fit(), "the words of an option fit in 20 columns of the help screen");

// Covers both spellings, since the lookup tests the first character before it compares either: a
// row spelled "quiet" would stand in the table and never be found.
constexpr bool words_begin_with_a_minus() {
    for (const option_row& o : option_table)
        if (o.long_word[0] != '-' || (o.short_word != nullptr && o.short_word[0] != '-')) return false;
    return true;
}
static_assert(words_begin_with_a_minus(), "find_option passes over every word that does not begin with '-'");

}  // namespace

// Matches the whole word, case included: "-V" finds its row, "-v" finds none. An expression such
// as "-5" passes the first test, matches no row and gives nullptr too. The row returned lives in
// the constant table, so the caller does not free it.
const option_row* find_option(const char* w) {
    if (w[0] != '-') return nullptr;  // every option word begins so; most expressions do not
    for (const option_row& o : option_table)
        if ((o.short_word != nullptr && std::strcmp(w, o.short_word) == 0) || std::strcmp(w, o.long_word) == 0)
            return &o;
    return nullptr;
}
