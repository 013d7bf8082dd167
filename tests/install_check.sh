#!/usr/bin/env bash
# Installs a build tree into a private staging folder and checks what landed:
# the binary runs on its own, carries no symbol table, and the manual page is
# where man looks; and for the two prefixes of README's install section, each
# shell finds the completions.
#   install_check.sh CMAKE BUILD_DIR README [EMULATOR]
set -euo pipefail
cmake_bin=$1
build_dir=$2
readme=$3
emulator=${4:-}  # runs a binary built for another CPU
ci=${CI:-}

stage=$(mktemp -d "${TMPDIR:-/tmp}/plovik-install-XXXXXX")
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" "$cmake_bin" --install "$build_dir" --strip --prefix /usr/local >"$stage/log" 2>&1 || {
  cat "$stage/log"
  exit 1
}

fail() {
  echo "$*"
  echo "installed:"
  (cd "$stage" && find . -path ./log -prune -o -print | sort)
  exit 1
}

bin="$stage/usr/local/bin/plovik"
page="$stage/usr/local/share/man/man1/plovik.1"
[ -x "$bin" ] || fail "no executable at usr/local/bin/plovik"
[ -f "$page" ] || fail "no manual page at usr/local/share/man/man1/plovik.1"
head -n 1 "$page" | grep -q '^\.TH PLOVIK 1 ' || fail "usr/local/share/man/man1/plovik.1 is not the plovik page"

# --strip leaves no symbol table (nor its string table) in the binary
command -v readelf >/dev/null 2>&1 || fail "readelf is not installed (Debian package binutils)"
sections=$(readelf -S --wide "$bin") || fail "readelf cannot read usr/local/bin/plovik"
if printf '%s\n' "$sections" | grep -Eq '[[:space:]]\.(symtab|strtab)[[:space:]]'; then
  fail "usr/local/bin/plovik keeps its symbol table"
fi

# Away from the build tree, with nothing in the environment but a state
# folder: the installed binary needs nothing else.
mkdir "$stage/run"
out=$(cd "$stage/run" && env -i XDG_STATE_HOME="$stage/run" HOME="$stage/run" ${emulator:+"$emulator"} "$bin" '2*(3+4)' 2>"$stage/err") ||
  fail "the installed plovik failed: status $?"
[ "$out" = "2*(3+4) = 14" ] || fail "the installed plovik printed: $out"
[ "$(head -n 1 "$stage/err")" = "Brastolen" ] || fail "the installed plovik wrote no banner"

out=$(cd "$stage/run" && env -i ${emulator:+"$emulator"} "$bin" --version)
case $out in
"plovik 1.20 ("?*")$(printf '\nBrastolen\nVersion 1.20 of 10 July 1989')") ;;
*) fail "plovik --version printed: $out" ;;
esac
echo "installed and ran usr/local/bin/plovik; usr/local/share/man/man1/plovik.1 in place"

# The completions, installed under ~/.local (for real, into a home folder
# of the test's own) and under /usr/local (into the staging folder, which
# stands for /: every folder of a shell's own search list under /usr/local
# is taken there). With nothing in the environment but the home folder and
# PATH, each shell must load plovik's completion from the file installed,
# after the settings that README's install section gives for the prefix
# (the snippets that name one of its folders), where it gives any.
# the snippets of the install section
snippets=$(sed -n '/^## Install$/,/^## /p' "$readme" | tr '\n' ' ' | grep -o '`[^`]*`' | tr -d '`')
failed=0
have() {
  command -v "$1" >/dev/null 2>&1 && return 0
  [ -n "$ci" ] && { echo "$1 is not installed, and CI needs it"; failed=1; }
  echo "$1 is not installed: skipped"
  return 1
}
# found SHELL PREFIX WANT GOT: GOT, the file the shell loaded the
# completion from, must be WANT
found() {
  if [ "$3" = "$4" ]; then
    echo "$1 completes plovik installed under $2"
  else
    echo "FAILED: $1 finds no completion for plovik installed under $2 (${4:-nothing loaded}; want $3)"
    failed=1
  fi
}
# shellcheck disable=SC2088 # the prefix as README writes it
for prefix in '~/.local' /usr/local; do
  # a home folder for each prefix, empty but for the install to ~/.local
  home=$stage/home${prefix//[^a-z]/-}
  mkdir -p "$home/.config/fish" "$home/.local/share/fish/generated_completions"
  run_env=(env -i HOME="$home" XDG_CONFIG_HOME="$home/.config")
  case $prefix in
  '~/.local')
    root=$home/.local
    "$cmake_bin" --install "$build_dir" --prefix "$root" >"$stage/log" 2>&1 || {
      cat "$stage/log"
      exit 1
    }
    ;;
  *) root=$stage$prefix ;;
  esac
  # the README's snippets for the prefix, and those of zsh and fish among
  # them, with /usr/local taken into the staging folder
  mine=$(printf '%s\n' "$snippets" | grep -F -e "$prefix/" || true)
  zsh_setting=$(printf '%s\n' "$mine" | grep '^fpath=' | sed "s|/usr/local/|$stage/usr/local/|g" || true)
  fish_setting=$(printf '%s\n' "$mine" | grep 'fish_complete_path' | sed "s|/usr/local/|$stage/usr/local/|g" || true)
  path=$root/bin:/usr/bin:/bin

  # bash-completion looks in XDG_DATA_DIRS, by default /usr/local/share and
  # /usr/share, and in ~/.local/share; extdebug names the file a function
  # comes from
  if [ ! -f /usr/share/bash-completion/bash_completion ]; then
    [ -n "$ci" ] && failed=1
    echo "bash-completion is not installed (Debian package bash-completion): bash skipped"
  elif have bash; then
    got=$("${run_env[@]}" PATH="$path" XDG_DATA_DIRS="$stage/usr/local/share:/usr/share" bash --norc --noprofile -c '
      source /usr/share/bash-completion/bash_completion && __load_completion plovik || exit 0
      shopt -s extdebug
      set -- $(declare -F _plovik)
      printf "%s" "$3"' 2>&1 || true)
    found bash "$prefix" "$root/share/bash-completion/completions/plovik" "$got"
  fi
  # zsh: compinit binds plovik to _plovik, loaded from a folder of fpath
  if have zsh; then
    got=$("${run_env[@]}" PATH="$path" zsh -f -c '
      fpath=(${fpath/#\/usr\/local\//$1/usr/local/})
      eval "$2"
      autoload -Uz compinit && compinit -u -D
      [[ $_comps[plovik] == _plovik ]] || exit 0
      autoload +X _plovik && print -r -- $functions_source[_plovik]' zsh "$stage" "$zsh_setting" 2>&1 || true)
    found zsh "$prefix" "$root/share/zsh/site-functions/_plovik" "$got"
  fi
  # fish: complete -C loads plovik's completion from fish_complete_path;
  # functions -D names the file
  if have fish; then
    got=$("${run_env[@]}" PATH="$path" fish -c '
      set fish_complete_path (string replace -r -- "^/usr/local/" "$argv[1]/usr/local/" $fish_complete_path)
      eval $argv[2]
      complete -C "plovik --shell-init " >/dev/null
      functions -q __plovik_functions; and functions -D __plovik_functions' "$stage" "$fish_setting" 2>&1 || true)
    found fish "$prefix" "$root/share/fish/vendor_completions.d/plovik.fish" "$got"
  fi
done
exit "$failed"
