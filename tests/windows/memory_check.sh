#!/usr/bin/env bash
# The memory of the Windows build, under wine: parallel runs lose no
# update, a store keeps the file's other lines, a store that finds the
# memory locked or refused says so and leaves the file alone, and a writer
# killed inside its write leaves the old text or the new one.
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
# The file's text with the blanks that pad its stamp lines left out.
unpadded() { sed -E 's/^([A-Za-z_][A-Za-z0-9_]*_STAMP=[0-9]*) +$/\1/' "$1"; }

# N runs at once, each adding one to what the one before stored. A run that
# waited out the lock's bound stores nothing and says so: on a loaded
# machine that can happen, and it is no lost update. Every other run's
# update must be there. The file starts without the padded lines, so that
# the first store writes it anew and puts a new file in its place, which
# the runs that wait for the lock on the old one must open.
state=$work/parallel
mkdir -p "$state/plovik"
printf 'PLOVIK=0\n' >"$state/plovik/environment"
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
if ! printf 'A=1\r\nPLOVIK=6\nPLOVIK_STAMP=1\nB=x y\nPLOVIK=9\n' | cmp -s - <(unpadded "$state/plovik/environment"); then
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
  [ "$(unpadded "$state/plovik/environment")" = $'PLOVIK=4\nPLOVIK_STAMP=1' ] ||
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

# Writers killed inside their write, as a crash or wineserver -k ends
# them: kill_in_write (a Linux program, built here with the host's C
# compiler) lets the run's first write to the memory file begin and sends
# SIGKILL to its process a random 0 to 40 µs later. Each store is 1/@, of
# another length than the value it replaces (2 and 0.5), in files of a
# hundred bytes, a page and a byte either side of it, 64 KiB and 400 KB,
# the value's line between other lines, first written by a store that is
# not killed. The file holds the old text or the new one, every other
# byte as it was and its stamp the old one or the next, nothing is left
# beside it, and it grows no longer than the first store left it and the
# room of a value: no blank padding gathers. PLOVIK_WINE_KILL_RUNS sets
# the runs for each file (10).
cc=$(command -v cc || command -v gcc || true)
stamp_of() { sed -n 's/^PLOVIK_STAMP=\([0-9]*\).*/\1/p' "$1" | head -n 1; }
# whether the file less its stamp lines is the text
same_text() { grep -av '^PLOVIK_STAMP=' "$1" | cmp -s - "$2"; }
if [ -z "$cc" ]; then
  if [ -n "${CI:-}" ]; then
    fail "no C compiler for the host (apt-get install gcc): writers cannot be killed in their write"
  else
    echo "skipped: writers killed in their write, for want of a C compiler for the host"
  fi
else
  watcher=$work/kill_in_write
  "$cc" -O2 -o "$watcher" "$(dirname "$0")/kill_in_write.c"
  runs=${PLOVIK_WINE_KILL_RUNS:-10}
  killed=0
  for size in 100 4095 4096 4097 65536 400000; do
    state=$work/kill-$size file=$work/kill-$size/plovik/environment
    mkdir -p "$state/plovik"
    # FIRST=1 before the value's line, numbered lines of all lengths after it, to the size
    awk -v room=$((size - 17)) 'BEGIN {
      n = 0
      for (i = 0; n + 200 < room; i++) {
        line = "LINE" i "=" substr("abcdefghijklmnopqrstuvwxyz", 1 + i % 26, 1)
        for (k = 0; k < i % 97; k++) line = line "x"
        print line
        n += length(line) + 1
      }
      z = "Z="
      for (k = 0; k < room - n - 3; k++) z = z "z"
      print z
    }' >"$work/rest"
    for v in 2 0.5; do { printf 'FIRST=1\nPLOVIK=%s\n' "$v" && cat "$work/rest"; } >"$work/text-$size-$v"; done
    cp "$work/text-$size-2" "$file"
    XDG_STATE_HOME=$state "$plovik" -q '1/@' >/dev/null
    value=0.5 stamp=$(stamp_of "$file") limit=$(($(stat -c %s "$file") + 24))
    same_text "$file" "$work/text-$size-0.5" || fail "$size bytes: the first store left $(head -c 100 "$file")"
    for i in $(seq "$runs"); do
      status=0
      XDG_STATE_HOME=$state "$watcher" /plovik/environment $((RANDOM % 41)) 60 "$plovik" -q '1/@' \
        >/dev/null 2>&1 || status=$?
      if [ "$status" = 3 ]; then
        echo "skipped: writers killed in their write, for this system lets no process be traced"
        break 2
      fi
      [ "$status" -le 1 ] || { fail "$size bytes: kill_in_write failed with $status" && break; }
      [ "$status" = 1 ] || killed=$((killed + 1))
      other=2
      [ "$value" = 2 ] && other=0.5
      now=$(stamp_of "$file")
      if same_text "$file" "$work/text-$size-$value" && [ "$now" = "$stamp" ]; then
        :
      elif same_text "$file" "$work/text-$size-$other" && [ "$now" = $((stamp + 1)) ]; then
        value=$other stamp=$now
      else
        fail "$size bytes, run $i: the file is neither the old text nor the new one: $(od -c "$file" | head -n 4)"
        break
      fi
      [ "$(ls -A "$state/plovik")" = environment ] ||
        { fail "$size bytes, run $i: left beside the file: $(ls -A "$state/plovik" | tr '\n' ' ')" && break; }
      [ "$(stat -c %s "$file")" -le "$limit" ] ||
        { fail "$size bytes, run $i: the file grew to $(stat -c %s "$file") bytes" && break; }
    done
  done
  [ "$killed" -gt 0 ] || [ "$status" = 3 ] || fail "no writer was killed in its write"
fi

[ "$failed" = 0 ] && echo "the memory: $n parallel runs, the other lines, a locked store, what others may write, output that cannot be written, writers killed in their write"
exit "$failed"
