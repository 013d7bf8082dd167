// The master environment's file on POSIX systems: see memory/master_env.h
// for where it lives and which folders and files are used.
//
// A store that changes bytes within one page and moves none writes them
// in place; any other writes the new text whole into a new file in the
// same folder (unnamed until it is complete, where the system has such
// files) and renames it over the old one, with the old file's mode. The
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
#include "platform/history_ring.h"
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

// Why the memory has no file to store in, for env_file_failure: nullptr,
// one of the fixed texts, or failure_text.
const char* failure;
char failure_text[160];

void fail(const char* why) { failure = why; }

// why, ": " and the system's words for the error e.
void fail(const char* why, int e) {
    const char* words = std::strerror(e);
    std::size_t n = 0;
    for (const char* p = why; *p != '\0' && n + 1 < sizeof failure_text; ++p) failure_text[n++] = *p;
    for (const char* p = ": "; *p != '\0' && n + 1 < sizeof failure_text; ++p) failure_text[n++] = *p;
    for (const char* p = words; *p != '\0' && n + 1 < sizeof failure_text; ++p) failure_text[n++] = *p;
    failure_text[n] = '\0';
    failure = failure_text;
}

// Why a folder or file that is there is not used: it is another user's, or
// others may write it.
void fail_not_private(const struct stat& st, uid_t uid, bool folder) {
    if (st.st_uid != uid)
        fail(folder ? "the memory folder belongs to another user" : "the memory file belongs to another user");
    else
        fail(folder ? "others may write the memory folder" : "others may write the memory file");
}

