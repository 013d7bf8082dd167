# shellcheck shell=sh
# _plovik_sync asks the binary for the stored value (PLOVIK given as a
# mirror, so that the file is read) and copies it into PLOVIK when it is
# not the text last mirrored, the head of PLOVIK_MIRRORED. The mark keeps
# the three texts mirrored before it too: zsh and dash restore PLOVIK
# after "PLOVIK=5 plovik ..." to the value it had before the call, an older
# mirror, and the binary must still know it for one; three such calls in a
# row are covered. When the stored value is the head, a PLOVIK that is one
# of the older mirrors catches up with it; a PLOVIK set by hand is left
# alone until a new value is stored.
#
# Only the mark's first four entries are read, in four steps at most, so
# that a mark costs no more than its length whatever it holds. Nothing in
# it fails under set -e (the binary's status is taken by && and ||, every
# test is a case), and it keeps no variables of its own: the positional
# parameters hold the status, the value and the mark. The text the shell
# receives is the binary's number text, checked to hold only the
# characters of one; nothing from the file is ever evaluated.
_plovik_sync() {
    set -- "${1-$?}"
    set -- "$1" "$(PLOVIK=0 PLOVIK_MIRRORED=0 @PLOVIK@ --recall 2>/dev/null)" "${PLOVIK_MIRRORED-}:" ""
    # $4: the mark's first four entries, each followed by ':'
    while :; do
        case $4 in *:*:*:*:*) break ;; esac
        case $3 in '') break ;; esac
        set -- "$1" "$2" "${3#*:}" "$4${3%%:*}:"
    done
    case $2 in
    '' | *[!0123456789.e+-]*) ;;
    "${4%%:*}")
        case ${PLOVIK-} in
        "$2" | '') ;;
        *) case :$4 in *":$PLOVIK:"*) export PLOVIK="$2" ;; esac ;;
        esac
        ;;
    *)
        # the new mark: the value, then the older entries that are neither
        # it nor empty, three at most
        set -- "$1" "$2" "$4" "$2"
        while :; do
            case $3 in '') break ;; esac
            case $4 in *:*:*:*) break ;; esac
            case ${3%%:*} in "$2" | '') ;; *) set -- "$1" "$2" "$3" "$4:${3%%:*}" ;; esac
            set -- "$1" "$2" "${3#*:}" "$4"
        done
        export PLOVIK_MIRRORED="$4" PLOVIK="$2"
        ;;
    esac
    return "$1"
}
