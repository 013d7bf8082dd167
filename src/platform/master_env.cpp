#include "platform/master_env.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/environ.h"

namespace {

constexpr std::size_t path_size = PATH_MAX;
constexpr char file_name[] = "/environment";
constexpr char temp_name[] = "/.environment.XXXXXX";  // mkstemp fills in the X's
constexpr mode_t folder_mode = 0700;
constexpr mode_t file_mode = 0600;

// The file as read, and its terminator.
char file_text[master_env_cap + 1];
// The file as it is about to be written.
char new_text[master_env_cap];

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Appends text to the path of length len; false when it does not fit.
bool append(char (&path)[path_size], std::size_t& len, const char* text) {
    std::size_t n = std::strlen(text);
    if (len + n >= path_size) return false;
    std::memcpy(path + len, text, n + 1);
    len += n;
    return true;
}

// The folder that holds the file; its length, or 0 when there is none.
std::size_t folder_path(char (&path)[path_size]) {
    const char* state = env_lookup("XDG_STATE_HOME");
    const char* home = env_lookup("HOME");
    std::size_t len = 0;
    path[0] = '\0';
    bool fits = absolute(state)  ? append(path, len, state) && append(path, len, "/plovik")
                : absolute(home) ? append(path, len, home) && append(path, len, "/.local/state/plovik")
                                 : false;
    return fits ? len : 0;
}

// Reads the file at path into file_text and terminates it; its length, or
// -1 when it holds nothing usable. A FIFO or a device is never read: stat
// tells before the open, fstat confirms after it, and O_NONBLOCK keeps even
// the open from waiting on a FIFO that was put in place between the two.
long read_file(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > off_t(master_env_cap)) return -1;
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t len = 0;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= off_t(master_env_cap);
    // The size fstat gives is all there is: the file is only ever replaced
    // whole, never written in place, so one read usually takes all of it.
    std::size_t size = ok ? std::size_t(st.st_size) : 0;
    while (ok && len < size) {
        ssize_t n = ::read(fd, file_text + len, size - len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;  // a file cut short since: what was read
            break;
        }
        len += std::size_t(n);
    }
    ::close(fd);
    if (!ok || std::memchr(file_text, '\0', len) != nullptr) return -1;
    file_text[len] = '\0';
    return long(len);
}

// The line of text[0, len) that starts at `at`: its length without the newline.
std::size_t line_length(const char* text, std::size_t len, std::size_t at) {
    const void* nl = std::memchr(text + at, '\n', len - at);
    return nl != nullptr ? std::size_t(static_cast<const char*>(nl) - (text + at)) : len - at;
}

bool sets(const char* line, std::size_t line_len, const char* name, std::size_t name_len) {
    return line_len > name_len && std::memcmp(line, name, name_len) == 0 && line[name_len] == '=';
}

// Appends n bytes to new_text, which holds out bytes; false when they do not fit.
bool put(std::size_t& out, const char* p, std::size_t n) {
    if (n > sizeof new_text - out) return false;
    std::memcpy(new_text + out, p, n);
    out += n;
    return true;
}

bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

// Creates every missing folder on the path, each with mode 0700.
void make_folders(char (&folder)[path_size], std::size_t len) {
    for (std::size_t i = 1; i < len; ++i) {
        if (folder[i] != '/') continue;
        folder[i] = '\0';
        ::mkdir(folder, folder_mode);
        folder[i] = '/';
    }
    ::mkdir(folder, folder_mode);
}

// Writes text to a new file beside path, flushes it to disk and renames it
// over path: a reader sees the old file or the new one, never a part.
void replace_file(char (&folder)[path_size], std::size_t folder_len, const char* path, const char* text,
                  std::size_t len) {
    char temp[path_size];
    std::size_t temp_len = folder_len;
    std::memcpy(temp, folder, folder_len + 1);
    if (!append(temp, temp_len, temp_name)) return;
    int fd = ::mkstemp(temp);
    if (fd < 0 && errno == ENOENT) {
        make_folders(folder, folder_len);
        std::memcpy(temp + folder_len, temp_name, sizeof temp_name);  // mkstemp may have changed it
        fd = ::mkstemp(temp);
    }
    if (fd < 0) return;
    bool ok = ::fchmod(fd, file_mode) == 0 && write_all(fd, text, len) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp, path) != 0) ::unlink(temp);
}

}  // namespace

const char* master_env_lookup(const char* name) {
    char path[path_size];
    std::size_t len = folder_path(path);
    if (len == 0 || !append(path, len, file_name)) return nullptr;
    long text_len = read_file(path);
    if (text_len < 0) return nullptr;
    std::size_t n = std::size_t(text_len);
    std::size_t name_len = std::strlen(name);
    for (std::size_t at = 0; at < n;) {
        std::size_t line_len = line_length(file_text, n, at);
        if (sets(file_text + at, line_len, name, name_len)) {
            file_text[at + line_len] = '\0';  // the newline, or the terminator already there
            return file_text + at + name_len + 1;
        }
        at += line_len + 1;
    }
    return nullptr;
}

void master_env_set(const char* name, std::size_t name_len, const char* value, std::size_t value_len) {
    char folder[path_size];
    std::size_t folder_len = folder_path(folder);
    if (folder_len == 0) return;
    char path[path_size];
    std::size_t path_len = folder_len;
    std::memcpy(path, folder, folder_len + 1);
    if (!append(path, path_len, file_name)) return;

    // the new line, NAME=VALUE and a newline, or none to remove the name
    bool removing = value_len == 0;
    auto put_line = [&](std::size_t& out) {
        return removing ||
               (put(out, name, name_len) && put(out, "=", 1) && put(out, value, value_len) && put(out, "\n", 1));
    };

    // the old lines with the name's first line replaced and any later one
    // dropped; the new line alone when that would grow past what is read back
    std::size_t out = 0;
    bool fits = true, found = false;
    long old_len = read_file(path);
    std::size_t n = old_len < 0 ? 0 : std::size_t(old_len);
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
    if (removing && !found) return;  // nothing to remove
    if (!found) fits = fits && put_line(out);
    if (!fits) {
        out = 0;
        if (!put_line(out)) return;
    }
    // a file that already says so is left as it is: no write, no flush to disk
    if (old_len >= 0 && std::size_t(old_len) == out && std::memcmp(file_text, new_text, out) == 0) return;
    replace_file(folder, folder_len, path, new_text, out);
}
