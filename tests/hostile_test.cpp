// Hostile input end to end: the real binary given huge, strange or broken
// arguments, names, environments and stored memories. Every run must end at
// once in a result line, a numbered report, a trap report or an option's
// own output, exactly as for ordinary input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e.h"
#include "support/expected.h"

namespace {

namespace fs = std::filesystem;

const std::string largest = "1.797693134862316e+308";

// A run of these arguments with these entries added to the environment;
// what it must give is filled in by the helpers below.
e2e_case args(std::vector<std::string> a, std::vector<std::string> env = {}) {
    return {.args = std::move(a), .env = std::move(env)};
}

e2e_case gives(const std::string& what, e2e_case c, const std::string& out, int status,
               const std::string& err_after_banner = "") {
    c.what = what;
    c.out = out;
    c.err = banner + err_after_banner;
    c.status = status;
    return c;
}

e2e_case result(const std::string& what, e2e_case c, const std::string& expr, const std::string& value) {
    return gives(what, std::move(c), expr + " = " + value + "\n", 0);
}

e2e_case error(const std::string& what, e2e_case c, int number, const std::string& expr, std::size_t pos) {
    return gives(what, std::move(c), report(number, expr, pos), 1);
}

// ---------------------------------------------------------------- length

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    while (out.size() < n) out += s;
    out.resize(n);
    return out;
}

TEST(Hostile, LongInputIsRejectedNotCut) {
    std::vector<std::string> many;
    for (int i = 0; i < 10000; ++i) many.push_back(i % 2 == 0 ? "1" : "+");
    std::vector<std::string> many_empty(10000, "");
    many_empty.push_back("7");
    check_all({
        error("a 100 KB argument", args({repeat("1+", 100 * 1024)}), 25, repeat("1+", 249), 249),
        error("a 100 KB name", args({repeat("sin", 100 * 1024)}), 25, repeat("SIN", 249), 249),
        error("10,000 arguments", args(many), 25, repeat("1+", 249), 249),
        error("250 one-character arguments", args(std::vector<std::string>(250, "(")), 25, std::string(249, '('), 249),
        // the limit is on the joined text: empty arguments add nothing
        result("10,000 empty arguments and a 7", args(many_empty), "7", "7"),
        gives("10,000 empty arguments", args(std::vector<std::string>(10000, "")), usage_output(), 1),
        // the longest texts that fit are scanned and evaluated in full
        result("249 nested brackets", args({std::string(124, '(') + "1" + std::string(124, ')')}),
               std::string(124, '(') + "1" + std::string(124, ')'), "1"),
        result("248 minus signs", args({std::string(248, '-') + "5"}), std::string(248, '-') + "5", "5"),
        error("249 letters", args({std::string(249, 'a')}), 7, std::string(249, 'A'), 70),
        error("249 opening brackets", args({std::string(249, '(')}), 8, std::string(249, '('), 0),
        error("249 digits and a 249-character report", args({std::string(248, '9') + "/"}), 15,
              std::string(248, '9') + "/", 249),
    });
}

// ---------------------------------------------------------------- single bytes

TEST(Hostile, EveryByteAsAWholeExpression) {
    std::vector<e2e_case> cases;
    for (int b = 1; b <= 255; ++b) {
        std::string text(1, char(b));
        std::string shown = upper(text);
        char c = char(b);
        std::string what = "byte " + std::to_string(b);
        e2e_case spec = args({text});
        if (c >= '0' && c <= '9')
            cases.push_back(result(what, spec, shown, shown));
        else if (std::string(".-+*/%^").find(c) != std::string::npos)
            cases.push_back(result(what, spec, shown, "0"));  // one token between the added brackets
        else if (c == '@')
            cases.push_back(error(what, spec, 22, shown, 0));
        else if (c == '(')
            cases.push_back(error(what, spec, 8, shown, 0));
        else if (c == ')')
            cases.push_back(error(what, spec, 9, shown, 0));
        else if (c == ' ' || c == '\t')
            cases.push_back(error(what, spec, 14, shown, 0));
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            cases.push_back(error(what, spec, 6, shown, 1));  // a name that never meets its "("
        else
            cases.push_back(error(what, spec, 1, shown, 0));
    }
    check_all(cases);
}

