#!/usr/bin/env bash
# The Windows build's line ends, byte for byte: each newline of standard
# output and standard error written as a carriage return and a newline,
# and the trap report's own carriage returns not doubled.
#
# usage: line_ends_check.sh PLOVIK
set -euo pipefail
plovik=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/plovik-line-ends-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work
unset PLOVIK PLOVIK_MIRRORED
banner=$'Brastolen\r\nVersion 1.20 of 10 July 1989\r\nFree software under the MIT License; it comes with no warranty.\r\n'
failed=0
# check ARGUMENT STDOUT STDERR
check() {
  "$plovik" "$1" >"$work/out" 2>"$work/err" || true
  for part in out err; do
    local want=$2
    [ "$part" = err ] && want=$3
    if ! printf '%s' "$want" | cmp -s - "$work/$part"; then
      echo "FAILED: $1: standard $part is $(od -c "$work/$part" | head -n 4)"
      failed=1
    fi
  done
}
check '2+3' $'2+3 = 5\r\n' "$banner"
check '2+3#4' $'PLOVIK: error number 1: Unknown character\r\n2+3#4\r\n   ^\r\n' "$banner"
check '1e308*10' '' "$banner"$'\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n'
check '0^0' $'0^0 = 0\r\n' "$banner"$'pow: DOMAIN error\r\n'
[ "$failed" = 0 ] && echo "the line ends: CR LF, and the trap report's own not doubled"
exit "$failed"
