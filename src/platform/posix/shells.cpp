/*
 * Holds the POSIX shell names and help wording, and copies a path byte for byte.
 */
#include "platform/shells.h"

#include <cstring>

const char* const system_shells[] = {"sh", "bash", "zsh", "fish", nullptr};
const char system_shell_choices[] = "bash, zsh, fish or sh";
const char system_shell_help[] = "write the code that makes SHELL (bash, zsh, fish or sh)";
const char system_shell_help_more[] = "follow the stored result";

bool shell_path_text(const char* path, char* out, std::size_t size, unsigned& code_page) {
    code_page = 0;
    std::size_t len = std::strlen(path);
    // The terminator needs a byte too: size 8 takes 7 bytes of path, and 8 fail with out
    // untouched.
    if (len >= size) return false;
    std::memcpy(out, path, len + 1);
    return true;
}
