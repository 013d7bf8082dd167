#!/usr/bin/env bash
# Checks that the C and C++ sources are laid out as .clang-format says:
# clang-format --dry-run -Werror on the files scripts/format formats, which
# names every line that differs. Skipped (status 77) where clang-format is
# not installed, or is of another major version than the one .clang-format
# was made for, which lays some code out otherwise.
#
# usage: format_check.sh SOURCE-DIR
#   CLANG_FORMAT  the clang-format to run (default: clang-format)
set -euo pipefail
root=$1
clang_format=${CLANG_FORMAT:-clang-format}

if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "skipped: $clang_format is not installed (Debian package clang-format)"
  exit 77
fi
wanted=$(sed -n 's/^# Made for clang-format \([0-9][0-9]*\).*/\1/p' "$root/.clang-format")
if [ -z "$wanted" ]; then
  echo "FAILED: $root/.clang-format has no line '# Made for clang-format N' naming its version"
  exit 1
fi
have=$("$clang_format" --version | sed -n 's/.*clang-format version \([0-9][0-9]*\).*/\1/p')
if [ "$have" != "$wanted" ]; then
  echo "skipped: $clang_format is of version ${have:-unknown}, and .clang-format was made for version $wanted," \
    "which lays some code out otherwise"
  exit 77
fi

files=$(bash "$root/scripts/format" --list)
if [ -z "$files" ]; then
  echo "FAILED: scripts/format --list found no C or C++ file"
  exit 1
fi
mapfile -t files <<<"$files"
cd "$root"
if ! "$clang_format" --style="file:$root/.clang-format" --dry-run -Werror "${files[@]}" 2>&1; then
  echo "FAILED: the lines above are not laid out as .clang-format says; scripts/format lays them out"
  exit 1
fi
echo "${#files[@]} files laid out as .clang-format says"
