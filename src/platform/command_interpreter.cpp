#include "platform/command_interpreter.h"

#include <cstddef>
#include <cstring>

#include "platform/master_env.h"

namespace {

bool name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }

}  // namespace

// Executes "SET NAME=VALUE" by setting NAME in the master environment (an
// empty VALUE removes it). Every other command, a name that is not a
// portable variable name, and a value that would break the file's lines
// are ignored. Nothing is ever started.
void shell_command(const char* record) {
    if (record == nullptr) return;
    std::size_t n = static_cast<unsigned char>(record[0]);
    const char* text = record + 1;
    if (text[n] != '\r' || n < 4 || std::memcmp(text, "SET ", 4) != 0) return;

    const char* name = text + 4;
    const char* end = text + n;
    const char* p = name;
    if (p == end || !name_start(*p)) return;
    while (p != end && name_char(*p)) ++p;
    if (p == end || *p != '=') return;
    std::size_t name_len = std::size_t(p - name);

    const char* value = p + 1;
    std::size_t value_len = std::size_t(end - value);
    for (const char* v = value; v != end; ++v)
        if (*v == '\n' || *v == '\r' || *v == '\0') return;
    master_env_set(name, name_len, value, value_len);
}
