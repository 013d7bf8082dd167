/* Times sequential runs of several commands side by side.
 *
 *   spawn [-n RUNS] [-w WARMUP] [-b LABEL] [-a LABEL] [-p PROBE [-r PROBES]] SPECFILE
 *
 * SPECFILE has one command a line, fields separated by tabs:
 *   label  stdin-file-or-"-"  [unset:NAME | set:NAME=VALUE ...]  program  arg...
 * The program is run as given (no PATH search, no shell), with this
 * process's environment less the variables named in unset: fields and
 * with those of set: fields.
 * Standard output and standard error go to /dev/null, standard input comes
 * from the named file (or /dev/null).
 *
 * Each round runs every command once, in an order shuffled afresh each
 * round (from a fixed seed, so runs repeat), so that drift on the machine
 * spreads over all of them alike and no command always follows the same
 * one: a process's exit leaves work behind in the kernel that the next
 * start pays for in part. A run's wall time is taken with CLOCK_MONOTONIC
 * from just before posix_spawn to just after wait4 returns; wait4 also
 * gives the run's minor page faults.
 *
 * The peak resident set is not taken from those runs: a child spawned from
 * here starts in this process's address space (posix_spawn shares it until
 * the execve), and the kernel counts the peak of that space in the child's
 * ru_maxrss, so every command would show at least this process's own peak.
 * With -p, after the timed rounds, PROBES more rounds (default 21) run each
 * command through PROBE (bench/rss_probe.c), a program of a few pages that
 * forks the command, reads its rusage with wait4 and writes it to fd 3,
 * so that the figure is the command's own. The kernel's resident counters
 * are kept per CPU and summed in batches, so a figure resolves some tens of
 * pages, not single ones (a program of a few pages shows 0).
 *
 * While the timed rounds run, the CPUs this process may run on (its
 * affinity mask, as taskset sets it) are watched in /proc/stat: the time
 * they spent busy, less the CPU time of this process and its children, is
 * the other work that shared them, printed in CPUs after the table, with a
 * warning when it was more than 0.05 of a CPU plus half of the set's other
 * CPUs (the runs are sequential and keep about one CPU busy).
 *
 * Prints a Markdown table: mean and median wall time per run, both as
 * ratios to the command labelled by -b (the baseline) and by -a, and the
 * medians over the runs of the peak resident set and of the minor faults.
 * Exits 1 if any run of any command exits with a status other than 0. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

enum { max_commands = 32, max_args = 16, max_runs = 100000 };

struct command {
    char *label;
    char *input; /* NULL: /dev/null */
    char *argv[max_args + 1];
    char **envp;
    uint64_t *ns;      /* wall time of each run */
    uint64_t *rss_kib; /* ru_maxrss of each probe run */
    uint64_t *minflt;  /* ru_minflt of each run */
    int failures;
    int last_status;
    double mean, median, rss_median, minflt_median;
};

static struct command commands[max_commands];
static int command_count;

static uint64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

static void die(const char *what) {
    perror(what);
    exit(2);
}

/* The name in "unset:NAME" or "set:NAME=VALUE", and its length. */
static const char *edit_name(const char *edit, size_t *len) {
    const char *name = strchr(edit, ':') + 1;
    *len = strcspn(name, "=");
    return name;
}

/* This process's environment with the unset: and set: edits applied. */
static char **edited_environment(char **edits, int edit_count) {
    size_t count = 0;
    while (environ[count]) ++count;
    char **envp = calloc(count + (size_t)edit_count + 1, sizeof(char *));
    if (!envp) die("calloc");
    size_t kept = 0;
    for (size_t e = 0; e < count; ++e) {
        int drop = 0;
        for (int u = 0; u < edit_count; ++u) {
            size_t len;
            const char *name = edit_name(edits[u], &len);
            if (strncmp(environ[e], name, len) == 0 && environ[e][len] == '=') drop = 1;
        }
        if (!drop) envp[kept++] = environ[e];
    }
    for (int u = 0; u < edit_count; ++u)
        if (strncmp(edits[u], "set:", 4) == 0) envp[kept++] = edits[u] + 4;
    envp[kept] = NULL;
    return envp;
}

