// The command-line options, run through the real binary (and in process
// where the run allows it): what each writes, and that every near miss is
// still read as an expression.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e.h"
#include "support/expected.h"

namespace {

run_result run(const std::vector<std::string>& args) { return run_binary(state().spec(args)); }

// A run of these arguments and all it writes.
e2e_case run_of(const std::vector<std::string>& args, const std::string& out, const std::string& err, int status) {
    return {.args = args, .out = out, .err = err, .status = status};
}

// "plovik 1.20 (REVISION)" and a newline, the revision made of letters,
// digits and "._+-".
bool is_build_line(const std::string& line) {
    const std::string head = "plovik 1.20 (", tail = ")\n";
    if (line.size() <= head.size() + tail.size() || line.rfind(head, 0) != 0 ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (std::size_t i = head.size(); i < line.size() - tail.size(); ++i) {
        char c = line[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '+' || c == '-';
        if (!ok) return false;
    }
    return true;
}

TEST(Options, WriteTheirTextAloneAndSucceed) {
    // no banner for an option
    check_all({
        run_of({"--help"}, help_screen(), "", 0),
        run_of({"-h"}, help_screen(), "", 0),
    });
    for (const char* word : {"--version", "-V"}) {
        run_result r = run({word});
        SCOPED_TRACE(word);
        // the first line names the build, for the tools that read it: the
        // version and the revision; the banner follows
        const std::size_t first_end = std::min(r.out.size(), r.out.find('\n') + 1);
        EXPECT_TRUE(is_build_line(r.out.substr(0, first_end))) << r.out;
        EXPECT_EQ(r.out.substr(first_end), version_lines);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Whether an option line of the help, "  -x, --word ARG  what it does",
// names word.
bool lists_option(const std::string& help, const std::string& word) {
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  ", 0) != 0 || line.size() < 3 || line[2] != '-') continue;
        std::string words = line.substr(2, line.find("  ", 2) - 2);  // up to the description
        for (std::size_t at = 0; at <= words.size();) {
            std::size_t end = words.find(", ", at);
            std::string one = words.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (one == word || one.rfind(word + " ", 0) == 0) return true;
            if (end == std::string::npos) break;
            at = end + 2;
        }
    }
    return false;
}

// Every option word that the program reads has its line in --help.
TEST(Options, HelpNamesEveryOption) {
    const std::string help = run({"--help"}).out;
    for (const char* word : {"-q", "--quiet", "--terse", "--trace", "--strict", "--stdin", "-h", "--help", "-V",
                             "--version", "--recall", "--shell-init"}) {
        EXPECT_TRUE(lists_option(help, word)) << word << " is not listed";
    }
}

// The run options, run through the binary and in process: what each does
// to the streams, the status and the memory, alone and combined.
TEST(Options, ChangeWhatARunWrites) {
    const std::string usage = usage_screen();
    const std::string pow_line = "pow: DOMAIN error\n";
    const std::string overflow = overflow_trap.report;
    check_all({
        // -q and --quiet: no banner, all else as it was
        run_of({"--quiet", "2+2"}, "2+2 = 4\n", "", 0),
        run_of({"-q", "0^0"}, "0^0 = 0\n", pow_line, 0),
        run_of({"-q", "1/0"}, report(15, "1/0", 2), "", 1),
        run_of({"-q", "1E308*10"}, "", overflow, 132),
        run_of({"-q"}, usage + report(0, "", 0), "", 1),
        run_of({"-q", "-q", "--quiet", "1"}, "1 = 1\n", "", 0),
        // --terse: the number alone; reports on standard error
        run_of({"--terse", "2+2"}, "4\n", "", 0),
        run_of({"--terse", "1E21"}, "1e+021\n", "", 0),
        run_of({"--terse", "-0"}, "0\n", "", 0),
        run_of({"--terse", "0^0"}, "0\n", pow_line, 0),
        run_of({"--terse", "1/0"}, "", report(15, "1/0", 2), 1),
        run_of({"--terse", "ln(0)"}, "", report(20, "LN(0)", 5), 1),
        run_of({"--terse", "@"}, "", report(22, "@", 0), 1),
        run_of({"--terse", "1E308*10"}, "", overflow, 132),
        run_of({"--terse"}, "", usage + report(0, "", 0), 1),
        // --trace: the steps on standard error, in the order applied
        run_of({"--trace", "6/2*3"}, "6/2*3 = 1\n", banner + "(6/2*3): 2 * 3 = 6\n(6/6): 6 / 6 = 1\n", 0),
        run_of({"--terse", "--trace", "-2^2"}, "4\n", "(-2^2): -(2) = -2\n(-2^2): -2 ^ 2 = 4\n", 0),
        run_of({"--trace", "-q", "2*(3+4)"}, "2*(3+4) = 14\n", "(3+4): 3 + 4 = 7\n(2*7): 2 * 7 = 14\n", 0),
        run_of({"-q", "--trace", "2**3-sin(0)"}, "2**3-SIN(0) = 8\n",
               "SIN(0): SIN(0) = 0\n(2^3-0): 2 ^ 3 = 8\n(8-0): 8 - 0 = 8\n", 0),
        run_of({"-q", "--trace", "0^0+1"}, "0^0+1 = 1\n", pow_line + "(0^0+1): 0 ^ 0 = 0\n(0+1): 0 + 1 = 1\n", 0),
        run_of({"-q", "--trace", "1/3"}, "1/3 = 0.3333333333333333\n", "(1/3): 1 / 3 = 0.3333333333333333\n", 0),
        // two numbers side by side in a group stay apart
        run_of({"-q", "--trace", "1 2+3"}, report(23, "1 2+3", 2), "(1 2+3): 2 + 3 = 5\n", 1),
        run_of({"-q", "--trace", "2*3 4"}, report(23, "2*3 4", 4), "(2*3 4): 2 * 3 = 6\n", 1),
        // a lone number takes no step, in brackets or as a function's result
        run_of({"--trace", "--terse", "7"}, "7\n", "", 0),
        run_of({"--trace", "--terse", "((2))"}, "2\n", "", 0),
        run_of({"-q", "--trace", "sin(1)"}, "SIN(1) = 0.8414709848078965\n", "SIN(1): SIN(1) = 0.8414709848078965\n",
               0),
        run_of({"-q", "--trace", "-(2)"}, "-(2) = -2\n", "(-2): -(2) = -2\n", 0),
        run_of({"-q", "--trace", "((1+2))*abs((3))"}, "((1+2))*ABS((3)) = 9\n",
               "(1+2): 1 + 2 = 3\nABS(3): ABS(3) = 3\n(3*3): 3 * 3 = 9\n", 0),
        // a step that ends the run is told by its report alone
        run_of({"--terse", "--trace", "2+1/0"}, "", report(15, "2+1/0", 4), 1),
        run_of({"-q", "--trace", "2-fact(.5)"}, report(19, "2-FACT(.5)", 10), "", 1),
        // --strict: a value the library gave up on fails the run, after the library's line; the
        // report names what the expression wrote (the function, "^", or "the number" for a
        // literal), never the library's routine that the value came from
        run_of({"--strict", "-q", "0^0"}, "", pow_line + "plovik: --strict: ^ gave up: DOMAIN error\n", 3),
        run_of({"--terse", "--strict", "cos(1E10)"}, "",
               "cos: TLOSS error\nplovik: --strict: COS gave up: TLOSS error\n", 3),
        run_of({"-q", "--strict", "cot(3E9)"}, "", "sin: TLOSS error\nplovik: --strict: COT gave up: TLOSS error\n", 3),
        run_of({"-q", "--strict", "sec(3E9)"}, "", "cos: TLOSS error\nplovik: --strict: SEC gave up: TLOSS error\n", 3),
        run_of({"--strict", "exp(1000)"}, "", banner + "plovik: --strict: EXP gave up: beyond the largest double\n", 3),
        run_of({"-q", "--strict", "sinh(710)"}, "", "plovik: --strict: SINH gave up: beyond the largest double\n", 3),
        run_of({"-q", "--strict", "Cosh(-710)"}, "", "plovik: --strict: COSH gave up: beyond the largest double\n", 3),
        run_of({"-q", "--strict", "tanh(1000)"}, "", "plovik: --strict: TANH gave up: beyond the largest double\n", 3),
        run_of({"-q", "--strict", "(-2)^1025"}, "", "plovik: --strict: ^ gave up: beyond the largest double\n", 3),
        run_of({"-q", "--strict", "2**1024"}, "", "plovik: --strict: ^ gave up: beyond the largest double\n", 3),
        run_of({"-q", "--strict", "1E309"}, "", "plovik: --strict: the number gave up: beyond the largest double\n", 3),
        run_of({"-q", "--strict", "1e+309"}, "", "plovik: --strict: the number gave up: beyond the largest double\n",
               3),
        // the first that gives up ends the run, before any later report: a literal is read
        // before any step, a function's argument before the function
        run_of({"-q", "--strict", "0^0/0"}, "", pow_line + "plovik: --strict: ^ gave up: DOMAIN error\n", 3),
        run_of({"-q", "--strict", "--trace", "1+0^0"}, "", pow_line + "plovik: --strict: ^ gave up: DOMAIN error\n", 3),
        run_of({"-q", "--strict", "exp(1000)+1E309"}, "",
               "plovik: --strict: the number gave up: beyond the largest double\n", 3),
        run_of({"-q", "--strict", "sinh(exp(1000))"}, "", "plovik: --strict: EXP gave up: beyond the largest double\n",
               3),
        run_of({"-q", "--strict", "abs(2^1024)"}, "", "plovik: --strict: ^ gave up: beyond the largest double\n", 3),
        // values the library gives in full stand, and other failures are as they were
        run_of({"-q", "--strict", "sinh(709)+exp(-1000)+2^1023+sin(2147483648)"},
               "SINH(709)+EXP(-1000)+2^1023+SIN(2147483648) = 1.309766940508907e+308\n", "", 0),
        run_of({"-q", "--strict", "1E308"}, "1E308 = 1e+308\n", "", 0),
        run_of({"--strict", "--terse", "1/0"}, "", report(15, "1/0", 2), 1),
        run_of({"-q", "--strict", "1E308*10"}, "", overflow, 132),
        run_of({"-q", "--strict", "fact(171)"}, "", overflow, 132),
        // the options end at the first other word; what follows is the expression
        run_of({"-q", "--", "3"}, "--3 = 3\n", "", 0),
        run_of({"-q", "1+1", "--quiet"}, report(6, "1+1--QUIET", 10), "", 1),
        run_of({"1+1", "-q"}, report(6, "1+1-Q", 5), banner, 1),
        run_of({"-q", "--help", ""}, report(6, "--HELP", 6), "", 1),
        run_of({"--terse", "--x"}, "", report(6, "--X", 3), 1),
        run_of({"--x"}, report(6, "--X", 3), banner, 1),
        run_of({"--quiet", "sin(0)"}, "SIN(0) = 0\n", "", 0),
        run_of({"-q", "(1)"}, "(1) = 1\n", "", 0),
        run_of({"-q(1)"}, report(17, "-Q(1)", 2), banner, 1),
    });
}

// The options change the streams, not the memory: each result is stored.
TEST(Options, KeepTheMemory) {
    run_spec spec;
    spec.env = base_env();
    for (const auto& [args, out] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--terse", "7"}, "7\n"},
             {{"-q", "--trace", "@*2"}, "@*2 = 14\n"},
             {{"--quiet", "@+1"}, "@+1 = 15\n"},
             {{"--terse", "@"}, "15\n"},
         }) {
        spec.args = args;
        EXPECT_EQ(run_binary(spec).out, out) << describe(args);
    }
}

// A write to standard output that fails fails the run: the message on
// standard error, status 1, and the memory as it was. Each kind of output
// goes to /dev/full, with 5 stored beforehand.
TEST(Options, WriteErrorsFailTheRun) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const std::string message = "plovik: write error: No space left on device\n";
    struct row {
        std::vector<std::string> args;
        std::string err_before;  // what comes before the message
    };
    const row rows[] = {
        {{"@+1"}, banner},  // the result line
        {{"-q", "@+2"}, ""},
        {{"--terse", "@+3"}, ""},  // the number alone
        {{"--trace", "-q", "@+4"}, "(5+4): 5 + 4 = 9\n"},
        {{"@/0"}, banner},  // a report
        {{}, banner},       // the usage screen and its report
        {{"--help"}, ""},
        {{"-V"}, ""},
        {{"--shell-init", "sh"}, ""},  // a snippet
    };
    for (const row& c : rows) {
        SCOPED_TRACE(describe(c.args));
        run_spec spec;
        spec.env = base_env();
        spec.args = {"5"};
        ASSERT_EQ(run_binary(spec).status, 0);
        spec.args = c.args;
        spec.stdout_file = "/dev/full";
        run_result r = run_binary(spec);
        EXPECT_EQ(r.err, c.err_before + message);
        EXPECT_EQ(r.status, 1);
        spec.args = {"--terse", "@"};
        spec.stdout_file.clear();
        EXPECT_EQ(run_binary(spec).out, "5\n") << "the memory changed";
    }
    // a run that writes nothing to standard output has nothing to fail
    struct quiet_row {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    const quiet_row quiet_rows[] = {
        {{"--terse", "1/0"}, report(15, "1/0", 2), 1},
        {{"-q", "1E308*10"}, overflow_trap.report, 132},
        {{"--shell-init", "csh"}, unknown_shell("csh"), 2},
    };
    for (const quiet_row& c : quiet_rows) {
        SCOPED_TRACE(describe(c.args));
        run_spec spec;
        spec.env = base_env();
        spec.args = c.args;
        spec.stdout_file = "/dev/full";
        run_result r = run_binary(spec);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

// Each option text read as an expression: two unary minus signs (one for
// the short forms), then letters that a function name would need to end in
// "(", so error 6 where the letters stop.
TEST(Options, NearMissesAreExpressions) {
    // the report of error 6 for the text, shown as expr
    auto near_miss = [](const std::vector<std::string>& args, const std::string& expr, int pos) {
        return run_of(args, report(6, expr, pos), banner, 1);
    };
    check_all({
        // the options with a second, empty argument: same text, no option
        near_miss({"--help", ""}, "--HELP", 6),
        near_miss({"-h", ""}, "-H", 2),
        near_miss({"--version", ""}, "--VERSION", 9),
        near_miss({"-V", ""}, "-V", 2),
        near_miss({"", "--help"}, "--HELP", 6),
        // another case, another split, a trailing blank
        near_miss({"--HELP"}, "--HELP", 6),
        near_miss({"--Version"}, "--VERSION", 9),
        near_miss({"-H"}, "-H", 2),
        near_miss({"-v"}, "-V", 2),
        near_miss({"--", "help"}, "--HELP", 6),
        near_miss({"--help "}, "--HELP ", 6),
        near_miss({"---help"}, "---HELP", 7),
        // the run options misspelt, or glued to what follows
        near_miss({"--Quiet"}, "--QUIET", 7),
        near_miss({"-Q"}, "-Q", 2),
        near_miss({"-qq"}, "-QQ", 3),
        near_miss({"--terse=1"}, "--TERSE=1", 7),
        near_miss({"--tracex"}, "--TRACEX", 8),
        near_miss({"--Strict"}, "--STRICT", 8),
        near_miss({"--strict=1"}, "--STRICT=1", 8),
        near_miss({"---trace"}, "---TRACE", 8),
        near_miss({"--quiet2+2"}, "--QUIET2+2", 7),
        near_miss({"", "-q", "1"}, "-Q1", 2),
        near_miss({"--recall", ""}, "--RECALL", 8),
        near_miss({"--RECALL"}, "--RECALL", 8),
        near_miss({"--recal"}, "--RECAL", 7),
        // --shell-init without its one argument, or with two
        near_miss({"--shell-init"}, "--SHELL-INIT", 7),
        near_miss({"--shell-init", "bash", "zsh"}, "--SHELL-INITBASHZSH", 7),
    });
}

TEST(Options, UnknownShellIsABadOptionArgument) {
    std::vector<e2e_case> cases;
    for (const char* shell : {"tcsh", "csh", "--help", ""})
        cases.push_back(run_of({"--shell-init", shell}, "", unknown_shell(shell), 2));
    check_all(cases);
}

}  // namespace
