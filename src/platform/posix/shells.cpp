#include "platform/shells.h"

const char* const system_shells[] = {"sh", "bash", "zsh", "fish", nullptr};
const char system_shell_choices[] = "bash, zsh, fish or sh";
const char system_shell_help[] = "write the code that makes SHELL (bash, zsh, fish or sh)";
const char system_shell_help_more[] = "follow the stored result";
