// The primary command interpreter, as far as the program uses it: it
// executes the counted command record "SET NAME=VALUE" in the system's
// master environment (platform/master_env.h).
#pragma once

// record: a count byte, that many characters of command text, a carriage
// return. Any command other than SET is ignored; nothing is reported.
void shell_command(const char* record);
