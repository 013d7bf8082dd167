#include "memory/shell_init.h"

#include <cstring>

#include "platform/console.h"
#include "platform/paths.h"
#include "platform/shells.h"
#include "shell_snippets.h"

namespace {

// The snippets, from the shell files in src/memory/shell; those of the
// system's own shells are offered (platform/shells.h). In each, @PLOVIK@
// names the binary; it is replaced by its absolute path, quoted for the
// shell.
constexpr char path_mark[] = "@PLOVIK@";

enum quoting { QUOTE_POSIX, QUOTE_FISH, QUOTE_CMD };

struct snippet {
    const char* shell;
    const char* parts[2];  // printed one after the other
    quoting quotes;
    const char* offered_as;  // the system's shell whose snippet it is
};

// The POSIX shells without a snippet of their own take the sh one.
const snippet snippets[] = {
    {"sh", {sh_snippet, sync_snippet}, QUOTE_POSIX, "sh"},
    {"dash", {sh_snippet, sync_snippet}, QUOTE_POSIX, "sh"},
    {"ksh", {sh_snippet, sync_snippet}, QUOTE_POSIX, "sh"},
    {"mksh", {sh_snippet, sync_snippet}, QUOTE_POSIX, "sh"},
    {"busybox", {sh_snippet, sync_snippet}, QUOTE_POSIX, "sh"},
    {"bash", {bash_snippet, sync_snippet}, QUOTE_POSIX, "bash"},
    {"zsh", {zsh_snippet, sync_snippet}, QUOTE_POSIX, "zsh"},
    {"fish", {fish_snippet, ""}, QUOTE_FISH, "fish"},
    {"cmd", {cmd_snippet, ""}, QUOTE_CMD, "cmd"},
};

bool offered(const char* shell) {
    for (const char* const* s = system_shells; *s != nullptr; ++s)
        if (std::strcmp(*s, shell) == 0) return true;
    return false;
}

// The path as one word of a batch file: in double quotes (which no Windows
// path holds), with a percent sign doubled so that it stays one.
void put_cmd_quoted(const char* path) {
    con_char(CON_OUT, '"');
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '%') con_char(CON_OUT, '%');
        con_char(CON_OUT, *p);
    }
    con_char(CON_OUT, '"');
}

// The path as one word of the shell: in single quotes, with a quote inside
// written as quote, backslash, quote, quote (POSIX shells), or escaped with
// a backslash like a backslash (fish).
void put_quoted(const char* path, quoting quotes) {
    if (quotes == QUOTE_CMD) return put_cmd_quoted(path);
    const bool fish = quotes == QUOTE_FISH;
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

void put_snippet(const char* snippet, const char* path, quoting quotes) {
    const std::size_t mark_len = sizeof path_mark - 1;
    for (const char* p = snippet;;) {
        const char* at = std::strstr(p, path_mark);
        if (at == nullptr) {
            con_puts(CON_OUT, p);
            return;
        }
        con_write(CON_OUT, p, std::size_t(at - p));
        put_quoted(path, quotes);
        p = at + mark_len;
    }
}

}  // namespace

int shell_init(const char* shell, const char* argv0) {
    const snippet* chosen = nullptr;
    for (const snippet& s : snippets)
        if (std::strcmp(shell, s.shell) == 0 && offered(s.offered_as)) chosen = &s;
    if (chosen == nullptr) {
        con_puts(CON_ERR, "plovik: --shell-init: unknown shell '");
        con_puts(CON_ERR, shell);
        con_puts(CON_ERR, "' (choose ");
        con_puts(CON_ERR, system_shell_choices);
        con_puts(CON_ERR, ")\n");
        return 2;
    }
    char path[own_path_size];
    if (!own_path(argv0, path)) {
        con_puts(CON_ERR, "plovik: --shell-init: cannot find the path of this program\n");
        return 2;
    }
    char text[own_path_size];
    unsigned code_page = 0;
    if (!shell_path_text(path, text, sizeof text, code_page)) {
        con_puts(CON_ERR, "plovik: --shell-init: the path of this program cannot be written in code page ");
        char digits[12];
        int len = 0;
        do digits[len++] = char('0' + code_page % 10);
        while ((code_page /= 10) != 0);
        while (len > 0) con_char(CON_ERR, digits[--len]);
        con_char(CON_ERR, '\n');
        return 2;
    }
    for (const char* part : chosen->parts) put_snippet(part, text, chosen->quotes);
    return 0;
}