static void read_spec(const char *path) {
    FILE *f = fopen(path, "r");
    if (!f) die(path);
    char line[4096];
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\n")] = '\0';
        if (line[0] == '\0' || line[0] == '#') continue;
        if (command_count == max_commands) {
            fprintf(stderr, "spawn: too many commands\n");
            exit(2);
        }
        struct command *c = &commands[command_count];
        char *fields[max_args + 2];
        int n = 0;
        char *save = NULL;
        for (char *tok = strtok_r(line, "\t", &save); tok; tok = strtok_r(NULL, "\t", &save)) {
            if (n == max_args + 2) {
                fprintf(stderr, "spawn: too many fields in a spec line\n");
                exit(2);
            }
            fields[n++] = strdup(tok);
        }
        if (n < 3) {
            fprintf(stderr, "spawn: a spec line needs a label, an input and a program\n");
            exit(2);
        }
        c->label = fields[0];
        c->input = strcmp(fields[1], "-") == 0 ? NULL : fields[1];
        int first = 2;
        while (first < n && (strncmp(fields[first], "unset:", 6) == 0 || strncmp(fields[first], "set:", 4) == 0))
            ++first;
        if (first == n) {
            fprintf(stderr, "spawn: %s: no program\n", c->label);
            exit(2);
        }
        for (int i = first; i < n; ++i) c->argv[i - first] = fields[i];
        c->argv[n - first] = NULL;
        c->envp = first > 2 ? edited_environment(fields + 2, first - 2) : environ;
        ++command_count;
    }
    fclose(f);
}

/* The time the CPUs of the affinity set spent busy, in clock ticks, the CPU
   time of this process and its children, and the clock. */
struct cpu_sample {
    unsigned long long busy;
    double own_s;
    uint64_t wall_ns;
};

static cpu_set_t pinned;
static int pinned_count;

static double seconds(struct timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

static void sample_cpus(struct cpu_sample *s) {
    s->busy = 0;
    FILE *f = fopen("/proc/stat", "r");
    if (f) {
        char line[512];
        while (fgets(line, sizeof line, f)) {
            /* "cpuN user nice system idle iowait irq softirq steal ..." */
            if (strncmp(line, "cpu", 3) != 0 || line[3] < '0' || line[3] > '9') continue;
            int cpu;
            unsigned long long v[8] = {0};
            if (sscanf(line + 3, "%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &v[0], &v[1], &v[2], &v[3], &v[4],
                       &v[5], &v[6], &v[7]) < 5)
                continue;
            if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &pinned)) continue;
            s->busy += v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        }
        fclose(f);
    }
    struct rusage self, children;
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    s->own_s = seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
               seconds(children.ru_stime);
    s->wall_ns = now_ns();
}

/* The affinity set as a list of CPUs, "3" or "0-14" or "2,5-6". */
static void print_cpu_list(void) {
    int first = 1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &pinned)) continue;
        int last = cpu;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &pinned)) ++last;
        printf(first ? "%d" : ",%d", cpu);
        if (last > cpu) printf("-%d", last);
        first = 0;
        cpu = last;
    }
}

/* One run of c; returns its wall time in nanoseconds. */
static uint64_t run_once(struct command *c, int null_fd, struct rusage *ru, int *status) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (c->input)
        posix_spawn_file_actions_addopen(&fa, 0, c->input, O_RDONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&fa, null_fd, 0);
    posix_spawn_file_actions_adddup2(&fa, null_fd, 1);
    posix_spawn_file_actions_adddup2(&fa, null_fd, 2);

    uint64_t start = now_ns();
    pid_t pid;
    int err = posix_spawn(&pid, c->argv[0], &fa, NULL, c->argv, c->envp);
    if (err != 0) {
        errno = err;
        die(c->argv[0]);
    }
    while (wait4(pid, status, 0, ru) < 0)
        if (errno != EINTR) die("wait4");
    uint64_t end = now_ns();
    posix_spawn_file_actions_destroy(&fa);
    return end - start;
}

/* One run of c through the probe; returns the command's own peak resident
   set in KiB, or -1 when the probe gave no report. */
