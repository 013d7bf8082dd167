#!/usr/bin/env bash
# Installs a build tree into a private staging folder and runs the
# completion machinery of bash, zsh and fish on a table of command lines,
# each shell loading plovik's completion from where the install put it and
# where that shell looks: bash-completion's loader with XDG_DATA_DIRS, fish
# with XDG_DATA_DIRS and the binary on PATH, zsh with the folder on fpath
# (Debian's zsh has share/zsh/vendor-completions there).
#   completion_check.sh CMAKE BUILD_DIR PLOVIK ZSH_DRIVER OPTION_WORDS [EMULATOR]
# PLOVIK runs the binary under test, for the function names and options
# of its --help; OPTION_WORDS (run under EMULATOR, if one is given) writes
# the driver's table of option words with their roles, and every completion
# must offer exactly those words, each in its role. A shell that is not
# installed is skipped, except under CI (the variable CI set), where every
# one must be there.
set -euo pipefail
cmake_bin=$1
build_dir=$2
plovik=$3
zsh_driver=$4
option_words=$5
emulator=${6:-}
ci=${CI:-}

stage=$(mktemp -d "${TMPDIR:-/tmp}/plovik-completion-XXXXXX")
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" "$cmake_bin" --install "$build_dir" --prefix /usr >"$stage/log" 2>&1 || {
  cat "$stage/log"
  exit 1
}
share=$stage/usr/share
mkdir "$stage/home"
export HOME=$stage/home

# What --help lists: the function names of the usage screen, and every
# option word of the option lines.
help=$("$plovik" --help)
functions=$(printf '%s\n' "$help" | grep -o '[a-z]*()' | tr -d '()' | sort)
[ "$(printf '%s\n' "$functions" | wc -l)" -eq 24 ] || { echo "not 24 functions in --help"; exit 1; }
options=$(printf '%s\n' "$help" | sed -n 's/^  \(-[^ ,]*\(, -[^ ,]*\)*\).*/\1/p' | tr ',' '\n' | tr -d ' ' | sort)
words_with() { # the function names with a head in front and "(" after, in upper case with "upper"
  local head=$1 case=${2:-} f
  for f in $functions; do
    [ "$case" = upper ] && f=$(printf '%s' "$f" | tr a-z A-Z)
    printf '%s%s(\n' "$head" "$f"
  done
}
starting() { grep "^$1" || true; }

# The driver's table: "ROLE WORD" a line (tests/option_words.cpp); --help
# lists the same words
# shellcheck disable=SC2086 # the emulator and its arguments, as CMake joins them
table=$($emulator "$option_words")
role_words() { printf '%s\n' "$table" | awk -v role="$1" '$1 == role { print $2 }'; }
table_words=$(printf '%s\n' "$table" | awk '{ print $2 }' | sort)
[ -n "$table_words" ] && [ "$table_words" = "$options" ] ||
  { printf 'the option table holds:\n%s\nand --help lists:\n%s\n' "$table_words" "$options"; exit 1; }

# The command lines, and what each may complete to (one word a line). After
# an operand, and in a word whose quote is closed, no name may follow.
lines=(
  "plovik -"
  "plovik -q --t"
  "plovik --terse --s"
  "plovik --shell-init "
  "plovik 2*si"
  "plovik 2*SI"
  "plovik "
  "plovik --trace 1+a"
  "plovik -q --stdin "
  "plovik 1 --s"
  "plovik 1 -q"
  "plovik -- co"
  "plovik --x"
  "plovik -q --h"
  "plovik --trace --shell-init "
  "plovik 2*3"
  "plovik 'cos(0)"
  "plovik '@'"
)
expected=(
  "$options"
  "$(printf '%s\n' --terse --trace)"
  "$(printf '%s\n' --shell-init --stdin --strict)"
  "$(printf '%s\n' bash fish sh zsh)"
  "$(printf '%s\n' '2*sin(' '2*sinh(')"
  "$(printf '%s\n' '2*SIN(' '2*SINH(')"
  "$(words_with '')"
  "$(words_with 1+ | starting '1+a')"
  ""
  "$(words_with -- | starting '--s')"
  ""
  "$(words_with '' | starting co)"
  ""
  "--help"
  "$(printf '%s\n' bash fish sh zsh)"
  ""
  ""
  ""
)

