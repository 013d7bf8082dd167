#!/usr/bin/env bash
# Runs generated lines through plovik with --stdin and fails unless standard
# output, standard error and the exit status are the bytes of the x86-64
# release build: those of another build run on the same lines (a build for
# another CPU, or on the software extended type), or those whose sha256
# sums are in the tree (tests/identity/), so that a build with no x86-64
# binary at hand can check itself.
#
# usage: identity_check.sh [--recall] [--hashes FILE] GENERATOR PLOVIK [REFERENCE-PLOVIK [EMULATOR [crlf]]]
#        identity_check.sh [--recall] --write-hashes FILE GENERATOR PLOVIK
#   --recall: the generator's recall-heavy lines instead of the ordinary ones
#   --hashes FILE: compares the generated lines and PLOVIK's outputs with
#   the sums in FILE (with a REFERENCE-PLOVIK too, both comparisons are made)
#   --write-hashes FILE: writes those sums of PLOVIK's outputs into FILE
#   EMULATOR runs GENERATOR when it is built for another CPU
#   crlf: PLOVIK is a Windows build, which ends its lines with a carriage
#   return and a newline: both sides are compared with each carriage return
#   before a newline taken out
# The sums are of the generator's own count of lines; PLOVIK_IDENTITY_LINES
# sets another count for a comparison with a reference build alone.
set -euo pipefail
generator_mode=() hashes='' write=''
while [ $# -gt 0 ]; do
  case $1 in
  --recall) generator_mode=(--recall) ;;
  --hashes) hashes=$2; shift ;;
  --write-hashes) write=$2; shift ;;
  *) break ;;
  esac
  shift
done
generator=$1 plovik=$2 reference=${3:-} emulator=${4:-} line_ends=${5:-}
if [ -z "$reference" ] && [ -z "$hashes" ] && [ -z "$write" ]; then
  echo "identity_check.sh: nothing to compare with: give a reference build or --hashes FILE" >&2
  exit 2
fi
count=()
if [ -n "${PLOVIK_IDENTITY_LINES:-}" ]; then
  if [ -n "$write" ] || { [ -n "$hashes" ] && [ -z "$reference" ]; }; then
    echo "identity_check.sh: the sums are of the generator's own count of lines: unset PLOVIK_IDENTITY_LINES" >&2
    exit 2
  fi
  [ -n "$hashes" ] && echo "PLOVIK_IDENTITY_LINES is set: $hashes is not compared"
  hashes=''
  count=("$PLOVIK_IDENTITY_LINES")
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/plovik-identity-XXXXXX")
trap 'rm -rf "$work"' EXIT
parts=(input plain.out plain.err plain.status terse.out terse.err terse.status)

# Each side's input and outputs under their own names in a folder of its own.
run_side() {
  local side=$1 bin=$2 mode flags status part
  mkdir "$work/$side"
  cp "$work/input" "$work/$side/input"
  for mode in plain terse; do
    flags=(--stdin)
    [ "$mode" = terse ] && flags=(--terse --stdin)
    mkdir -p "$work/state-$side-$mode"
    status=0
    env -u PLOVIK -u PLOVIK_MIRRORED XDG_STATE_HOME="$work/state-$side-$mode" \
      "$bin" "${flags[@]}" <"$work/input" >"$work/$side/$mode.out" 2>"$work/$side/$mode.err" || status=$?
    echo "$status" >"$work/$side/$mode.status"
    if [ "$line_ends" = crlf ]; then
      for part in out err; do
        sed 's/\r$//' "$work/$side/$mode.$part" >"$work/$side/$mode.$part.lf"
        mv "$work/$side/$mode.$part.lf" "$work/$side/$mode.$part"
      done
    fi
  done
}

$emulator "$generator" "${generator_mode[@]}" "${count[@]}" >"$work/input"
lines=$(wc -l <"$work/input")
run_side test "$plovik"

if [ -n "$write" ]; then
  (cd "$work/test" && sha256sum "${parts[@]}") >"$work/sums"
  mv "$work/sums" "$write"
  echo "$lines lines: the sums of the input and of the outputs written to $write"
  exit 0
fi

failed=0
if [ -n "$reference" ]; then
  run_side reference "$reference"
  for part in "${parts[@]:1}"; do
    if ! cmp -s "$work/test/$part" "$work/reference/$part"; then
      echo "--stdin (${part%.*}): the ${part#*.} differs from the reference build's (first lines that differ):"
      diff "$work/reference/$part" "$work/test/$part" | head -n 20 || true
      failed=1
    fi
  done
  [ "$failed" = 0 ] && echo "$lines lines: the same output, errors and status as the reference build"
fi
if [ -n "$hashes" ]; then
  [ -f "$hashes" ] || { echo "identity_check.sh: no file $hashes" >&2; exit 2; }
  (cd "$work/test" && sha256sum "${parts[@]}") >"$work/sums"
  # the names of the parts whose sums are not those of the file
  differ=$(awk 'NR == FNR { want[$2] = $1; next } want[$2] != $1 { print $2 }' "$hashes" "$work/sums")
  listed=$(awk '{ print $2 }' "$hashes" | tr '\n' ' ')
  if [ "$listed" != "${parts[*]} " ]; then
    echo "$hashes does not hold the sums of: ${parts[*]}"
    failed=1
  elif [ -n "$differ" ]; then
    for part in $differ; do
      if [ "$part" = input ]; then
        echo "the generated lines are not those of $hashes: the generator wrote other lines here"
      else
        echo "--stdin (${part%.*}): the ${part#*.} is not the x86-64 release build's of $hashes"
      fi
    done
    echo "(where the output is meant to change, regenerate the sums from an x86-64 release build:"
    echo " cmake --build build --target identity_hashes)"
    failed=1
  else
    echo "$lines lines: the input, output, errors and status of $(basename "$hashes")"
  fi
fi
exit "$failed"