TEST(Hostile, StrangeBytesInsideTokens) {
    check_all({
        error("a control character after a number", args({"12\x01+3"}), 1, "12\x01+3", 2),
        error("a byte above 127 after a number", args({"12\x80"}), 1, "12\x80", 2),
        error("a byte above 127 inside a number",
              args({"1\xff"
                    "2"}),
              1,
              "1\xff"
              "2",
              1),
        error("a byte above 127 after the point", args({"1.\xe9"}), 1, "1.\xe9", 2),
        error("DEL after an exponent letter",
              args({"1E\x7f"
                    "5"}),
              1,
              "1E\x7f"
              "5",
              2),
        error("a newline inside the text", args({"1\n+2"}), 1, "1\n+2", 1),
        error("a carriage return at the end", args({"1+2\r"}), 1, "1+2\r", 3),
        error("an escape sequence", args({"\x1b[31m1"}), 1, "\x1b[31M1", 0),
        error("UTF-8 before a number",
              args({"\xc2\xb1"
                    "1"}),
              1,
              "\xc2\xb1"
              "1",
              0),
        error("a fullwidth digit", args({"\xef\xbc\x92"}), 1, "\xef\xbc\x92", 0),
        error("a control character inside a name", args({"si\x01n(1)"}), 6, "SI\x01N(1)", 2),
        error("a byte above 127 inside a name", args({"sin\xe9(1)"}), 6, "SIN\xe9(1)", 3),
        error("a byte above 127 before a name", args({"\xe9sin(1)"}), 1, "\xe9SIN(1)", 0),
        error("a byte above 127 inside the brackets", args({"sin(\xa0)"}), 1, "SIN(\xa0)", 4),
        error("lower-case letters above 127 are not upper-cased", args({"\xe0"}), 1, "\xe0", 0),
        error("a vertical tab is no blank", args({"2\v*3"}), 1, "2\v*3", 1),
        error("a form feed is no blank", args({"\f"}), 1, "\f", 0),
        result("tabs are blanks", args({"\t2\t*\t3\t"}), "\t2\t*\t3\t", "6"),
    });
}

// ---------------------------------------------------------------- the program's name

TEST(Hostile, ProgramNames) {
    auto named = [](const std::string& what, const std::string& argv0, const std::string& name) {
        e2e_case c = args({"(1+2"});
        c.argv0 = argv0;
        return gives(what, c, report(8, "(1+2", 0, name), 1);
    };
    e2e_case none;
    none.no_argv = true;
    std::string long_dirs = std::string("/") + std::string(600, 'd') + "/" + std::string(398, 'x') + ".exe";
    check_all({
        // Linux hands a program started with no arguments at all an empty
        // argv[0]; either way there is no name, and the placeholder stands
        gives("argc 0", none, usage_output(), 1),
        named("an empty argv[0]", "", "PLOVIK"),
        named("the placeholder C", "C", "PLOVIK"),
        named("a bare name", "calc", "CALC"),
        named("a 1,000-character path", long_dirs, std::string(15, 'X')),
        named("a 1,000-character name", std::string(1000, 'n'), std::string(15, 'N')),
        named("a path ending in a separator", "/usr/bin/", ""),
        named("a name that is all extension", "/usr/bin/.plovik", ""),
        named("control characters and bytes above 127", "/bin/\x01\xe9z\n.x", "\x01\xe9Z\n"),
    });
}

// ---------------------------------------------------------------- the variable PLOVIK

