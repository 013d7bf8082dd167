# bash completion for plovik: installed as
# share/bash-completion/completions/plovik, where bash-completion finds it.
#
# The options in front of the expression, the shells after --shell-init,
# and inside an expression word the names of the functions, each with its
# opening bracket.

_plovik() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local run_options='-q --quiet --terse --trace --strict --stdin'
  local alone='-h --help -V --version --recall --mirror --shell-init'
  local functions='abs acos acot acsc asec asin atan cos cot deg exp fact ln log pi rad sec sin tan sinh cosh tanh sech csch'
  COMPREPLY=()

  if [[ $COMP_CWORD -eq 2 && ${COMP_WORDS[1]} == --shell-init ]]; then
    COMPREPLY=($(compgen -W 'bash zsh fish sh' -- "$cur"))
    return
  fi

  # still in front of the expression while every word before is a run option
  local i in_front=1 stdin=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
    -q | --quiet | --terse | --trace | --strict) ;;
    --stdin) stdin=1 ;;
    *) in_front=0 ;;
    esac
  done
  if [[ $in_front -eq 1 && $cur == -* ]]; then
    local words=$run_options
    [[ $COMP_CWORD -eq 1 ]] && words="$words $alone"
    COMPREPLY=($(compgen -W "$words" -- "$cur"))
    [[ ${#COMPREPLY[@]} -gt 0 || $cur == --* ]] && return
  fi
  [[ $in_front -eq 1 && $stdin -eq 1 ]] && return # no expression follows --stdin

  # An expression word: the letters after its last other character begin
  # a function name, in either case. Readline replaces the word from after
  # an opening quote.
  local word=${cur#[\"\']}
  local letters=${word##*[!A-Za-z]}
  local head=${word:0:${#word}-${#letters}}
  local lower=${letters,,} name
  for name in $functions; do
    [[ $name == "$lower"* ]] || continue
    [[ $letters == [A-Z]* ]] && name=${name^^}
    COMPREPLY+=("$head$name(")
  done
  compopt -o nospace 2>/dev/null
}
complete -F _plovik plovik
