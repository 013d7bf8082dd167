#!/usr/bin/env bash
# Batch files under wine's cmd: plovik installed with cmake --install into
# a folder with a blank in its name, plovik.cmd found on PATH, and a table
# of batch files, each in a folder of its own with a memory of its own,
# whose output must be what the table says (line ends aside). Wine's cmd
# hands any status other than 0 through call as 1, where Windows' own hands
# it on as it is: the table tells only 0 from the rest.
#
# usage: batch_check.sh CMAKE BUILD-DIR EMULATOR
set -euo pipefail
cmake=$1 build=$2 emulator=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/plovik-batch-XXXXXX")
trap 'rm -rf "$work"' EXIT
unset PLOVIK PLOVIK_MIRRORED
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

prefix="$work/Program Files/plovik"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for f in bin/plovik.cmd libexec/plovik/plovik.exe libexec/plovik/plovik.txt; do
  [ -f "$prefix/$f" ] || { echo "FAILED: cmake --install laid out no $f"; exit 1; }
done
[ -e "$prefix/bin/plovik.exe" ] && { echo "FAILED: plovik.exe is installed beside plovik.cmd"; exit 1; }
[ -e "$prefix/share/man" ] && { echo "FAILED: a manual page no Windows program reads is installed"; exit 1; }
# the manual, as text with the system's line ends, where --help says
grep -q $'^PLOVIK(1) .*PLOVIK(1)\r$' "$prefix/libexec/plovik/plovik.txt" ||
  { echo "FAILED: plovik.txt is not the manual as text with CR LF line ends"; exit 1; }

failed=0
count=0
# run_batch DIR: what DIR/run.cmd prints under cmd, line ends aside. Under
# load wine now and then loses a program in its own start-up, and its cmd
# then says it cannot recognize the program, which is there, or that it
# could not start it (ShellExecuteEx's internal error): such a run is made
# again, its memory folders (DIR/state*) emptied, up to three times.
run_batch() {
  local dir=$1 out tries
  for tries in 1 2 3; do
    out=$(cd "$dir" && LC_ALL=C.UTF-8 "$emulator" cmd /c run.cmd 2>&1 | tr -d '\r') || true
    case $out in
      *"Can't recognize 'CMD.EXE /C "* | *"Can't recognize '\"Z:"* | *"ShellExecuteEx failed:"*"Internal error."*) ;;
      *) break ;;
    esac
    for state in "$dir"/state*; do
      rm -rf "$state" && mkdir "$state"
    done
    rm -f "$dir/mine.cmd"
  done
  printf '%s' "$out"
}
# check NAME BODY EXPECTED: BODY's lines after a prologue that puts the
# wrapper on PATH and the memory in the case's own folder
check() {
  local name=$1 body=$2 expected=$3
  count=$((count + 1))
  local dir="$work/case$count"
  mkdir -p "$dir/state"
  {
    printf '@echo off\n'
    printf 'set "PATH=%s;%%PATH%%"\n' "$(windows_path "$prefix/bin")"
    printf 'set "LOCALAPPDATA=%s"\n' "$(windows_path "$dir/state")"
    printf 'set PLOVIK=\nset PLOVIK_MIRRORED=\n'
    printf '%s\n' "$body"
  } | sed 's/$/\r/' >"$dir/run.cmd"
  printf '%s\n' "$body" | awk '/^rem inner: / { sub(/^rem inner: /, ""); print }' | sed 's/$/\r/' >"$dir/inner.cmd"
  local out
  out=$(run_batch "$dir")
  if [ "$out" != "$expected" ]; then
    echo "FAILED: $name"
    echo "  expected: $(printf '%s' "$expected" | sed -n l | tr '\n' ' ')"
    echo "  got:      $(printf '%s' "$out" | sed -n l | tr '\n' ' ')"
    failed=1
  fi
}

check "call plovik sets PLOVIK and its mark" \
'call plovik -q 2+3
echo PLOVIK=%PLOVIK% MARK=%PLOVIK_MIRRORED%' \
'2+3 = 5
PLOVIK=5 MARK=#1:5'

