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
for f in bin/plovik.cmd libexec/plovik/plovik.exe; do
  [ -f "$prefix/$f" ] || { echo "FAILED: cmake --install laid out no $f"; exit 1; }
done
[ -e "$prefix/bin/plovik.exe" ] && { echo "FAILED: plovik.exe is installed beside plovik.cmd"; exit 1; }

failed=0
count=0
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
  out=$(cd "$dir" && "$emulator" cmd /c run.cmd 2>&1 | tr -d '\r') || true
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

[ "$failed" = 0 ] && echo "$count batch files: each printed what it should"
exit "$failed"
