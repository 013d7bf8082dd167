// A batch at a terminal: each result kept as soon as it is shown, the last
// one kept when an interrupt, a termination or a hang-up ends the batch,
// and the terminal's modes as they were after every way out of -i. Bytes on
// a pseudo-terminal; the screen as a person sees it is tmux_check.sh's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr auto deadline = std::chrono::seconds(20);  // for a loaded machine, an emulator

// A private memory folder.
struct state {
    std::string home = temp_dir();
    std::vector<std::string> env(const char* term) const {
        std::vector<std::string> e = {"XDG_STATE_HOME=" + home, "HOME=" + home};
        if (term != nullptr) e.push_back(std::string("TERM=") + term);
        return e;
    }
    // The value of the PLOVIK line of the memory file, or "(none)".
    std::string stored() const {
        std::ifstream in(home + "/plovik/environment", std::ios::binary);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("PLOVIK=", 0) == 0) return line.substr(7);
        return "(none)";
    }
    // The stored value once it is `want`, or what it is at the deadline: a
    // result is stored right after it is shown.
    std::string stored_once(const std::string& want) const {
        for (auto end = clock_type::now() + deadline; clock_type::now() < end;) {
            if (stored() == want) return want;
            usleep(1000);
        }
        return stored();
    }
    std::string history() const {
        std::ifstream in(home + "/plovik/history", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// The signals the tests send.
const int sent_signals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                            SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR};

// plovik on a pseudo-terminal: standard input from it or from a pipe,
// standard output to it or to a pipe, standard error to /dev/null or (with
// errors_here) to it. The test keeps its own descriptor of the terminal to
// read its modes after.
struct pty_run {
    int master = -1;
    int slave = -1;
    int in_pipe = -1;   // the writing end, when standard input is a pipe
    int out_pipe = -1;  // the reading end, when standard output is a pipe
    pid_t pid = -1;
    bool errors_here = false;
    std::vector<int> ignored;  // signals plovik starts ignoring, as nohup leaves SIGHUP
    std::string screen;        // what the terminal got
    std::string piped;         // what the output pipe got
    std::string missing;

    pty_run() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
            (slave = open(ptsname(master), O_RDWR | O_NOCTTY)) < 0)
            missing = std::string("no pseudo-terminals here: ") + std::strerror(errno);
    }
    ~pty_run() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {master, slave, in_pipe, out_pipe})
            if (fd >= 0) close(fd);
    }

    termios modes() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }

    void start(const std::vector<std::string>& args, const std::vector<std::string>& env_s, bool input_here = true,
               bool output_here = true) {
        int in_fds[2] = {-1, -1}, out_fds[2] = {-1, -1};
        if (!input_here) {
            ASSERT_EQ(pipe(in_fds), 0);
        }
        if (!output_here) {
            ASSERT_EQ(pipe(out_fds), 0);
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, input_here ? slave : in_fds[0], 0);
        posix_spawn_file_actions_adddup2(&fa, output_here ? slave : out_fds[1], 1);
        if (errors_here)
            posix_spawn_file_actions_adddup2(&fa, slave, 2);
        else
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        for (int fd : {master, slave, in_fds[0], in_fds[1], out_fds[0], out_fds[1]})
            if (fd > 2) posix_spawn_file_actions_addclose(&fa, fd);
        std::vector<std::string> argv_s = {"plovik"};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<std::string> env = env_s;
        std::vector<char*> argv = c_strings(argv_s), envp = c_strings(env);
        // the signals as the child starts with them: those in `ignored`
        // ignored (as they are here for the moment of the spawn), the others
        // at their default and none blocked, whatever this process was
        // started with
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t reset, none;
        sigemptyset(&reset);
        sigemptyset(&none);
        for (int sig : sent_signals)
            if (std::find(ignored.begin(), ignored.end(), sig) == ignored.end()) sigaddset(&reset, sig);
        posix_spawnattr_setsigdefault(&attr, &reset);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        std::vector<struct sigaction> before(ignored.size());
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        for (std::size_t i = 0; i < ignored.size(); ++i) sigaction(ignored[i], &ignore, &before[i]);
        if (posix_spawn(&pid, plovik_binary(), &fa, &attr, argv.data(), envp.data()) != 0) pid = -1;
        for (std::size_t i = 0; i < ignored.size(); ++i) sigaction(ignored[i], &before[i], nullptr);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&fa);
        if (!input_here) {
            close(in_fds[0]);
            in_pipe = in_fds[1];
        }
        if (!output_here) {
            close(out_fds[1]);
            out_pipe = out_fds[0];
        }
        ASSERT_GT(pid, 0);
    }

    // Reads what has come within 10 ms.
    void drain() {
        pollfd p[2] = {{master, POLLIN, 0}, {out_pipe, POLLIN, 0}};
        if (poll(p, out_pipe >= 0 ? 2 : 1, 10) <= 0) return;
        char buf[512];
        if (p[0].revents & POLLIN) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) screen.append(buf, std::size_t(n));
        }
        if (out_pipe >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
            ssize_t n = read(out_pipe, buf, sizeof buf);
            if (n > 0) piped.append(buf, std::size_t(n));
        }
    }

    // Whether the terminal shows `want` within the deadline.
    bool shows(const std::string& want) {
        for (auto end = clock_type::now() + deadline; clock_type::now() < end;) {
            if (screen.find(want) != std::string::npos) return true;
            drain();
        }
        return screen.find(want) != std::string::npos;
    }

    // Whether the editor's prompt comes after `shown` within the deadline:
    // the editor then reads the terminal in raw mode. Keys typed before it
    // reach a terminal in its usual mode, which takes Ctrl-C and Ctrl-D
    // itself.
    bool prompt_after(const std::string& shown) {
        if (!shows(shown)) return false;
        const std::size_t at = screen.find(shown) + shown.size();
        for (auto end = clock_type::now() + deadline; clock_type::now() < end;) {
            if (screen.find("> ", at) != std::string::npos) return true;
            drain();
        }
        return false;
    }

    // Whether the editor reads the next line in raw mode within the
    // deadline: it turned bracketed paste on again after offset `from` of
    // the screen (which it does once the terminal is raw), drew its prompt
    // after that, and has not turned it off since. Keys typed then reach
    // the editor, not the terminal's own line.
    bool reading_after(std::size_t from) {
        for (auto end = clock_type::now() + deadline; clock_type::now() < end;) {
            const std::size_t on = screen.rfind("\x1b[?2004h");
            if (on != std::string::npos && on >= from && screen.find("\x1b[?2004l", on) == std::string::npos &&
                screen.find("> ", on) != std::string::npos)
                return true;
            drain();
        }
        return false;
    }

    void type(const std::string& keys) {
        int fd = in_pipe >= 0 ? in_pipe : master;
        ASSERT_EQ(write(fd, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    // Types more than the terminal holds: written as it is read, what it
    // shows read meanwhile; false when not all of it went within the
    // deadline.
    bool type_long(const std::string& keys) {
        std::size_t at = 0;
        for (auto end = clock_type::now() + deadline; at < keys.size() && clock_type::now() < end;) {
            pollfd p = {master, POLLOUT, 0};
            if (poll(&p, 1, 10) > 0 && (p.revents & POLLOUT)) {
                const int flags = fcntl(master, F_GETFL);
                fcntl(master, F_SETFL, flags | O_NONBLOCK);
                const ssize_t n = write(master, keys.data() + at, std::min<std::size_t>(keys.size() - at, 4096));
                fcntl(master, F_SETFL, flags);
                if (n > 0) at += std::size_t(n);
            }
            drain();
        }
        return at == keys.size();
    }

    // The exit status (128 + the signal for a process a signal ended), or
    // -1 when it did not end within the deadline.
    int status() {
        for (auto end = clock_type::now() + deadline; clock_type::now() < end;) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                drain();
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            drain();
        }
        return -1;
    }
};

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

struct signal_case {
    const char* name;
    int sig;
};
const signal_case stop_cases[] = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}};

