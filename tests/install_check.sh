#!/usr/bin/env bash
# Installs a build tree into a private staging folder and checks what landed:
# the binary runs on its own, carries no symbol table, and the manual page is
# where man looks.
set -euo pipefail
cmake_bin=$1
build_dir=$2
emulator=${3:-}  # runs a binary built for another CPU

stage=$(mktemp -d "${TMPDIR:-/tmp}/plovik-install-XXXXXX")
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" "$cmake_bin" --install "$build_dir" --strip --prefix /usr/local >"$stage/log" 2>&1 || {
  cat "$stage/log"
  exit 1
}

fail() {
  echo "$*"
  echo "installed:"
  (cd "$stage" && find . -path ./log -prune -o -print | sort)
  exit 1
}

bin="$stage/usr/local/bin/plovik"
page="$stage/usr/local/share/man/man1/plovik.1"
[ -x "$bin" ] || fail "no executable at usr/local/bin/plovik"
[ -f "$page" ] || fail "no manual page at usr/local/share/man/man1/plovik.1"
head -n 1 "$page" | grep -q '^\.TH PLOVIK 1 ' || fail "usr/local/share/man/man1/plovik.1 is not the plovik page"

# --strip leaves no symbol table (nor its string table) in the binary
command -v readelf >/dev/null 2>&1 || fail "readelf is not installed (Debian package binutils)"
sections=$(readelf -S --wide "$bin") || fail "readelf cannot read usr/local/bin/plovik"
if printf '%s\n' "$sections" | grep -Eq '[[:space:]]\.(symtab|strtab)[[:space:]]'; then
  fail "usr/local/bin/plovik keeps its symbol table"
fi

# Away from the build tree, with nothing in the environment but a state
# folder: the installed binary needs nothing else.
mkdir "$stage/run"
out=$(cd "$stage/run" && env -i XDG_STATE_HOME="$stage/run" HOME="$stage/run" ${emulator:+"$emulator"} "$bin" '2*(3+4)' 2>"$stage/err") ||
  fail "the installed plovik failed: status $?"
[ "$out" = "2*(3+4) = 14" ] || fail "the installed plovik printed: $out"
[ "$(head -n 1 "$stage/err")" = "Brastolen" ] || fail "the installed plovik wrote no banner"

out=$(cd "$stage/run" && env -i ${emulator:+"$emulator"} "$bin" --version)
case $out in
"plovik 1.20 ("?*")$(printf '\nBrastolen\nVersion 1.20 of 10 July 1989')") ;;
*) fail "plovik --version printed: $out" ;;
esac
echo "installed and ran usr/local/bin/plovik; usr/local/share/man/man1/plovik.1 in place"
