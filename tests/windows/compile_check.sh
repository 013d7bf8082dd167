#!/usr/bin/env bash
# The program compiled and linked for Windows with mingw-w64 into a folder
# of this build, so that a fault in the Windows sources fails the ordinary
# suite. Nothing is run (scripts/test-windows runs it under wine). Skipped
# when mingw-w64 is missing, except in CI, which installs it.
#
# usage: compile_check.sh CMAKE SOURCE-DIR BUILD-DIR
set -euo pipefail
cmake=$1 source=$2 build=$3
compiler=x86_64-w64-mingw32-g++-posix
if ! command -v "$compiler" >/dev/null 2>&1; then
  if [ -n "${CI:-}" ]; then
    echo "FAILED: $compiler is missing (Debian package g++-mingw-w64-x86-64-posix)"
    exit 1
  fi
  echo "skipped: $compiler is missing (Debian: apt-get install g++-mingw-w64-x86-64-posix)"
  exit 77
fi
# The toolchain file looks for wine to run the build's programs with; none
# is run here, so none is looked for. The flags of this machine's build
# (a Debian package build exports its own in CXXFLAGS and LDFLAGS, with ELF
# link options) are not for Windows.
env -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS "$cmake" -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/x86_64-w64-mingw32.cmake" -DPLOVIK_WINE=wine-is-not-run \
  -DPLOVIK_TESTS=OFF >/dev/null
"$cmake" --build "$build" -j 2 --target plovik
[ -f "$build/plovik.exe" ] || { echo "FAILED: no $build/plovik.exe"; exit 1; }
echo "plovik.exe compiled and linked for Windows"
