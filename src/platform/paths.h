// The system's file names.
#pragma once

// The separator of a path's folders: '/' on POSIX systems, the backslash on
// Windows (platform/posix/paths.cpp, platform/win32/paths.cpp).
extern const char path_separator;

#include <cstddef>

constexpr std::size_t own_path_size = 4096;

// The absolute path of this program's file, terminated, into path; false
// when it cannot be found or does not fit. argv0 is the name the program
// was started under.
bool own_path(const char* argv0, char (&path)[own_path_size]);

// The last line of the --help screen, which names the manual as it is
// installed on this system.
extern const char manual_line[];
