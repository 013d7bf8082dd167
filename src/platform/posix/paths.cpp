/*
 * Finds the absolute path of the program's own executable, beside a few constants for POSIX
 * systems. Each source own_path tries writes into the caller's buffer, and executable_file must
 * accept the result, so the buffer holds an answer only when true is returned.
 */
#include "platform/paths.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/environ.h"

const char path_separator = '/';

const char manual_line[] = "See plovik(1) for the expression language, the errors and the memory.";

// realpath may write up to PATH_MAX bytes into the caller's buffer.
static_assert(own_path_size == PATH_MAX);

namespace {

bool executable_file(const char* path) {
    struct stat st;
    // Folders pass the X_OK test too, hence S_ISREG.
    return path[0] == '/' && ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, X_OK) == 0;
}

}  // namespace

// The link the kernel keeps, else the name the program was started under,
// taken as a path or looked up in PATH.
bool own_path(const char* argv0, char (&path)[own_path_size]) {
    // readlink adds no terminator, so one byte is kept for it.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\0';
        if (executable_file(path)) return true;
    }
    if (argv0 == nullptr || argv0[0] == '\0') return false;
    if (std::strchr(argv0, '/') != nullptr) return ::realpath(argv0, path) != nullptr && executable_file(path);
    const char* dirs = env_lookup("PATH");
    std::size_t name_len = std::strlen(argv0);
    for (const char* dir = dirs; dir != nullptr;) {
        const char* end = std::strchr(dir, ':');
        std::size_t dir_len = end != nullptr ? std::size_t(end - dir) : std::strlen(dir);
        char candidate[PATH_MAX];
        if (dir_len + 1 + name_len < sizeof candidate) {
            std::memcpy(candidate, dir, dir_len);
            std::size_t len = dir_len;
            if (len == 0) candidate[len++] = '.';  // an empty entry is the working folder
            candidate[len++] = '/';
            std::memcpy(candidate + len, argv0, name_len + 1);
            if (::access(candidate, X_OK) == 0 && ::realpath(candidate, path) != nullptr && executable_file(path))
                return true;
        }
        // With PATH "/bin:" the second pass starts at the terminator, an empty entry, and then
        // ends the loop.
        dir = end != nullptr ? end + 1 : nullptr;
    }
    return false;
}
