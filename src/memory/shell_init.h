// "plovik --shell-init SHELL": the snippet that makes a shell import the
// stored result after each successful run.
#pragma once

// Prints the snippet for bash, zsh, fish or sh and returns 0; for any other
// shell, a message on standard error and 2.
int shell_init(const char* shell);
