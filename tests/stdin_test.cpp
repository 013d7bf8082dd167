// "plovik --stdin": many expressions in one run, one a line. Each line must
// give exactly what a single run of that line gives, and the memory must
// chain from line to line as it does from run to run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/line_input.h"
#include "support/e2e.h"
#include "support/expected.h"
#include "support/state.h"

namespace {

// A --stdin run of the input after the options, and the memory it leaves.
e2e_case batch(const char* what, const std::string& input, std::vector<std::string> options, const std::string& out,
               const std::string& err, int status, const std::string& stored = nothing_stored) {
    options.push_back("--stdin");
    return {.what = what,
            .args = options,
            .input_kind = input_from::pipe,
            .input = input,
            .out = out,
            .err = err,
            .status = status,
            .stored = stored};
}

// The same case with the memory file holding `text` beforehand.
e2e_case with_memory(const std::string& text, e2e_case c) {
    c.memory_before = text;
    return c;
}

// The same case with these entries in its environment.
e2e_case with_env(const std::vector<std::string>& env, e2e_case c) {
    c.env = env;
    return c;
}

// The same case with standard input from elsewhere: a file of its input, a
// folder or none at all.
e2e_case reading(input_from where, e2e_case c) {
    c.input_kind = where;
    return c;
}

const std::string overflow = overflow_trap.report;
const std::string zero_divide = zero_divide_trap.report;
// the UTF-8 byte-order mark
const std::string bom = "\xEF\xBB\xBF";
const std::string after_stdin = "plovik: --stdin reads its expressions from standard input; none may follow it\n";

TEST(Stdin, EachLineAsASingleRun) {
    const std::string long_line(3 << 20, '1');  // read past, not held
    std::string ones_249 = "1";                 // 1+1+...+1, 249 characters
    for (int i = 0; i < 124; ++i) ones_249 += "+1";
    // clang-format off
    check_all({
        batch("results and errors mixed", "1+1\nsin(0)\n1/0\n2*(3+4)\n",
              {}, "1+1 = 2\nSIN(0) = 0\n" + report(15, "1/0", 2) + "2*(3+4) = 14\n", banner, 1, "14"),
        batch("carriage return line feed", "2+2\r\n3*3\r\n", {}, "2+2 = 4\n3*3 = 9\n", banner, 0, "9"),
        batch("a carriage return elsewhere is a character", "2\r+2\n", {}, report(1, "2\r+2", 1), banner, 1),
        batch("the last line needs no newline", "1\n2", {}, "1 = 1\n2 = 2\n", banner, 0, "2"),
        batch("empty lines print nothing", "\n1\n\n\n2\n\n", {}, "1 = 1\n2 = 2\n", banner, 0, "2"),
        batch("blanks only is an expression", " \n", {}, report(14, " ", 0), banner, 1),
        batch("no input at all", "", {}, "", banner, 0),
        // a byte-order mark that an editor wrote at the start of a file
        batch("a byte-order mark at the start is skipped", bom + "2+2\r\n3\r\n", {}, "2+2 = 4\n3 = 3\n",
              banner, 0, "3"),
        batch("a byte-order mark on a line of its own", bom + "\n5\n", {}, "5 = 5\n", banner, 0, "5"),
        batch("a byte-order mark after the start is a character", "1\n" + bom + "2\n", {},
              "1 = 1\n" + report(1, bom + "2", 0), banner, 1, "1"),
        batch("two byte-order marks: the second is a character", bom + bom + "2\n", {},
              report(1, bom + "2", 0), banner, 1),
        batch("the first bytes of a mark alone", "\xEF\xBB", {}, report(1, "\xEF\xBB", 0), banner, 1),
        batch("@ chains from line to line", "5\n@*2\n@+1\n-@\n", {},
              "5 = 5\n@*2 = 10\n@+1 = 11\n-@ = -11\n", banner, 0, "-11"),
        batch("@ chains through the number text", "1/3\n@*3\n", {}, "1/3 = 0.3333333333333333\n@*3 = 1\n", banner, 0,
              "1"),
        batch("@ with nothing stored yet", "@\n3\n@\n", {}, report(22, "@", 0) + "3 = 3\n@ = 3\n", banner, 1, "3"),
        batch("a failed line leaves @ as it was", "4\n1/0\n@\n", {}, "4 = 4\n" + report(15, "1/0", 2) + "@ = 4\n", banner,
              1, "4"),
        batch("a trap ends its line only", "1\n1E308*10\n2\n", {}, "1 = 1\n2 = 2\n", banner + overflow, 132, "2"),
        batch("the highest status wins", "1E308*10\n(1\nCSCH(1E-25)\n", {}, report(8, "(1", 0),
              banner + overflow + zero_divide, 132),
        batch("library lines stay", "0^0\n(-8)^0.5\n", {}, "0^0 = 0\n(-8)^0.5 = 0\n",
              banner + "pow: DOMAIN error\npow: DOMAIN error\n", 0, "0"),
        batch("a NUL byte is an unknown character", std::string("2+\0+1\n3\n", 8), {},
              report(1, std::string("2+\0+1", 5), 2) + "3 = 3\n", banner, 1, "3"),
        batch("a NUL byte in a function name", std::string("SI\0N(1)\n", 8), {},
              report(6, std::string("SI\0N(1)", 7), 2), banner, 1),
        batch("a very long line, then a short one", long_line + "\n7\n", {},
              report(25, long_line.substr(0, 249), 249) + "7 = 7\n", banner, 1, "7"),
        batch("a line of exactly 249 characters", std::string(248, '0') + "1\n", {},
              std::string(248, '0') + "1 = 1\n", banner, 0, "1"),
        batch("249 characters and a carriage return", ones_249 + "\r\n", {}, ones_249 + " = 125\n", banner, 0, "125"),
        batch("quiet: no banner", "0^0\n1\n", {"-q"}, "0^0 = 0\n1 = 1\n", "pow: DOMAIN error\n", 0, "1"),
        batch("terse: one output line for every input line", "1\n\nfoo\n1/0\n2^0.5\n1E308*10\n3\n", {"--terse"},
              "1\n\n\n\n1.414213562373095\n\n3\n", report(6, "FOO", 3) + report(15, "1/0", 2) + overflow, 132, "3"),
        batch("terse and quiet together", "2+2", {"-q", "--terse"}, "4\n", "", 0, "4"),
        batch("strict: a line the library gave up on fails alone", "5\n0^0\n@+1\nexp(1000)\n", {"-q", "--strict"},
              "5 = 5\n@+1 = 6\n",
              "pow: DOMAIN error\nplovik: --strict: ^ gave up: DOMAIN error\n"
              "plovik: --strict: EXP gave up: beyond the largest double\n",
              3, "6"),
        batch("strict: each line names what it wrote", "1e309\nsinh(710)\n2^1024\n7\n", {"-q", "--strict"}, "7 = 7\n",
              "plovik: --strict: the number gave up: beyond the largest double\n"
              "plovik: --strict: SINH gave up: beyond the largest double\n"
              "plovik: --strict: ^ gave up: beyond the largest double\n",
              3, "7"),
        batch("strict and terse: an empty line for it", "sin(3e9)\n2\n1E308*10\n", {"--strict", "--terse"}, "\n2\n\n",
              "sin: TLOSS error\nplovik: --strict: SIN gave up: TLOSS error\n" + overflow, 132, "2"),
        // trace: the steps on standard error alone, line by line
        batch("the same lines untraced", "6/2*3\n-2^2\n", {"-q"}, "6/2*3 = 1\n-2^2 = 4\n", "", 0, "4"),
        batch("trace", "6/2*3\n-2^2\n", {"-q", "--trace"}, "6/2*3 = 1\n-2^2 = 4\n",
              "(6/2*3): 2 * 3 = 6\n(6/6): 6 / 6 = 1\n(-2^2): -(2) = -2\n(-2^2): -2 ^ 2 = 4\n", 0, "4"),
        batch("trace: two numbers side by side stay apart", "3 4*5\n", {"-q", "--trace"}, report(23, "3 4*5", 2),
              "(3 4*5): 4 * 5 = 20\n", 1),

        // the memory is read once, when "@" first needs it, and stored once at the end
        with_memory("PLOVIK=41\n", batch("@ from the memory, then from the line before", "@+1\n@+1\n", {},
                                         "@+1 = 42\n@+1 = 43\n", banner, 0, "43")),
        // a PLOVIK set by hand is what the first "@" recalls, then the results chain
        with_memory("PLOVIK=43\n", with_env({"PLOVIK=2.5"}, batch("@ set by hand", "@\n@*2\n", {},
                                                                  "@ = 2.5\n@*2 = 5\n", banner, 0, "5"))),
        with_memory("PLOVIK=5\n", batch("a batch without a result stores nothing", "1/0\n\n", {},
                                        report(15, "1/0", 2), banner, 1, "5")),
        // a line that failed before any result leaves "@" to the memory
        with_memory("PLOVIK=5\n", batch("a failed first line", "1/0\n@\n", {}, report(15, "1/0", 2) + "@ = 5\n",
                                        banner, 1, "5")),
        with_memory("PLOVIK=5\n", batch("a trapped first line", "1E308*10\n@*2\n", {}, "@*2 = 10\n",
                                        banner + overflow, 132, "10")),
        with_memory("PLOVIK=5\n", batch("a first line the library gave up on", "0^0\n@+1\n", {"-q", "--strict"},
                                        "@+1 = 6\n",
                                        "pow: DOMAIN error\nplovik: --strict: ^ gave up: DOMAIN error\n", 3, "6")),
        with_env({"PLOVIK=2.5"}, batch("a failed first line, @ set by hand", "(1\n@\n", {},
                                       report(8, "(1", 0) + "@ = 2.5\n", banner, 1, "2.5")),
        batch("a failed first line and no memory", "1/0\n@\n", {}, report(15, "1/0", 2) + report(22, "@", 0),
              banner, 1),

        // standard input from a file, from a folder that cannot be read, or none:
        // the lines before a read error stand, and the batch fails
        reading(input_from::file, batch("a file", "1+1\n@*3\n", {}, "1+1 = 2\n@*3 = 6\n", banner, 0, "6")),
        reading(input_from::folder, batch("a folder", "", {}, "", banner + "plovik: read error: Is a directory\n", 1)),
        // a closed standard input is no empty one
        reading(input_from::closed, batch("no standard input", "", {"--terse"}, "",
                                          "plovik: read error: Bad file descriptor\n", 1)),
        // a single run reads no input: its standard input may be closed
        {.what = "a single run without standard input", .args = {"--terse", "6*7"}, .input_kind = input_from::closed,
         .out = "42\n", .status = 0, .stored = "42"},

        // no expression may follow the option; after the expression, the
        // option is part of it, as every word there is
        {.args = {"--stdin", "1+1"}, .input_kind = input_from::pipe, .input = "3\n", .err = after_stdin, .status = 2,
         .stored = nothing_stored},
        {.args = {"--stdin", ""}, .input_kind = input_from::pipe, .input = "3\n", .err = after_stdin, .status = 2,
         .stored = nothing_stored},
        {.args = {"-q", "--stdin", "2"}, .input_kind = input_from::pipe, .input = "3\n", .err = after_stdin,
         .status = 2, .stored = nothing_stored},
        {.args = {"1", "--stdin"}, .out = report(6, "1--STDIN", 8), .err = banner, .status = 1,
         .stored = nothing_stored},
    });
    // clang-format on
}

// A batch that gives no result leaves the memory file as it was, byte for
// byte and unwritten: no store, and no new stamp that would tell the shell
// integration of a store.
TEST(Stdin, ABatchWithoutAResultLeavesTheMemoryFile) {
    struct row {
        const char* what;
        std::string input;
        std::vector<std::string> options;
        bool closed = false;  // started without standard input
    } rows[] = {
        {"no input at all", "", {}},
        {"empty lines", "\n\n\n", {}},
        {"only failed lines", "1/0\n(1\nfoo\n", {}},
        {"only trapped lines", "1E308*10\n", {}},
        {"a line the library gave up on, strict", "exp(1000)\n0^0\n", {"--strict"}},
        {"a terse batch of failures", "1/0\n\n", {"--terse"}},
        {"no standard input", "", {}, true},
    };
    const std::string before = "A=1\nPLOVIK=5\nPLOVIK_STAMP=7\nB=2\n";
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        state s;
        s.holds(before);
        struct timespec times[2] = {{1000, 0}, {1000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, s.file.c_str(), times, 0), 0);
        run_spec spec = s.batch(c.input, c.options);
        spec.stdin_closed = c.closed;
        spec.has_input = !c.closed;
        run_result r = run_binary(spec);
        ASSERT_FALSE(r.timed_out);
        EXPECT_TRUE(s.raw_text() == before) << "the file changed";
        struct stat st;
        ASSERT_EQ(::stat(s.file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000) << "the file was written";
    }
}

// A result that cannot be written ends the batch: the message, status 1,
// nothing stored.
TEST(Stdin, AWriteErrorEndsTheBatch) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    state s;
    run_binary(s.spec({"5"}));
    std::string input;
    for (int i = 0; i < 20000; ++i) input += "1+" + std::to_string(i) + "\n";
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--terse"}}) {
        run_spec spec = s.batch(input, options);
        spec.stdout_file = "/dev/full";
        run_result r = run_binary(spec);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, (options.empty() ? banner : "") + "plovik: write error: No space left on device\n");
        EXPECT_EQ(s.stored(), "5");
    }
}