// A run in the background of a terminal that stops background writers
// (stty tostop) is stopped by SIGTTOU when it writes its result: it lets go
// of the memory's lock first, so that another run stores at once. The run
// is started by a session leader of the terminal's own, in a process group
// of its own, which is not the terminal's foreground.
TEST(Terminal, ABackgroundRunStoppedForOutputHoldsNoLock) {
    state s;
    ASSERT_EQ(::mkdir((s.home + "/plovik").c_str(), 0700), 0);
    { std::ofstream(s.home + "/plovik/environment", std::ios::binary) << "PLOVIK=5\n"; }
    ::chmod((s.home + "/plovik/environment").c_str(), 0600);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminals here";
    std::string slave_name = ptsname(master);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    std::vector<std::string> argv_s = {"plovik", "-q", "@+1"};
    std::vector<std::string> env_s = s.env("xterm");
    std::vector<char*> argv = c_strings(argv_s), envp = c_strings(env_s);
    const char* binary = plovik_binary();
    pid_t leader = fork();
    ASSERT_GE(leader, 0);
    if (leader == 0) {
        // the session leader: the terminal its controlling one, its group the foreground
        close(report[0]);
        int tty = -1;
        termios t{};
        if (setsid() < 0 || (tty = open(slave_name.c_str(), O_RDWR)) < 0 || ioctl(tty, TIOCSCTTY, 0) != 0 ||
            tcgetattr(tty, &t) != 0)
            _exit(2);
        t.c_lflag |= TOSTOP;
        if (tcsetattr(tty, TCSANOW, &t) != 0) _exit(2);
        pid_t run = fork();
        if (run == 0) {
            setpgid(0, 0);  // a background group
            signal(SIGTTOU, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(tty, 1);
            dup2(null_fd, 2);
            execve(binary, argv.data(), envp.data());
            _exit(127);
        }
        setpgid(run, run);
        int st = 0;
        // what became of the run: stopped (by SIGTTOU, when it wrote) or ended
        pid_t got = waitpid(run, &st, WUNTRACED);
        int what[2] = {int(run), got == run && WIFSTOPPED(st) ? WSTOPSIG(st) : -1};
        if (write(report[1], what, sizeof what) != ssize_t(sizeof what)) _exit(2);
        waitpid(run, &st, 0);  // until the test ends it
        _exit(0);
    }
    close(report[1]);
    int what[2] = {-1, -1};
    pollfd p = {report[0], POLLIN, 0};
    bool reported = poll(&p, 1, int(std::chrono::milliseconds(deadline).count())) == 1 &&
                    read(report[0], what, sizeof what) == ssize_t(sizeof what);
    close(report[0]);
    if (reported) {
        EXPECT_EQ(what[1], SIGTTOU) << "the run was not stopped for its output";
        // no lock held: the folder's lock is free, and another run stores
        int folder = open((s.home + "/plovik").c_str(), O_RDONLY | O_DIRECTORY);
        EXPECT_EQ(flock(folder, LOCK_EX | LOCK_NB), 0) << "the stopped run holds the lock";
        close(folder);
        run_spec spec;
        spec.args = {"-q", "7"};
        spec.env = s.env(nullptr);
        run_result r = run_binary(spec);
        EXPECT_EQ(r.out, "7 = 7\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(s.stored(), "7");
    } else {
        ADD_FAILURE() << "the session leader told nothing within the deadline";
    }
    if (what[0] > 0) kill(what[0], SIGKILL);
    kill(leader, SIGKILL);
    waitpid(leader, nullptr, 0);
    close(master);
}

// --stdin at a terminal killed after a result: the result is in the memory,
// and the status tells of the signal.
TEST(Terminal, StdinKilledAfterAResultKeepsIt) {
    for (const signal_case& c : stop_cases) {
        SCOPED_TRACE(c.name);
        state s;
        pty_run t;
        if (!t.missing.empty()) GTEST_SKIP() << t.missing;
        t.start({"-q", "--stdin"}, s.env("xterm"));
        t.type("6*7\n");
        ASSERT_TRUE(t.shows("6*7 = 42\r\n")) << t.screen;
        EXPECT_EQ(s.stored_once("42"), "42");  // as soon as it was shown
        ASSERT_EQ(kill(t.pid, c.sig), 0);
        EXPECT_EQ(t.status(), 128 + c.sig);
        EXPECT_EQ(s.stored(), "42");
    }
}

// A batch whose input is no terminal stores at its end; a signal that ends
// it early stores the last result first.
TEST(Terminal, BatchFromAPipeKilledKeepsItsLastResult) {
    for (const signal_case& c : stop_cases) {
        SCOPED_TRACE(c.name);
        state s;
        pty_run t;
        if (!t.missing.empty()) GTEST_SKIP() << t.missing;
        t.start({"-q", "--stdin"}, s.env(nullptr), false, true);
        t.type("2^10\n");
        ASSERT_TRUE(t.shows("2^10 = 1024\r\n")) << t.screen;
        EXPECT_EQ(s.stored(), "(none)");
        ASSERT_EQ(kill(t.pid, c.sig), 0);
        EXPECT_EQ(t.status(), 128 + c.sig);
        EXPECT_EQ(s.stored(), "1024");
    }
}

// A stop signal that the batch was started ignoring stays ignored: the
// batch goes on and stores at its end. The others still end it.
TEST(Terminal, ASignalIgnoredAtTheStartStaysIgnored) {
    struct row {
        const char* what;
        int ignored;
        int sent;
        int status;  // -1: the batch goes on
    } rows[] = {
        {"SIGHUP ignored", SIGHUP, SIGHUP, -1},
        {"SIGINT ignored", SIGINT, SIGINT, -1},
        {"SIGTERM ignored", SIGTERM, SIGTERM, -1},
        {"SIGHUP ignored, SIGINT", SIGHUP, SIGINT, 130},
        {"SIGHUP ignored, SIGTERM", SIGHUP, SIGTERM, 143},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        state s;
        pty_run t;
        if (!t.missing.empty()) GTEST_SKIP() << t.missing;
        t.ignored = {c.ignored};
        t.start({"-q", "--stdin"}, s.env(nullptr), false, true);
        t.type("2^10\n");
        ASSERT_TRUE(t.shows("2^10 = 1024\r\n")) << t.screen;
        // the signal is there before the next line: a batch that takes it
        // stops before that line's result
        ASSERT_EQ(kill(t.pid, c.sent), 0);
        if (c.status >= 0) {
            EXPECT_EQ(t.status(), c.status);
            EXPECT_EQ(s.stored(), "1024");
            continue;
        }
        t.type("3*@\n");
        EXPECT_TRUE(t.shows("3*@ = 3072\r\n")) << t.screen;
        close(t.in_pipe);
        t.in_pipe = -1;
        EXPECT_EQ(t.status(), 0);
        EXPECT_EQ(s.stored(), "3072");
    }
}

// Where in the kernel the process waits ("0" or "" when it runs).
std::string waiting_in(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An interrupted batch stores its last result before it ends, and may have
// to wait for the memory's lock to do so; a second interrupt meanwhile
// ends it at once, as the default action of the signal, storing nothing.
TEST(Terminal, ASecondInterruptEndsABatchWaitingToStore) {
    if (under_emulator()) GTEST_SKIP() << "the emulator's calls hide where the run waits";
    // The second interrupt must come before the batch's wait for the lock
    // can have ended: a trial where this process was held up that long
    // (a loaded machine) tells nothing, and is made again.
    const auto wait_bound = std::chrono::milliseconds(1900);
    for (auto give_up = clock_type::now() + std::chrono::seconds(60);;) {
        state s;
        ASSERT_EQ(mkdir((s.home + "/plovik").c_str(), 0700), 0);
        int folder = open((s.home + "/plovik").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        ASSERT_EQ(flock(folder, LOCK_EX), 0);  // as another run that stores holds it
        pty_run t;
        if (!t.missing.empty()) GTEST_SKIP() << t.missing;
        t.errors_here = true;
        t.start({"-q", "--stdin"}, s.env(nullptr), false, true);
        t.type("2^10\n");
        ASSERT_TRUE(t.shows("2^10 = 1024\r\n")) << t.screen;
        const auto first = clock_type::now();
        ASSERT_EQ(kill(t.pid, SIGINT), 0);
        // the batch took the first interrupt once it sleeps between its
        // tries for the lock
        int st = 0;
        bool ended = false, waiting = false;
        for (auto end = clock_type::now() + deadline; !ended && !waiting && clock_type::now() < end; usleep(500)) {
            waiting = waiting_in(t.pid).find("nanosleep") != std::string::npos;
            ended = !waiting && waitpid(t.pid, &st, WNOHANG) == t.pid;
        }
        ASSERT_TRUE(ended || waiting) << "the batch neither ended nor came to wait for the lock";
        if (waiting) {
            ASSERT_EQ(kill(t.pid, SIGINT), 0);
        }
        const bool in_time = clock_type::now() - first < wait_bound;
        for (auto end = clock_type::now() + deadline; !ended && clock_type::now() < end; usleep(1000))
            ended = waitpid(t.pid, &st, WNOHANG) == t.pid;
        ASSERT_TRUE(ended) << "the batch did not end";
        t.pid = -1;
        t.drain();
        close(folder);
        if (!in_time && clock_type::now() < give_up) continue;
        if (!in_time) GTEST_SKIP() << "the machine was too slow for the interrupt to come in time";
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGINT)
            << "the batch ended with status " << (WIFEXITED(st) ? WEXITSTATUS(st) : -1) << ": " << t.screen;
        EXPECT_EQ(t.screen, "2^10 = 1024\r\n");
        EXPECT_EQ(s.stored(), "(none)");
        break;
    }
}

// Every way out of the editor leaves the terminal's modes as they were.
TEST(Terminal, EditorRestoresTheModesWhicheverWayItEnds) {
    struct way_out {
        const char* what;
        std::string keys;   // after the line 6*7
        const char* shown;  // what they show before the next prompt, or ""
        const char* then;   // keys typed at that prompt
        int sig;            // sent after the keys, or 0
        int status;
    };
    const way_out cases[] = {
        {"Ctrl-D", "\x04", "", "", 0, 0},
        // at the prompt a line's status is what it shows: the session ends with 0
        {"a report, then Ctrl-D", "1+\r", "^\r\n", "\x04", 0, 0},
        {"a trap's report, then Ctrl-D", "1E308*10\r", "overflow", "\x04", 0, 0},
        {"a line too long, then Ctrl-D", std::string(300, '1') + "\r", "^\r\n", "\x04", 0, 0},
        {"Ctrl-C drops a line, then Ctrl-D", "2+\x03\x04", "", "", 0, 0},
        {"Ctrl-D inside an escape sequence", "\x1b[1\x04", "", "", 0, 0},
        {"Ctrl-D after Escape", "\x1b\x04", "", "", 0, 0},
        {"SIGINT", "", "", "", SIGINT, 130},
        {"SIGTERM", "", "", "", SIGTERM, 143},
        {"SIGHUP", "", "", "", SIGHUP, 129},
        {"SIGQUIT", "", "", "", SIGQUIT, 128 + SIGQUIT},
        {"SIGUSR1", "", "", "", SIGUSR1, 128 + SIGUSR1},
        {"SIGUSR2", "", "", "", SIGUSR2, 128 + SIGUSR2},
        {"SIGALRM", "", "", "", SIGALRM, 128 + SIGALRM},
        {"SIGVTALRM", "", "", "", SIGVTALRM, 128 + SIGVTALRM},
        {"SIGPROF", "", "", "", SIGPROF, 128 + SIGPROF},
        {"SIGXCPU", "", "", "", SIGXCPU, 128 + SIGXCPU},
        {"SIGPWR", "", "", "", SIGPWR, 128 + SIGPWR},
        {"SIGUSR1 mid-line", "1+", "", "", SIGUSR1, 128 + SIGUSR1},
    };
    // a signal whose default dumps core dumps none here
    struct rlimit core_before;
    getrlimit(RLIMIT_CORE, &core_before);
    struct rlimit no_core = core_before;
    no_core.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &no_core);
    for (const way_out& c : cases) {
        SCOPED_TRACE(c.what);
        state s;
        pty_run t;
        if (!t.missing.empty()) GTEST_SKIP() << t.missing;
        const termios before = t.modes();
        t.errors_here = true;
        t.start({"-q", "-i"}, s.env("xterm"));
        ASSERT_TRUE(t.shows("> ")) << t.screen;
        t.type("6*7\r");
        ASSERT_TRUE(t.prompt_after("6*7 = 42\r\n")) << t.screen;
        EXPECT_EQ(s.stored_once("42"), "42");
        t.type(c.keys);
        if (c.shown[0] != '\0') {
            ASSERT_TRUE(t.prompt_after(c.shown)) << t.screen;
            t.type(c.then);
        }
        if (c.sig != 0) {
            ASSERT_EQ(kill(t.pid, c.sig), 0);
        }
        int status = t.status();
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(same_modes(before, t.modes()));
        // bracketed paste off after it was last turned on
        EXPECT_GT(t.screen.rfind("\x1b[?2004l"), t.screen.rfind("\x1b[?2004h")) << t.screen;
        EXPECT_EQ(s.stored(), "42");
    }
    setrlimit(RLIMIT_CORE, &core_before);
}

// A blank line at the prompt does nothing: no report, no output (not even
// --terse's empty line), nothing in the history.
TEST(Terminal, ABlankLineAtThePromptDoesNothing) {
    struct row {
        const char* what;
        const char* keys;
    } rows[] = {{"empty", "\r"}, {"blanks", "   \r"}, {"a pasted tab and blank", "\x1b[200~\t \x1b[201~\r"}};
    struct mode {
        const char* option;
        const char* first;  // what 6*7 shows
        const char* then;   // what 2 shows
    } modes[] = {{"-q", "6*7 = 42\r\n", "2 = 2\r\n"}, {"--terse", "42\r\n", "2\r\n"}};
    for (const mode& m : modes)
        for (const row& c : rows) {
            SCOPED_TRACE(std::string(m.option) + ", " + c.what);
            state s;
            pty_run t;
            if (!t.missing.empty()) GTEST_SKIP() << t.missing;
            t.errors_here = true;
            t.start({m.option, "-i"}, s.env("xterm"));
            ASSERT_TRUE(t.shows("> ")) << t.screen;
            t.type("6*7\r");
            ASSERT_TRUE(t.prompt_after(m.first)) << t.screen;
            const std::size_t from = t.screen.find(m.first) + std::strlen(m.first);
            // each line typed once the editor reads the next: typed earlier, it
            // would reach the terminal's own line, which echoes it (with
            // --terse, "2" then shows as its result does)
            const std::size_t before_blank = t.screen.size();
            t.type(c.keys);
            ASSERT_TRUE(t.reading_after(before_blank)) << t.screen;
            const std::size_t before_two = t.screen.size();
            t.type("2\r");
            ASSERT_TRUE(t.reading_after(before_two)) << t.screen;
            ASSERT_NE(t.screen.find(m.then, before_two), std::string::npos) << t.screen;
            const std::string between = t.screen.substr(from, t.screen.find(m.then, before_two) - from);
            // what the run writes comes while the editor is away, between
            // bracketed paste off and on again: nothing there before 2
            for (std::size_t off = between.find("\x1b[?2004l"); off != std::string::npos;
                 off = between.find("\x1b[?2004l", off + 1)) {
                const std::size_t on = between.find("\x1b[?2004h", off);
                if (on == std::string::npos) break;  // the line 2 being run
                EXPECT_EQ(between.substr(off + 8, on - off - 8), "") << between;
            }
            t.type("\x04");
            EXPECT_EQ(t.status(), 0);
            EXPECT_EQ(s.history(), "6*7\n2\n");
        }
}

// A line longer than a line may be, typed or pasted at the prompt, gives
// what it gives through --stdin: error 25 and its report, not the value of
// the part that fits. The bell rings once for it and what is dropped is
// not drawn, however long the paste.
TEST(Terminal, ALineTooLongAtThePromptIsAsThroughStdin) {
    std::string sum = "100";
    for (int i = 101; i < 190; ++i) sum.append("+").append(std::to_string(i));
    std::string huge;
    for (int i = 0; i < 500000; ++i) huge += "1+";
    huge += "1";
    struct row {
        const char* what;
        const std::string* line;
        bool pasted;
    } rows[] = {{"typed", &sum, false}, {"pasted", &sum, true}, {"a paste of a megabyte", &huge, true}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        run_spec spec;
        spec.args = {"-q", "--stdin"};
        spec.env = base_env();
        spec.has_input = true;
        spec.input = *c.line + "\n";
        const run_result through_stdin = run_binary(spec);
        ASSERT_NE(through_stdin.out.find("error number 25"), std::string::npos) << through_stdin.out;
        std::string report;
        for (char ch : through_stdin.out) {
            if (ch == '\n') report.push_back('\r');
            report.push_back(ch);
        }
        state s;
        pty_run t;
        if (!t.missing.empty()) GTEST_SKIP() << t.missing;
        t.errors_here = true;
        t.start({"-q", "-i"}, s.env("xterm"));
        ASSERT_TRUE(t.shows("> ")) << t.screen;
        const std::string keys = c.pasted ? "\x1b[200~" + *c.line + "\r\x1b[201~" : *c.line + "\r";
        ASSERT_TRUE(t.type_long(keys)) << t.screen.substr(0, 2000);
        ASSERT_TRUE(t.prompt_after(report)) << t.screen.substr(0, 2000);
        EXPECT_EQ(std::count(t.screen.begin(), t.screen.end(), '\a'), 1);
        // the part that fits drawn at most once a byte, the rest not at all
        if (c.line->size() > 100000) {
            EXPECT_LT(t.screen.size(), 65536u) << "the dropped part drawn";
        }
        t.type("\x04");
        EXPECT_EQ(t.status(), 0);
        EXPECT_EQ(s.history(), "");  // no line that the history could give back whole
    }
}

// Where standard output is no terminal, -i is --stdin: no prompt, no
// escape byte, the same bytes. On a terminal that takes no escapes
// (TERM=dumb, unset, empty, or a name the terminal database lacks) -i writes its prompt alone before each line,
// the terminal itself echoing what is typed: no escape byte either, and
// the same results.
TEST(Terminal, WithoutATerminalToDrawOnPlainPromptOrStdin) {
    struct setting {
        const char* what;
        const char* term;
        bool output_here;
    };
    const setting cases[] = {
        {"output to a pipe", "xterm", false},
        {"TERM=dumb", "dumb", true},
        {"TERM unset", nullptr, true},
        {"TERM empty", "", true},
        {"TERM unknown", "plovik-no-such-terminal", true},
    };
    bool database = false;  // without one every name is taken as known
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo",
                            "/usr/share/lib/terminfo", "/usr/local/share/terminfo"})
        database = database || access(dir, X_OK) == 0;
    for (const setting& c : cases) {
        SCOPED_TRACE(c.what);
        if (!database && c.term != nullptr && std::strcmp(c.term, "plovik-no-such-terminal") == 0) continue;
        std::string got[2];
        int status[2];
        const char* const modes[] = {"-i", "--stdin"};
        for (int m = 0; m < 2; ++m) {
            state s;
            pty_run t;
            if (!t.missing.empty()) GTEST_SKIP() << t.missing;
            t.start({"-q", modes[m]}, s.env(c.term), true, c.output_here);
            if (m == 0 && c.output_here) {
                ASSERT_TRUE(t.shows("> ")) << t.screen;
            }
            if (c.output_here) {  // a line at a time, so that its echo comes before its answer
                t.type("1+2\n");
                ASSERT_TRUE(t.shows("1+2 = 3\r\n" + std::string(m == 0 ? "> " : ""))) << t.screen;
                t.type("@*2\n");
                ASSERT_TRUE(t.shows("@*2 = 6\r\n")) << t.screen;
            } else {
                t.type("1+2\n@*2\n");
            }
            t.type("\x04");
            status[m] = t.status();
            got[m] = c.output_here ? t.screen : t.piped;
            EXPECT_EQ(s.history(), "");  // the history is the editor's alone
        }
        EXPECT_EQ(status[0], 0);
        EXPECT_EQ(status[1], 0);
        EXPECT_EQ(got[0].find('\x1b'), std::string::npos) << got[0];
        EXPECT_NE(got[0].find("@*2 = 6"), std::string::npos) << got[0];
        if (!c.output_here) {
            EXPECT_EQ(got[0], got[1]);
            continue;
        }
        // a prompt before each line read, then the line as the terminal echoes it
        EXPECT_EQ(got[0], "> 1+2\r\n1+2 = 3\r\n> @*2\r\n@*2 = 6\r\n> \r\n") << got[0];
        EXPECT_EQ(got[1], "1+2\r\n1+2 = 3\r\n@*2\r\n@*2 = 6\r\n") << got[1];
    }
}

