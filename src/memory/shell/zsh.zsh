# plovik for zsh: the keyword form of the definition, which no alias of the
# name can change; the function runs the binary and then lets PLOVIK
# follow the memory, whatever the run's status.
function plovik {
    # shellcheck disable=SC2015 # either way _plovik_sync runs once, given the status
    @PLOVIK@ "$@" && _plovik_sync || _plovik_sync
}
# and before each prompt of an interactive shell, with status 0, so that
# a ZERR trap runs once for a failing command, not again for the prompt;
# zsh keeps $? for the prompt itself
function _plovik_prompt {
    _plovik_sync 0
}
if [[ -o interactive ]]; then
    typeset -ga precmd_functions
    typeset -ga precmd_functions=("${(@)precmd_functions:#_plovik_(sync|prompt)}" _plovik_prompt)
fi
# the arguments never globbed, so that plovik 2*(3+4) needs no quotes;
# an alias of the user's own stays as it is
(( ${+aliases[plovik]} )) || alias plovik='noglob plovik'
