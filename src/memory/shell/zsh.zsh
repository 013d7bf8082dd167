# plovik for zsh: the keyword form of the definition, which no alias of the
# name can change; the function runs the binary and then lets PLOVIK
# follow the memory, whatever the run's status.
function plovik {
    # shellcheck disable=SC2015 # either way _plovik_sync runs once, given the status
    @PLOVIK@ "$@" && _plovik_sync || _plovik_sync
}
# and before each prompt of an interactive shell
if [[ -o interactive ]]; then
    typeset -ga precmd_functions
    typeset -ga precmd_functions=("${precmd_functions[@]:#_plovik_sync}" _plovik_sync)
fi
# the arguments never globbed, so that plovik 2*(3+4) needs no quotes;
# an alias of the user's own stays as it is
(( ${+aliases[plovik]} )) || alias plovik='noglob plovik'