// A reader that closes its end of the output pipe, before the run writes or
// after the first line, ends the run quietly: no message, the status 141 of
// a filter that SIGPIPE ended (an exit with that status, also where the
// parent ignores the signal), and nothing stored.
TEST(Stdin, AClosedPipeEndsTheRunQuietly) {
    state s;
    run_binary(s.spec({"5"}));
    std::string lines;  // far more output than a pipe holds
    for (int i = 0; i < 100000; ++i) lines += "1+" + std::to_string(i) + "\n";
    const std::string input_file = temp_dir() + "/lines";
    write_file(input_file, lines);
    struct row {
        const char* what;
        std::vector<std::string> args;
        bool first_line_read;  // the reader takes a line before it closes, else it closes before the run
        std::string err;
    };
    const row rows[] = {
        {"a result line", {"-q", "6*7"}, false, ""},
        {"after the banner", {"6*7"}, false, banner},
        {"a report", {"-q", "1/0"}, false, ""},
        {"the usage screen", {"-q"}, false, ""},
        {"--help", {"--help"}, false, ""},
        {"a batch", {"-q", "--stdin"}, true, ""},
        {"a batch after its banner", {"--stdin"}, true, banner},
        {"a terse batch", {"--terse", "--stdin"}, false, ""},
    };
    for (const bool parent_ignores : {false, true})
        for (const row& c : rows) {
            SCOPED_TRACE(std::string(c.what) + (parent_ignores ? ", SIGPIPE ignored by the parent" : ""));
            int out[2], err[2];
            ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
            ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
            if (!c.first_line_read) close(out[0]);
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_addopen(&fa, 0, input_file.c_str(), O_RDONLY, 0);
            posix_spawn_file_actions_adddup2(&fa, out[1], 1);
            posix_spawn_file_actions_adddup2(&fa, err[1], 2);
            // the signal at its default or ignored, and not blocked, as the parent leaves it
            std::signal(SIGPIPE, SIG_IGN);
            posix_spawnattr_t at;
            posix_spawnattr_init(&at);
            sigset_t none, pipe_signal;
            sigemptyset(&none);
            sigemptyset(&pipe_signal);
            if (!parent_ignores) sigaddset(&pipe_signal, SIGPIPE);
            posix_spawnattr_setsigmask(&at, &none);
            posix_spawnattr_setsigdefault(&at, &pipe_signal);
            posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
            std::vector<std::string> argv_s = {"plovik"};
            argv_s.insert(argv_s.end(), c.args.begin(), c.args.end());
            std::vector<std::string> env = s.env;
            std::vector<char*> argv = c_strings(argv_s), envp = c_strings(env);
            pid_t pid;
            ASSERT_EQ(posix_spawn(&pid, plovik_binary(), &fa, &at, argv.data(), envp.data()), 0);
            posix_spawn_file_actions_destroy(&fa);
            posix_spawnattr_destroy(&at);
            close(out[1]);
            close(err[1]);

            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            auto ms_left = [&deadline] {
                auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                return int(std::max<long long>(0, left.count()));
            };
            if (c.first_line_read) {  // as head -1 does
                std::string got;
                char buf[512];
                pollfd want = {out[0], POLLIN, 0};
                while (got.find('\n') == std::string::npos && poll(&want, 1, ms_left()) == 1) {
                    ssize_t n = read(out[0], buf, sizeof buf);
                    if (n <= 0) break;
                    got.append(buf, std::size_t(n));
                }
                EXPECT_EQ(got.substr(0, got.find('\n') + 1), "1+0 = 1\n");
                close(out[0]);
            }
            std::string err_text;
            char buf[512];
            pollfd want = {err[0], POLLIN, 0};
            for (ssize_t n = 1; n > 0 && poll(&want, 1, ms_left()) == 1;) {
                n = read(err[0], buf, sizeof buf);
                if (n > 0) err_text.append(buf, std::size_t(n));
            }
            close(err[0]);
            int st = 0;
            while (waitpid(pid, &st, WNOHANG) == 0) {
                if (ms_left() == 0) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &st, 0);
                    ADD_FAILURE() << "the run did not end";
                    break;
                }
                usleep(1000);
            }
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 141)
                << (WIFSIGNALED(st) ? "signal " + std::to_string(WTERMSIG(st))
                                    : "status " + std::to_string(WEXITSTATUS(st)));
            EXPECT_EQ(err_text, c.err);
            EXPECT_EQ(s.stored(), "5");
        }
}