static long probe_once(struct command *c, const char *probe, int null_fd, int *status) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) die("pipe2");
    if (fds[1] == 3) { /* keep fd 3 free for the dup2 below */
        int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, 4);
        if (moved < 0) die("fcntl");
        close(fds[1]);
        fds[1] = moved;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (c->input)
        posix_spawn_file_actions_addopen(&fa, 0, c->input, O_RDONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&fa, null_fd, 0);
    posix_spawn_file_actions_adddup2(&fa, null_fd, 1);
    posix_spawn_file_actions_adddup2(&fa, null_fd, 2);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);

    char *argv[max_args + 2];
    argv[0] = (char *)probe;
    int n = 0;
    for (; c->argv[n]; ++n) argv[n + 1] = c->argv[n];
    argv[n + 1] = NULL;
    pid_t pid;
    int err = posix_spawn(&pid, probe, &fa, NULL, argv, c->envp);
    if (err != 0) {
        errno = err;
        die(probe);
    }
    close(fds[1]);
    struct rusage ru;
    size_t got = 0;
    while (got < sizeof ru) {
        ssize_t r = read(fds[0], (char *)&ru + got, sizeof ru - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += (size_t)r;
    }
    close(fds[0]);
    while (wait4(pid, status, 0, NULL) < 0)
        if (errno != EINTR) die("wait4");
    posix_spawn_file_actions_destroy(&fa);
    return got == sizeof ru ? ru.ru_maxrss : -1;
}

static int by_value(const void *a, const void *b) {
    uint64_t x = *(const uint64_t *)a, y = *(const uint64_t *)b;
    return x < y ? -1 : x > y;
}

/* Sorts v in place and returns its median. Wall times of long runs exceed
 * 32 bits of nanoseconds, so every sample is kept in 64. */
static double median(uint64_t *v, long n) {
    qsort(v, (size_t)n, sizeof(uint64_t), by_value);
    return n % 2 ? (double)v[n / 2] : ((double)v[n / 2 - 1] + (double)v[n / 2]) / 2;
}

static uint64_t rng_state = 0x9e3779b97f4a7c15u;

static uint32_t next_random(void) { /* xorshift64 */
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    rng_state ^= rng_state << 17;
    return (uint32_t)(rng_state >> 32);
}

static struct command *find(const char *label) {
    if (!label) return NULL;
    for (int i = 0; i < command_count; ++i)
        if (strcmp(commands[i].label, label) == 0) return &commands[i];
    return NULL;
}

static void ratio(const struct command *c, const struct command *ref) {
    if (ref)
        printf(" %.2f / %.2f |", c->mean / ref->mean, c->median / ref->median);
    else
        printf(" - |");
}

