// The master environment's file on POSIX systems: see memory/master_env.h
// for where it lives and which folders and files are used.
//
// A store writes the new text whole into a new file in the same folder
// (unnamed until it is complete, where the system has such files) and
// renames it over the old one, with the old file's mode; only a change
// that moves no byte and lies within one page is written in place. The
// lock is flock on the folder, which the rename does not replace: shared
// for a reader, exclusive for a run that stores.
#include "platform/env_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>  // renameat
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/environ.h"
#include "platform/line_buffer.h"

// A file of 2 GiB or more, on a 32-bit system too (the build asks for
// 64-bit file offsets).
static_assert(sizeof(off_t) == 8, "file offsets and sizes of 64 bits");

namespace {

constexpr char file_name[] = "environment";
// The name a new text has for the moment before it is renamed over the file.
constexpr char new_name[] = "environment.new";
constexpr mode_t folder_mode = 0700;
constexpr mode_t file_mode = 0600;
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The memory folder itself is opened for reading: its lock is the memory's.
constexpr int own_folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// O_NONBLOCK: should a FIFO take the file's place between the look and the
// open, the open does not wait for a writer (and the fstat then refuses it).
constexpr int file_flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int file_fd = -1;    // the run's open file
int folder_fd = -1;  // its folder, which holds the lock
uid_t file_uid;      // the user they must belong to
mode_t file_perms;   // the file's mode, which a new text keeps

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

// Makes the folder that XDG_STATE_HOME names, and the missing folders on
// the way to it, private (mode 0700), as the XDG base directory rules
// ask, each only inside a folder where this user may
// create; links on the way are followed, as for the base itself. The
// folder, open, or -1.
int make_base(const char* path, uid_t uid) {
    constexpr std::size_t path_cap = 4096;
    char name[path_cap];
    int dir = ::openat(AT_FDCWD, "/", folder_flags & ~O_NOFOLLOW);
    for (const char* p = path; dir >= 0;) {
        while (*p == '/') ++p;
        if (*p == '\0') return dir;
        std::size_t len = 0;
        while (p[len] != '\0' && p[len] != '/') ++len;
        if (len >= path_cap) break;
        for (std::size_t i = 0; i < len; ++i) name[i] = p[i];
        name[len] = '\0';
        p += len;
        int next = ::openat(dir, name, folder_flags & ~O_NOFOLLOW);
        if (next < 0 && errno == ENOENT && may_create_in(dir, uid) &&
            (::mkdirat(dir, name, folder_mode) == 0 || errno == EEXIST))
            next = ::openat(dir, name, folder_flags & ~O_NOFOLLOW);
        ::close(dir);
        dir = next;
    }
    if (dir >= 0) ::close(dir);
    return -1;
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
    if (dir < 0 && errno == ENOENT && create && base == state) dir = make_base(state, uid);
    for (const char* const* name = below; *name != nullptr && dir >= 0; ++name) {
        const int flags = name[1] == nullptr ? own_folder_flags : folder_flags;
        int next = ::openat(dir, *name, flags);
        if (next < 0 && errno == ENOENT && create && may_create_in(dir, uid) &&
            (::mkdirat(dir, *name, folder_mode) == 0 || errno == EEXIST))
            next = ::openat(dir, *name, flags);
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

// Opens the file `name` in the open folder, the memory file or the
// history: only a regular file of this user's that neither group nor
// others may write, reached through no link (and no FIFO or device, which
// the look before the open refuses, and the caller's look after it: what
// was opened may have taken the place of what was looked at). For writing
// when `update` says so (reading only when it cannot be written, so that a
// read-only file still recalls) and creating it when `create` does. -1
// when there is none to use.
int open_private_file(int dir, const char* name, bool update, bool create, uid_t uid, bool& writable) {
    writable = false;
    int fd = -1;
    struct stat st;
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && create) {
            fd = ::openat(dir, name, O_RDWR | O_CREAT | O_EXCL | file_flags, file_mode);
            writable = fd >= 0;
        }
    } else if (S_ISREG(st.st_mode) && private_to(st, uid)) {
        fd = update ? ::openat(dir, name, O_RDWR | file_flags) : -1;
        writable = fd >= 0;
        if (fd < 0) fd = ::openat(dir, name, O_RDONLY | file_flags);
    }
    fd = above_std_streams(fd);
    writable = writable && fd >= 0;
    return fd;
}

// Whether the open file is still one that open_private_file would open.
bool still_private(int fd, uid_t uid) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && private_to(st, uid);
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

// Writes the n bytes of the pieces at offset 0 of a new file.
bool write_all(int fd, const struct iovec (&pieces)[2]) {
    struct iovec left[2] = {pieces[0], pieces[1]};
    off_t at = 0;
    for (int i = 0; i < 2;) {
        if (left[i].iov_len == 0) {
            ++i;
            continue;
        }
        ssize_t w = ::pwritev(fd, left + i, 2 - i, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        at += w;
        for (std::size_t done = std::size_t(w); done > 0 && i < 2;) {
            std::size_t step = done < left[i].iov_len ? done : left[i].iov_len;
            left[i].iov_base = static_cast<char*>(left[i].iov_base) + step;
            left[i].iov_len -= step;
            done -= step;
            if (left[i].iov_len == 0) ++i;
        }
    }
    return true;
}

// A new file in the folder for the new text, with the old file's mode, not
// yet named: -1 when the file system makes no such file.
int unnamed_file(int dir, mode_t mode) {
    int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, file_mode);
    if (fd >= 0 && ::fchmod(fd, mode) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gives the unnamed file fd the name new_name. A name left by a writer
// killed between naming its file and renaming it is taken over: the lock
// says that no one else writes now.
bool give_new_name(int dir, int fd) {
    char self[32] = "/proc/self/fd/";
    char digits[12];
    int k = 0;
    for (unsigned v = unsigned(fd); k == 0 || v != 0; v /= 10) digits[k++] = char('0' + v % 10);
    for (char* p = self + sizeof "/proc/self/fd/" - 1; k > 0;) *p++ = digits[--k];
    for (int tries = 0; tries < 2; ++tries) {
        if (::linkat(AT_FDCWD, self, dir, new_name, AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST || ::unlinkat(dir, new_name, 0) != 0) return false;
    }
    return false;
}

// The same, where the system has no unnamed files (or no /proc): a file
// made under the name.
int named_file(int dir, mode_t mode) {
    for (int tries = 0; tries < 2; ++tries) {
        int fd = ::openat(dir, new_name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, file_mode);
        if (fd >= 0) {
            if (::fchmod(fd, mode) == 0) return fd;
            ::close(fd);
            ::unlinkat(dir, new_name, 0);
            return -1;
        }
        if (errno != EEXIST || ::unlinkat(dir, new_name, 0) != 0) return -1;
    }
    return -1;
}

// Writes the new text whole beside the file and renames it over the file,
// so that whoever opens the file, and whatever ends this run, finds the
// old text or the new one. The file keeps its mode.
bool replace_text(int dir, mode_t mode, const struct iovec (&text)[2]) {
    int fd = unnamed_file(dir, mode);
    bool named = false;
    if (fd >= 0) {
        named = write_all(fd, text) && give_new_name(dir, fd);
        if (!named) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        fd = named_file(dir, mode);
        if (fd < 0) return false;
        named = write_all(fd, text);
    }
    named = named && ::renameat(dir, new_name, dir, file_name) == 0;
    if (!named) ::unlinkat(dir, new_name, 0);
    ::close(fd);
    return named;
}

// The same with every signal that can be held off held off meanwhile, so
// that a Ctrl-C during a store leaves no new text beside the file; only a
// SIGKILL between naming it and renaming it can.
bool replace_file(int dir, mode_t mode, const struct iovec (&text)[2]) {
    sigset_t all, before;
    ::sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before);
    bool done = replace_text(dir, mode, text);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return done;
}

}  // namespace

bool env_file_open(bool update, bool create, env_lock how, bool& writable, bool& locked) {
    file_uid = ::geteuid();
    writable = locked = false;
    folder_fd = above_std_streams(open_folder(create, file_uid));
    if (folder_fd < 0) return false;
    // the lock comes before the file is opened: a store may put a new file
    // in the old one's place meanwhile
    locked = lock(folder_fd, how == ENV_LOCK_EXCLUSIVE ? LOCK_EX : LOCK_SH);
    file_fd = open_private_file(folder_fd, file_name, update, create, file_uid, writable);
    if (file_fd < 0) env_file_close();
    return file_fd >= 0;
}

bool env_file_size(std::uint64_t& size) {
    struct stat st;
    if (::fstat(file_fd, &st) != 0 || !S_ISREG(st.st_mode) || !private_to(st, file_uid)) return false;
    size = std::uint64_t(st.st_size);
    file_perms = st.st_mode & 07777;
    return true;
}

std::size_t env_file_read(std::uint64_t at, char* buf, std::size_t n) { return read_at(file_fd, off_t(at), buf, n); }

// A change that moves no byte and lies within one page is written in
// place, in one write: a signal ends a write between its pages only, so
// this one is all or nothing, and readers wait for the lock. Any other is
// a new file renamed over the old one.
bool env_file_replace(const char* old_text, std::size_t at, char* tail, std::size_t n, std::size_t old_len) {
    constexpr std::size_t page = 4096;
    if (n == old_len - at && n > 0) {
        std::size_t last = n - 1;  // the last byte that changes
        while (last > 0 && tail[last] == old_text[at + last]) --last;
        if (at / page == (at + last) / page) {
            for (;;) {
                ssize_t w = ::pwrite(file_fd, tail, last + 1, off_t(at));
                if (w < 0 && errno == EINTR) continue;
                if (w == ssize_t(last + 1)) return true;
                break;  // nothing, or all but a part of one page: the new file below puts it right
            }
        }
    }
    const struct iovec text[2] = {{const_cast<char*>(old_text), at}, {tail, n}};
    return replace_file(folder_fd, file_perms, text);
}

void env_file_close() {
    if (file_fd >= 0) ::close(file_fd);
    if (folder_fd >= 0) ::close(folder_fd);
    file_fd = folder_fd = -1;
}

namespace {

constexpr char history_name[] = "history";

// Writes all n bytes at offset `at`.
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

bool truncate_to(int fd, std::size_t len) { return ::ftruncate(fd, off_t(len)) == 0; }

// The history file, open for reading and writing under the lock `how`
// (LOCK_SH or LOCK_EX), made when `create` says so; -1 when there is none
// to use. The same rules as the memory file's.
int open_history(bool create, int how) {
    uid_t uid = ::geteuid();
    int dir = open_folder(create, uid);
    if (dir < 0) return -1;
    bool writable;
    int fd = open_private_file(dir, history_name, true, create, uid, writable);
    ::close(dir);
    if (fd >= 0 && (!writable || !still_private(fd, uid) || !lock(fd, how))) {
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
    if (n + 1 > line_max) return false;  // the editor's lines, and their newline
    char text[line_max];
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
    bool ok = pwrite_all(fd, text, n, 0) && truncate_to(fd, n);
    ::close(fd);
    return ok;
}