// Both ends made non-blocking by the processes around plovik: it waits for
// input that is slow to come and for a reader that is slow to take the
// output, and neither is an error.
TEST(Stdin, WaitsForNonBlockingDescriptors) {
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_NONBLOCK | O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_NONBLOCK | O_CLOEXEC), 0);
    state s;
    std::string input, want;
    for (int i = 1; i <= 200000; ++i) {
        input += std::to_string(i) + "*2+1\n";
        want += std::to_string(2 * i + 1) + "\n";
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv_s = {"plovik", "--terse", "--stdin"};
    std::vector<std::string> env = s.env;
    std::vector<char*> argv = c_strings(argv_s), envp = c_strings(env);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, plovik_binary(), &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);

    // nothing to read at first, then small pieces with pauses; the output
    // is left in the pipe until it is full, then taken slowly
    usleep(50000);
    std::string got;
    std::size_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
        if (written < input.size()) {
            ssize_t n = write(in[1], input.data() + written, std::min<std::size_t>(4096, input.size() - written));
            if (n > 0) written += std::size_t(n);
            if (written == input.size()) close(in[1]);
        }
        if (round > 100) {
            char buf[4096];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n == 0) break;
            if (n > 0) got.append(buf, std::size_t(n));
        }
        usleep(200);
    }
    close(out[0]);
    if (written < input.size()) close(in[1]);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    EXPECT_EQ(s.stored(), "400001");
}

