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
  local shown
  printf '%q ' "$emulator" cmd /c "chcp $1 >nul & $program $2" >"$work/run.sh"
  # a start that wine lost in its own start-up, which its cmd reports as a
  # program it cannot recognize or could not start, is made again
  for _ in 1 2 3; do
    shown=$(timeout 120 script -qec "bash $work/run.sh" /dev/null </dev/null 2>&1 |
              sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r') || true
    case $shown in *"Can't recognize 'Z:"* | *"ShellExecuteEx failed:"*"Internal error."*) ;; *) break ;; esac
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
# "\Z" Ctrl-Z), has ended, and its status last; its memory in the folder
# $memory (wine gives each program it starts its prefix's LOCALAPPDATA:
# cmd sets it); the program is $typed_program where that is set
memory=$work/memory
typed() {
  local shown
  mkdir -p "$memory"
  printf '%q ' "$emulator" cmd /c "chcp $1 >nul & set LOCALAPPDATA=Z:${memory//\//\\}& $keys_exe $work_win\\screen $3 -- ${typed_program:-$program} $2" >"$work/run.sh"
  printf '\necho "status=$?" >>%q\n' "$work/screen" >>"$work/run.sh"
  for _ in 1 2 3; do
    rm -f "$work/screen"
    timeout 200 script -qec "bash $work/run.sh" /dev/null </dev/null >"$work/shown" 2>&1 || true
    shown=$(cat "$work/screen" 2>/dev/null) || true
    # a start that wine lost in its own start-up, as above, or one that it
    # lost before console_keys wrote a row (the screen holds the status
    # alone: console_keys writes the console's rows whatever the program did)
    case $(tr -d '\r' <"$work/shown") in *"Can't recognize 'Z:"* | *"ShellExecuteEx failed:"*"Internal error."*) continue ;; esac
    case $shown in status=*) ;; *) break ;; esac
  done
  if [ "$shown" != "$4" ]; then
    echo "FAILED: code page $1: $2 typing $3"
    echo "  expected: $(printf '%s' "$4" | sed -n l | tr '\n' ' ')"
    echo "  got:      $(printf '%s' "$shown" | sed -n l | tr '\n' ' ')"
    echo "  the terminal: $(tr -d '\r' <"$work/shown" | sed -n l | tr '\n' ' ')"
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
  # the prompt shows before each line, and the line as typed
  typed "$cp" '-q -i' '2*π~é~6*7~\Z~' \
    $'> 2*π\n'"$unknown"$'2*π\n  ^\n> é\n'"$unknown"$'é\n^\n> 6*7\n6*7 = 42\n> ^Z\n\nstatus=0'
  typed "$cp" '-q --stdin' 'sin(π)~😀+1~\Z~' \
    $'sin(π)\n'"$unknown"$'SIN(π)\n    ^\n😀+1\n'"$unknown"$'😀+1\n^\n^Z\n\nstatus=1'
  # Ctrl-Z ends the input only where it begins a line
  typed "$cp" '-q --stdin' '2\Z~3~\Z~' $'2^Z\n'"$unknown"$'2\x1a\n ^\n3\n3 = 3\n^Z\n\nstatus=1'
done