// The history keeps the last 500 lines: a longer file is cut to them at the
// next line entered, the newest last; Up recalls the file's last line.
TEST(Terminal, HistoryKeepsTheLastLines) {
    state s;
    ASSERT_EQ(mkdir((s.home + "/plovik").c_str(), 0700), 0);
    {
        std::ofstream h(s.home + "/plovik/history", std::ios::binary);
        for (int i = 0; i < 600; ++i) h << "1+" << i << "\n";
    }
    chmod((s.home + "/plovik/history").c_str(), 0600);
    pty_run t;
    if (!t.missing.empty()) GTEST_SKIP() << t.missing;
    t.start({"-q", "-i"}, s.env("xterm"));
    ASSERT_TRUE(t.shows("> ")) << t.screen;
    t.type("\x1b[A\r");  // Up, Enter
    ASSERT_TRUE(t.prompt_after("1+599 = 600\r\n")) << t.screen;
    t.type("7\r");
    ASSERT_TRUE(t.prompt_after("7 = 7\r\n")) << t.screen;
    t.type("\x04");
    EXPECT_EQ(t.status(), 0);
    std::string want;
    for (int i = 101; i < 600; ++i) want += "1+" + std::to_string(i) + "\n";
    want += "7\n";
    EXPECT_EQ(s.history(), want);
}