check "the next call recalls it, and the status is 0" \
'call plovik -q 2+3 >nul
call plovik -q @*10
if errorlevel 1 (echo failed) else (echo ok)
echo PLOVIK=%PLOVIK%' \
'@*10 = 50
ok
PLOVIK=50'

check "an error and a trap leave PLOVIK alone and fail" \
'call plovik -q 2+3 >nul
call plovik -q 1/0 >nul
if errorlevel 1 (echo failed) else (echo ok)
echo PLOVIK=%PLOVIK%
call plovik -q 1e308*10 2>nul
if errorlevel 1 (echo failed) else (echo ok)
echo PLOVIK=%PLOVIK%' \
'failed
PLOVIK=5
failed
PLOVIK=5'

check "a value set by hand wins, and stays after an error" \
'call plovik -q 2+3 >nul
set PLOVIK=7
call plovik -q @*2
echo PLOVIK=%PLOVIK%
set PLOVIK=4
call plovik -q 1/0 >nul
echo PLOVIK=%PLOVIK%' \
'@*2 = 14
PLOVIK=14
PLOVIK=4'

check "a value set by hand in lower or mixed case is the PLOVIK recalled" \
'set plovik=7
call plovik -q @*2
set Plovik=4
"%~dp0..\Program Files\plovik\libexec\plovik\plovik.exe" -q @+1' \
'@*2 = 14
@+1 = 5'

check "a value set by hand is replaced by the next result, even the same one" \
'call plovik -q 2+3 >nul
set PLOVIK=9
call plovik -q 2+3
call plovik -q @
echo PLOVIK=%PLOVIK%' \
'2+3 = 5
@ = 5
PLOVIK=5'

check "a value another process stored is picked up" \
'call plovik -q 2+3 >nul
"%~dp0..\Program Files\plovik\libexec\plovik\plovik.exe" -q 8 >nul
call plovik -q @+1
echo PLOVIK=%PLOVIK%
"%~dp0..\Program Files\plovik\libexec\plovik\plovik.exe" -q 30 >nul
call plovik --recall
echo PLOVIK=%PLOVIK%' \
'@+1 = 9
PLOVIK=9
30
PLOVIK=30'

check "a nested batch file sets it for its caller" \
'rem inner: call plovik -q 6*7 >nul
call inner.cmd
echo PLOVIK=%PLOVIK%' \
'PLOVIK=42'

check "setlocal keeps it to its block; the memory keeps it on" \
'setlocal
call plovik -q 1+1 >nul
echo inside PLOVIK=%PLOVIK%
endlocal
echo after PLOVIK=[%PLOVIK%]
call plovik -q @*3' \
'inside PLOVIK=2
after PLOVIK=[]
@*3 = 6'

check "powers written ** need no quoting, and the banner goes to standard error" \
'call plovik 2**10 2>nul' \
'2**10 = 1024'

check "a caret in a power is eaten by cmd, where ** is not" \
'call plovik -q 2^10
call plovik -q 2**10' \
'210 = 210
2**10 = 1024'

check "under delayed expansion !PLOVIK! follows each call in a block, %PLOVIK% is read once, and a lone ! goes" \
'call plovik -q 1 >nul
setlocal enabledelayedexpansion
for /l %%i in (1,1,3) do (
call plovik -q @*2 >nul
echo %PLOVIK% !PLOVIK!
)
call plovik -q 5!
endlocal' \
'1 2
1 4
1 8
5 = 5'

check "--help names the manual that lies beside the program" \
'for /f "delims=" %%l in ('"'"'"%~dp0..\Program Files\plovik\libexec\plovik\plovik.exe" --help'"'"') do set "last=%%l"
echo %last%
if exist "%~dp0..\Program Files\plovik\libexec\plovik\plovik.txt" echo it is there' \
'See plovik.txt beside plovik.exe for the language, the errors and the memory.
it is there'

check "without call, the batch file does not come back" \
'plovik -q 2+3
echo not reached' \
'2+3 = 5'

check "--shell-init cmd writes a wrapper that works as the installed one" \
'"%~dp0..\Program Files\plovik\libexec\plovik\plovik.exe" --shell-init cmd >mine.cmd
call mine.cmd -q 3*3
echo PLOVIK=%PLOVIK%' \
'3*3 = 9
PLOVIK=9'

