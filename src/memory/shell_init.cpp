#include "memory/shell_init.h"

#include <cstring>

#include "platform/console.h"
#include "platform/paths.h"

namespace {

// Where the snippets name the binary; replaced by its absolute path, quoted
// for the shell.
constexpr char path_mark[] = "@PLOVIK@";

// For bash, zsh and any POSIX shell: the function runs the binary and then
// lets PLOVIK follow the memory, whatever the run's status.
const char posix_body[] =
    "    @PLOVIK@ \"$@\" && _plovik_sync || _plovik_sync\n"
    "}\n";

// _plovik_sync asks the binary for the stored value (PLOVIK given as a
// mirror, so that the file is read) and copies it into PLOVIK when it is
// not the text last mirrored, the head of PLOVIK_MIRRORED. The mark keeps
// the three texts mirrored before it too: zsh and dash restore PLOVIK
// after "PLOVIK=5 plovik ..." to the value it had before the call, an older
// mirror, and the binary must still know it for one; three such calls in a
// row are covered. When the stored value is the head, a PLOVIK that is one
// of the older mirrors catches up with it; a PLOVIK set by hand is left
// alone until a new value is stored.
//
// Nothing in it fails under set -e (the binary's status is taken by && and
// ||, every test is a case), and it keeps no variables of its own: the
// positional parameters hold the status, the value and the old mark. The
// text the shell receives is the binary's number text, checked to hold
// only the characters of one; nothing from the file is ever evaluated.
const char posix_sync[] =
    "_plovik_sync() {\n"
    "    set -- \"${1-$?}\"\n"
    "    set -- \"$1\" \"$(PLOVIK=0 PLOVIK_MIRRORED=0 @PLOVIK@ --recall 2>/dev/null)\" "
    "\"${PLOVIK_MIRRORED-}\"\n"
    "    case $2 in\n"
    "    ''|*[!0123456789.e+-]*) ;;\n"
    "    \"${3%%:*}\")\n"
    "        case ${PLOVIK-} in\n"
    "        \"$2\"|'') ;;\n"
    "        *) case :$3: in *\":$PLOVIK:\"*) export PLOVIK=\"$2\" ;; esac ;;\n"
    "        esac ;;\n"
    "    *)\n"
    "        set -- \"$1\" \"$2\" \"$3:\" \"$2\"\n"
    "        while :; do\n"
    "            case $3 in '') break ;; esac\n"
    "            case $4 in *:*:*:*) break ;; esac\n"
    "            case ${3%%:*} in \"$2\"|'') ;; *) set -- \"$1\" \"$2\" \"$3\" \"$4:${3%%:*}\" ;; esac\n"
    "            set -- \"$1\" \"$2\" \"${3#*:}\" \"$4\"\n"
    "        done\n"
    "        export PLOVIK_MIRRORED=\"$4\" PLOVIK=\"$2\" ;;\n"
    "    esac\n"
    "    return \"$1\"\n"
    "}\n";

// bash also refreshes before each prompt of an interactive shell, after
// whatever PROMPT_COMMAND already runs.
const char bash_hook[] =
    "case $- in\n"
    "*i*)\n"
    "    case ${PROMPT_COMMAND-} in\n"
    "    *_plovik_sync*) ;;\n"
    "    *) PROMPT_COMMAND=\"${PROMPT_COMMAND:+$PROMPT_COMMAND\n"
    "}_plovik_sync\" ;;\n"
    "    esac ;;\n"
    "esac\n";

// zsh: the same, before each prompt through precmd_functions, and the
// arguments never globbed, so that plovik 2*(3+4) needs no quotes.
const char zsh_hook[] =
    "if [[ -o interactive ]]; then\n"
    "    typeset -ga precmd_functions\n"
    "    typeset -ga precmd_functions=(\"${precmd_functions[@]:#_plovik_sync}\" _plovik_sync)\n"
    "fi\n"
    "alias plovik='noglob plovik'\n";

// fish: the same steps, before each prompt through the fish_prompt event.
const char fish_snippet[] =
    "function plovik --description 'Run plovik, then let PLOVIK follow the result memory'\n"
    "    @PLOVIK@ $argv\n"
    "    __plovik_sync $status\n"
    "end\n"
    "function __plovik_sync --description 'Copy a newly stored plovik result into PLOVIK'\n"
    "    set -l code $status\n"
    "    set -q argv[1]; and set code $argv[1]\n"
    "    set -l value (begin; set -lx PLOVIK 0; set -lx PLOVIK_MIRRORED 0; @PLOVIK@ --recall 2>/dev/null; end)\n"
    "    if set -q value[2]; or not string match -qr -- '^[-+.0-9e]+$' \"$value\"\n"
    "        return $code\n"
    "    end\n"
    "    set -l mark (string split -- : \"$PLOVIK_MIRRORED\")\n"
    "    if test \"$value\" != \"$mark[1]\"\n"
    "        set -l keep $value\n"
    "        set -l entry\n"
    "        for entry in $mark\n"
    "            set -q keep[4]; and break\n"
    "            test -n \"$entry\"; and not contains -- $entry $keep; and set -a keep $entry\n"
    "        end\n"
    "        set -gx PLOVIK_MIRRORED (string join -- : $keep)\n"
    "        set -gx PLOVIK $value\n"
    "    else if test -n \"$PLOVIK\"; and test \"$PLOVIK\" != \"$value\"; and contains -- \"$PLOVIK\" $mark\n"
    "        set -gx PLOVIK $value\n"
    "    end\n"
    "    return $code\n"
    "end\n"
    "function __plovik_prompt --on-event fish_prompt --description 'Let PLOVIK follow the result memory'\n"
    "    __plovik_sync\n"
    "end\n";

struct snippet {
    const char* shell;
    const char* parts[4];  // printed one after another
    bool fish_quoting;
};

// The sh function is defined the POSIX way; bash and zsh use the keyword
// form, which no alias of the name can change (the zsh snippet defines one).
const snippet snippets[] = {
    {"sh", {"plovik() {\n", posix_body, posix_sync, ""}, false},
    {"bash", {"function plovik {\n", posix_body, posix_sync, bash_hook}, false},
    {"zsh", {"function plovik {\n", posix_body, posix_sync, zsh_hook}, false},
    {"fish", {fish_snippet, "", "", ""}, true},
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
