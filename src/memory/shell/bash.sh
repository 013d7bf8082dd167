# shellcheck shell=bash
# plovik for bash: the keyword form of the definition, which no alias of
# the name can change; the function runs the binary and then lets PLOVIK
# follow the memory, whatever the run's status.
function plovik {
    # shellcheck disable=SC2015 # either way _plovik_sync runs once, given the status
    @PLOVIK@ "$@" && _plovik_sync || _plovik_sync
}
# and before each prompt of an interactive shell, after whatever
# PROMPT_COMMAND already runs. There it ends with status 0, so that an ERR
# trap runs once for a failing command, not again for the prompt; bash
# keeps $? for the prompt itself.
case $- in
*i*)
    case ${PROMPT_COMMAND-} in
    *_plovik_sync*) ;;
    *) PROMPT_COMMAND="${PROMPT_COMMAND:+$PROMPT_COMMAND
}_plovik_sync 0" ;;
    esac
    ;;
esac
