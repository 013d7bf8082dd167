// The command-line options, run through the real binary: what each writes,
// and that every near miss is still read as an expression.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected.h"
#include "support/run_binary.h"

namespace {


const std::string version =
    "Brastolen\n"
    "Version 1.20 of 10 July 1989\n";

const std::string usage_report = "PLOVIK: error number 0: Invalid Usage -- check documentation\n\n^\n";

std::string bad_name_report(const std::string& expr, int pos) {
    return "PLOVIK: error number 6: Bad character in function name\n" + expr + "\n" +
           std::string(std::size_t(pos), ' ') + "^\n";
}

run_result run(const std::vector<std::string>& args) {
    run_spec spec;
    spec.args = args;
    spec.env = base_env();
    return run_binary(spec);
}

std::string describe(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += " '" + a + "'";
    return s;
}

// The screen that an empty expression shows before its report of error 0.
std::string usage_screen() {
    run_result r = run({});
    EXPECT_EQ(r.status, 1);
    const std::string& out = r.out;
    if (out.size() < usage_report.size() || out.compare(out.size() - usage_report.size(), std::string::npos,
                                                        usage_report) != 0) {
        ADD_FAILURE() << "no error 0 report after the usage screen:\n" << out;
        return out;
    }
    return out.substr(0, out.size() - usage_report.size());
}

TEST(Options, WriteTheirTextAloneAndSucceed) {
    const std::string usage = usage_screen();
    ASSERT_EQ(usage.rfind("\nUsage:\n\tplovik <expression>\n", 0), 0u) << usage;
    struct row {
        std::vector<std::string> args;
        std::string out;
    };
    const row rows[] = {
        {{"--help"}, usage},
        {{"-h"}, usage},
        {{"--version"}, version},
        {{"-V"}, version},
    };
    for (const row& c : rows) {
        run_result r = run(c.args);
        SCOPED_TRACE(describe(c.args));
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");  // no banner for an option
        EXPECT_EQ(r.status, 0);
    }
}

// Each option text read as an expression: two unary minus signs (one for
// the short forms), then letters that a function name would need to end in
// "(", so error 6 where the letters stop.
TEST(Options, NearMissesAreExpressions) {
    struct row {
        std::vector<std::string> args;
        std::string expr;
        int pos;
    };
    const row rows[] = {
        // the options with a second, empty argument: same text, no option
        {{"--help", ""}, "--HELP", 6},
        {{"-h", ""}, "-H", 2},
        {{"--version", ""}, "--VERSION", 9},
        {{"-V", ""}, "-V", 2},
        {{"", "--help"}, "--HELP", 6},
        // another case, another split, a trailing blank
        {{"--HELP"}, "--HELP", 6},
        {{"--Version"}, "--VERSION", 9},
        {{"-H"}, "-H", 2},
        {{"-v"}, "-V", 2},
        {{"--", "help"}, "--HELP", 6},
        {{"--help "}, "--HELP ", 6},
        {{"---help"}, "---HELP", 7},
        {{"--recall", ""}, "--RECALL", 8},
        {{"--RECALL"}, "--RECALL", 8},
        {{"--recal"}, "--RECAL", 7},
        // --shell-init without its one argument, or with two
        {{"--shell-init"}, "--SHELL-INIT", 7},
        {{"--shell-init", "bash", "zsh"}, "--SHELL-INITBASHZSH", 7},
    };
    for (const row& c : rows) {
        run_result r = run(c.args);
        SCOPED_TRACE(describe(c.args));
        EXPECT_EQ(r.out, bad_name_report(c.expr, c.pos));
        EXPECT_EQ(r.err, banner);
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Options, UnknownShellIsABadOptionArgument) {
    for (const char* shell : {"tcsh", "csh", "--help", ""}) {
        run_result r = run({"--shell-init", shell});
        SCOPED_TRACE(shell);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
        EXPECT_EQ(r.err.find("Brastolen"), std::string::npos);
        EXPECT_EQ(r.status, 2);
    }
}

}  // namespace
