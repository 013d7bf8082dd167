# plovik for zsh: the keyword form of the definition, which no alias of the
# name can change; the function runs the binary and then lets PLOVIK
# follow the memory, whatever the run's status.
function plovik {
    # shellcheck disable=SC2015 # either way _plovik_sync runs once, given the status
    @PLOVIK@ "$@" && _plovik_sync || _plovik_sync
}
# The arguments never globbed, so that plovik 2*(3+4) needs no quotes: the
# alias plovik='noglob plovik', or else noglob in front of the words of a
# user's own alias of the name, here for one defined before and before
# each prompt for one defined later. Within an alias, zsh does not expand
# the same alias again: its text reaches the function.
function _plovik_noglob {
    emulate -L zsh -o extended_glob
    if (( ! ${+aliases[plovik]} )); then
        [[ ${1-} == new ]] && alias plovik='noglob plovik'
    elif [[ ${aliases[plovik]} != noglob[[:blank:]]* && ${aliases[plovik]} != [[:alpha:]_][[:alnum:]_]#=* ]]; then
        alias "plovik=noglob ${aliases[plovik]}"
    fi
    return 0
}
# and before each prompt of an interactive shell, with status 0, so that
# a ZERR trap runs once for a failing command, not again for the prompt;
# zsh keeps $? for the prompt itself
function _plovik_prompt {
    _plovik_noglob
    _plovik_sync 0
}
if [[ -o interactive ]]; then
    typeset -ga precmd_functions
    typeset -ga precmd_functions=("${(@)precmd_functions:#_plovik_(sync|prompt)}" _plovik_prompt)
fi
_plovik_noglob new
