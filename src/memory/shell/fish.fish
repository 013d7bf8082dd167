# plovik for fish: the same steps as for the POSIX shells, before each
# prompt through the fish_prompt event. Only the mark's first four entries
# are read.
function plovik --description 'Run plovik, then let PLOVIK follow the result memory'
    @PLOVIK@ $argv
    __plovik_sync $status
end
function __plovik_sync --description 'Copy a newly stored plovik result into PLOVIK'
    set -l code $status
    set -q argv[1]; and set code $argv[1]
    set -l value (begin; set -lx PLOVIK 0; set -lx PLOVIK_MIRRORED 0; @PLOVIK@ --recall 2>/dev/null; end)
    if set -q value[2]; or not string match -qr -- '^[-+.0-9e]+$' "$value"
        return $code
    end
    set -l mark (string split -m 4 -- : "$PLOVIK_MIRRORED")[1..4]
    if test "$value" != "$mark[1]"
        set -l keep $value
        set -l entry
        for entry in $mark
            set -q keep[4]; and break
            test -n "$entry"; and not contains -- $entry $keep; and set -a keep $entry
        end
        set -gx PLOVIK_MIRRORED (string join -- : $keep)
        set -gx PLOVIK $value
    else if test -n "$PLOVIK"; and test "$PLOVIK" != "$value"; and contains -- "$PLOVIK" $mark
        set -gx PLOVIK $value
    end
    return $code
end
function __plovik_prompt --on-event fish_prompt --description 'Let PLOVIK follow the result memory'
    __plovik_sync
end
