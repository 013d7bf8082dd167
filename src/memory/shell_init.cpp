#include "memory/shell_init.h"

#include <cstring>

#include "platform/console.h"

namespace {

// For bash, zsh and any POSIX shell. After a run that ended with status 0
// the function reads the PLOVIK line of the master environment file and
// exports it only when it is a number text: optional "-", digits, optional
// "." and digits, optional "e", a sign and digits. The file's text is only
// ever compared with patterns, never evaluated, and at most its first
// 64 KiB are read (the file holds a few short lines).
const char posix_snippet[] =
    "plovik() {\n"
    "    command plovik \"$@\"\n"
    "    set -- \"$?\"\n"
    "    if [ \"$1\" -eq 0 ]; then _plovik_import; fi\n"
    "    return \"$1\"\n"
    "}\n"
    "_plovik_import() {\n"
    "    case ${XDG_STATE_HOME-} in\n"
    "    /*) _plovik_f=$XDG_STATE_HOME/plovik/environment ;;\n"
    "    *) case ${HOME-} in\n"
    "       /*) _plovik_f=$HOME/.local/state/plovik/environment ;;\n"
    "       *) return 0 ;;\n"
    "       esac ;;\n"
    "    esac\n"
    "    _plovik_v=\n"
    "    if [ -f \"$_plovik_f\" ] && [ -r \"$_plovik_f\" ]; then\n"
    "        { _plovik_c=$(command head -c 65536 -- \"$_plovik_f\"); } 2>/dev/null\n"
    "        _plovik_n='\n"
    "'\n"
    "        case $_plovik_c in\n"
    "        PLOVIK=*) _plovik_v=${_plovik_c#PLOVIK=} ;;\n"
    "        *\"${_plovik_n}PLOVIK=\"*) _plovik_v=${_plovik_c#*\"${_plovik_n}PLOVIK=\"} ;;\n"
    "        esac\n"
    "        _plovik_v=${_plovik_v%%\"$_plovik_n\"*}\n"
    "    fi\n"
    "    if _plovik_number \"$_plovik_v\"; then\n"
    "        PLOVIK=$_plovik_v\n"
    "        export PLOVIK\n"
    "    fi\n"
    "    unset _plovik_f _plovik_c _plovik_n _plovik_v _plovik_m _plovik_d\n"
    "}\n"
    "_plovik_number() {\n"
    "    _plovik_m=${1#-}\n"
    "    case $_plovik_m in\n"
    "    *e[+-]*)\n"
    "        _plovik_d=${_plovik_m#*e[+-]}\n"
    "        _plovik_m=${_plovik_m%%e[+-]*}\n"
    "        case $_plovik_d in ''|*[!0123456789]*) return 1 ;; esac ;;\n"
    "    esac\n"
    "    case $_plovik_m in\n"
    "    *.*)\n"
    "        _plovik_d=${_plovik_m#*.}\n"
    "        _plovik_m=${_plovik_m%%.*}\n"
    "        case $_plovik_d in ''|*[!0123456789]*) return 1 ;; esac ;;\n"
    "    esac\n"
    "    case $_plovik_m in ''|*[!0123456789]*) return 1 ;; esac\n"
    "    return 0\n"
    "}\n";

// The same for fish.
const char fish_snippet[] =
    "function plovik --description 'plovik, then import the result it stored'\n"
    "    command plovik $argv\n"
    "    set -l plovik_status $status\n"
    "    if test $plovik_status -eq 0\n"
    "        set -l file\n"
    "        if string match -q -- '/*' \"$XDG_STATE_HOME\"\n"
    "            set file \"$XDG_STATE_HOME/plovik/environment\"\n"
    "        else if string match -q -- '/*' \"$HOME\"\n"
    "            set file \"$HOME/.local/state/plovik/environment\"\n"
    "        end\n"
    "        if test -n \"$file\"; and test -f \"$file\"; and test -r \"$file\"\n"
    "            set -l value (command head -c 65536 -- $file 2>/dev/null | string replace -rf -- '^PLOVIK=' '')\n"
    "            if set -q value[1]; and string match -qr -- '^-?[0-9]+(\\.[0-9]+)?(e[+-][0-9]+)?$' $value[1]\n"
    "                set -gx PLOVIK $value[1]\n"
    "            end\n"
    "        end\n"
    "    end\n"
    "    return $plovik_status\n"
    "end\n";

}  // namespace

int shell_init(const char* shell) {
    const char* snippet = nullptr;
    for (const char* posix : {"bash", "zsh", "sh"})
        if (std::strcmp(shell, posix) == 0) snippet = posix_snippet;
    if (std::strcmp(shell, "fish") == 0) snippet = fish_snippet;
    if (snippet == nullptr) {
        con_puts(CON_ERR, "plovik: --shell-init: unknown shell '");
        con_puts(CON_ERR, shell);
        con_puts(CON_ERR, "' (choose bash, zsh, fish or sh)\n");
        return 2;
    }
    con_puts(CON_OUT, snippet);
    return 0;
}
