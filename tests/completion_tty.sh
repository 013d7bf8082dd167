#!/usr/bin/env bash
# What Tab puts on the line: bash, zsh and fish each run interactively on a
# pseudo-terminal of a private tmux server, with plovik's completion loaded
# from where the install put it; each command line of the table is typed,
# Tab is pressed once, and the line that the shell then shows, up to the
# cursor, must be the one the table says.
#   completion_tty.sh CMAKE BUILD_DIR OPTION_WORDS [EMULATOR]
# OPTION_WORDS (under EMULATOR, if one is given) writes the driver's table
# of option words (tests/option_words.cpp), whose run options the table
# of lines takes.
# A shell or tmux that is not installed is skipped, except under CI (the
# variable CI set), where every one must be there; the whole test is
# skipped (status 77) where the machine has no UTF-8 locale. Every wait is
# for what the screen shows, with a deadline: a loaded machine makes it
# slower, not wrong.
set -euo pipefail
cmake_bin=$1
build_dir=$2
option_words=$3
emulator=${4:-}
ci=${CI:-}

stage=$(mktemp -d "${TMPDIR:-/tmp}/plovik-tty-XXXXXX")
# the server's socket in the staging folder, which goes with it; the
# server runs each session's command through SHELL, whatever the login
# shell is, and takes the panes' bytes as UTF-8 (-u) in a UTF-8 locale,
# whatever the locale the test runs in
tmux_() { SHELL=/bin/sh LC_ALL=$locale_name tmux -u -S "$stage/tmux" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$stage"
}
trap cleanup EXIT
DESTDIR="$stage" "$cmake_bin" --install "$build_dir" --prefix /usr >"$stage/log" 2>&1 || {
  cat "$stage/log"
  exit 1
}
share=$stage/usr/share
home=$stage/home
# fish, finding no folder of completions made from the manual pages, makes
# one in the background at its first start, which can still be writing into
# the staging folder while it is removed: the folder is there already
mkdir -p "$home/zsh" "$home/config/fish" "$home/.local/share/fish/generated_completions"

failed=0 passed=0
have() {
  command -v "$1" >/dev/null 2>&1 && return 0
  [ -n "$ci" ] && { echo "FAILED: $1 is not installed, and CI needs it"; failed=1; }
  echo "skipped: $1 is not installed"
  return 1
}
have tmux || exit "$failed"
# shellcheck source=tests/support/utf8_locale.sh
. "$(dirname "$0")/support/utf8_locale.sh"
if ! locale_name=$(utf8_locale); then
  echo "skipped: this machine has no UTF-8 locale (locale -a), which tmux needs"
  exit 77
fi

# The prompt is "@@ " in every shell; the line is the prompt's line of the
# screen up to the cursor.
cat >"$home/bashrc" <<EOF
PS1='@@ '
source /usr/share/bash-completion/bash_completion
XDG_DATA_DIRS=$share __load_completion plovik
EOF
cat >"$home/zsh/.zshrc" <<EOF
PS1='@@ '
fpath=($share/zsh/vendor-completions \$fpath)
autoload -Uz compinit; compinit -u -D
EOF
printf '%s\n' "set -g fish_greeting" "function fish_prompt; echo -n '@@ '; end" >"$home/config/fish/config.fish"

# the line up to the cursor
shown() {
  local y x line
  y=$(tmux_ display -p -t "$1" '#{cursor_y}')
  x=$(tmux_ display -p -t "$1" '#{cursor_x}')
  line=$(tmux_ capture-pane -p -N -t "$1" -S "$y" -E "$y")
  line="$line$(printf '%*s' "$x" '')"  # the blanks that a screen line ends in
  printf '%s' "${line:0:$x}"
}
# waits until the line is $2, for at most 20 s; false when it never was
wait_for() {
  local i
  for ((i = 0; i < 1000; i++)); do
    [ "$(shown "$1")" = "$2" ] && return 0
    sleep 0.02
  done
  return 1
}

# session NAME COMMAND: a shell on the private server, ready at its prompt
session() {
  tmux_ new-session -d -s "$1" -x 160 -y 40 "$2"
  wait_for "$1" '@@ ' || { echo "FAILED: $1 shows no prompt: $(tmux_ capture-pane -p -t "$1" | tr '\n' ' ')"; return 1; }
}

