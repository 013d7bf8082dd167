#!/usr/bin/env bash
# Runs the same generated lines through plovik -i and plovik --stdin, with
# standard input and output pipes, and fails unless standard output,
# standard error, the exit status and the memory left behind are the same
# bytes: without a terminal, -i is --stdin.
#
# usage: interactive_pipe_check.sh GENERATOR PLOVIK [EMULATOR]
#   EMULATOR runs GENERATOR when it is built for another CPU
set -euo pipefail
generator=$1 plovik=$2 emulator=${3:-}
lines=${PLOVIK_IDENTITY_LINES:-20000}

work=$(mktemp -d "${TMPDIR:-/tmp}/plovik-interactive-XXXXXX")
trap 'rm -rf "$work"' EXIT

$emulator "$generator" "$lines" >"$work/input"
failed=0
for extra in "" --terse --trace; do
  for word in -i --stdin; do
    side=${word//-/}${extra//-/}
    mkdir -p "$work/state-$side"
    status=0
    # shellcheck disable=SC2086 # $extra is one word or none
    env -u PLOVIK -u PLOVIK_MIRRORED -u TERM XDG_STATE_HOME="$work/state-$side" TERM=xterm \
      "$plovik" $extra "$word" <"$work/input" 2>"$work/$side.err" | cat >"$work/$side.out" || status=$?
    echo "$status" >"$work/$side.status"
    cp "$work/state-$side/plovik/environment" "$work/$side.memory"
    if [ -e "$work/state-$side/plovik/history" ]; then
      echo "-i ${extra}: a history was written without a terminal"
      failed=1
    fi
  done
  a=i${extra//-/} b=stdin${extra//-/}
  for part in out err status memory; do
    if ! cmp -s "$work/$a.$part" "$work/$b.$part"; then
      echo "-i ${extra}: the $part differs from --stdin's (first lines that differ):"
      diff "$work/$b.$part" "$work/$a.$part" | head -n 20
      failed=1
    fi
  done
done
[ "$failed" = 0 ] && echo "$(wc -l <"$work/input") lines: -i gives --stdin's output, errors, status and memory"
exit "$failed"
