#!/usr/bin/env bash
# The Windows build's line ends, byte for byte: each newline of standard
# output and standard error written as a carriage return and a newline,
# and the trap report's own carriage returns not doubled; and the bytes
# that --stdin reads through a pipe, kept as they are but for a UTF-8
# byte-order mark at the very start.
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
# piped INPUT STDOUT: plovik -q --stdin reading INPUT through a pipe
piped() {
  printf '%s' "$1" | "$plovik" -q --stdin >"$work/out" 2>"$work/err" || true
  if ! printf '%s' "$2" | cmp -s - "$work/out" || [ -s "$work/err" ]; then
    echo "FAILED: --stdin reading $(printf '%s' "$1" | od -An -c | head -n 2): standard output is $(od -c "$work/out" | head -n 4), standard error $(od -c "$work/err" | head -n 2)"
    failed=1
  fi
}
unknown=$'PLOVIK: error number 1: Unknown character\r\n'
piped $'\xEF\xBB\xBF2+2\r\n3\r\n' $'2+2 = 4\r\n3 = 3\r\n'
piped $'1\n\xEF\xBB\xBF2\n' $'1 = 1\r\n'"$unknown"$'\xEF\xBB\xBF2\r\n^\r\n'
piped $'\xE9+1\n\x1a\n4\n' "$unknown"$'\xE9+1\r\n^\r\n'"$unknown"$'\x1a\r\n^\r\n4 = 4\r\n'
[ "$failed" = 0 ] && echo "the line ends: CR LF, and the trap report's own not doubled; piped bytes kept"
exit "$failed"
