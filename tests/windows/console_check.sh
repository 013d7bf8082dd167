#!/usr/bin/env bash
# The Windows build at a console, under wine: started by cmd on a terminal
# of its own (script), whatever the console's code page, the text shows as
# the other systems show it, a letter above 127 included; and the text
# typed at the console, which -i and --stdin read as it was typed, Ctrl-Z
# Enter ending it.
#
# usage: console_check.sh PLOVIK-EXE EMULATOR CONSOLE-KEYS-EXE
set -euo pipefail
exe=$1 emulator=$2 keys_exe=$3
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
# typed CODE-PAGE OPTIONS KEYS EXPECTED: the console's rows once the
# program, started with the KEYS typed ahead (console_keys.cpp: "~" Enter,
# "\Z" Ctrl-Z), has ended, and its status last
typed() {
  local shown tries
  printf '%q ' "$emulator" cmd /c "chcp $1 >nul & $keys_exe $work_win\\screen $3 -- $program $2" >"$work/run.sh"
  printf '\necho "status=$?" >>%q\n' "$work/screen" >>"$work/run.sh"
  for tries in 1 2 3; do
    rm -f "$work/screen"
    timeout 200 script -qec "bash $work/run.sh" /dev/null </dev/null >"$work/shown" 2>&1 || true
    shown=$(cat "$work/screen" 2>/dev/null) || true
    # a start that wine lost in its own start-up, as above
    case $(tr -d '\r' <"$work/shown") in *"Can't recognize 'Z:"* | *"ShellExecuteEx failed: Internal error."*) ;; *) break ;; esac
  done
  if [ "$shown" != "$4" ]; then
    echo "FAILED: code page $1: $2 typing $3"
    echo "  expected: $(printf '%s' "$4" | sed -n l | tr '\n' ' ')"
    echo "  got:      $(printf '%s' "$shown" | sed -n l | tr '\n' ' ')"
    failed=1
  fi
}
keys_exe="Z:${keys_exe//\//\\}"
work_win="Z:${work//\//\\}"
case $keys_exe$work_win in *' '*) echo "FAILED: a path holds a blank: $keys_exe $work_win"; exit 1 ;; esac
unknown=$'PLOVIK: error number 1: Unknown character\n'
for cp in 437 850 1252 65001; do
  check "$cp" '-q 2+é' "${unknown}"$'2+é\n  ^'
  check "$cp" '-q sin(π)' "${unknown}"$'SIN(π)\n    ^'
  # the console echoes what it reads; the prompt shows before each line
  typed "$cp" '-q -i' '2*π~é~6*7~\Z~' \
    $'> 2*π\n'"$unknown"$'2*π\n  ^\n> é\n'"$unknown"$'é\n^\n> 6*7\n6*7 = 42\n> ^Z\n\nstatus=0'
  typed "$cp" '-q --stdin' 'sin(π)~😀+1~\Z~' \
    $'sin(π)\n'"$unknown"$'SIN(π)\n    ^\n😀+1\n'"$unknown"$'😀+1\n^\n^Z\n\nstatus=1'
  # Ctrl-Z ends the input only where it begins a line
  typed "$cp" '-q --stdin' '2\Z~3~\Z~' $'2^Z\n'"$unknown"$'2\x1a\n ^\n3\n3 = 3\n^Z\n\nstatus=1'
done
[ "$failed" = 0 ] && echo "the console shows and reads the text alike under code pages 437, 850, 1252 and 65001"
exit "$failed"