# try SESSION TYPED WANTED: TYPED, then Tab, and the line must become
# WANTED; then the line is cleared. Where Tab must leave the line as it is,
# a key typed after Tab shows that the shell has dealt with Tab: the line
# must then be TYPED and that key.
try() {
  local s=$1 typed=$2 want=$3 after=
  [ "$typed" = "$want" ] && after='~'
  tmux_ send-keys -t "$s" -l "$typed"
  if ! wait_for "$s" "@@ $typed"; then
    echo "FAILED: $s: the line never showed '$typed'"
    failed=1
  else
    tmux_ send-keys -t "$s" Tab
    [ -n "$after" ] && tmux_ send-keys -t "$s" -l "$after"
    if wait_for "$s" "@@ $want$after"; then
      passed=$((passed + 1))
    else
      echo "FAILED: $s: '$typed' and Tab${after:+ and $after} show '$(shown "$s")' instead of '@@ $want$after'"
      failed=1
    fi
  fi
  # a list or a pager below the line goes too
  tmux_ send-keys -t "$s" C-c
  wait_for "$s" '@@ ' || { tmux_ send-keys -t "$s" Escape C-u; wait_for "$s" '@@ ' || true; }
}

# typed, and the line after Tab: one match, unquoted, after an operator and
# after a bracket; several (what they share); in single and double quotes,
# where one match leaves the quote open; upper case; an option. A word
# whose quote is closed again stays as typed: no quote taken away, none
# added
common=(
  "plovik 'sin(1)'" "plovik 'sin(1)'"
  "plovik \"sin(1)\"" "plovik \"sin(1)\""
  "plovik '2*(3+4)'" "plovik '2*(3+4)'"
  "plovik -q 'cos(0)'" "plovik -q 'cos(0)'"
  "plovik 1+ex" "plovik 1+exp("
  "plovik 2*si" "plovik 2*sin"
  "plovik 'lo" "plovik 'log("
  "plovik \"lo" "plovik \"log("
  "plovik '2*si" "plovik '2*sin"
  "plovik '2*(fa" "plovik '2*(fact("
  "plovik \"2*(ta" "plovik \"2*(tan"
  "plovik 'abs(1)+ac" "plovik 'abs(1)+ac"
  "plovik 'abs(1)+acs" "plovik 'abs(1)+acsc("
  "plovik 2*SI" "plovik 2*SIN"
  "plovik 3-CS" "plovik 3-CSCH("
  "plovik -q --sh" "plovik -q --shell-init "
)
# each run option before another option: the option is completed, not a
# function name (--shell- begins --SHELL, which SEC and SIN do not)
# shellcheck disable=SC2086 # the emulator and its arguments, as CMake joins them
table=$($emulator "$option_words")
[ -n "$table" ] || { echo "FAILED: $option_words wrote no option words"; exit 1; }
for w in $(printf '%s\n' "$table" | awk '$1 == "run" || $1 == "lines" { print $2 }'); do
  common+=("plovik $w --shell-" "plovik $w --shell-init ")
done
# unquoted, a bracket is syntax in bash and fish. fish escapes it in an
# unquoted word, as its syntax needs, and puts a blank after a single
# match there, which does no harm: plovik joins its arguments
zsh_only=("plovik 2*(fa" "plovik 2*(fact(")
fish_own=("plovik 1+ex" "plovik 1+exp\\( " "plovik 3-CS" "plovik 3-CSCH\\( ")

run_table() { # SESSION PAIRS...
  local s=$1
  shift
  while [ $# -gt 0 ]; do
    try "$s" "$1" "$2"
    shift 2
  done
}

env_base=(env -i PATH="$stage/usr/bin:/usr/bin:/bin" HOME="$home" TERM=xterm LC_ALL="$locale_name")
if [ ! -f /usr/share/bash-completion/bash_completion ]; then
  [ -n "$ci" ] && failed=1
  echo "skipped: bash-completion is not installed (Debian package bash-completion)"
elif have bash && session bash "${env_base[*]} bash --noprofile --rcfile $home/bashrc -i"; then
  run_table bash "${common[@]}"
fi
if have zsh && session zsh "${env_base[*]} ZDOTDIR=$home/zsh zsh -i"; then
  run_table zsh "${common[@]}" "${zsh_only[@]}"
fi
if have fish && session fish "${env_base[*]} XDG_CONFIG_HOME=$home/config XDG_DATA_DIRS=$share fish -i"; then
  fish_table=()
  for ((i = 0; i < ${#common[@]}; i += 2)); do
    case ${common[i]} in "plovik 1+ex" | "plovik 3-CS") continue ;; esac
    fish_table+=("${common[i]}" "${common[i + 1]}")
  done
  run_table fish "${fish_table[@]}" "${fish_own[@]}"
fi
echo "$passed lines as they should be after Tab"
exit "$failed"