# A row for each word of the table, in its role: after a run option the
# options go on (all of them, those that begin --s, --shell-init and the
# shell after it), and the expression may follow, or none after one that
# reads the lines of standard input; an action ends the options, and a
# word after it is the expression
# row LINE EXPECTED, unless the table above has the line already
row() {
  local l
  for l in "${lines[@]}"; do [ "$l" = "$1" ] && return; done
  lines+=("$1")
  expected+=("$2")
}
shells=$(printf '%s\n' bash fish sh zsh)
for w in $(role_words run) $(role_words lines); do
  row "plovik $w -" "$options"
  row "plovik $w --s" "$(printf '%s\n' "$options" | starting --s)"
  row "plovik $w --shell-init " "$shells"
  if [ -n "$(role_words run | grep -x -e "$w")" ]; then
    row "plovik $w " "$(words_with '')"
  else
    row "plovik $w " ""
  fi
done
for w in $(role_words action); do
  row "plovik -q $w --s" "$(words_with -- | starting '--s')"
done
for w in $(role_words argument); do
  row "plovik -q $w " "$shells"
done

failed=0
compare() { # shell, line, expected, got
  local want got
  want=$(printf '%s\n' "$3" | sed '/^$/d' | LC_ALL=C sort)
  got=$(printf '%s\n' "$4" | sed '/^$/d' | LC_ALL=C sort)
  if [ "$want" != "$got" ]; then
    printf '%s: "%s" completes to:\n%s\ninstead of:\n%s\n' "$1" "$2" "$got" "$want"
    failed=1
  fi
}
have() {
  command -v "$1" >/dev/null 2>&1 && return 0
  [ -n "$ci" ] && { echo "$1 is not installed, and CI needs it"; failed=1; }
  echo "$1 is not installed: skipped"
  return 1
}

# bash: the function that `complete -p plovik` names, after bash-completion
# loaded it, on the words of the line
bash_completion=/usr/share/bash-completion/bash_completion
if [ ! -f "$bash_completion" ]; then
  [ -n "$ci" ] && failed=1
  echo "bash-completion is not installed (Debian package bash-completion): bash skipped"
else
  for i in "${!lines[@]}"; do
    got=$(XDG_DATA_DIRS=$share bash --norc --noprofile -c '
      source "$1" && __load_completion plovik || exit 1
      spec=$(complete -p plovik) || exit 1
      fn=${spec##*-F }
      fn=${fn%% *}
      COMP_LINE=$2 COMP_POINT=${#2}
      read -ra COMP_WORDS <<<"$2"
      [[ $2 == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMPREPLY=()
      "$fn" plovik "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      printf "%s\n" "${COMPREPLY[@]}"' bash "$bash_completion" "${lines[i]}") || {
      echo "bash: no completion for plovik was loaded from $share/bash-completion/completions"
      failed=1
      break
    }
    compare bash "${lines[i]}" "${expected[i]}" "$got"
  done
fi

# fish: complete -C, with the binary on PATH, so that fish loads its completion
if have fish; then
  for i in "${!lines[@]}"; do
    got=$(PATH=$stage/usr/bin:$PATH XDG_DATA_DIRS=$share fish -c 'complete -C $argv[1]' "${lines[i]}" | cut -f 1)
    compare fish "${lines[i]}" "${expected[i]}" "$got"
  done
fi

# zsh: compinit and complete-word on a pseudo-terminal
if have zsh; then
  all=$(zsh -f "$zsh_driver" "$share/zsh/vendor-completions" "${lines[@]}")
  for i in "${!lines[@]}"; do
    got=$(printf '%s\n' "$all" | awk -v line="== ${lines[i]}" '$0 == line { on = 1; next } /^== / { on = 0 } on')
    compare zsh "${lines[i]}" "${expected[i]}" "$got"
  done
fi

[ "$failed" -eq 0 ] && echo "bash, fish and zsh complete plovik's options, shells and function names"
exit "$failed"