// A pseudo-terminal whose other side plovik runs on, without echo, so that
// what comes back is what plovik wrote.
struct terminal {
    int master = -1;
    int slave = -1;
    std::string missing;  // why there is none, when there is none

    terminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
            (slave = open(ptsname(master), O_RDWR | O_NOCTTY)) < 0) {
            missing = std::string("no pseudo-terminals here: ") + std::strerror(errno);
            return;
        }
        termios mode;
        tcgetattr(slave, &mode);
        mode.c_lflag &= ~tcflag_t(ECHO);  // the answers alone come back
        tcsetattr(slave, TCSANOW, &mode);
    }
    ~terminal() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }

    // Starts plovik with the arguments, standard input and output on the
    // terminal and standard error there too or on /dev/null.
    pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env_s, bool errors_here) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, slave, 0);
        posix_spawn_file_actions_adddup2(&fa, slave, 1);
        if (errors_here)
            posix_spawn_file_actions_adddup2(&fa, slave, 2);
        else
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, master);
        std::vector<std::string> argv_s = {"plovik"};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<std::string> env = env_s;
        std::vector<char*> argv = c_strings(argv_s), envp = c_strings(env);
        pid_t pid = -1;
        if (posix_spawn(&pid, plovik_binary(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(slave);
        slave = -1;
        return pid;
    }

    // What the terminal shows within a few seconds, up to `want`.
    std::string answer(const std::string& want) {
        std::string got;
        for (int waited = 0; waited < 5000 && got.find(want) == std::string::npos; waited += 10) {
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char buf[256];
                ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) got.append(buf, std::size_t(n));
            }
        }
        return got;
    }

    // Types the end of the input and returns the exit status.
    int finish(pid_t pid) {
        EXPECT_EQ(write(master, "\x04", 1), 1);
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
};

