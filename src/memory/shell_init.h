// "plovik --shell-init SHELL": the snippet that makes a shell's PLOVIK
// follow the result memory.
#pragma once

// Prints the snippet for one of the system's shells (bash, zsh, fish or sh;
// cmd on Windows), naming this program by its absolute path (found from
// argv0 where the system does not tell), and returns 0; for any other
// shell, with no path found, or with a path that cannot be written as the
// shell reads it (platform/shells.h), a message on standard error and 2.
int shell_init(const char* shell, const char* argv0);