int main(int argc, char **argv) {
    long runs = 500, warmup = 20, probes = 21;
    const char *base_label = NULL, *other_label = NULL, *probe = NULL;
    static const char usage[] =
        "usage: spawn [-n RUNS] [-w WARMUP] [-b LABEL] [-a LABEL] [-p PROBE [-r PROBES]] SPECFILE\n";
    int opt;
    while ((opt = getopt(argc, argv, "n:w:b:a:p:r:")) != -1) {
        switch (opt) {
        case 'n': runs = strtol(optarg, NULL, 10); break;
        case 'w': warmup = strtol(optarg, NULL, 10); break;
        case 'b': base_label = optarg; break;
        case 'a': other_label = optarg; break;
        case 'p': probe = optarg; break;
        case 'r': probes = strtol(optarg, NULL, 10); break;
        default: fputs(usage, stderr); return 2;
        }
    }
    if (optind + 1 != argc || runs < 1 || runs > max_runs || warmup < 0 || probes < 1 || probes > max_runs) {
        fputs(usage, stderr);
        return 2;
    }
    if (sched_getaffinity(0, sizeof pinned, &pinned) != 0) die("sched_getaffinity");
    pinned_count = CPU_COUNT(&pinned);
    read_spec(argv[optind]);
    if (command_count == 0) {
        fprintf(stderr, "spawn: no commands\n");
        return 2;
    }
    for (int i = 0; i < command_count; ++i) {
        commands[i].ns = calloc((size_t)runs, sizeof(uint64_t));
        commands[i].rss_kib = calloc((size_t)probes, sizeof(uint64_t));
        commands[i].minflt = calloc((size_t)runs, sizeof(uint64_t));
        if (!commands[i].ns || !commands[i].rss_kib || !commands[i].minflt) die("calloc");
    }
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) die("/dev/null");

    int order[max_commands];
    for (int i = 0; i < command_count; ++i) order[i] = i;
    struct cpu_sample before, after;
    for (long round = -warmup; round < runs; ++round) {
        if (round == 0) sample_cpus(&before);
        for (int i = command_count - 1; i > 0; --i) {
            int j = (int)(next_random() % (uint32_t)(i + 1));
            int t = order[i];
            order[i] = order[j];
            order[j] = t;
        }
        for (int k = 0; k < command_count; ++k) {
            struct command *c = &commands[order[k]];
            struct rusage ru;
            int status;
            uint64_t ns = run_once(c, null_fd, &ru, &status);
            if (round < 0) continue;
            c->ns[round] = ns;
            c->minflt[round] = (uint64_t)ru.ru_minflt;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                ++c->failures;
                c->last_status = status;
            }
        }
    }
    sample_cpus(&after);
    /* the peak resident sets, through the probe, in rounds as above */
    for (long round = 0; probe && round < probes; ++round) {
        for (int k = 0; k < command_count; ++k) {
            struct command *c = &commands[k];
            int status;
            long kib = probe_once(c, probe, null_fd, &status);
            if (kib < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                ++c->failures;
                c->last_status = status;
            }
            c->rss_kib[round] = kib < 0 ? 0 : (uint64_t)kib;
        }
    }

    for (int i = 0; i < command_count; ++i) {
        struct command *c = &commands[i];
        double sum = 0;
        for (long r = 0; r < runs; ++r) sum += c->ns[r];
        c->mean = sum / (double)runs / 1000.0;
        c->median = median(c->ns, runs) / 1000.0;
        c->rss_median = median(c->rss_kib, probe ? probes : 1);
        c->minflt_median = median(c->minflt, runs);
    }

    const struct command *base = find(base_label), *other = find(other_label);
    printf(
        "| command | mean µs | median µs | ÷ %s (mean / median) | ÷ %s (mean / median) | peak RSS KiB | minor faults |\n",
        base ? base->label : "-", other ? other->label : "-");
    printf("|---|---:|---:|---:|---:|---:|---:|\n");
    int failed = 0;
    for (int i = 0; i < command_count; ++i) {
        struct command *c = &commands[i];
        printf("| %s | %.1f | %.1f |", c->label, c->mean, c->median);
        ratio(c, base);
        ratio(c, other);
        if (probe)
            printf(" %.0f | %.0f |\n", c->rss_median, c->minflt_median);
        else
            printf(" - | %.0f |\n", c->minflt_median);
        if (c->failures) failed = 1;
    }
    for (int i = 0; i < command_count; ++i)
        if (commands[i].failures)
            fprintf(stderr, "spawn: %s: %d of %ld runs did not exit with 0 (last wait status %#x)\n", commands[i].label,
                    commands[i].failures, runs + (probe ? probes : 0), commands[i].last_status);

    struct rusage self;
    getrusage(RUSAGE_SELF, &self);
    printf("\n%ld runs of each command after %ld warm-up rounds", runs, warmup);
    if (probe)
        printf(
            "; peak RSS: the median of %ld more runs through the probe, each command's own (this timing "
            "process's peak, which a direct child's ru_maxrss would show at least, is %ld KiB)",
            probes, self.ru_maxrss);
    printf(".\n");

    double wall_s = (double)(after.wall_ns - before.wall_ns) / 1e9;
    double ticks = (double)sysconf(_SC_CLK_TCK);
    double other_cpus =
        wall_s > 0 ? ((double)(after.busy - before.busy) / ticks - (after.own_s - before.own_s)) / wall_s : 0;
    if (other_cpus < 0) other_cpus = 0;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    printf("Pinned to CPUs ");
    print_cpu_list();
    printf(
        " (%d of %ld online): other work on them while the runs were timed %.2f CPUs; the machine's load "
        "average %.2f on %ld CPUs.\n",
        pinned_count, sysconf(_SC_NPROCESSORS_ONLN), other_cpus, load[0], sysconf(_SC_NPROCESSORS_ONLN));
    if (other_cpus > 0.05 + 0.5 * (pinned_count - 1))
        printf(
            "Warning: other work took %.2f of the %d pinned CPUs while the runs were timed; the ratios may be "
            "off. Pin to a free CPU (taskset -c N) or run again when it is quiet.\n",
            other_cpus, pinned_count);
    return failed;
}
