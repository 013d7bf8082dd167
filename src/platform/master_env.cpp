#include "platform/master_env.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

// The file as read, and its terminator.
char file_text[master_env_cap + 1];
// The file as it is about to be written, padded with newlines to the old length.
char new_text[master_env_cap];

// A run's hold on the file, from its first use to its store or its end.
struct memory_hold {
    bool read;           // the run has looked: what follows is what it found
    int fd;              // the open file, or -1 when there is none to use
    bool writable;       // opened for writing
    bool lock_lost;      // the lock was not had in time: the run stores nothing
    long text_len;       // file_text's length, or -1 when it holds nothing usable
    off_t size;          // the file's size when it was read
    long cut_at;         // where a lookup ended a value with a terminator, or -1
    char cut_char;       // what stood there
};

memory_hold hold = {false, -1, false, false, -1, 0, -1, '\0'};

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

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

void close_fd(int fd) {
    if (fd >= 0) ::close(fd);
}

// Walks from the folder dir down the components of path and returns the
// folder reached (dir itself is given up); a link is followed only when
// `follow` says so. A missing folder is made when `create` says so and the
// folder above allows it.
int walk(int dir, const char* path, bool follow, bool create, uid_t uid) {
    const int flags = follow ? folder_flags & ~O_NOFOLLOW : folder_flags;
    const char* p = path;
    while (dir >= 0) {
        while (*p == '/') ++p;
        if (*p == '\0') break;
        const char* end = p;
        while (*end != '\0' && *end != '/') ++end;
        std::size_t n = std::size_t(end - p);
        char name[NAME_MAX + 1];
        if (n > NAME_MAX) {
            ::close(dir);
            return -1;
        }
        std::memcpy(name, p, n);
        name[n] = '\0';
        int next = ::openat(dir, name, flags);
        if (next < 0 && errno == ENOENT && create && may_create_in(dir, uid)) {
            if (::mkdirat(dir, name, folder_mode) == 0 || errno == EEXIST) next = ::openat(dir, name, flags);
        }
        ::close(dir);
        dir = next;
        p = end;
    }
    return dir;
}

// no_call: the kernel cannot open without links (before Linux 5.6, or a
// filter forbids the call), or the path is too long for one call
constexpr int no_call = -2;
constexpr int missing = -3;   // a folder on the way is not there
constexpr int linked = -4;    // a link on the way

// Opens the folder at path, from the folder dir (or AT_FDCWD for an
// absolute path), in one call that follows no link on the way.
int open_unlinked(int dir, const char* path, unsigned long long resolve) {
    struct open_how how = {};
    how.flags = folder_flags;
    how.resolve = resolve | RESOLVE_NO_SYMLINKS;
    int fd = int(::syscall(SYS_openat2, dir, path, &how, sizeof how));
    if (fd >= 0) return fd;
    return errno == ENOSYS || errno == EPERM ? no_call : errno == ENOENT ? missing : errno == ELOOP ? linked : -1;
}

