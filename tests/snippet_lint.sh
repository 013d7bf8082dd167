#!/usr/bin/env bash
# Checks the shell snippets of --shell-init with shellcheck, every warning
# on, each as the shell that reads it: the sh snippet and its refresh as
# POSIX sh, the bash snippet and the same refresh as bash. (shellcheck
# reads neither zsh nor fish.)
#
# usage: snippet_lint.sh SNIPPET-FOLDER
set -u
dir=$1

if ! command -v shellcheck >/dev/null 2>&1; then
  echo "shellcheck is not installed (Debian package shellcheck)"
  exit 1
fi

failed=0
check() {
  local shell=$1
  shift
  if ! shellcheck --shell="$shell" --severity=style "$@"; then
    echo "shellcheck --shell=$shell $*: findings above"
    failed=1
  fi
}

check sh "$dir/sh.sh" "$dir/sync.sh"
check bash "$dir/bash.sh" "$dir/sync.sh"
exit "$failed"
