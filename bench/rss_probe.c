/* Runs a command and reports the peak resident set of that command alone.
 *
 *   rss_probe PROGRAM ARG...      (fd 3 open for writing)
 *
 * The kernel's peak resident set of a process (ru_maxrss) is the largest of
 * the peaks of every address space the process has had, the one it had
 * before its execve included. A child that a large program spawns starts in
 * a copy of that program's address space, or in the very same one with
 * vfork, so its ru_maxrss is at least what the spawning program had, and
 * every small command measures the same. This probe is a static program
 * without a C library (x86-64 Linux, system calls only), a few pages in
 * all: it forks, the child executes PROGRAM, and wait4 reads the child's
 * rusage, whose ru_maxrss is then the command's own peak within a page or
 * two. The probe writes that struct rusage whole to fd 3 and exits with the
 * command's status (128 plus the signal's number when a signal ended it,
 * 127 when PROGRAM could not be executed). PROGRAM is a path: no PATH
 * search, no shell. */
#include <sys/resource.h>

enum { sys_write = 1, sys_fork = 57, sys_execve = 59, sys_exit = 60, sys_wait4 = 61, sys_fcntl = 72 };
enum { report_fd = 3, eintr = 4, f_setfd = 2, fd_cloexec = 1 };

static long call(long n, long a, long b, long c, long d) {
    long r;
    register long r10 __asm__("r10") = d;
    __asm__ volatile("syscall" : "=a"(r) : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
    return r;
}

static __attribute__((noreturn)) void leave(int status) {
    for (;;) call(sys_exit, status, 0, 0, 0);
}

__attribute__((noreturn, used)) void probe_main(long *stack) {
    long argc = stack[0];
    char **argv = (char **)(stack + 1);
    char **envp = argv + argc + 1;
    if (argc < 2) leave(2);
    /* the command must not inherit the report's pipe */
    if (call(sys_fcntl, report_fd, f_setfd, fd_cloexec, 0) < 0) leave(2);
    long pid = call(sys_fork, 0, 0, 0, 0);
    if (pid < 0) leave(2);
    if (pid == 0) {
        call(sys_execve, (long)argv[1], (long)(argv + 1), (long)envp, 0);
        leave(127);
    }
    int status;
    struct rusage usage;
    long r;
    while ((r = call(sys_wait4, pid, (long)&status, 0, (long)&usage)) == -eintr) {
    }
    if (r != pid) leave(2);
    const char *p = (const char *)&usage;
    long left = (long)sizeof usage;
    while (left > 0) {
        long n = call(sys_write, report_fd, (long)p, left, 0);
        if (n == -eintr) continue;
        if (n <= 0) leave(2);
        p += n;
        left -= n;
    }
    if ((status & 0x7f) == 0) leave((status >> 8) & 0xff); /* exited */
    leave(128 + (status & 0x7f));
}

/* The kernel starts a static program at _start with argc at the stack
   pointer, the argument and environment pointers after it. */
__asm__(
    ".globl _start\n"
    "_start:\n"
    "  xor %ebp, %ebp\n"
    "  mov %rsp, %rdi\n"
    "  and $-16, %rsp\n"
    "  call probe_main\n"
    "  hlt\n");
