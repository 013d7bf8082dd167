# fish completion for plovik: installed as
# share/fish/vendor_completions.d/plovik.fish.
#
# The options in front of the expression, the shells after --shell-init,
# and inside an expression word the names of the functions, each with its
# opening bracket.

# Whether every word before the one being completed is a run option (the
# options may come in any order; "first" is the same, for the options that
# stand alone).
function __plovik_in_front
    set -l words (commandline -opc)
    set -e words[1]
    for w in $words
        contains -- $w -q --quiet --terse --trace --strict --stdin -i --interactive; or return 1
    end
end

# Whether the word being completed is the shell's name after --shell-init,
# with run options alone before it.
function __plovik_after_shell_init
    set -l words (commandline -opc)
    set -e words[1]
    test (count $words) -ge 1; and test "$words[-1]" = --shell-init; or return 1
    set -e words[-1]
    for w in $words
        contains -- $w -q --quiet --terse --trace --strict --stdin -i --interactive; or return 1
    end
end

# The function names that complete the expression word being typed.
function __plovik_functions
    set -l words (commandline -opc)
    contains -- --stdin $words; or contains -- -i $words; or contains -- --interactive $words
    and __plovik_in_front; and return # no expression follows --stdin or -i
    __plovik_after_shell_init; and return
    # the token as typed, less an opening quote: fish matches the names
    # against the text inside the quotes
    set -l word (commandline -ct | string replace -r -- '^[\'"]' '')
    set -l quote (commandline -ct | string match -r -- '^[\'"]')
    # a word whose quote is closed again is finished, and so is one that
    # ends in an operand (a digit, a point, "@", a closing bracket):
    # nothing is offered, and the word stays as typed
    test -n "$quote"; and string match -q -- "*$quote*" $word; and return
    string match -qr -- '[0-9.@)]$' $word; and return
    # in front of the expression, a word that begins an option is one
    if __plovik_in_front; and string match -q -- '-*' $word
        string match -q -- '--*' $word; and return
        for option in -q --quiet --terse --trace --strict --stdin -i --interactive -h --help -V --version --recall --mirror --shell-init
            string match -q -- "$word*" $option; and return
        end
    end
    set -l letters (string match -r -- '[A-Za-z]*$' $word)
    set -l head (string sub -l (math (string length -- $word) - (string length -- $letters)) -- $word)
    set -l lower (string lower -- $letters)
    set -l names
    for name in abs acos acot acsc asec asin atan cos cot deg exp fact ln log pi rad sec sin tan sinh cosh tanh \
        sech csch
        string match -q -- "$lower*" $name; or continue
        string match -qr -- '^[A-Z]' $letters; and set name (string upper -- $name)
        set -a names $head$name'('
    end
    test (count $names) -gt 0; and printf '%s\n' $names
    # a single match in a quoted word: fish would close the quote after it;
    # the match beside the same with the quote closed makes fish insert
    # what they share, the match, and leave the quote open
    test (count $names) -eq 1; and test -n "$quote"; and printf '%s\n' $names[1]$quote
end

complete -c plovik -f
complete -c plovik -n __plovik_in_front -s q -l quiet -d 'write no banner'
complete -c plovik -n __plovik_in_front -l terse -d 'write the number alone; a report to standard error'
complete -c plovik -n __plovik_in_front -l trace -d 'write each step of the evaluation to standard error'
complete -c plovik -n __plovik_in_front -l strict -d 'fail with status 3 where the math library gives up'
complete -c plovik -n __plovik_in_front -l stdin -d 'read the expressions from standard input, one a line'
complete -c plovik -n __plovik_in_front -s i -l interactive -d 'as --stdin, with a prompt and line editing at a terminal'
complete -c plovik -n '__plovik_in_front first' -s h -l help -d 'write the usage screen and the options'
complete -c plovik -n '__plovik_in_front first' -s V -l version -d 'write the version and the build'
complete -c plovik -n '__plovik_in_front first' -l recall -d 'write the value that @ would recall'
complete -c plovik -n '__plovik_in_front first' -l mirror -d 'write the stored value and its stamp, for the shell integration'
complete -c plovik -n '__plovik_in_front first' -l shell-init -x -d 'write the code that makes a shell follow the result'
complete -c plovik -n __plovik_after_shell_init -x -a 'bash zsh fish sh'
complete -c plovik -a '(__plovik_functions)'
