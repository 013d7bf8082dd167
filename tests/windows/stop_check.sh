#!/usr/bin/env bash
# Under wine: a --stdin batch that Ctrl-C stops after a result keeps the
# result and ends with 130, as an interrupt does elsewhere; -i through a
# pipe is --stdin byte for byte; at a console (cmd on a terminal of its own,
# made by script) -i writes its prompt before each line and --stdin none.
# Every wait polls for what it waits for, within a deadline.
#
# usage: stop_check.sh PLOVIK-COMMAND CTRL-BATCH-EXE PLOVIK-EXE EMULATOR
set -euo pipefail
plovik=$1 ctrl_batch=$2 exe=$3 emulator=$4
command -v script >/dev/null || { echo "FAILED: script (util-linux) is missing"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/plovik-stop-XXXXXX")
trap 'exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
unset PLOVIK PLOVIK_MIRRORED
failed=0
fail() { echo "FAILED: $*"; failed=1; }
winpath() { local p="Z:${1//\//\\}"; printf '%s' "$p"; }
# the memory of the runs in folder $1
recall() { XDG_STATE_HOME=$1 "$plovik" --recall 2>&1 | tr -d '\r'; }

# --stdin from a pipe that stays open, its output the console: Ctrl-C once
# the result shows
mem=$work/ctrl-c
mkdir -p "$mem"
XDG_STATE_HOME=$mem "$plovik" 5 >/dev/null 2>&1
printf '%q ' "$emulator" "$ctrl_batch" c "= 42" "$(winpath "$mem")" -- "$(winpath "$exe")" -q --stdin >"$work/run.sh"
printf '\necho "status=$?" >%q\n' "$work/status" >>"$work/run.sh"
timeout 200 script -qec "bash $work/run.sh" /dev/null </dev/null >"$work/shown" 2>&1 || true
status=$(cat "$work/status" 2>/dev/null || echo "status=none")
[ "$status" = status=130 ] || fail "Ctrl-C after a result: $status, not 130; shown: $(tr -d '\r' <"$work/shown" | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr '\n' ' ')"
got=$(recall "$mem")
[ "$got" = 42 ] || fail "Ctrl-C after a result: the memory holds $got, not 42"

# -i through pipes is --stdin, output, errors, statuses and memory alike
lines=$'1+2\n@*2\n\nsin(\n2^1000000\nsqr(2)\n'
for options in "" "-q" "--terse" "-q --strict"; do
  for mode in --stdin -i; do
    mkdir -p "$work/$mode"
    status=0
    # shellcheck disable=SC2086
    printf '%s' "$lines" | XDG_STATE_HOME=$work/$mode "$plovik" $options $mode >"$work/out$mode" 2>"$work/err$mode" || status=$?
    echo "$status $(recall "$work/$mode")" >"$work/end$mode"
  done
  for part in out err end; do
    cmp -s "$work/$part--stdin" "$work/$part-i" || fail "-i $options through a pipe differs from --stdin in its $part"
  done
done

# at a console: the keys are typed once the screen is ready for them
shown() { sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$work/screen" 2>/dev/null | tr -d '\r'; }
wait_for() {  # PATTERN: the screen shows it within a minute
  local deadline=$((SECONDS + 60))
  until shown | grep -q -- "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
prompts() { shown | grep -c '^>' || true; }
# -i at a console, a line typed at each prompt, then Ctrl-C: the keys are
# typed once the prompt shows (the console reads them from then on)
mkdir -p "$work/console"
mkfifo "$work/keys"
printf '%q ' "$plovik" -q -i >"$work/run.sh"
printf '\necho "status=$?" >%q\n' "$work/status" >>"$work/run.sh"
rm -f "$work/status"
XDG_STATE_HOME=$work/console timeout 200 script -qfec "bash $work/run.sh" "$work/screen" <"$work/keys" >/dev/null 2>&1 &
pid=$!
exec 3>"$work/keys"
ok=1
wait_for '^>' && printf '6*7\r' >&3 && wait_for '= 42' || ok=0
deadline=$((SECONDS + 60))
while [ "$ok" = 1 ] && [ "$(prompts)" -lt 2 ]; do
  [ "$SECONDS" -lt "$deadline" ] || ok=0
  sleep 0.05
done
[ "$ok" = 1 ] && printf '@+1\r' >&3 && wait_for '= 43' || ok=0
deadline=$((SECONDS + 60))
while [ "$ok" = 1 ] && [ "$(prompts)" -lt 3 ]; do
  [ "$SECONDS" -lt "$deadline" ] || ok=0
  sleep 0.05
done
printf '\003' >&3
deadline=$((SECONDS + 60))
until [ -s "$work/status" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
exec 3>&-
wait "$pid" || true
[ "$ok" = 1 ] || fail "-i at a console: the prompts and results did not show; shown: $(shown | tr '\n' ' ')"
[ "$(prompts)" -ge 3 ] || fail "-i at a console: $(prompts) prompts, not 3; shown: $(shown | tr '\n' ' ')"
grep -q 'status=130' "$work/status" 2>/dev/null || fail "-i at a console, Ctrl-C: $(cat "$work/status" 2>/dev/null)"
[ "$(recall "$work/console")" = 43 ] || fail "-i at a console: the memory holds $(recall "$work/console"), not 43"
[ "$failed" = 0 ] && echo "Ctrl-C keeps a batch's result; -i is --stdin through pipes and prompts at a console"
exit "$failed"
