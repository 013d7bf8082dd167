# shellcheck shell=sh
# _plovik_sync asks the binary for the stored value and the stamp of its
# store (--mirror: "#STAMP:VALUE", read from the file whatever PLOVIK
# holds) and copies the value into PLOVIK when the stamp is not the one
# last mirrored, the head of PLOVIK_MIRRORED: every store has a stamp of
# its own, so a value stored again replaces a PLOVIK set by hand meanwhile,
# whatever the two values. The mark keeps the three texts mirrored before
# too: zsh and dash restore PLOVIK after "PLOVIK=5 plovik ..." to the value
# it had before the call, an older mirror, and the binary must still know
# it for one; three such calls in a row are covered. When the stamp is the
# head's, a PLOVIK that is one of the older mirrors catches up with the
# stored value; a PLOVIK set by hand is left alone until the next store.
#
# A mark longer than 255 characters (the longest the integration writes is
# some 110) counts as none, and only its first five entries are read, in
# five steps at most, so that any mark costs a few steps. Nothing in it
# fails under set -e (the binary's status is taken by && and ||, every test
# is a case), and it keeps no variables of its own: the positional
# parameters hold the status, the binary's line and the mark. The text the
# shell receives is the binary's number text, checked to hold only the
# characters of one; nothing from the file is ever evaluated.
_plovik_sync() {
    set -- "${1-$?}" "$(@PLOVIK@ --mirror 2>/dev/null)" "${PLOVIK_MIRRORED-}"
    case ${#3} in ? | ?? | ???) ;; *) set -- "$1" "$2" "" ;; esac
    case ${#3} in 25[6-9] | 2[6-9]? | [3-9]??) set -- "$1" "$2" "" ;; esac
    # $4: the mark's first five entries, each followed by ':'
    set -- "$1" "$2" "$3:" ""
    while :; do
        case $4 in *:*:*:*:*:*) break ;; esac
        case $3 in '') break ;; esac
        set -- "$1" "$2" "${3#*:}" "$4${3%%:*}:"
    done
    # the binary's line: '#', the stamp's digits, ':' and a number text
    case $2 in '#'[0-9]*:?*) ;; *) return "$1" ;; esac
    case ${2%%:*}:${2#*:} in *[!#:0123456789.e+-]* | *:*:*:* | '#'*'#'*) return "$1" ;; esac
    case $4 in
    "${2%%:*}":*)
        # the store last mirrored: an older mirror catches up with it
        case ${PLOVIK-} in
        "${2#*:}" | '') ;;
        *) case :${4#*:} in *":$PLOVIK:"*) export PLOVIK="${2#*:}" ;; esac ;;
        esac
        ;;
    *)
        # a new store. The new mark: its stamp and value, then the older
        # values that are neither the value nor empty, three at most
        set -- "$1" "$2" "$4" "$2"
        while :; do
            case $3 in '') break ;; esac
            case $4 in *:*:*:*:*) break ;; esac
            case ${3%%:*} in "${2#*:}" | '' | '#'*) ;; *) set -- "$1" "$2" "$3" "$4:${3%%:*}" ;; esac
            set -- "$1" "$2" "${3#*:}" "$4"
        done
        export PLOVIK_MIRRORED="$4" PLOVIK="${2#*:}"
        ;;
    esac
    return "$1"
}
