#!/usr/bin/env bash
# Runs the same generated lines through two builds of plovik with --stdin
# and fails unless standard output, standard error and the exit status are
# the same bytes: a build for another CPU, or on the software extended
# type, against the x86-64 build.
#
# usage: identity_check.sh GENERATOR PLOVIK REFERENCE-PLOVIK [EMULATOR [crlf]]
#   EMULATOR runs GENERATOR when it is built for another CPU
#   crlf: PLOVIK is a Windows build, which ends its lines with a carriage
#   return and a newline: both sides are compared with each carriage return
#   before a newline taken out
set -euo pipefail
generator=$1 plovik=$2 reference=$3 emulator=${4:-} line_ends=${5:-}
lines=${PLOVIK_IDENTITY_LINES:-20000}

work=$(mktemp -d "${TMPDIR:-/tmp}/plovik-identity-XXXXXX")
trap 'rm -rf "$work"' EXIT

$emulator "$generator" "$lines" >"$work/input"
for side in test reference; do
  bin=$plovik
  [ "$side" = reference ] && bin=$reference
  for mode in plain terse; do
    flags=(--stdin)
    [ "$mode" = terse ] && flags=(--terse --stdin)
    mkdir -p "$work/state-$side-$mode"
    status=0
    env -u PLOVIK -u PLOVIK_MIRRORED XDG_STATE_HOME="$work/state-$side-$mode" \
      "$bin" "${flags[@]}" <"$work/input" >"$work/$side-$mode.out" 2>"$work/$side-$mode.err" || status=$?
    echo "$status" >"$work/$side-$mode.status"
    if [ "$line_ends" = crlf ]; then
      for part in out err; do
        sed 's/\r$//' "$work/$side-$mode.$part" >"$work/$side-$mode.$part.lf"
        mv "$work/$side-$mode.$part.lf" "$work/$side-$mode.$part"
      done
    fi
  done
done

failed=0
for mode in plain terse; do
  for part in out err status; do
    if ! cmp -s "$work/test-$mode.$part" "$work/reference-$mode.$part"; then
      echo "$mode --stdin: the $part differs from the reference build's (first lines that differ):"
      diff "$work/reference-$mode.$part" "$work/test-$mode.$part" | head -n 20
      failed=1
    fi
  done
done
[ "$failed" = 0 ] && echo "$(wc -l <"$work/input") lines: the same output, errors and status as the reference build"
exit "$failed"