TEST(Hostile, MemoryVariable) {
    // "@" with PLOVIK holding value
    auto holding = [](const std::string& value, const std::string& shown) {
        return result("PLOVIK=" + value.substr(0, 40), args({"@"}, {"PLOVIK=" + value}), "@", shown);
    };
    // the longest text that exec takes in one environment string
    const std::size_t exec_max = 128 * 1024 - 1 - std::string("PLOVIK=").size();
    std::vector<std::string> crowd;
    for (int i = 0; i < 10000; ++i) {
        std::string entry = "V";  // built a piece at a time: g++ 12 warns wrongly of the sum
        entry += std::to_string(i);
        entry += '=';
        entry.append(20, 'v');
        crowd.push_back(entry);
    }
    crowd.push_back("PLOVIK=3");
    check_all({
        holding("garbage", "0"),
        holding("inf", "0"),
        holding("-infinity", "0"),
        holding("nan", "0"),
        holding("NAN(0x1)", "0"),
        holding("0x10", "0"),
        holding("1e999", largest),
        holding("-1e999", "-" + largest),
        holding("1e-999", "0"),
        holding("  +.5e-3xyz", "0.0005"),
        holding("", "0"),
        holding("-0", "0"),
        holding("\n5", "0"),
        holding("5\n", "5"),
        holding("\xff\xfe"
                "1",
                "0"),
        holding("4.9e-324", "4.940656458412465e-324"),
        holding(std::string(exec_max, '1'), largest),
        holding(std::string("0.") + std::string(exec_max - 3, '0') + "1", "0"),
        holding(std::string(exec_max, 'x'), "0"),
        gives("the largest double times 10", args({"@*10"}, {"PLOVIK=1e999"}), "", overflow_trap.status,
              overflow_trap.report),
        gives("the last of 10,001 entries", args({"@"}, crowd), "@ = 3\n", 0),
        // the program never takes a locale's decimal comma
        gives("a locale with a decimal comma", args({"@"}, {"PLOVIK=2.5", "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"}),
              "@ = 2.5\n", 0),
        // the first entry of a name counts, and only an exact name
        gives("two entries", args({"@"}, {"PLOVIK=1", "PLOVIK=2"}), "@ = 1\n", 0),
        error("entries that only look like it", args({"@"}, {"PLOVIK", "PLOVIKX=1", "plovik=2", "=PLOVIK=3"}), 22, "@",
              0),
    });
}

// A megabyte is more than exec takes in one string; run_plovik is handed it.
TEST(Hostile, MemoryVariableOfAMegabyte) {
    auto holding = [](const std::string& value, const std::string& shown) {
        return result("PLOVIK=" + value.substr(0, 20), args({"@"}, {"PLOVIK=" + value}), "@", shown);
    };
    check_all({
        holding(std::string(1 << 20, '7'), largest),
        holding(std::string("-") + std::string(1 << 20, '0') + "2", "-2"),
        holding(std::string(1 << 20, '\t'), "0"),
        holding(std::string(1 << 20, '@'), "0"),
    });
}

// ---------------------------------------------------------------- the start-up

// The C library's start-up reads the environment before main (the search
// path of LD_LIBRARY_PATH above all, into blocks it asks for): however
// large, the run starts and answers.
TEST(Hostile, LargeEnvironmentsAtStartUp) {
    std::string paths = "LD_LIBRARY_PATH=";
    for (int i = 0; i < 5000; ++i) {
        paths += i == 0 ? "/" : ":/";
        paths += std::to_string(i);
    }
    std::string long_paths = "LD_LIBRARY_PATH=";
    while (long_paths.size() < 120000) long_paths += "/usr/lib/x86_64-linux-gnu/plovik:";
    std::vector<std::string> megabyte;  // 16 entries of 64 KiB
    for (int i = 0; i < 16; ++i) {
        std::string entry = "BIG";
        entry += std::to_string(i);
        entry += '=';
        entry.append(64 * 1024, 'b');
        megabyte.push_back(entry);
    }
    std::vector<std::string> megabyte_of_paths = megabyte;
    megabyte_of_paths.push_back(paths);
    check_all({
        result("5,000 entries in LD_LIBRARY_PATH", args({"1+1"}, {paths}), "1+1", "2"),
        result("120 KB of LD_LIBRARY_PATH", args({"1+1"}, {long_paths}), "1+1", "2"),
        result("a megabyte of environment", args({"1+1"}, megabyte), "1+1", "2"),
        result("both", args({"1+1"}, megabyte_of_paths), "1+1", "2"),
    });
}

