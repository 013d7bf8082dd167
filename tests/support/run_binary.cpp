#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "frontend/driver.h"
#include "platform/console.h"

const char* plovik_binary() { return PLOVIK_BINARY; }

namespace {

std::vector<char*> c_strings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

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

run_result run_binary(const run_spec& spec) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) posix_spawn_file_actions_addclose(&fa, fd);

    std::vector<std::string> argv_s;
#ifdef PLOVIK_EMULATOR
    // the emulator passes on the argv[0] asked for; it has no way to start
    // a program with no arguments at all, and an empty argv[0] stands in
    const char* program = PLOVIK_EMULATOR;
    argv_s = {PLOVIK_EMULATOR, "-0", spec.no_argv ? "" : spec.argv0, PLOVIK_EMULATED_BINARY};
    argv_s.insert(argv_s.end(), spec.args.begin(), spec.args.end());
#else
    const char* program = plovik_binary();
    if (!spec.no_argv) {
        argv_s.push_back(spec.argv0);
        argv_s.insert(argv_s.end(), spec.args.begin(), spec.args.end());
    }
#endif
    std::vector<std::string> env_s = spec.env;
    auto argv = c_strings(argv_s);
    auto envp = c_strings(env_s);
    pid_t pid;
    int rc = posix_spawn(&pid, program, &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) throw std::runtime_error("posix_spawn failed");

    run_result r{};
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    // a run that outlives its limit is killed, so that a hang fails its test
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(spec.timeout_ms);
    while (open_fds > 0) {
        int wait_ms = -1;
        if (!r.timed_out) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(pid, SIGKILL);
                r.timed_out = true;
            } else {
                wait_ms = int(left.count()) + 1;
            }
        }
        if (poll(fds, 2, wait_ms) <= 0) continue;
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
    int st = 0;
    waitpid(pid, &st, 0);
    r.signaled = WIFSIGNALED(st);
    r.status = r.signaled ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
    return r;
}

bool binary_gets_env([[maybe_unused]] const std::vector<std::string>& env) {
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
    run_result r{};
    r.status = run_plovik(static_cast<int>(argv_s.size()), argv.data(), envp.data());
    r.out = std::string(console_text(CON_OUT));
    r.err = std::string(console_text(CON_ERR));
    return r;
}
