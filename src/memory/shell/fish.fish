# plovik for fish: the same steps as for the POSIX shells, before each
# prompt through the fish_prompt event. In fish an alias is a function: a
# user's own function or alias plovik, defined before this or later (seen
# before the next prompt), is kept as __plovik_user, and the function runs
# it instead of the binary, so that `alias plovik='plovik -q'` keeps its -q
# and PLOVIK still follows after every run.
function __plovik_wrap --description 'Let the function plovik run a user\'s plovik, then let PLOVIK follow'
    functions -q plovik; and not functions plovik | string match -q -- '*__plovik_sync*'; or return 0
    functions -e __plovik_user
    functions -c plovik __plovik_user
    function plovik --wraps __plovik_user --description 'Run the user\'s plovik, then let PLOVIK follow the result memory'
        __plovik_user $argv
        __plovik_sync $status
    end
end
__plovik_wrap
if not functions -q __plovik_user
    function plovik --description 'Run plovik, then let PLOVIK follow the result memory'
        @PLOVIK@ $argv
        __plovik_sync $status
    end
end
function __plovik_sync --description 'Copy a newly stored plovik result into PLOVIK'
    set -l code $status
    set -q argv[1]; and set code $argv[1]
    set -l line (@PLOVIK@ --mirror 2>/dev/null)
    if set -q line[2]; or not string match -qr -- '^#[0-9]+:[-+.0-9e]+$' "$line"
        return $code
    end
    set -l stamp (string split -m 1 -- : $line)[1]
    set -l value (string split -m 1 -- : $line)[2]
    # a mark longer than 255 characters counts as none; only its first
    # five entries are read
    set -l mark
    test (string length -- "$PLOVIK_MIRRORED") -le 255; and set mark (string split -m 5 -- : "$PLOVIK_MIRRORED")[1..5]
    if test "$stamp" != "$mark[1]"
        set -l keep $value
        set -l entry
        for entry in $mark
            set -q keep[4]; and break
            test -n "$entry"; and not string match -q -- '#*' $entry; and not contains -- $entry $keep; and set -a keep $entry
        end
        set -gx PLOVIK_MIRRORED (string join -- : $stamp $keep)
        set -gx PLOVIK $value
    else if test -n "$PLOVIK"; and test "$PLOVIK" != "$value"; and contains -- "$PLOVIK" $mark[2..-1]
        set -gx PLOVIK $value
    end
    return $code
end
function __plovik_prompt --on-event fish_prompt --description 'Let PLOVIK follow the result memory'
    set -l code $status
    __plovik_wrap
    __plovik_sync $code
end
