#include "platform/command_interpreter.h"

void shell_command(const char* record) { (void)record; }