// Two prompts past the cap: each rewrite keeps the lines the other added.
TEST(Terminal, TwoPromptsPastTheCapKeepEachOthersLines) {
    state s;
    ASSERT_EQ(mkdir((s.home + "/plovik").c_str(), 0700), 0);
    std::string before;
    for (int i = 1; i <= 500; ++i) before += "9+" + std::to_string(i) + "\n";
    { std::ofstream(s.home + "/plovik/history", std::ios::binary) << before; }
    chmod((s.home + "/plovik/history").c_str(), 0600);
    pty_run a, b;
    if (!a.missing.empty() || !b.missing.empty()) GTEST_SKIP() << a.missing << b.missing;
    a.start({"-q", "-i"}, s.env("xterm"));
    b.start({"-q", "-i"}, s.env("xterm"));
    ASSERT_TRUE(a.shows("> ")) << a.screen;
    ASSERT_TRUE(b.shows("> ")) << b.screen;
    a.type("111+1\r");
    ASSERT_TRUE(a.prompt_after("111+1 = 112\r\n")) << a.screen;
    b.type("222+2\r");
    ASSERT_TRUE(b.prompt_after("222+2 = 224\r\n")) << b.screen;
    a.type("\x04");
    b.type("\x04");
    EXPECT_EQ(a.status(), 0);
    EXPECT_EQ(b.status(), 0);
    std::string want = before.substr(before.find("9+3\n")) + "111+1\n222+2\n";
    EXPECT_TRUE(s.history() == want) << "the history lost lines; its end: "
                                     << s.history().substr(s.history().size() > 40 ? s.history().size() - 40 : 0);
}