// ---------------------------------------------------------------- the master environment file

// What stands where the file should be, beyond the cases of the memory
// tests: each is read at once or not at all, and a result is still shown.
TEST(Hostile, MasterEnvironmentFile) {
    struct row {
        const char* what;
        std::function<void(const std::string& file)> make;
        std::string recall;     // what "@" prints
        std::string says = "";  // what the store says after the banner
    };
    const std::string no_value = report(22, "@", 0);
    const std::string a_link = "plovik: the memory file is a link; the result is not stored\n";
    const std::vector<row> rows = {
        {"a link to itself", [](const std::string& f) { fs::create_symlink(f, f); }, no_value, a_link},
        {"a link to a folder", [](const std::string& f) { fs::create_symlink("/", f); }, no_value, a_link},
        {"a link to a terminal device", [](const std::string& f) { fs::create_symlink("/dev/tty", f); }, no_value,
         a_link},
        {"a link to a random device", [](const std::string& f) { fs::create_symlink("/dev/urandom", f); }, no_value,
         a_link},
        {"only newlines", [](const std::string& f) { write_file(f, std::string(1000, '\n')); }, no_value},
        {"a line of '=' alone", [](const std::string& f) { write_file(f, "=\n==\nPLOVIK\n"); }, no_value},
        {"a value past a thousand empty lines",
         [](const std::string& f) { write_file(f, std::string(1000, '\n') + "PLOVIK=3"); }, "@ = 3\n"},
        {"a 60 KB value",
         [](const std::string& f) { write_file(f, std::string("PLOVIK=") + std::string(60000, '9') + "\n"); },
         "@ = " + largest + "\n"},
        {"bytes above 127",
         [](const std::string& f) {
             write_file(f,
                        "\xff\xfe\nPLOVIK=\xe9"
                        "5\n");
         },
         "@ = 0\n"},
        {"an empty file", [](const std::string& f) { write_file(f, ""); }, no_value},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        state s;
        fs::create_directories(s.home + "/plovik");
        c.make(s.file);
        run_spec spec = s.spec({"@"});
        run_result r = run_binary(spec);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.out, c.recall);
        EXPECT_EQ(r.status, c.recall == no_value ? 1 : 0);
        EXPECT_EQ(r.err, banner);
        // a result is shown whatever the store makes of what stands there
        spec.args = {"6*7"};
        r = run_binary(spec);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.out, "6*7 = 42\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, banner + c.says);
    }
}

TEST(Hostile, UnreadableFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads and writes through every mode";
    state s;
    s.holds("PLOVIK=5\n");
    ::chmod((s.home + "/plovik").c_str(), 0);
    run_spec spec = s.spec({"@"});
    run_result r = run_binary(spec);
    EXPECT_EQ(r.out, report(22, "@", 0));
    spec.args = {"6*7"};
    r = run_binary(spec);
    EXPECT_EQ(r.out, "6*7 = 42\n");
    EXPECT_EQ(r.status, 0);
    ::chmod((s.home + "/plovik").c_str(), 0700);
}

