/* Runs a command under ptrace, following every process and thread it
 * starts, and kills the process that first writes to a file whose path
 * ends with SUFFIX: it lets the write begin, waits DELAY_US microseconds,
 * and sends SIGKILL to the whole process, as a crash or wineserver -k
 * would end it in the middle of its write. A Linux program for the host,
 * which runs wine and the Windows build under it.
 *
 *   kill_in_write SUFFIX DELAY_US SECONDS command [arg...]
 *
 * Exits 0 when it killed a writer, 1 when the command ended with no such
 * write, 2 when SECONDS passed first (then it kills the command) or the
 * command could not be started, 3 when this system lets no process be
 * traced so. */
#define _GNU_SOURCE
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

/* Whether the call is one that writes a file at a descriptor. */
static int writes(unsigned long long nr) {
    return nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_writev || nr == SYS_pwritev || nr == SYS_pwritev2;
}

/* Whether the descriptor fd of the thread pid names a path ending with suffix. */
static int names(pid_t pid, unsigned long long fd, const char *suffix) {
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/%d/fd/%llu", (int)pid, fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = '\0';
    size_t k = strlen(suffix);
    return (size_t)n >= k && strcmp(target + n - k, suffix) == 0;
}

/* The process (thread group) of a thread. */
static pid_t group_of(pid_t pid) {
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    pid_t tgid = pid;
    if (f == NULL) return tgid;
    while (fgets(line, sizeof line, f) != NULL)
        if (strncmp(line, "Tgid:", 5) == 0) tgid = (pid_t)atoi(line + 5);
    fclose(f);
    return tgid;
}

static pid_t root;
static const char *seconds; /* how long the command may take */

/* SECONDS passed: the command is ended, and this program with it. */
static void out_of_time(int sig) {
    (void)sig;
    kill(root, SIGKILL);
    static const char text[] = "kill_in_write: the command outlived its time\n";
    ssize_t w = write(2, text, sizeof text - 1);
    (void)w;
    _exit(2);
}

int main(int argc, char **argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: kill_in_write SUFFIX DELAY_US SECONDS command [arg...]\n");
        return 2;
    }
    const char *suffix = argv[1];
    long delay_us = atol(argv[2]);
    seconds = argv[3];
    root = fork();
    if (root < 0) return 2;
    if (root == 0) {
        struct sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 5, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pwrite64, 4, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_writev, 3, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pwritev, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pwritev2, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE),
        };
        struct sock_fprog prog = {sizeof code / sizeof code[0], code};
        if (ptrace(PTRACE_TRACEME, 0, 0, 0) != 0) _exit(3);
        raise(SIGSTOP);
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
            _exit(3);
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    int st;
    if (waitpid(root, &st, 0) != root) return 2;
    if (!WIFSTOPPED(st)) return WIFEXITED(st) && WEXITSTATUS(st) == 3 ? 3 : 2;
    long options = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                   PTRACE_O_TRACEEXEC;
    if (ptrace(PTRACE_SETOPTIONS, root, 0, options) != 0) return 2;
    signal(SIGALRM, out_of_time);
    alarm((unsigned)atoi(seconds));
    ptrace(PTRACE_CONT, root, 0, 0);
    int killed = 0, started = 0; /* started: the command's program runs */
    for (;;) {
        pid_t pid = waitpid(-1, &st, __WALL);
        if (pid < 0 && errno == EINTR) continue;
        if (pid < 0) return killed ? 0 : (errno == ECHILD ? 1 : 2);
        if (WIFEXITED(st) || WIFSIGNALED(st)) {
            if (pid == root && !started) return WIFEXITED(st) && WEXITSTATUS(st) == 3 ? 3 : 2;
            if (pid == root) return killed ? 0 : 1; /* the others are let go as this process ends */
            continue;
        }
        if (!WIFSTOPPED(st)) continue;
        int sig = WSTOPSIG(st);
        int inject = 0;
        if (sig == SIGTRAP && (st >> 16) == PTRACE_EVENT_SECCOMP) {
            struct __ptrace_syscall_info info;
            if (!killed && ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_SECCOMP && writes(info.seccomp.nr) &&
                names(pid, info.seccomp.args[0], suffix)) {
                pid_t group = group_of(pid);
                ptrace(PTRACE_CONT, pid, 0, 0);
                for (long long until = now_us() + delay_us; now_us() < until;) {
                }
                kill(group, SIGKILL);
                killed = 1;
                continue;
            }
        } else if (sig == SIGTRAP && (st >> 16) != 0) {
            /* a fork, clone or exec: the new thread starts stopped, and is seen on its own */
            if (pid == root && (st >> 16) == PTRACE_EVENT_EXEC) started = 1;
        } else if (sig == SIGSTOP && (st >> 16) == 0) {
            /* a new thread's first stop, or a stop sent to it: passed on only when sent */
            siginfo_t si;
            if (ptrace(PTRACE_GETSIGINFO, pid, 0, &si) == 0 && si.si_code <= 0 && si.si_pid != 0) inject = sig;
        } else {
            inject = sig;
        }
        ptrace(PTRACE_CONT, pid, 0, inject);
    }
}
