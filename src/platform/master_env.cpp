#include "platform/master_env.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "platform/environ.h"

namespace {

constexpr char file_name[] = "environment";
constexpr mode_t folder_mode = 0700;
constexpr mode_t file_mode = 0600;
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// O_NONBLOCK: should a FIFO take the file's place between the look and the
// open, the open does not wait for a writer (and the fstat then refuses it).
constexpr int file_flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A text as a pointer and a length; it may hold any bytes.
struct text_span {
    const char* data;
    std::size_t len;
};

// The file as read: the whole file, or its first master_env_cap bytes.
char file_text[master_env_cap];
// The part of the file that a store writes, from the changed line on; and
// before the store, the value a lookup found, and its terminator (a store
// ends the run's use of it).
char new_text[master_env_cap + 1];
char* const value_text = new_text;

// The run's open file.
struct env_file {
    int fd;            // -1 when there is none to use
    bool writable;     // opened for writing
    bool locked;       // the lock was had in time
    bool held;         // opened by a lookup that goes on to store
    std::size_t len;   // the bytes of the file in file_text
    bool whole;        // file_text holds the whole file
};

const env_file no_file = {-1, false, false, false, 0, false};
env_file file = no_file;

// The run's lookup: the name, and what it found (nullptr: none).
const char* looked_up;
const char* found;

void master_env_close_file() {
    if (file.fd >= 0) ::close(file.fd);
    file = no_file;
}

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

    int dir = ::open(base, folder_flags & ~O_NOFOLLOW);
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

// Opens the file for the run and reads it (its first master_env_cap bytes
// when it is larger), under the lock `how`.
void open_and_read(bool update, bool create, int how) {
    uid_t uid = ::geteuid();
    file = no_file;
    file.fd = open_file(update, create, uid, file.writable);
    if (file.fd < 0) return;
    file.locked = lock(file.fd, how);
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || !private_to(st, uid)) {
        master_env_close_file();
        return;
    }
    file.whole = st.st_size <= off_t(sizeof file_text);
    file.len = read_at(file.fd, 0, file_text, file.whole ? std::size_t(st.st_size) : sizeof file_text);
}

// The first line of text that begins with name=: where it starts, or npos.
// `at_line_start`: the text begins a line (else only a line after a
// newline counts).
constexpr std::size_t npos = std::size_t(-1);

std::size_t find_line(text_span text, text_span name, bool at_line_start) {
    if (at_line_start && text.len > name.len && std::memcmp(text.data, name.data, name.len) == 0 &&
        text.data[name.len] == '=')
        return 0;
    for (std::size_t at = 0; at < text.len;) {
        const void* nl = std::memchr(text.data + at, '\n', text.len - at);
        if (nl == nullptr) break;
        at = std::size_t(static_cast<const char*>(nl) - text.data) + 1;
        if (text.len - at > name.len && std::memcmp(text.data + at, name.data, name.len) == 0 &&
            text.data[at + name.len] == '=')
            return at;
    }
    return npos;
}

// The end of the line that starts at `at`: its newline, or the text's end.
std::size_t line_end(text_span text, std::size_t at) {
    const void* nl = std::memchr(text.data + at, '\n', text.len - at);
    return nl != nullptr ? std::size_t(static_cast<const char*>(nl) - text.data) : text.len;
}

// Copies the value of the line at `at` into value_text.
const char* value_of(text_span text, std::size_t at, std::size_t name_len) {
    std::size_t from = at + name_len + 1;
    std::size_t n = line_end(text, from) - from;
    std::memcpy(value_text, text.data + from, n);
    value_text[n] = '\0';
    return value_text;
}