# same NAME PROGRAM-ARGS CALL-ARGS: in one batch file, the program run by
# its path with PROGRAM-ARGS and "call plovik CALL-ARGS" print the same
# lines and both fail or both succeed; each with a memory of its own
same() {
  local name=$1 direct=$2 called=$3
  count=$((count + 1))
  local dir="$work/case$count"
  mkdir -p "$dir/state1" "$dir/state2"
  {
    printf '@echo off\n'
    printf 'set "PATH=%s;%%PATH%%"\n' "$(windows_path "$prefix/bin")"
    printf 'set PLOVIK=\nset PLOVIK_MIRRORED=\n'
    printf 'set "LOCALAPPDATA=%s"\n' "$(windows_path "$dir/state1")"
    printf '"%%~dp0..\\Program Files\\plovik\\libexec\\plovik\\plovik.exe" %s\n' "$direct"
    printf 'if errorlevel 1 (echo failed) else (echo ok)\n'
    printf 'echo ----\n'
    printf 'set "LOCALAPPDATA=%s"\n' "$(windows_path "$dir/state2")"
    printf 'call plovik %s\n' "$called"
    printf 'if errorlevel 1 (echo failed) else (echo ok)\n'
  } | sed 's/$/\r/' >"$dir/run.cmd"
  local out first second
  out=$(run_batch "$dir")
  first=${out%%$'\n'----$'\n'*}
  second=${out#*$'\n'----$'\n'}
  if [ "$first" = "$out" ] || [ "$first" != "$second" ] || [ "$(wc -l <<<"$first")" -lt 2 ]; then
    echo "FAILED: $name: plovik.exe $direct and call plovik $called differ"
    echo "  got: $(printf '%s' "$out" | sed -n l | tr '\n' ' ')"
    failed=1
  fi
}

# What cmd hands on unchanged through call: text in quotes (carets,
# brackets, &, |, <, >), blanks and tabs between arguments, quotes inside
# an argument, and the power written **.
tab=$'\t'
for args in '-q "2^3"' '-q "2^^3"' '-q "2 + 3"' '-q 2 + 3' "-q 2$tab+${tab}3" "-q \"2${tab}+3\"" \
  '-q "(2+3)*4"' '-q (2+3)*4' '-q "2&3"' '-q "2|3"' '-q "2<3"' '-q "2>3"' '-q "2)"' \
  '-q 2"+"3' '-q 2**3' '-q ""' '"-q" 1+1'; do
  same "the same through call: $args" "$args" "$args"
done
# What call makes cmd read once more, so that a batch file writes it so:
# a caret or &, |, <, > outside quotes with two more carets, a percent sign
# as four (two for the program by its path) also inside quotes.
same 'a caret outside quotes' '-q 2^^3' '-q 2^^^^3'
same 'the caret itself as an argument' '-q 2 ^^ 3' '-q 2 ^^^^ 3'
same 'a percent sign' '-q 7%%3' '-q 7%%%%3'
same 'a percent sign inside quotes' '-q "7%%3"' '-q "7%%%%3"'
same 'an ampersand outside quotes' '-q 2^&3' '-q 2^^^&3'
same 'a bar outside quotes' '-q 2^|3' '-q 2^^^|3'
same 'a less-than sign outside quotes' '-q 2^<3' '-q 2^^^<3'
same 'a greater-than sign outside quotes' '-q 2^>3' '-q 2^^^>3'
# and what the plain forms give instead
check "a caret outside quotes is taken away once more by call" \
'call plovik -q 2^^3' \
'23 = 23'
check "a percent sign written twice is read once more by call" \
'call plovik -q 7%%3' \
'7 = 7'

# --shell-init cmd from a folder whose name is not ASCII: the wrapper it
# writes names the program in the code page cmd reads it in, and a name
# that code page cannot hold is refused. The batch files name the program
# through their own folder (%~dp0), which cmd knows in UTF-16.
for name in 'Jürgen' '𐍈'; do
  "$cmake" --install "$build" --prefix "$work/$name" >/dev/null
  mkdir -p "$work/$name/case/state"
  printf '%s\n' '@echo off' 'set "LOCALAPPDATA=%~dp0state"' 'set PLOVIK=' \
    '"%~dp0..\libexec\plovik\plovik.exe" --shell-init cmd >mine.cmd' 'echo status %ERRORLEVEL%' \
    'if errorlevel 1 goto :eof' 'call mine.cmd -q 3*3' 'echo PLOVIK=%PLOVIK%' | sed 's/$/\r/' >"$work/$name/case/run.cmd"
  out=$(run_batch "$work/$name/case")
  count=$((count + 1))
  case $name in
    Jürgen) want=$'status 0\n3*3 = 9\nPLOVIK=9' ;;
    *) want=$'plovik: --shell-init: the path of this program cannot be written in code page '
       want+=$(printf '%s' "$out" | sed -n 's/.*code page \([0-9]*\)$/\1/p')$'\nstatus 2' ;;
  esac
  if [ "$out" != "$want" ] || { [ "$name" != 'Jürgen' ] && [ -s "$work/$name/case/mine.cmd" ]; }; then
    echo "FAILED: --shell-init cmd installed in $name"
    echo "  expected: $(printf '%s' "$want" | sed -n l | tr '\n' ' ')"
    echo "  got:      $(printf '%s' "$out" | sed -n l | tr '\n' ' ')"
    failed=1
  fi