// At a terminal every line is answered before the next is typed, and the
// memory that "@" read is not held meanwhile: another run stores at once.
TEST(Stdin, AtATerminalAnswersEachLineAndHoldsNoLock) {
    state s;
    run_binary(s.spec({"7"}));
    terminal t;
    if (!t.missing.empty()) GTEST_SKIP() << t.missing;
    pid_t pid = t.start({"-q", "--stdin"}, s.env, false);
    ASSERT_GT(pid, 0);

    const std::string before = s.raw_text();
    ASSERT_EQ(write(t.master, "@\n", 2), 2);
    EXPECT_EQ(t.answer("@ = 7\r\n"), "@ = 7\r\n");
    // the batch stores the result it has shown, with a stamp of its own
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s.raw_text() == before && std::chrono::steady_clock::now() < deadline) usleep(1000);
    ASSERT_NE(s.raw_text(), before) << "the batch did not store what it showed";

    // a held lock would keep this run from storing at all
    run_result other = run_binary(s.spec({"9"}));
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(s.stored(), "9") << "the other run could not store: the batch holds the memory";
    ASSERT_EQ(write(t.master, "2*@\n", 4), 4);  // "@" is the line before, not the other run
    EXPECT_EQ(t.answer("2*@ = 14\r\n"), "2*@ = 14\r\n");

    EXPECT_EQ(t.finish(pid), 0);
    EXPECT_EQ(s.stored(), "14");  // the batch's last result, stored at its end
}