TEST(Hostile, FoldersFromTheEnvironment) {
    std::string root = temp_dir();
    std::string cwd = fs::current_path().string();
    const std::string no_value = report(22, "@", 0);
    fs::create_directories(root + "/\x01\xff\n");
    struct row {
        const char* what;
        std::vector<std::string> env;
    } rows[] = {
        {"a 100 KB XDG_STATE_HOME", {std::string("XDG_STATE_HOME=/") + std::string(100000, 'x')}},
        {"a 100 KB HOME", {std::string("HOME=/") + std::string(100000, 'h')}},
        {"a folder name of bytes above 127 and control characters", {"XDG_STATE_HOME=" + root + "/\x01\xff\n"}},
        {"no HOME, no XDG_STATE_HOME", {}},
        {"entries without '='", {"HOME", "XDG_STATE_HOME"}},
        {"both relative", {"HOME=hostile-rel-home", "XDG_STATE_HOME=hostile-rel-state"}},
        {"both empty", {"HOME=", "XDG_STATE_HOME="}},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        run_spec spec;
        spec.args = {"1.5"};
        spec.env = c.env;
        run_result r = run_binary(spec);
        EXPECT_EQ(r.out, "1.5 = 1.5\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, banner);
        spec.args = {"@"};
        r = run_binary(spec);
        // only a folder that exists holds the value
        bool kept = c.env.size() == 1 && c.env[0].rfind("XDG_STATE_HOME=" + root, 0) == 0;
        EXPECT_EQ(r.out, kept ? "@ = 1.5\n" : no_value);
    }
    EXPECT_FALSE(fs::exists(cwd + "/hostile-rel-home"));
    EXPECT_FALSE(fs::exists(cwd + "/hostile-rel-state"));
}

// ---------------------------------------------------------------- output that cannot be written

// Runs `path` with the given arguments, standard output and standard error
// on the given descriptors (-1: closed) and the status it ended with, or
// 128 + the signal that ended it; killed after 10 seconds.
int spawn_status(const char* path, const std::vector<std::string>& argv_s, const std::vector<std::string>& env_s,
                 int out_fd, int err_fd) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    for (int fd : {1, 2}) {
        int to = fd == 1 ? out_fd : err_fd;
        if (to >= 0)
            posix_spawn_file_actions_adddup2(&fa, to, fd);
        else
            posix_spawn_file_actions_addclose(&fa, fd);
    }
    std::vector<std::string> a = argv_s, e = env_s;
    std::vector<char*> argv = c_strings(a), envp = c_strings(e);
    // the signals start as they would from a shell, whatever this process does with them
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int rc = posix_spawn(&pid, path, &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return -1;
    int st = 0;
    for (int waited_ms = 0; waitpid(pid, &st, WNOHANG) == 0; waited_ms += 10) {
        if (waited_ms >= 10000) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            break;
        }
        usleep(10000);
    }
    return WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
}

std::string recall(const std::vector<std::string>& env) {
    run_spec spec;
    spec.args = {"@"};
    spec.env = env;
    return run_binary(spec).out;
}

