#include "platform/env_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/environ.h"

namespace {

constexpr char file_name[] = "environment";
constexpr mode_t folder_mode = 0700;
constexpr mode_t file_mode = 0600;
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// O_NONBLOCK: should a FIFO take the file's place between the look and the
// open, the open does not wait for a writer (and the fstat then refuses it).
constexpr int file_flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int file_fd = -1;  // the run's open file
uid_t file_uid;    // the user it must belong to

bool private_to(const struct stat& st, uid_t uid) {
    return st.st_uid == uid && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder in which this user may create: the user's own, or a sticky one
// that everyone may write, where no one else can remove or rename what the
// user puts there.
bool may_create_in(int dir, uid_t uid) {
    struct stat st;
    if (::fstat(dir, &st) != 0) return false;
    return st.st_uid == uid || ((st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0);
}

// The memory folder, open, when it is there (or could be made) and private
// to this user; -1 otherwise. The base folder is opened following links, as
// everywhere else on the system (a home reached through /home as a link to
// /var/home), and the folders below it following none.
int open_folder(bool create, uid_t uid) {
    const char* state = env_lookup("XDG_STATE_HOME");
    const char* home = env_lookup("HOME");
    static const char* const below_state[] = {"plovik", nullptr};
    static const char* const below_home[] = {".local", "state", "plovik", nullptr};
    const char* const* below = below_state;
    const char* base = state;
    if (state == nullptr || state[0] != '/') {
        base = home;
        below = below_home;
    }
    if (base == nullptr || base[0] != '/') return -1;

    // openat, not open, to which musl adds an fcntl for kernels that ignore O_CLOEXEC
    int dir = ::openat(AT_FDCWD, base, folder_flags & ~O_NOFOLLOW);
    for (const char* const* name = below; *name != nullptr && dir >= 0; ++name) {
        int next = ::openat(dir, *name, folder_flags);
        if (next < 0 && errno == ENOENT && create && may_create_in(dir, uid) &&
            (::mkdirat(dir, *name, folder_mode) == 0 || errno == EEXIST))
            next = ::openat(dir, *name, folder_flags);
        ::close(dir);
        dir = next;
    }
    struct stat st;
    if (dir >= 0 && (::fstat(dir, &st) != 0 || !private_to(st, uid))) {
        ::close(dir);
        dir = -1;
    }
    return dir;
}

// Keeps the file off the standard streams: with one of them closed, the
// file would take its number, and the run's output would go into it.
int above_std_streams(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// Opens the memory file, for writing when `update` says so (reading only
// when it cannot be written, so that a read-only file still recalls) and
// creating it when `create` does. -1 when there is none to use.
int open_file(bool update, bool create, uid_t uid, bool& writable) {
    writable = false;
    int dir = open_folder(create, uid);
    if (dir < 0) return -1;
    int fd = -1;
    struct stat st;
    if (::fstatat(dir, file_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && create) {
            fd = ::openat(dir, file_name, O_RDWR | O_CREAT | O_EXCL | file_flags, file_mode);
            writable = fd >= 0;
        }
    } else if (S_ISREG(st.st_mode) && private_to(st, uid)) {
        fd = update ? ::openat(dir, file_name, O_RDWR | file_flags) : -1;
        writable = fd >= 0;
        if (fd < 0) fd = ::openat(dir, file_name, O_RDONLY | file_flags);
    }
    ::close(dir);
    return above_std_streams(fd);
}

long long now_ns() {
    struct timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
}

// Takes the lock (LOCK_SH or LOCK_EX), waiting at most env_file_lock_wait_ms.
// A file system that has no locks counts as locked: there is nothing to wait for.
bool lock(int fd, int how) {
    if (::flock(fd, how | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return true;
    long long deadline = now_ns() + (long long)env_file_lock_wait_ms * 1000000;
    long pause_ns = 50000;
    for (;;) {
        struct timespec pause = {0, pause_ns};
        ::nanosleep(&pause, nullptr);
        if (::flock(fd, how | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return true;
        if (now_ns() >= deadline) return false;
        if (pause_ns < 2000000) pause_ns *= 2;
    }
}

// Up to n bytes of the file from offset `at` into buf; how many were read.
std::size_t read_at(int fd, off_t at, char* buf, std::size_t n) {
    std::size_t len = 0;
    while (len < n) {
        ssize_t got = ::pread(fd, buf + len, n - len, at + off_t(len));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // an error, or cut short meanwhile by someone not taking the lock
        len += std::size_t(got);
    }
    return len;
}

bool pwrite_all(int fd, const char* p, std::size_t n, off_t at) {
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        at += w;
        n -= std::size_t(w);
    }
    return true;
}

// Cuts the file to len bytes; false when it cannot, and then the padding's
// blank lines stay, which mean nothing.
bool cut(int fd, std::size_t len) { return ::ftruncate(fd, off_t(len)) == 0; }

}  // namespace

bool env_file_open(bool update, bool create, bool& writable) {
    file_uid = ::geteuid();
    file_fd = open_file(update, create, file_uid, writable);
    return file_fd >= 0;
}

bool env_file_lock(env_lock how) { return lock(file_fd, how == ENV_LOCK_EXCLUSIVE ? LOCK_EX : LOCK_SH); }

bool env_file_size(std::uint64_t& size) {
    struct stat st;
    if (::fstat(file_fd, &st) != 0 || !S_ISREG(st.st_mode) || !private_to(st, file_uid)) return false;
    size = std::uint64_t(st.st_size);
    return true;
}

std::size_t env_file_read(std::uint64_t at, char* buf, std::size_t n) { return read_at(file_fd, off_t(at), buf, n); }

bool env_file_write(std::uint64_t at, const char* p, std::size_t n) { return pwrite_all(file_fd, p, n, off_t(at)); }

bool env_file_cut(std::uint64_t len) { return cut(file_fd, std::size_t(len)); }

void env_file_close() {
    if (file_fd >= 0) ::close(file_fd);
    file_fd = -1;
}

namespace {

constexpr char history_name[] = "history";
constexpr std::size_t history_line_max = 256;

// The history file, open for reading and writing under the lock `how`
// (LOCK_SH or LOCK_EX), made when `create` says so; -1 when there is none
// to use. The same rules as the memory file's.
int open_history(bool create, int how) {
    uid_t uid = ::geteuid();
    int dir = open_folder(create, uid);
    if (dir < 0) return -1;
    int fd = -1;
    struct stat st;
    if (::fstatat(dir, history_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && create)
            fd = ::openat(dir, history_name, O_RDWR | O_CREAT | O_EXCL | file_flags, file_mode);
    } else if (S_ISREG(st.st_mode) && private_to(st, uid)) {
        fd = ::openat(dir, history_name, O_RDWR | file_flags);
    }
    ::close(dir);
    fd = above_std_streams(fd);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !private_to(st, uid) || !lock(fd, how))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

}  // namespace

std::size_t history_file_read(char* buf, std::size_t n, bool& whole) {
    whole = true;
    int fd = open_history(false, LOCK_SH);
    if (fd < 0) return 0;
    struct stat st;
    std::size_t len = 0;
    if (::fstat(fd, &st) == 0) {
        off_t from = st.st_size > off_t(n) ? st.st_size - off_t(n) : 0;
        whole = from == 0;
        len = read_at(fd, from, buf, n);
    }
    ::close(fd);
    return len;
}

bool history_file_append(const char* line, std::size_t n) {
    if (n + 1 > history_line_max) return false;
    char text[history_line_max];
    std::memcpy(text, line, n);
    text[n] = '\n';
    int fd = open_history(true, LOCK_EX);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && pwrite_all(fd, text, n + 1, st.st_size);
    ::close(fd);
    return ok;
}

bool history_file_replace(const char* text, std::size_t n) {
    int fd = open_history(true, LOCK_EX);
    if (fd < 0) return false;
    bool ok = pwrite_all(fd, text, n, 0) && cut(fd, n);
    ::close(fd);
    return ok;
}
