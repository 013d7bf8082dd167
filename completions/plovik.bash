# bash completion for plovik: installed as
# share/bash-completion/completions/plovik, where bash-completion finds it.
#
# The options in front of the expression, the shells after --shell-init,
# and inside an expression word the names of the functions, each with its
# opening bracket.

_plovik() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local run_options='-q --quiet --terse --trace --strict --stdin -i --interactive'
  local alone='-h --help -V --version --recall --mirror --shell-init'
  local functions='abs acos acot acsc asec asin atan cos cot deg exp fact ln log pi rad sec sin tan sinh cosh tanh sech csch'
  COMPREPLY=()

  # still in front of the expression while every word before is a run
  # option; the shell's name after --shell-init there
  local i in_front=1 stdin=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
    -q | --quiet | --terse | --trace | --strict) ;;
    --stdin | -i | --interactive) stdin=1 ;;
    --shell-init) [[ $in_front -eq 1 && $i -eq $((COMP_CWORD - 1)) ]] || in_front=0 ;;
    *) in_front=0 ;;
    esac
  done
  if [[ $in_front -eq 1 && ${COMP_WORDS[COMP_CWORD - 1]} == --shell-init ]]; then
    COMPREPLY=($(compgen -W 'bash zsh fish sh' -- "$cur"))
    return
  fi
  if [[ $in_front -eq 1 && $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$run_options $alone" -- "$cur"))
    [[ ${#COMPREPLY[@]} -gt 0 || $cur == --* ]] && return
  fi
  [[ $in_front -eq 1 && $stdin -eq 1 ]] && return # no expression follows --stdin

  # An expression word: the letters after its last other character begin
  # a function name, in either case. Readline replaces the word from after
  # an opening quote. A word whose quote is closed again is finished, and
  # so is one that ends in an operand (a digit, a point, "@", a closing
  # bracket): nothing is offered, and readline leaves the word as it is.
  local word=${cur#[\"\']}
  [[ $cur == [\"\']* && $word == *"${cur:0:1}"* ]] && return
  local letters=${word##*[!A-Za-z]}
  local head=${word:0:${#word}-${#letters}}
  [[ -z $letters && $head == *[0-9.@\)] ]] && return
  local lower=${letters,,} name
  for name in $functions; do
    [[ $name == "$lower"* ]] || continue
    [[ $letters == [A-Z]* ]] && name=${name^^}
    COMPREPLY+=("$head$name(")
  done
  # A single match in a quoted word: readline would close the quote after
  # it. The match beside the same with the quote closed makes readline
  # insert what they share, the match, and leave the quote open.
  [[ ${#COMPREPLY[@]} -eq 1 && $cur == [\"\']* ]] && COMPREPLY+=("${COMPREPLY[0]}${cur:0:1}")
  compopt -o nospace 2>/dev/null
}
complete -F _plovik plovik