// At a terminal the banner is there before anything is typed.
TEST(Stdin, AtATerminalTheBannerComesAtOnce) {
    state s;
    terminal t;
    if (!t.missing.empty()) GTEST_SKIP() << t.missing;
    pid_t pid = t.start({"--stdin"}, s.env, true);
    ASSERT_GT(pid, 0);
    const std::string shown =
        "Brastolen\r\nVersion 1.20 of 10 July 1989\r\n"
        "Free software under the MIT License; it comes with no warranty.\r\n";
    EXPECT_EQ(t.answer(shown), shown);
    ASSERT_EQ(write(t.master, "1+1\n", 4), 4);
    EXPECT_EQ(t.answer("1+1 = 2\r\n"), "1+1 = 2\r\n");
    EXPECT_EQ(t.finish(pid), 0);
}

// ---------------------------------------------------------------- the same as single runs

// Expressions of every kind, many of them wrong, from a fixed seed.
std::vector<std::string> generated(int count) {
    static const char* const atoms[] = {"1",   "2.5", "0",  ".75",   "1E3", "2D-2", "@", "7", "1E308", "3",
                                        "0.1", "10",  "-4", "1E-25", "170", "x",    "#", "",  "2.5.1", "1E400"};
    static const char* const ops[] = {"+", "-", "*", "/", "%", "^", "**", " ", "--", "*-"};
    static const char* const funcs[] = {"sin", "cos", "ln", "fact", "csch", "acos", "foo", "abs", "exp", "tanh"};
    std::mt19937 rng(20261222);
    auto pick = [&](auto& arr) { return std::string(arr[rng() % (sizeof arr / sizeof arr[0])]); };
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string e = pick(atoms);
        int terms = int(rng() % 4);
        for (int t = 0; t < terms; ++t) {
            std::string a = pick(atoms);
            switch (rng() % 4) {
            case 0: a = pick(funcs) + "(" + a + ")"; break;
            case 1: a = "(" + a + pick(ops) + pick(atoms) + ")"; break;
            default: break;
            }
            e += pick(ops) + a;
        }
        if (rng() % 25 == 0) e += ")";
        if (rng() % 25 == 0) e = "(" + e;
        if (e.empty()) e = "0";  // an empty line prints nothing, an empty argument the usage screen
        out.push_back(e);
    }
    return out;
}

