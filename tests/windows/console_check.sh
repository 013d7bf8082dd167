#!/usr/bin/env bash
# The Windows build at a console, under wine: started by cmd on a terminal
# of its own (script), whatever the console's code page, the text shows as
# the other systems show it, a letter above 127 included.
#
# usage: console_check.sh PLOVIK-EXE EMULATOR
set -euo pipefail
exe=$1 emulator=$2
command -v script >/dev/null || { echo "FAILED: script (util-linux) is missing"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/plovik-console-XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 LOCALAPPDATA=
unset PLOVIK PLOVIK_MIRRORED
program="Z:${exe//\//\\}"
case $program in *' '*) echo "FAILED: the program's path holds a blank: $program"; exit 1 ;; esac
failed=0
# check CODE-PAGE ARGUMENT EXPECTED: what the terminal shows, its control
# sequences and carriage returns taken out
check() {
  local shown tries
  printf '%q ' "$emulator" cmd /c "chcp $1 >nul & $program $2" >"$work/run.sh"
  # a start that wine lost in its own start-up, which its cmd reports as a
  # program it cannot recognize or could not start, is made again
  for tries in 1 2 3; do
    shown=$(timeout 120 script -qec "bash $work/run.sh" /dev/null </dev/null 2>&1 |
              sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r') || true
    case $shown in *"Can't recognize 'Z:"* | *"ShellExecuteEx failed: Internal error."*) ;; *) break ;; esac
  done
  if [ "$shown" != "$3" ]; then
    echo "FAILED: code page $1: $2"
    echo "  expected: $(printf '%s' "$3" | sed -n l | tr '\n' ' ')"
    echo "  got:      $(printf '%s' "$shown" | sed -n l | tr '\n' ' ')"
    failed=1
  fi
}
for cp in 437 850 1252 65001; do
  check "$cp" '-q 2+é' $'PLOVIK: error number 1: Unknown character\n2+é\n  ^'
  check "$cp" '-q sin(π)' $'PLOVIK: error number 1: Unknown character\nSIN(π)\n    ^'
done
[ "$failed" = 0 ] && echo "the console shows the text alike under code pages 437, 850, 1252 and 65001"
exit "$failed"