// A line that the history file has no room for (a full disk, here a file
// size limit a few bytes past its end) is not written at all: no part of
// it is left for the next line to be glued onto.
TEST(Terminal, AHistoryLineWithoutRoomLeavesNoPart) {
    state s;
    ASSERT_EQ(mkdir((s.home + "/plovik").c_str(), 0700), 0);
    const std::string before = "1+1\n2+2\n";
    { std::ofstream(s.home + "/plovik/history", std::ios::binary) << before; }
    chmod((s.home + "/plovik/history").c_str(), 0600);
    {
        pty_run t;
        if (!t.missing.empty()) GTEST_SKIP() << t.missing;
        // the limit for the moment of the start, which the run inherits
        rlimit was;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
        rlimit tight = was;
        tight.rlim_cur = before.size() + 3;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
        t.start({"-q", "-i"}, s.env("xterm"));
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &was), 0);
        ASSERT_TRUE(t.shows("> ")) << t.screen;
        t.type("12399+1\r");
        ASSERT_TRUE(t.prompt_after("12399+1 = 12400\r\n")) << t.screen;
        t.type("\x04");
        EXPECT_EQ(t.status(), 0);
        EXPECT_EQ(s.history(), before);
    }
    pty_run t;
    t.start({"-q", "-i"}, s.env("xterm"));
    ASSERT_TRUE(t.shows("> ")) << t.screen;
    t.type("5\r");
    ASSERT_TRUE(t.prompt_after("5 = 5\r\n")) << t.screen;
    t.type("\x04");
    EXPECT_EQ(t.status(), 0);
    EXPECT_EQ(s.history(), before + "5\n");
}