# The line editor of -i at the console: its keys (console_keys.cpp names
# them), Tab, and the history that a later run recalls, in rows of
# options, keys typed, and the console's rows after; the rows run in turn
# with one memory, so that each recalls the lines of those before.
memory=$work/editor
division=$'PLOVIK: error number 15: Division by zero\n1/0\n  ^\n'
editor_rows=(
  # lines kept across runs; a blank line does nothing, and is not kept
  '-q -i' '6*7~1+1~{Space}~\D' $'> 6*7\n6*7 = 42\n> 1+1\n1+1 = 2\n>\n>\n\nstatus=0'
  # Up past the oldest stays there; Down comes back to the line being typed
  '-q -i' '{Up}{Up}{Up}~{Up}{Down}{Down}\D' $'> 6*7\n6*7 = 42\n>\n\nstatus=0'
  # a line that failed is kept too, and the session still ends with 0;
  # Ctrl-R finds the newest line that holds what is typed
  '-q -i' '1/0~\R+~\Z' $'> 1/0\n'"$division"$'> 1+1\n1+1 = 2\n> ^Z\n\nstatus=0'
  # Tab: a name that one function has, with its "("; where several fit,
  # the second Tab lists them, in the case typed
  '-q -i' 'lo{Tab}100)~CO{Tab}{Tab}T{Tab}1)~\D' \
    $'> log(100)\nLOG(100) = 2\n> CO\nCOS(  COT(  COSH(\n> COT(1)\nCOT(1) = 0.6420926159343308\n>\n\nstatus=0'
  # moving and deleting: Home, End, Left, Backspace, Ctrl-Left, Delete,
  # Alt-Backspace, Ctrl-T, Ctrl-A, Ctrl-K, Ctrl-W, Ctrl-Y, Ctrl-_ (undo),
  # Alt-b, Alt-f, Alt-d, Ctrl-D inside a line; Escape alone does nothing
  '-q -i' '{Esc}1+2{Home}9{End}{Left}{BS}8~12+34{C-Left}{Del}~12+34{A-BS}5~1+23\T~ab\A\K7~2*{Space}3+4\W5~6\W7\Y\Y~1+2{BS}{C-_}3~1+2+3{A-b}{A-b}9{A-f}8~12+3\A{A-d}9~12\A\D~\Z' \
    $'> 9182\n9182 = 9182\n> 12+4\n12+4 = 16\n> 12+5\n12+5 = 17\n> 1+32\n1+32 = 33\n> 7\n7 = 7\n> 2* 5\n2* 5 = 10\n> 766\n766 = 766\n> 1+23\n1+23 = 24\n> 1+928+3\n1+928+3 = 932\n> 9+3\n9+3 = 12\n> 2\n2 = 2\n> ^Z\n\nstatus=0'
)
# a character typed as an Alt code (or pasted so) comes with Alt let go;
# one beyond 16 bits comes as its two halves, one key each
editor_rows+=('-q -i' '2*{=π}~😀+1~\D' $'> 2*π\n'"$unknown"$'2*π\n  ^\n> 😀+1\n'"$unknown"$'😀+1\n^\n>\n\nstatus=0')
# Ctrl-C read as a key drops the line and begins a new one, as at a
# terminal elsewhere; the line dropped is not kept
editor_rows+=('-q -i' '1+2\C3~\D' $'> 1+2^C\n> 3\n3 = 3\n>\n\nstatus=0')
# a line past 249 characters: error 25, as --stdin gives, its first
# characters shown scrolled ("<") on the console's 80 columns; not kept
long=$(seq -s+ 100 189)
cut=${long:0:249}
editor_rows+=('-q -i' "$long~\\D"
  "><${cut: -77}"$'\nPLOVIK: error number 25: Expression too long\n'"${cut:0:80}"$'\n'"${cut:80:80}"$'\n'"${cut:160:80}"$'\n'"${cut:240}"$'\n\n\n\n         ^\n>\n\nstatus=0')
for ((i = 0; i < ${#editor_rows[@]}; i += 3)); do
  typed 65001 "${editor_rows[i]}" "${editor_rows[i + 1]}" "${editor_rows[i + 2]}"
done
# the history file: each line kept once where it repeats the one before,
# the blank line, the line too long and the lines Ctrl-C dropped not at all
want=$'6*7\n1+1\n6*7\n1/0\n1+1\nlog(100)\nCOT(1)\n9182\n12+4\n12+5\n1+32\n7\n2* 5\n766\n1+23\n1+928+3\n9+3\n2\n2*π\n😀+1\n3\n'
if [ "$(cat "$memory/plovik/history" 2>/dev/null; echo .)" != "$want." ]; then
  echo "FAILED: the history file holds $(sed -n l "$memory/plovik/history" 2>/dev/null | tr '\n' ' ')"
  failed=1
fi
# a file of as many lines as the history keeps: a line entered drops the
# oldest, and the file is written anew with the last 500 lines
seq 1 500 >"$memory/plovik/history"
typed 65001 '-q -i' '{Up}~7*7~\D' $'> 500\n500 = 500\n> 7*7\n7*7 = 49\n>\n\nstatus=0'
if [ "$(cat "$memory/plovik/history" 2>/dev/null; echo .)" != "$(seq 2 500; echo '7*7'; echo .)" ]; then
  echo "FAILED: the history past its cap holds $(wc -l <"$memory/plovik/history") lines, from $(head -1 "$memory/plovik/history") to $(tail -1 "$memory/plovik/history")"
  failed=1
fi
# the console's modes as they were once -i has ended: what is typed ahead
# past its last line is read by the next program, which the console echoes
# as cmd's own line editing has it
typed_program='C:\windows\system32\cmd.exe'
typed 65001 "/c $program -q -i ^& set /p v=? ^& set v" '6*7~\Dabc~' $'> 6*7\n6*7 = 42\n>\n? abc\nv=abc\n\nstatus=0'
typed_program=
[ "$failed" = 0 ] && echo "the console shows and reads the text alike under code pages 437, 850, 1252 and 65001, and -i edits it"
exit "$failed"
