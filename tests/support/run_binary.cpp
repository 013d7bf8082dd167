#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "frontend/driver.h"
#include "platform/console.h"
#include "platform/line_input.h"

const char* plovik_binary() { return PLOVIK_BINARY; }

std::vector<char*> c_strings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

namespace {

struct temp_root {
    std::string path;
    ~temp_root() {
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};

temp_root root;

}  // namespace

std::string temp_dir() {
    if (root.path.empty()) {
        // the memory is used only when neither group nor others may write
        // it: the folders and files the tests lay must not depend on the
        // caller's umask (002 would make them all group-writable)
        ::umask(022);
        char tmpl[] = "/tmp/plovik-test-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
        root.path = tmpl;
    }
    static int counter = 0;
    std::string dir = root.path + "/d" + std::to_string(counter++);
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<std::string> base_env() {
    const std::string state = temp_dir();
    return {"XDG_STATE_HOME=" + state, "HOME=" + state};
}

run_result run_binary(const run_spec& spec) { return run_program(plovik_binary(), spec); }

run_result run_program(const char* path, const run_spec& spec) {
    std::signal(SIGPIPE, SIG_IGN);  // a child that stops reading its input fails the write, not this process
    int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
    // close-on-exec, so that a run that another thread starts meanwhile
    // holds no end of these pipes (the child's copies, made by dup2, stay)
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (spec.has_input && pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (spec.stdout_file.empty())
        posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    else
        posix_spawn_file_actions_addopen(&fa, 1, spec.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    if (spec.has_input)
        posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
    else if (!spec.stdin_file.empty())
        posix_spawn_file_actions_addopen(&fa, 0, spec.stdin_file.c_str(), O_RDONLY, 0);
    else if (spec.stdin_closed)
        posix_spawn_file_actions_addclose(&fa, 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]})
        if (fd >= 0) posix_spawn_file_actions_addclose(&fa, fd);

    // the program, or a copy of it that spec.binary names; another program as it is
    const bool under_test = std::strcmp(path, plovik_binary()) == 0;
    const char* program = under_test && !spec.binary.empty() ? spec.binary.c_str() : path;
    std::vector<std::string> argv_s;
#ifdef PLOVIK_EMULATOR
    // the emulator passes on the argv[0] asked for; it has no way to start
    // a program with no arguments at all, and an empty argv[0] stands in
    if (under_test) {
        argv_s = {PLOVIK_EMULATOR, "-0", spec.no_argv ? "" : spec.argv0,
                  spec.binary.empty() ? PLOVIK_EMULATED_BINARY : spec.binary};
        argv_s.insert(argv_s.end(), spec.args.begin(), spec.args.end());
        program = PLOVIK_EMULATOR;
    }
#endif
    if (argv_s.empty() && !spec.no_argv) {
        argv_s.push_back(spec.argv0);
        argv_s.insert(argv_s.end(), spec.args.begin(), spec.args.end());
    }
    std::vector<std::string> env_s = spec.env;
    auto argv = c_strings(argv_s);
    auto envp = c_strings(env_s);
    pid_t pid;
    int rc = posix_spawn(&pid, program, &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (in_pipe[0] >= 0) close(in_pipe[0]);
    if (rc != 0) throw std::runtime_error("posix_spawn failed");

    run_result r{};
    // the input is written as the child reads it, between reads of its output
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    if (in_fd >= 0) fcntl(in_fd, F_SETFL, O_NONBLOCK);
    if (in_fd >= 0 && spec.input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    if (!spec.stdout_file.empty()) {  // nothing writes to the pipe
        close(fds[0].fd);
        fds[0].fd = -1;
        --open_fds;
    }
    // a run that outlives its limit is killed, so that a hang fails its test;
    // under an emulator, which many runs at once slow down a good deal, the
    // limit is six times as long
#ifdef PLOVIK_EMULATOR
    constexpr int slowdown = 6;
#else
    constexpr int slowdown = 1;
#endif
    // Once it is killed, what it has written is read for a short grace and
    // no longer: a process it started may still hold the pipes open.
    constexpr auto grace = std::chrono::seconds(2);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(spec.timeout_ms) * slowdown;
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (r.timed_out) break;
            kill(pid, SIGKILL);
            r.timed_out = true;
            deadline = std::chrono::steady_clock::now() + grace;
            left = grace;
        }
        int wait_ms = int(left.count()) + 1;
        fds[2].fd = in_fd;
        if (poll(fds, 3, wait_ms) <= 0) continue;
        if (in_fd >= 0 && fds[2].revents != 0) {
            ssize_t n = (fds[2].revents & POLLOUT) != 0
                            ? write(in_fd, spec.input.data() + written, spec.input.size() - written)
                            : -1;
            if (n > 0) written += std::size_t(n);
            if (n < 0 && errno != EAGAIN) written = spec.input.size();  // the child stopped reading
            if (written == spec.input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (int i = 0; i < 2; ++i)
        if (fds[i].fd >= 0) close(fds[i].fd);
    if (in_fd >= 0) close(in_fd);
    int st = 0;
    waitpid(pid, &st, 0);
    r.signaled = WIFSIGNALED(st);
    r.status = r.signaled ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
    if (under_test) {
        r.out = line_ends(std::move(r.out));
        r.err = line_ends(std::move(r.err));
    }
    return r;
}

bool windows_binary() {
#ifdef PLOVIK_WINDOWS_BINARY
    return true;
#else
    return false;
#endif
}

std::string line_ends(std::string text) {
    if (!windows_binary()) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return out;
}

bool under_emulator() {
#ifdef PLOVIK_EMULATOR
    return true;
#else
    return false;
#endif
}

bool binary_gets_env(const std::vector<std::string>& env) {
    // exec takes at most 128 KiB in one string, its NUL included
    for (const std::string& e : env)
        if (e.size() >= 128 * 1024) return false;
#ifdef PLOVIK_EMULATOR
    std::set<std::string> names;
    for (const std::string& e : env)
        if (!names.insert(e.substr(0, e.find('='))).second) return false;
#endif
    return true;
}

run_result run_in_process(const run_spec& spec) {
    std::vector<std::string> argv_s;
    if (!spec.no_argv) {
        argv_s.push_back(spec.argv0);
        argv_s.insert(argv_s.end(), spec.args.begin(), spec.args.end());
    }
    std::vector<std::string> env_s = spec.env;
    auto argv = c_strings(argv_s);
    auto envp = c_strings(env_s);
    console_open(true);
    line_input_text(spec.input.data(), spec.has_input ? spec.input.size() : 0);
    // all of both streams, however long
    static run_result* collecting;
    run_result r{};
    collecting = &r;
    console_capture_sink([](console_stream s, const char* text, std::size_t len) {
        (s == CON_OUT ? collecting->out : collecting->err).append(text, len);
    });
    r.status = run_plovik(static_cast<int>(argv_s.size()), argv.data(), envp.data());
    console_flush();
    console_capture_sink(nullptr);
    r.out = line_ends(std::move(r.out));
    r.err = line_ends(std::move(r.err));
    return r;
}