// The memory folder, open, when it is there (or could be made) and private
// to this user; -1 otherwise. Links are followed up to the base folder, the
// one the environment names, as everywhere else on the system (a home
// reached through /home as a link to /var/home), and never below it: not at
// .local, state, plovik or the file.
int open_folder(bool create, uid_t uid) {
    const char* state = env_lookup("XDG_STATE_HOME");
    const char* home = env_lookup("HOME");
    const char* base = absolute(state) ? state : absolute(home) ? home : nullptr;
    if (base == nullptr) return -1;
    const char* tail = base == state ? "plovik" : ".local/state/plovik";

    // Mostly there is no link at all, and one call opens the whole path.
    int dir = no_call;
    char path[PATH_MAX];
    std::size_t base_len = std::strlen(base), tail_len = std::strlen(tail);
    if (base_len + 1 + tail_len < sizeof path) {
        std::memcpy(path, base, base_len);
        path[base_len] = '/';
        std::memcpy(path + base_len + 1, tail, tail_len + 1);
        dir = open_unlinked(AT_FDCWD, path, 0);
    }
    if (dir == linked) {
        // a link somewhere: follow those up to the base folder, none beneath it
        int base_dir = ::open(base, folder_flags & ~O_NOFOLLOW);
        if (base_dir < 0)
            dir = errno == ENOENT ? missing : -1;
        else
            dir = open_unlinked(base_dir, tail, RESOLVE_BENEATH);
        close_fd(base_dir);
    }
    if (dir == no_call || (dir == missing && create)) {
        // one folder at a time, making the missing ones: from the base
        // folder when one call opens it (links followed), else from the root
        int base_dir = ::open(base, folder_flags & ~O_NOFOLLOW);
        if (base_dir < 0 && ((errno == ENOENT && create) || errno == ENAMETOOLONG))
            base_dir = walk(::open("/", folder_flags), base, true, create, uid);
        dir = walk(base_dir, tail, false, create, uid);
    }
    struct stat st;
    if (dir >= 0 && (::fstat(dir, &st) != 0 || !private_to(st, uid))) {
        ::close(dir);
        dir = -1;
    }
    return dir < 0 ? -1 : dir;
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

// Takes the lock (LOCK_SH or LOCK_EX), waiting at most master_env_lock_wait_ms.
// A file system that has no locks counts as locked: there is nothing to wait for.
bool lock(int fd, int how) {
    if (::flock(fd, how | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return true;
    long long deadline = now_ns() + (long long)master_env_lock_wait_ms * 1000000;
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

// Reads the open file into file_text, terminated, as the run's text:
// hold.text_len is its length, or -1 when it holds nothing usable, and
// hold.size the file's size.
void read_text(int fd, uid_t uid) {
    struct stat st;
    hold.cut_at = -1;
    hold.text_len = -1;
    hold.size = 0;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !private_to(st, uid)) return;
    hold.size = st.st_size;
    if (st.st_size > off_t(master_env_cap)) return;
    std::size_t want = std::size_t(st.st_size);
    std::size_t len = 0;
    while (len < want) {
        ssize_t n = ::pread(fd, file_text + len, want - len, off_t(len));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        if (n == 0) break;  // cut short meanwhile by someone not taking the lock: what was read
        len += std::size_t(n);
    }
    if (std::memchr(file_text, '\0', len) != nullptr) return;
    file_text[len] = '\0';
    hold.text_len = long(len);
}

// Undoes the terminator a lookup put into file_text.
void uncut() {
    if (hold.cut_at >= 0) file_text[hold.cut_at] = hold.cut_char;
    hold.cut_at = -1;
}

// The line of text[0, len) that starts at `at`: its length without the newline.
std::size_t line_length(const char* text, std::size_t len, std::size_t at) {
    const void* nl = std::memchr(text + at, '\n', len - at);
    return nl != nullptr ? std::size_t(static_cast<const char*>(nl) - (text + at)) : len - at;
}

bool sets(const char* line, std::size_t line_len, const char* name, std::size_t name_len) {
    return line_len > name_len && std::memcmp(line, name, name_len) == 0 && line[name_len] == '=';
}

// The value of `name` in the run's text, ended by a terminator in place.
const char* find(const char* name) {
    uncut();
    if (hold.text_len < 0) return nullptr;
    std::size_t n = std::size_t(hold.text_len);
    std::size_t name_len = std::strlen(name);
    for (std::size_t at = 0; at < n;) {
        std::size_t line_len = line_length(file_text, n, at);
        if (sets(file_text + at, line_len, name, name_len)) {
            hold.cut_at = long(at + line_len);
            hold.cut_char = file_text[at + line_len];  // the newline, or the terminator already there
            file_text[at + line_len] = '\0';
            return file_text + at + name_len + 1;
        }
        at += line_len + 1;
    }
    return nullptr;
}

// Appends n bytes to new_text, which holds out bytes; false when they do not fit.
bool put(std::size_t& out, const char* p, std::size_t n) {
    if (n > sizeof new_text - out) return false;
    std::memcpy(new_text + out, p, n);
    out += n;
    return true;
}

bool pwrite_all(int fd, const char* p, std::size_t n) {
    off_t at = 0;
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

bool cut(int fd, std::size_t len) { return ::ftruncate(fd, off_t(len)) == 0; }

// Puts new_text[0, out) in place of the file's old text. A shorter text is
// padded with newlines to the old length and written in the same call, and
// only then is the file cut to the new length: whenever the writer stops,
// the file says the old thing or the new one. A write that fails half-way
// (a full disk, a file size limit) puts the old text back. old_len is -1
// when the old text was unusable: it is emptied first, and an empty file
// holds no value, as the unusable one did.
void rewrite(int fd, std::size_t out, long old_len, off_t old_size) {
    if (old_len < 0) {
        if (old_size > 0 && !cut(fd, 0)) return;
        old_len = 0;
    }
    std::size_t old_n = std::size_t(old_len);
    std::size_t len = out < old_n ? old_n : out;
    std::memset(new_text + out, '\n', len - out);
    if (!pwrite_all(fd, new_text, len)) {
        if (pwrite_all(fd, file_text, old_n)) (void)cut(fd, old_n);
        return;
    }
    if (out < old_n) (void)cut(fd, out);
}

// Opens the file for the run, under the exclusive lock, and reads it.
void hold_file(bool create, uid_t uid) {
    hold.fd = open_file(true, create, uid, hold.writable);
    if (hold.fd < 0) return;
    hold.lock_lost = !lock(hold.fd, LOCK_EX);
    read_text(hold.fd, uid);
}

}  // namespace

const char* master_env_lookup(const char* name) {
    if (!hold.read) {
        hold.read = true;
        hold_file(false, ::geteuid());
    }
    return find(name);
}

const char* master_env_peek(const char* name) {
    if (hold.read) return find(name);
    uid_t uid = ::geteuid();
    bool writable;
    int fd = open_file(false, false, uid, writable);
    if (fd < 0) return nullptr;
    (void)lock(fd, LOCK_SH);  // in vain: read without it
    read_text(fd, uid);
    ::close(fd);
    const char* value = find(name);
    hold.text_len = -1;  // nothing is held: the run's own lookup reads afresh
    return value;
}

void master_env_set(const char* name, std::size_t name_len, const char* value, std::size_t value_len) {
    // a run whose lookup found no file may still make one
    if (hold.fd < 0) hold_file(true, ::geteuid());
    hold.read = true;
    if (hold.fd < 0 || !hold.writable || hold.lock_lost) {
        master_env_close();
        return;
    }
    uncut();

    // the new line, NAME=VALUE and a newline, or none to remove the name
    bool removing = value_len == 0;
    auto put_line = [&](std::size_t& out) {
        return removing ||
               (put(out, name, name_len) && put(out, "=", 1) && put(out, value, value_len) && put(out, "\n", 1));
    };

    // the old lines with the name's first line replaced and any later one
    // dropped, and blank lines at the end (a killed writer's padding) left
    // out; the new line alone when that would grow past what is read back
    long old_len = hold.text_len;
    std::size_t n = old_len < 0 ? 0 : std::size_t(old_len);
    while (n > 0 && file_text[n - 1] == '\n' && (n == 1 || file_text[n - 2] == '\n')) --n;
    std::size_t out = 0;
    bool fits = true, found = false;
    for (std::size_t at = 0; at < n;) {
        std::size_t len = line_length(file_text, n, at);
        bool ours = sets(file_text + at, len, name, name_len);
        if (!ours)
            fits = fits && put(out, file_text + at, len) && put(out, "\n", 1);
        else if (!found)
            fits = fits && put_line(out);
        found = found || ours;
        at += len + 1;
    }
    bool nothing_to_do = removing && !found;
    if (!found) fits = fits && put_line(out);
    if (!fits) {
        out = 0;
        fits = put_line(out);
    }
    // a file that already says so is left as it is
    bool same = old_len >= 0 && std::size_t(old_len) == out && std::memcmp(file_text, new_text, out) == 0;
    if (fits && !same && !nothing_to_do) rewrite(hold.fd, out, old_len, hold.size);
    master_env_close();
}

void master_env_close() {
    close_fd(hold.fd);
    hold = {false, -1, false, false, -1, 0, -1, '\0'};
}