done

# Installed in folders whose names cmd reads as syntax outside quotes
# (brackets, "&", "^", "!", blanks) and with a letter beyond ASCII: the
# installed wrapper and the one --shell-init cmd writes both run the
# program, set PLOVIK and its mark, and hand on the status.
for name in 'Program Files (x86)' 'R&D' 'Grüße!^ (2)'; do
  "$cmake" --install "$build" --prefix "$work/$name/plovik" >/dev/null
  mkdir -p "$work/$name/case/state"
  printf '%s\n' '@echo off' 'set "LOCALAPPDATA=%~dp0state"' 'set "PATH=%~dp0..\plovik\bin;%PATH%"' \
    'set PLOVIK=' 'set PLOVIK_MIRRORED=' 'call plovik -q 3*3' 'echo status %ERRORLEVEL% PLOVIK=%PLOVIK% MARK=%PLOVIK_MIRRORED%' \
    'call plovik -q 1/0 >nul' 'echo status %ERRORLEVEL% PLOVIK=%PLOVIK%' \
    '"%~dp0..\plovik\libexec\plovik\plovik.exe" --shell-init cmd >mine.cmd' \
    'set PLOVIK=' 'set PLOVIK_MIRRORED=' 'call mine.cmd -q @*2' 'echo status %ERRORLEVEL% PLOVIK=%PLOVIK% MARK=%PLOVIK_MIRRORED%' |
    sed 's/$/\r/' >"$work/$name/case/run.cmd"
  out=$(run_batch "$work/$name/case")
  count=$((count + 1))
  want=$'3*3 = 9\nstatus 0 PLOVIK=9 MARK=#1:9\nstatus 1 PLOVIK=9\n@*2 = 18\nstatus 0 PLOVIK=18 MARK=#2:18'
  if [ "$out" != "$want" ]; then
    echo "FAILED: the wrappers installed in $name"
    echo "  expected: $(printf '%s' "$want" | sed -n l | tr '\n' ' ')"
    echo "  got:      $(printf '%s' "$out" | sed -n l | tr '\n' ' ')"
    failed=1
  fi
done

