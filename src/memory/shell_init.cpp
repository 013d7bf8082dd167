#include "memory/shell_init.h"

#include <cstring>

#include "platform/console.h"
#include "platform/paths.h"
#include "shell_snippets.h"

namespace {

// The snippets, from the shell files in src/memory/shell. In each,
// @PLOVIK@ names the binary; it is replaced by its absolute path, quoted
// for the shell.
constexpr char path_mark[] = "@PLOVIK@";

struct snippet {
    const char* shell;
    const char* parts[2];  // printed one after the other
    bool fish_quoting;
};

const snippet snippets[] = {
    {"sh", {sh_snippet, sync_snippet}, false},
    {"bash", {bash_snippet, sync_snippet}, false},
    {"zsh", {zsh_snippet, sync_snippet}, false},
    {"fish", {fish_snippet, ""}, true},
};

// The path as one word of the shell: in single quotes, with a quote inside
// written as quote, backslash, quote, quote (POSIX shells), or escaped with
// a backslash like a backslash (fish).
void put_quoted(const char* path, bool fish) {
    con_char(CON_OUT, '\'');
    for (const char* p = path; *p != '\0'; ++p) {
        if (fish && (*p == '\\' || *p == '\''))
            con_char(CON_OUT, '\\');
        else if (!fish && *p == '\'')
            con_puts(CON_OUT, "'\\'");
        con_char(CON_OUT, *p);
    }
    con_char(CON_OUT, '\'');
}

void put_snippet(const char* snippet, const char* path, bool fish) {
    const std::size_t mark_len = sizeof path_mark - 1;
    for (const char* p = snippet;;) {
        const char* at = std::strstr(p, path_mark);
        if (at == nullptr) {
            con_puts(CON_OUT, p);
            return;
        }
        con_write(CON_OUT, p, std::size_t(at - p));
        put_quoted(path, fish);
        p = at + mark_len;
    }
}

}  // namespace

int shell_init(const char* shell, const char* argv0) {
    const snippet* chosen = nullptr;
    for (const snippet& s : snippets)
        if (std::strcmp(shell, s.shell) == 0) chosen = &s;
    if (chosen == nullptr) {
        con_puts(CON_ERR, "plovik: --shell-init: unknown shell '");
        con_puts(CON_ERR, shell);
        con_puts(CON_ERR, "' (choose bash, zsh, fish or sh)\n");
        return 2;
    }
    char path[own_path_size];
    if (!own_path(argv0, path)) {
        con_puts(CON_ERR, "plovik: --shell-init: cannot find the path of this program\n");
        return 2;
    }
    for (const char* part : chosen->parts) put_snippet(part, path, chosen->fish_quoting);
    return 0;
}