TEST(Stdin, GivesWhatSingleRunsGiveOneAfterTheOther) {
    const std::vector<std::string> exprs = generated(300);
    state single, batch;
    run_binary(single.spec({"12.5"}));
    run_binary(batch.spec({"12.5"}));

    std::string out, err_after_banner, input;
    int highest = 0;
    for (const std::string& e : exprs) {
        run_result r = run_binary(single.spec({e}));
        out += r.out;
        ASSERT_EQ(r.err.rfind(banner, 0), 0u) << e;
        err_after_banner += r.err.substr(banner.size());
        highest = std::max(highest, r.status);
        input += e + "\n";
    }
    run_result r = run_binary(batch.batch(input));
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, banner + err_after_banner);
    EXPECT_EQ(r.status, highest);
    EXPECT_EQ(batch.stored(), single.stored());
}

// ---------------------------------------------------------------- the line reader

std::vector<std::string> lines_of(const std::string& text, std::size_t cap, std::vector<line_status>* statuses) {
    line_input_text(text.data(), text.size());
    std::vector<std::string> lines;
    std::vector<char> buf(cap);
    for (;;) {
        std::size_t len = 0;
        line_status st = line_input_next(buf.data(), cap, len);
        if (st == LINE_END) break;
        statuses->push_back(st);
        lines.emplace_back(buf.data(), len);
    }
    return lines;
}

TEST(LineInput, SplitsDropsCarriageReturnsAndCutsLongLines) {
    struct row {
        std::string text;
        std::vector<std::string> lines;
        std::vector<line_status> statuses;
    } rows[] = {
        {"", {}, {}},
        {"\n", {""}, {LINE_OK}},
        {"a", {"a"}, {LINE_OK}},
        {"a\nbc\n", {"a", "bc"}, {LINE_OK, LINE_OK}},
        {"a\r\n\r\nb\r", {"a", "", "b\r"}, {LINE_OK, LINE_OK, LINE_OK}},
        {"a\r\r\n", {"a\r"}, {LINE_OK}},
        {"abcd\nabcde\nabcdef\n", {"abcd", "abcd", "abcd"}, {LINE_OK, LINE_TOO_LONG, LINE_TOO_LONG}},
        {"abcd\r\nab\rcd\n", {"abcd", "ab\rc"}, {LINE_OK, LINE_TOO_LONG}},
        {"abcdefgh", {"abcd"}, {LINE_TOO_LONG}},
        {bom, {}, {}},
        {bom + "a\n" + bom + "b", {"a", bom + "b"}, {LINE_OK, LINE_OK}},
        {bom + "abcde", {"abcd"}, {LINE_TOO_LONG}},
        {"\xEF\xBB" + std::string("a"), {"\xEF\xBB" + std::string("a")}, {LINE_OK}},
        {"\xEF" + std::string("a\xBB\xBF"), {"\xEF" + std::string("a\xBB\xBF")}, {LINE_OK}},
    };
    for (const row& c : rows) {
        std::vector<line_status> st;
        EXPECT_EQ(lines_of(c.text, 4, &st), c.lines) << c.text;
        EXPECT_EQ(st, c.statuses) << c.text;
    }
}

}  // namespace
