#!/usr/bin/env bash
# The memory of the Windows build, under wine: parallel runs lose no
# update, a store keeps the file's other lines, and a store that finds the
# memory locked or refused says so and leaves the file alone.
#
# usage: memory_check.sh PLOVIK HOLD_LOCK EMULATOR
#   PLOVIK runs plovik.exe with its memory in $XDG_STATE_HOME
set -euo pipefail
plovik=$1 hold_lock=$2 emulator=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/plovik-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT
unset PLOVIK PLOVIK_MIRRORED
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# N runs at once, each adding one to what the one before stored. A run that
# waited out the lock's bound stores nothing and says so: on a loaded
# machine that can happen, and it is no lost update. Every other run's
# update must be there.
state=$work/parallel
mkdir -p "$state"
XDG_STATE_HOME=$state "$plovik" -q 0 >/dev/null
n=16
for i in $(seq "$n"); do
  XDG_STATE_HOME=$state "$plovik" -q '@+1' >/dev/null 2>"$work/parallel-$i.err" &
done
wait
dropped=$(cat "$work"/parallel-*.err | tr -d '\r' |
  grep -c '^plovik: the memory stayed locked by another run; the result is not stored$' || true)
others=$(cat "$work"/parallel-*.err | tr -d '\r' |
  grep -vc '^plovik: the memory stayed locked by another run; the result is not stored$' || true)
[ "$others" = 0 ] || fail "parallel runs of @+1 wrote: $(cat "$work"/parallel-*.err)"
value=$(XDG_STATE_HOME=$state "$plovik" --recall | tr -d '\r')
[ "$value" = "$((n - dropped))" ] ||
  fail "$n parallel runs of @+1 from 0, $dropped of them not stored, left $value"

# the other lines stay, byte for byte, carriage returns and all
state=$work/lines
mkdir -p "$state/plovik"
printf 'A=1\r\nPLOVIK=3\nB=x y\nPLOVIK=9\n' >"$state/plovik/environment"
out=$(XDG_STATE_HOME=$state "$plovik" -q '@*2' | tr -d '\r')
[ "$out" = "@*2 = 6" ] || fail "@*2 over a stored 3 printed '$out'"
if ! printf 'A=1\r\nPLOVIK=6\nB=x y\nPLOVIK=9\nPLOVIK_STAMP=1\n' | cmp -s - "$state/plovik/environment"; then
  fail "the store changed the file's other lines: $(od -c "$state/plovik/environment" | head -n 3)"
fi

# a store while another run holds the lock
state=$work/locked
mkdir -p "$state/plovik"
printf 'PLOVIK=3\n' >"$state/plovik/environment"
"$emulator" "$hold_lock" "$(windows_path "$state/plovik/environment")" "$(windows_path "$state/held")" 6000 &
holder=$!
for _ in $(seq 100); do
  [ -e "$state/held" ] && break
  sleep 0.1
done
[ -e "$state/held" ] || fail "the lock holder did not take the lock"
status=0
err=$(XDG_STATE_HOME=$state "$plovik" -q 2+3 2>&1 >/dev/null | tr -d '\r') || status=$?
[ "$status" = 0 ] || fail "a run that could not store ended with status $status"
[ "$err" = "plovik: the memory stayed locked by another run; the result is not stored" ] ||
  fail "a store into a locked memory said '$err'"
[ "$(cat "$state/plovik/environment")" = "PLOVIK=3" ] || fail "a store into a locked memory changed the file"
wait "$holder" || fail "the lock holder failed"

# a folder or file that others may write is no memory: wine gives one
# whose mode lets others write an access list that lets everyone write it
for what in folder file; do
  state=$work/open-$what
  mkdir -p "$state/plovik"
  chmod 755 "$state/plovik"
  printf 'PLOVIK=3\n' >"$state/plovik/environment"
  chmod 644 "$state/plovik/environment"
  out=$(XDG_STATE_HOME=$state "$plovik" -q '@+1' 2>/dev/null | tr -d '\r') || true
  [ "$out" = "@+1 = 4" ] || fail "a memory only its owner may write was not used: '$out'"
  if [ "$what" = folder ]; then chmod 757 "$state/plovik"; else chmod 646 "$state/plovik/environment"; fi
  status=0
  out=$(XDG_STATE_HOME=$state "$plovik" -q '@+1' 2>/dev/null | tr -d '\r') || status=$?
  [ "$status" = 1 ] && [ "${out%%$'\n'*}" = "PLOVIK: error number 22: No value stored in PLOVIK memory" ] ||
    fail "a $what that others may write was used: status $status, '$out'"
  err=$(XDG_STATE_HOME=$state "$plovik" -q 8 2>&1 >/dev/null | tr -d '\r') || true
  [ "$err" = "plovik: the memory $what is not the user's own, or others may write it; the result is not stored" ] ||
    fail "a store into a $what that others may write said '$err'"
  [ "$(cat "$state/plovik/environment")" = $'PLOVIK=4\nPLOVIK_STAMP=1' ] ||
    fail "a store into a $what that others may write changed it"
done


# output that cannot be written stores nothing: into a pipe whose reader
# has gone away (a fifo opened for both ends, then its reading end closed)
# the run ends quietly with 141; into a full disk it says so, with 1
seq 1 20000 | sed 's/$/+1/' >"$work/input"
mkfifo "$work/fifo"
# out-of ARGS...: runs plovik with standard output there and its memory
# holding 5; "STATUS|ERR|STORED" after
out_of() {
  local target=$1 status=0 err
  shift
  state=$work/out-$RANDOM$RANDOM
  mkdir -p "$state/plovik"
  printf 'PLOVIK=5\n' >"$state/plovik/environment"
  if [ "$target" = gone ]; then
    exec 4<>"$work/fifo" 3>"$work/fifo" 4<&-
    XDG_STATE_HOME=$state "$plovik" "$@" <"$work/input" >&3 2>"$work/err" || status=$?
    exec 3>&-
  else
    XDG_STATE_HOME=$state "$plovik" "$@" <"$work/input" >/dev/full 2>"$work/err" || status=$?
  fi
  err=$(tr -d '\r' <"$work/err")
  printf '%s|%s|%s' "$status" "$err" "$(cat "$state/plovik/environment")"
}
while IFS='|' read -r target args want; do
  # shellcheck disable=SC2086 # the arguments are words
  got=$(out_of "$target" $args)
  [ "$got" = "$want" ] || fail "$args into $target output: '$got', not '$want'"
done <<'EOF_ROWS'
gone|-q 6+7|141||PLOVIK=5
gone|-q --stdin|141||PLOVIK=5
gone|--terse --stdin|141||PLOVIK=5
full|-q 6+7|1|plovik: write error: No space left on device|PLOVIK=5
full|-q --stdin|1|plovik: write error: No space left on device|PLOVIK=5
EOF_ROWS

[ "$failed" = 0 ] && echo "the memory: $n parallel runs, the other lines, a locked store, what others may write, output that cannot be written"
exit "$failed"
