#!/usr/bin/env bash
# Runs a test program under wine, and again (three tries in all) when it
# failed without writing anything to standard output: now and then, on a
# loaded machine, wine loses a new process in its own start-up, before any
# of the program's code runs. A test program that ran writes its header
# (or, listing its tests, their names) before anything can fail, so a real
# failure is never run again.
#
# usage: wine_retry.sh WINE PROGRAM [ARGUMENTS...]
set -u
out=$(mktemp "${TMPDIR:-/tmp}/plovik-wine-XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/plovik-wine-XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
status=0
for attempt in 1 2 3; do
  status=0
  "$@" >"$out" 2>"$err" || status=$?
  if [ "$status" = 0 ] || [ -s "$out" ]; then
    break
  fi
  echo "wine_retry.sh: try $attempt ended with status $status and no output" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
