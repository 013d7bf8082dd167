#!/usr/bin/env bash
# Renders the manual page with groff's man macros for the terminal and the
# printer devices, all warnings on; fails on any message or a failed render.
set -u
page=$1

if ! command -v groff >/dev/null 2>&1; then
  echo "groff is not installed (Debian package groff-base)"
  exit 1
fi

failed=0
render() {
  local err rc
  err=$(groff -man -ww -z "$@" "$page" 2>&1 >/dev/null)
  rc=$?
  if [ "$rc" -ne 0 ] || [ -n "$err" ]; then
    echo "groff -man -ww -z $* $page: status $rc"
    printf '%s\n' "$err"
    failed=1
  fi
}

render -Tutf8
render -Tutf8 -rLL=80n
render -Tascii
render -Tps
exit "$failed"
