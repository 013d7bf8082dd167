// The command interpreters that --shell-init writes for on this system
// (platform/posix/shells.cpp, platform/win32/shells.cpp).
#pragma once

// Their names, ended by nullptr.
extern const char* const system_shells[];

// The names as a message lists them ("bash, zsh, fish or sh").
extern const char system_shell_choices[];

// The two lines of --shell-init in the --help screen.
extern const char system_shell_help[];
extern const char system_shell_help_more[];

#include <cstddef>

// The program's path (UTF-8) as the system's shells read it in a script,
// terminated, into out: as it is on POSIX systems; on Windows in the code
// page cmd reads a batch file in (the console's, else the OEM one), unless
// standard output is a console, which shows UTF-8 as it is. False when
// the path cannot be written there or does not fit; code_page then names
// the code page.
bool shell_path_text(const char* path, char* out, std::size_t size, unsigned& code_page);