# Installed in a folder whose name holds "%": the wrapper --shell-init cmd
# writes names the program by its path, each "%" doubled, and runs it, sets
# PLOVIK and its mark and hands on the status, from a batch file elsewhere.
# (Wine's cmd reads the text that any expansion gives once more, %~dp0's
# too, which Windows' cmd does not: under wine the installed wrapper,
# which finds the program through %~dp0, and a batch file that names such
# a folder through a variable cannot run from there, and the wrapper here
# is written by the program started from outside cmd. The wrapper's
# --mirror line runs in a cmd /c of its own, which expands a pair of "%"
# around the name of a variable that is set, under Windows' cmd too: a
# folder named so is not among these.)
for name in '50%off' '100%' '%x'; do
  "$cmake" --install "$build" --prefix "$work/$name/plovik" >/dev/null
  count=$((count + 1))
  dir="$work/case$count"
  mkdir -p "$dir/state"
  (cd "$dir" && LC_ALL=C.UTF-8 "$emulator" "$(windows_path "$work/$name/plovik/libexec/plovik/plovik.exe")" \
    --shell-init cmd >wrapper.cmd) || true
  printf '%s\n' '@echo off' 'set "LOCALAPPDATA=%~dp0state"' 'set PLOVIK=' 'set PLOVIK_MIRRORED=' 'call wrapper.cmd -q 3*3' \
    'echo status %ERRORLEVEL% PLOVIK=%PLOVIK% MARK=%PLOVIK_MIRRORED%' 'call wrapper.cmd -q 1/0 >nul' \
    'echo status %ERRORLEVEL% PLOVIK=%PLOVIK%' | sed 's/$/\r/' >"$dir/run.cmd"
  out=$(run_batch "$dir")
  want=$'3*3 = 9\nstatus 0 PLOVIK=9 MARK=#1:9\nstatus 1 PLOVIK=9'
  if [ "$out" != "$want" ]; then
    echo "FAILED: the wrapper of --shell-init cmd installed in $name"
    echo "  expected: $(printf '%s' "$want" | sed -n l | tr '\n' ' ')"
    echo "  got:      $(printf '%s' "$out" | sed -n l | tr '\n' ' ')"
    failed=1
  fi
done

# The table of mirror marks (tests/mirror_marks.tsv) through the wrapper's
# refresh, in one batch file: for each row the memory holds the row's
# stamp and value, PLOVIK and PLOVIK_MIRRORED are set as the row says, a
# call of the wrapper runs, and PLOVIK and its mark must then be what the
# row's cmd columns say.
# shellcheck source=tests/support/mirror_marks.sh
. "$(dirname "$0")/../support/mirror_marks.sh"
count=$((count + 1))
marks_dir="$work/case$count"
mkdir -p "$marks_dir/state/plovik"
marks_body='' marks_want='' marks_row=0
mark_row() {
  marks_row=$((marks_row + 1))
  if [ "$2" = - ]; then : >"$marks_dir/row$marks_row"; else printf 'PLOVIK=%s\nPLOVIK_STAMP=%s\n' "$3" "$2" >"$marks_dir/row$marks_row"; fi
  marks_body+="copy /y \"%~dp0row$marks_row\" \"%LOCALAPPDATA%\\plovik\\environment\" >nul"$'\n'
  if [ "$4" = - ]; then marks_body+='set PLOVIK='; else marks_body+="set \"PLOVIK=$4\""; fi
  marks_body+=$'\n'
  if [ "$5" = - ]; then marks_body+='set PLOVIK_MIRRORED='; else marks_body+="set \"PLOVIK_MIRRORED=$5\""; fi
  marks_body+=$'\n''call plovik --version >nul'$'\n''set "p=-"'$'\n''if defined PLOVIK set "p=%PLOVIK%"'$'\n'
  marks_body+='set "m=-"'$'\n''if defined PLOVIK_MIRRORED set "m=%PLOVIK_MIRRORED%"'$'\n'"echo $1: %p% %m%"$'\n'
  marks_want+="$1: $9 ${10}"$'\n'
}
mark_rows mark_row
{
  printf '@echo off\n'
  printf 'set "PATH=%s;%%PATH%%"\n' "$(windows_path "$prefix/bin")"
  printf 'set "LOCALAPPDATA=%s"\n' "$(windows_path "$marks_dir/state")"
  printf 'if not exist "%%LOCALAPPDATA%%\\plovik" mkdir "%%LOCALAPPDATA%%\\plovik"\n'
  printf '%s' "$marks_body"
} | sed 's/$/\r/' >"$marks_dir/run.cmd"
marks_out=$(run_batch "$marks_dir")
if [ -z "$marks_want" ] || [ "$marks_out" != "${marks_want%$'\n'}" ]; then
  echo "FAILED: the table of mirror marks (- the table, + cmd):"
  diff <(printf %s "$marks_want") <(printf '%s\n' "$marks_out") | grep '^[<>]' | sed 's/^</  -/; s/^>/  +/'
  failed=1
fi

[ "$failed" = 0 ] && echo "$count batch files: each printed what it should"
exit "$failed"
