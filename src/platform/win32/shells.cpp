#include "platform/shells.h"

const char* const system_shells[] = {"cmd", nullptr};
const char system_shell_choices[] = "cmd";
const char system_shell_help[] = "write plovik.cmd, with which \"call plovik\" makes cmd's";
const char system_shell_help_more[] = "PLOVIK follow the stored result (SHELL: cmd)";