// A history file that is a link, or that others may write, is neither read
// nor written, as the memory file would not be.
TEST(Terminal, HistoryFollowsTheMemoryFilesRules) {
    struct hostile {
        const char* what;
        bool link;
        mode_t mode;
    };
    const hostile cases[] = {{"a link", true, 0600}, {"group-writable", false, 0620}, {"world-writable", false, 0602}};
    for (const hostile& c : cases) {
        SCOPED_TRACE(c.what);
        state s;
        ASSERT_EQ(mkdir((s.home + "/plovik").c_str(), 0700), 0);
        const std::string target = c.link ? s.home + "/elsewhere" : s.home + "/plovik/history";
        {
            std::ofstream h(target, std::ios::binary);
            h << "6*6\n";
        }
        chmod(target.c_str(), c.mode);
        if (c.link) {
            ASSERT_EQ(symlink(target.c_str(), (s.home + "/plovik/history").c_str()), 0);
        }
        pty_run t;
        if (!t.missing.empty()) GTEST_SKIP() << t.missing;
        t.start({"-q", "-i"}, s.env("xterm"));
        ASSERT_TRUE(t.shows("> ")) << t.screen;
        t.type("\x1b[A2\r");  // Up finds nothing to recall
        ASSERT_TRUE(t.prompt_after("2 = 2\r\n")) << t.screen;
        t.type("\x04");
        EXPECT_EQ(t.status(), 0);
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "6*6\n");
        EXPECT_EQ(s.stored(), "2");
    }
}

}  // namespace