// The value of name in the open file: in file_text when it holds the whole
// file, else read a window at a time, each window overlapping the one
// before by the length of "\nNAME=", so that no line start is missed.
const char* find_value(text_span name) {
    if (!file.whole) file.len = read_at(file.fd, 0, file_text, sizeof file_text);  // the head again
    const std::size_t step = sizeof file_text - name.len - 1;
    text_span text = {file_text, file.len};
    for (off_t window = 0;;) {
        std::size_t at = find_line(text, name, window == 0);
        if (at != npos) {
            if (!file.whole && at > 0 && line_end(text, at) == text.len) {
                // the line may go on past the window: read it from its start
                text = {file_text, read_at(file.fd, window + off_t(at), file_text, sizeof file_text)};
                at = 0;
            }
            return value_of(text, at, name.len);
        }
        if (file.whole || text.len < sizeof file_text || name.len + 2 > sizeof file_text) return nullptr;
        window += off_t(step);
        text = {file_text, read_at(file.fd, window, file_text, sizeof file_text)};
    }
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

// The size that the messages name.
static_assert(master_env_cap == 512 * 1024);

void say(const char* why) {
    con_puts(CON_ERR, "plovik: ");
    con_puts(CON_ERR, why);
    con_puts(CON_ERR, "; the result is not stored\n");
}

// Sets name to value in the open file (removes it when value is empty):
// the name's first line gives way to the new one, or the new line is
// appended, and every other byte stays.
void set(text_span name, text_span value) {
    if (!file.locked) return say("the memory stayed locked by another run");
    if (!file.writable) return;
    if (!file.whole) return say("the memory file is larger than 512 KiB");
    text_span old = {file_text, file.len};
    std::size_t from = find_line(old, name, true);
    std::size_t to = from;
    if (from != npos) {
        to = line_end(old, from);
        to += to < old.len ? 1 : 0;  // and its newline
    } else if (value.len == 0) {
        return;  // nothing to remove
    } else {
        from = to = old.len;
    }

    // what the file holds from `from` on: the new line, then the rest
    std::size_t n = 0;
    bool newline_first = from == old.len && old.len > 0 && old.data[old.len - 1] != '\n';
    std::size_t line_len = value.len == 0 ? 0 : newline_first + name.len + 1 + value.len + 1;
    std::size_t rest = old.len - to;
    if (from + line_len + rest > master_env_cap) return say("the memory file would grow past 512 KiB");
    if (line_len > 0) {
        if (newline_first) new_text[n++] = '\n';
        std::memcpy(new_text + n, name.data, name.len);
        n += name.len;
        new_text[n++] = '=';
        std::memcpy(new_text + n, value.data, value.len);
        n += value.len;
        new_text[n++] = '\n';
    }
    std::memcpy(new_text + n, old.data + to, rest);
    n += rest;
    std::size_t old_n = old.len - from;
    if (n == old_n && std::memcmp(new_text, old.data + from, n) == 0) return;  // it says so already

    // one write, padded to the old length; then the cut. A write that
    // fails half-way (a full disk, a file size limit) puts the old text back.
    std::size_t len = n < old_n ? old_n : n;
    std::memset(new_text + n, '\n', len - n);
    if (!pwrite_all(file.fd, new_text, len, off_t(from))) {
        if (pwrite_all(file.fd, old.data + from, old_n, off_t(from))) (void)cut(file.fd, old.len);
        return;
    }
    if (n < old_n) (void)cut(file.fd, from + n);
}

bool name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }

}  // namespace

const char* master_env_lookup(const char* name, master_env_use use) {
    // what this run looked up already
    if (looked_up != nullptr && std::strcmp(looked_up, name) == 0) return found;
    text_span n = {name, std::strlen(name)};
    if (!file.held) {
        open_and_read(use == ENV_HOLD, false, use == ENV_HOLD ? LOCK_EX : LOCK_SH);
        file.held = use == ENV_HOLD;
    }
    found = file.fd >= 0 ? find_value(n) : nullptr;
    looked_up = name;
    if (!file.held) master_env_close_file();
    return found;
}

void shell_command(const char* record) {
    if (record == nullptr) return;
    std::size_t n = static_cast<unsigned char>(record[0]);
    const char* text = record + 1;
    if (text[n] != '\r' || n < 4 || std::memcmp(text, "SET ", 4) != 0) return;

    const char* name = text + 4;
    const char* end = text + n;
    const char* p = name;
    if (p == end || !name_start(*p)) return;
    while (p != end && name_char(*p)) ++p;
    if (p == end || *p != '=') return;
    const char* value = p + 1;
    for (const char* v = value; v != end; ++v)
        if (*v == '\n' || *v == '\r' || *v == '\0') return;

    // a run that has not looked yet opens the file now, and may make it
    if (!file.held || file.fd < 0) open_and_read(true, true, LOCK_EX);
    if (file.fd >= 0) set({name, std::size_t(p - name)}, {value, std::size_t(end - value)});
    master_env_close();
}

void master_env_close() {
    master_env_close_file();
    looked_up = nullptr;
    found = nullptr;
}
