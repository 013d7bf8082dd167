// The option words in any order and combination: an action (--help,
// --version, --recall, --mirror, --shell-init SHELL) beside run options
// does its own work, as it does alone; what follows an action that is not
// an option makes it the expression, as it always was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected.h"
#include "support/run_binary.h"

namespace {

run_result run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    run_spec spec;
    spec.args = args;
    spec.env = env;
    return run_binary(spec);
}

std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += " '" + a + "'";
    return s;
}

// Each combination gives what the action gives alone, byte for byte.
TEST(OptionOrder, AnActionBesideRunOptionsDoesItsOwnWork) {
    std::vector<std::string> env = base_env();
    ASSERT_EQ(run({"-q", "2.5"}, env).status, 0);  // a value to recall
    struct row {
        std::vector<std::string> alone, combined;
    } rows[] = {
        {{"--help"}, {"-q", "--help"}},
        {{"--help"}, {"--help", "-q"}},
        {{"-h"}, {"--terse", "--trace", "-h", "--strict"}},
        {{"--version"}, {"--terse", "--version"}},
        {{"-V"}, {"-q", "-V", "--quiet"}},
        {{"--recall"}, {"-q", "--recall"}},
        {{"--recall"}, {"--stdin", "--recall"}},
        {{"--mirror"}, {"--terse", "--mirror"}},
        {{"--shell-init", "bash"}, {"-q", "--shell-init", "bash"}},
        {{"--shell-init", "sh"}, {"--shell-init", "sh", "--quiet"}},
        {{"--shell-init", "fish"}, {"--terse", "--shell-init", "fish", "-q"}},
        // a shell named like an option is the shell's name, not an option
        {{"--shell-init", "-q"}, {"-q", "--shell-init", "-q"}},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(joined(c.combined));
        run_result alone = run(c.alone, env), combined = run(c.combined, env);
        EXPECT_NE(alone.out + alone.err, "");
        EXPECT_EQ(combined.out, alone.out);
        EXPECT_EQ(combined.err, alone.err);
        EXPECT_EQ(combined.status, alone.status);
    }
}

// The POSIX shells without a snippet of their own take the sh one.
TEST(OptionOrder, OtherPosixShellsTakeTheShSnippet) {
    std::vector<std::string> env = base_env();
    run_result sh = run({"--shell-init", "sh"}, env);
    ASSERT_EQ(sh.status, 0);
    for (const char* shell : {"dash", "ksh", "mksh", "busybox"}) {
        SCOPED_TRACE(shell);
        run_result r = run({"--shell-init", shell}, env);
        EXPECT_EQ(r.out, sh.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// An action that anything but run options follows, or a second action, is
// no option: the expression begins at it, after the run options in front.
TEST(OptionOrder, AnActionThatSomethingFollowsIsTheExpression) {
    std::vector<std::string> env = base_env();
    struct row {
        std::vector<std::string> args;
        std::string out, err;
    } rows[] = {
        {{"-q", "--help", "2"}, "PLOVIK: error number 6: Bad character in function name\n--HELP2\n      ^\n", ""},
        {{"--help", "--version"},
         "PLOVIK: error number 6: Bad character in function name\n--HELP--VERSION\n      ^\n",
         banner},
        {{"-q", "--recall", "--mirror"},
         "PLOVIK: error number 6: Bad character in function name\n--RECALL--MIRROR\n        ^\n",
         ""},
        {{"-q", "--shell-init"},
         "PLOVIK: error number 6: Bad character in function name\n--SHELL-INIT\n       ^\n",
         ""},
        {{"--terse", "--version", "1"},
         "",
         "PLOVIK: error number 6: Bad character in function name\n--VERSION1\n         ^\n"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(joined(c.args));
        run_result r = run(c.args, env);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

}  // namespace