// A reader that has gone away never ends a run by a signal: the write
// fails, and a failed write to standard output ends the run (quietly with
// 141 for the pipe with no reader, status 1 for any other failure, nothing
// stored either way), while one to standard error alone changes nothing.
TEST(Hostile, OutputThatCannotBeWritten) {
    int gone[2];
    ASSERT_EQ(pipe(gone), 0);
    close(gone[0]);  // a pipe with no reader
    const int closed = -1;
    const int null_fd = open("/dev/null", O_WRONLY);
    ASSERT_GE(null_fd, 0);
    struct row {
        const char* what;
        std::vector<std::string> args;
        int out_fd, err_fd;
        int status;
        std::string stored;  // what "@" then prints
    } rows[] = {
        {"standard output read by no one", {"1+1"}, gone[1], gone[1], 141, report(22, "@", 0)},
        {"a report read by no one", {"1/0"}, gone[1], gone[1], 141, report(22, "@", 0)},
        {"the help screen read by no one", {"--help"}, gone[1], gone[1], 141, report(22, "@", 0)},
        {"standard error alone read by no one", {"1+1"}, null_fd, gone[1], 0, "@ = 2\n"},
        {"standard error alone closed", {"1+2"}, null_fd, closed, 0, "@ = 3\n"},
        // a closed descriptor 1 is not left for the memory file to take
        {"standard output closed", {"2*3"}, closed, closed, 1, report(22, "@", 0)},
        // nothing for standard output: nothing fails
        {"a trap with standard output closed", {"1E308*10"}, closed, null_fd, 132, report(22, "@", 0)},
        {"a terse report with standard output closed", {"--terse", "1/0"}, closed, null_fd, 1, report(22, "@", 0)},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> env = base_env();
        std::vector<std::string> argv = {"plovik"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(spawn_status(plovik_binary(), argv, env, c.out_fd, c.err_fd), c.status);
        EXPECT_EQ(recall(env), c.stored);
    }
    close(gone[1]);
    // a recall opens the memory file before the output is written: with
    // the standard streams closed, the file must not take their place, and
    // the result that could not be written is not stored
    state recalling;
    EXPECT_EQ(spawn_status(plovik_binary(), {"plovik", "3"}, recalling.env, null_fd, closed), 0);
    EXPECT_EQ(spawn_status(plovik_binary(), {"plovik", "@*2"}, recalling.env, closed, closed), 1);
    EXPECT_EQ(recalling.raw_text(), stored_lines("3", "1"));

    // the memory file read by "@" must not become standard output
    {
        state s;
        ASSERT_EQ(s.run("5").status, 0);
        EXPECT_EQ(spawn_status(plovik_binary(), {"plovik", "@+1"}, s.env, closed, null_fd), 1);
        EXPECT_EQ(recall(s.env), "@ = 5\n");
    }
    close(null_fd);

    // no file may grow: the store fails, the result is still shown
    std::vector<std::string> env = base_env();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    int st = spawn_status("/bin/sh", {"sh", "-c", "ulimit -f 0; exec \"$0\" \"$@\"", plovik_binary(), "1+1"}, env,
                          out[1], out[1]);
    close(out[1]);
    char buf[4096];
    ssize_t n = read(out[0], buf, sizeof buf);
    close(out[0]);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(std::string(buf, n > 0 ? std::size_t(n) : 0),
              banner + "1+1 = 2\nplovik: the memory file cannot be written: " + std::strerror(EFBIG) +
                  "; the result is not stored\n");
    EXPECT_EQ(recall(env), report(22, "@", 0));
}

// ---------------------------------------------------------------- options

TEST(Hostile, OptionsWithStrangeOperands) {
    // the whole name is echoed, however long; no banner for an option
    auto unknown = [](const std::string& what, const std::string& shell) {
        e2e_case c = args({"--shell-init", shell});
        c.what = what;
        c.err = unknown_shell(shell);
        c.status = 2;
        return c;
    };
    check_all({
        unknown("a 100 KB shell name", std::string(100 * 1024, 'b')),
        unknown("an empty shell name", ""),
        unknown("a newline in the name", "bash\n"),
        unknown("a byte above 127", "\xff"),
        // options are recognised only alone; anything more is an expression
        error("--help with more", args({"--help", "1"}), 6, "--HELP1", 6),
        error("--version with more", args({"--version", ""}), 6, "--VERSION", 9),
        error("--shell-init alone", args({"--shell-init"}), 6, "--SHELL-INIT", 7),
    });
}

// ---------------------------------------------------------------- the sanitized build

#ifdef PLOVIK_SANITIZED
// The sanitized suite must test the sanitized binary, not a release one.
TEST(Hostile, TheBinaryUnderTestIsSanitized) {
    run_result r = run_binary(state().spec({"1"}, {"ASAN_OPTIONS=help=1"}));
    EXPECT_NE(r.err.find("AddressSanitizer"), std::string::npos) << r.err.substr(0, 200);
}
#endif

}  // namespace

// A run past its limit is killed, and what it wrote is read for a short
// grace only: a process it started that keeps the pipes open does not hold
// the test up.
TEST(Hostile, ARunPastItsLimitIsNotWaitedFor) {
    run_spec spec;
    spec.args = {"-c", "sleep 30 & exec sleep 30"};
    spec.argv0 = "sh";
    spec.timeout_ms = 300;
    const auto start = std::chrono::steady_clock::now();
    run_result r = run_program("/bin/sh", spec);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.timed_out);
    EXPECT_LT(waited, std::chrono::seconds(20));
}