// Why the folder `name` in dir, on the way to the memory folder or that
// folder itself, could not be opened or made, errno being the reason.
void fail_folder(int dir, const char* name, bool made) {
    const int e = errno;
    struct stat st;
    if (e == ELOOP || (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
        fail("a link stands on the way to the memory folder");
    else if (e == ENOTDIR)
        fail("a file that is no folder stands on the way to the memory folder");
    else
        fail(made ? "the memory folder cannot be made" : "the memory folder cannot be opened", e);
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
    if (dir < 0 && errno == ENOENT && create && base == state) {
        dir = make_base(state, uid);
        if (dir < 0) fail("the folder that XDG_STATE_HOME names cannot be made where this user may");
    }
    for (const char* const* name = below; *name != nullptr && dir >= 0; ++name) {
        const int flags = name[1] == nullptr ? own_folder_flags : folder_flags;
        int next = ::openat(dir, *name, flags);
        if (next < 0 && errno == ENOENT && create) {
            if (!may_create_in(dir, uid))
                fail("the memory folder would be made in a folder of another user's");
            else if (::mkdirat(dir, *name, folder_mode) == 0 || errno == EEXIST)
                next = ::openat(dir, *name, flags);
            if (next < 0 && failure == nullptr) fail_folder(dir, *name, true);
        } else if (next < 0 && errno != ENOENT) {
            fail_folder(dir, *name, false);
        } else if (struct stat st; next >= 0 && name[1] != nullptr && ::fstat(next, &st) == 0 && S_ISLNK(st.st_mode)) {
            // a link on the way opened as itself (O_PATH): the next step fails
            // on it (the memory folder itself is opened without O_PATH, and
            // looked at below)
            fail("a link stands on the way to the memory folder");
        }
        ::close(dir);
        dir = next;
    }
    struct stat st;
    if (dir >= 0 && ::fstat(dir, &st) != 0) {
        fail("the memory folder cannot be opened", errno);
        ::close(dir);
        dir = -1;
    } else if (dir >= 0 && !private_to(st, uid)) {
        fail_not_private(st, uid, true);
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
            if (fd < 0) fail("the memory file cannot be made", errno);
        } else if (errno != ENOENT) {
            fail("the memory file cannot be looked at", errno);
        }
    } else if (S_ISLNK(st.st_mode)) {
        fail("the memory file is a link");
    } else if (S_ISDIR(st.st_mode)) {
        fail("the memory file is a folder");
    } else if (!S_ISREG(st.st_mode)) {
        fail("the memory file is no regular file");
    } else if (!private_to(st, uid)) {
        fail_not_private(st, uid, false);
    } else {
        fd = update ? ::openat(dir, name, O_RDWR | file_flags) : -1;
        writable = fd >= 0;
        if (update && fd < 0) fail("the memory file cannot be written", errno);
        if (fd < 0) fd = ::openat(dir, name, O_RDONLY | file_flags);
        if (fd < 0) fail("the memory file cannot be opened", errno);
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

// Writes the pieces one after the other from offset 0 of a new file.
bool write_all(int fd, const env_piece* pieces, std::size_t count) {
    constexpr std::size_t most = 8;
    struct iovec left[most];
    std::size_t k = 0;
    for (std::size_t i = 0; i < count && k < most; ++i)
        if (pieces[i].len > 0) left[k++] = {const_cast<char*>(pieces[i].data), pieces[i].len};
    if (k < count && count > most) {
        errno = EINVAL;
        return false;
    }
    off_t at = 0;
    for (std::size_t i = 0; i < k;) {
        ssize_t w = ::pwritev(fd, left + i, int(k - i), at);
        if (w < 0 && errno == EINTR) continue;
        if (w == 0) errno = ENOSPC;  // no room, and no error said
        if (w <= 0) return false;
        at += w;
        for (std::size_t done = std::size_t(w); done > 0 && i < k;) {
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
// A text that could not be written says why, for env_file_failure.
bool replace_text(int dir, mode_t mode, const env_piece* text, std::size_t count) {
    int fd = unnamed_file(dir, mode);
    bool named = false;
    if (fd >= 0) {
        named = write_all(fd, text, count) && give_new_name(dir, fd);
        if (!named) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        fd = named_file(dir, mode);
        if (fd < 0) {
            if (errno == EISDIR || errno == EEXIST || errno == ENOTEMPTY)
                fail("the memory file's new text cannot be made: something else is named environment.new");
            else
                fail("the memory file's new text cannot be made", errno);
            return false;
        }
        named = write_all(fd, text, count);
        if (!named) fail("the memory file cannot be written", errno);
    }
    if (named && ::renameat(dir, new_name, dir, file_name) != 0) {
        fail("the memory file cannot be replaced", errno);
        named = false;
    }
    if (!named) ::unlinkat(dir, new_name, 0);
    ::close(fd);
    return named;
}

// The same with every signal that can be held off held off meanwhile, so
// that a Ctrl-C during a store leaves no new text beside the file; only a
// SIGKILL between naming it and renaming it can.
// A file size limit fails the write (EFBIG) instead of ending the run: the
// signal is ignored meanwhile, and one sent is dropped before the mask
// comes back.
bool replace_file(int dir, mode_t mode, const env_piece* text, std::size_t count) {
    sigset_t all, before;
    ::sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before);
    struct sigaction ignore = {}, size_action;
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &size_action);
    bool done = replace_text(dir, mode, text, count);
    ::sigaction(SIGXFSZ, &ignore, nullptr);  // drops a pending one
    ::sigaction(SIGXFSZ, &size_action, nullptr);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return done;
}

}  // namespace

bool env_file_open(bool update, bool create, env_lock how, bool& writable, bool& locked) {
    file_uid = ::geteuid();
    writable = locked = false;
    failure = nullptr;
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
    // what was opened may have taken the place of what was looked at
    if (::fstat(file_fd, &st) != 0 || !S_ISREG(st.st_mode) || !private_to(st, file_uid)) {
        fail("the memory file was replaced while it was opened");
        return false;
    }
    size = std::uint64_t(st.st_size);
    file_perms = st.st_mode & 07777;
    return true;
}

std::size_t env_file_read(std::uint64_t at, char* buf, std::size_t n) { return read_at(file_fd, off_t(at), buf, n); }

// A write within one page is all or nothing: a signal ends a write of a
// file between its pages only, and readers wait for the lock.
bool env_file_write_in_place(std::uint64_t at, const char* bytes, std::size_t n) {
    constexpr std::uint64_t page = 4096;
    failure = nullptr;
    if (n == 0 || at / page != (at + n - 1) / page) return false;
    for (;;) {
        ssize_t w = ::pwrite(file_fd, bytes, n, off_t(at));
        if (w < 0 && errno == EINTR) continue;
        return w == ssize_t(n);
    }
}

bool env_file_replace(const env_piece* pieces, std::size_t count) {
    failure = nullptr;
    return replace_file(folder_fd, file_perms, pieces, count);
}

void env_file_close() {
    if (file_fd >= 0) ::close(file_fd);
    if (folder_fd >= 0) ::close(folder_fd);
    file_fd = folder_fd = -1;
}

const char* env_file_failure() { return failure; }

namespace {

constexpr char history_name[] = "history";
// The name a new text of the history has for the moment before it is
// renamed over the file.
constexpr char history_new_name[] = "history.new";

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

// Cuts the file to len bytes.
bool truncate_to(int fd, off_t len) { return ::ftruncate(fd, len) == 0; }

// Every signal that can be held off held off, and a file size limit
// failing the write instead of ending the run, for as long as it lives:
// a write of the history is finished, or undone, before the run ends.
struct quiet_signals {
    sigset_t before;
    struct sigaction size_action;
    quiet_signals() {
        sigset_t all;
        ::sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, &before);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &size_action);
    }
    ~quiet_signals() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, nullptr);  // drops a pending one
        ::sigaction(SIGXFSZ, &size_action, nullptr);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    quiet_signals(const quiet_signals&) = delete;
    quiet_signals& operator=(const quiet_signals&) = delete;
};

// The history file, open for reading and writing under the lock `how`
// (LOCK_SH or LOCK_EX), made when `create` says so; -1 when there is none
// to use. The same rules as the memory file's. A rewrite puts a new file
// in the old one's place: a lock had on the old one is let go, and the
// file the name now gives is opened again. dir: the folder, open, when
// asked for (else closed).
int open_history(bool create, int how, int* dir_out = nullptr) {
    uid_t uid = ::geteuid();
    int dir = open_folder(create, uid);
    if (dir < 0) return -1;
    int fd = -1;
    for (int tries = 0; tries < 8 && fd < 0; ++tries) {
        bool writable;
        fd = open_private_file(dir, history_name, true, create, uid, writable);
        if (fd < 0) break;
        struct stat held, named;
        if (!writable || !still_private(fd, uid) || !lock(fd, how) || ::fstat(fd, &held) != 0) {
            ::close(fd);
            fd = -1;
            break;
        }
        if (::fstatat(dir, history_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != held.st_ino ||
            named.st_dev != held.st_dev) {
            ::close(fd);  // replaced meanwhile: again, with the new one
            fd = -1;
        }
    }
    if (fd >= 0 && dir_out != nullptr)
        *dir_out = dir;
    else
        ::close(dir);
    return fd;
}

// Appends text[0, n) at the file's end, after a newline when the file
// does not end with one, all of it or nothing: a write cut short (a full
// disk, a file size limit) is undone.
bool append_whole(int fd, const char* text, std::size_t n) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    off_t end = st.st_size;
    char last = '\n';
    if (end > 0 && read_at(fd, end - 1, &last, 1) != 1) return false;
    if (last != '\n' && !pwrite_all(fd, "\n", 1, end)) {
        (void)truncate_to(fd, end);
        return false;
    }
    off_t at = end + (last != '\n' ? 1 : 0);
    if (pwrite_all(fd, text, n, at)) return true;
    (void)truncate_to(fd, end);
    return false;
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
    bool ok;
    {
        quiet_signals quiet;
        ok = append_whole(fd, text, n + 1);
    }
    ::close(fd);
    return ok;
}

std::size_t history_file_rewrite(const char* line, std::size_t n, std::size_t cap, char* work, std::size_t work_cap) {
    if (n + 1 > line_max || work_cap < 2 * line_max || cap == 0) return 0;
    int dir = -1;
    int fd = open_history(true, LOCK_EX, &dir);
    if (fd < 0) return 0;
    std::size_t lines = 0;
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        quiet_signals quiet;
        // the file's last part, whole lines only, then the new line
        const std::size_t room = work_cap - (n + 2);
        off_t from = st.st_size > off_t(room) ? st.st_size - off_t(room) : 0;
        std::size_t len = read_at(fd, from, work, room);
        const std::size_t start = history_merged(work, len, from > 0, line, n, cap, lines);
        // a new file in the old one's place: whoever opens the file, and
        // whatever ends this run, finds the old text or the new one
        int out = ::openat(dir, history_new_name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, file_mode);
        if (out < 0 && errno == EEXIST && ::unlinkat(dir, history_new_name, 0) == 0)
            out = ::openat(dir, history_new_name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, file_mode);
        bool done = out >= 0 && ::fchmod(out, st.st_mode & 0777) == 0 &&
                    pwrite_all(out, work + start, len - start, 0) &&
                    ::renameat(dir, history_new_name, dir, history_name) == 0;
        if (out >= 0) {
            if (!done) ::unlinkat(dir, history_new_name, 0);
            ::close(out);
        }
        if (!done) lines = 0;
    }
    ::close(fd);  // the lock goes with the old file, after the rename
    ::close(dir);
    return lines;
}
