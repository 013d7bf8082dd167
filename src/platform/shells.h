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
