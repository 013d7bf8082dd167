#!/usr/bin/env bash
# Makes the Debian package of a build tree with cpack, in a private folder,
# and checks it: the same bytes from two builds of it, each time in it the
# commit's and each mode the one it should be, its fields and version,
# exactly the files it holds, that they are the program's own (the binary
# runs from the unpacked tree), and that lintian reports no error and no
# warning. Then checks that sources exported by `git archive`, built
# without git, still name their revision and know their commit's time.
#   package_check.sh CPACK BUILD_DIR SOURCE_DIR VERSION [ARCHITECTURE [EMULATOR]]
#   ARCHITECTURE: the Debian architecture the package must be for (a cross
#   build's), this machine's unless given
#   EMULATOR: runs the packaged binary of another CPU
# lintian (Debian package lintian) is skipped when missing, except under CI.
set -euo pipefail
cpack_bin=$1
build_dir=$2
source_dir=$3
version=$4
arch=${5:-$(dpkg --print-architecture)}
emulator=${6:-}

stage=$(mktemp -d "${TMPDIR:-/tmp}/plovik-package-XXXXXX")
trap 'rm -rf "$stage"' EXIT
fail() {
  echo "$*"
  exit 1
}

# The time every entry of the package must carry: SOURCE_DATE_EPOCH where
# it is set, else the commit's, from git or from what git archive wrote
# into cmake/archive-time. Where neither is known, the test sets one, and
# the builds below show only that they take it.
epoch=${SOURCE_DATE_EPOCH:-}
if [ -z "$epoch" ] && git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  epoch=$(git -C "$source_dir" log -1 --format=%ct)
fi
[ -n "$epoch" ] || epoch=$(grep -x '[0-9]\{1,\}' "$source_dir/cmake/archive-time" || true)
if [ -z "$epoch" ]; then
  echo "no commit time in these sources: SOURCE_DATE_EPOCH set to 86400 for the builds"
  export SOURCE_DATE_EPOCH=86400
  epoch=86400
fi

# Two builds of the same tree, the second at least a second after the first
# and in another time zone: the same bytes. Both are made under umask 077,
# which the modes of the package's files and folders must not show.
package() {
  (umask 077 && TZ=$2 "$cpack_bin" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$stage/$1") >"$stage/log" 2>&1 || {
    cat "$stage/log"
    exit 1
  }
}
package out UTC
deb=$stage/out/plovik_${version}_$arch.deb
[ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$stage/out")"
sleep 1
package again Pacific/Kiritimati
cmp "$deb" "$stage/again/$(basename "$deb")" ||
  fail "two builds of the same tree a second apart give packages of other bytes"
for part in --fsys-tarfile --ctrl-tarfile; do
  dpkg-deb "$part" "$deb" | tar -t -v --full-time --utc >"$stage/times"
  awk -v want="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" '$4 " " $5 != want { print; bad = 1 }
    END { exit bad }' "$stage/times" || fail "entries of the package ($part) not of the time $epoch, $(date -u -d "@$epoch")"
done
dpkg-deb -c "$deb" | awk '{ mode = $1; name = $6 }
  mode != (mode ~ /^d/ || name ~ /^\.\/usr\/bin\/[^\/]+$/ ? (mode ~ /^d/ ? "drwxr-xr-x" : "-rwxr-xr-x") : "-rw-r--r--") {
    print; bad = 1
  }
  END { exit bad }' || fail "entries of the package with modes other than rwxr-xr-x (folders, programs) and rw-r--r--"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = plovik ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not the project's $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no Maintainer or Description"

# exactly these files, besides the folders that hold them
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
want=$(sort <<'LIST'
./usr/bin/plovik
./usr/share/bash-completion/completions/plovik
./usr/share/doc/plovik/README.md.gz
./usr/share/doc/plovik/changelog.gz
./usr/share/doc/plovik/copyright
./usr/share/fish/vendor_completions.d/plovik.fish
./usr/share/lintian/overrides/plovik
./usr/share/man/man1/plovik.1.gz
./usr/share/zsh/vendor-completions/_plovik
LIST
)
if ! grep -q '^PLOVIK_STATIC:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
  want=$(printf '%s\n' "$want" | grep -v lintian)  # the override is the static binary's
fi
[ "$files" = "$want" ] || fail "the package holds:
$files
instead of:
$want"
dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' || fail "files not owned by root"

# the files are the program's own
root=$stage/root
dpkg-deb -x "$deb" "$root"
out=$(env -i HOME="$stage" XDG_STATE_HOME="$stage" $emulator "$root/usr/bin/plovik" -q '2*(3+4)') || fail "the packaged plovik failed"
[ "$out" = "2*(3+4) = 14" ] || fail "the packaged plovik printed: $out"
first=$($emulator "$root/usr/bin/plovik" --version | head -n 1)
case $first in
"plovik $version ("?*")") ;;
*) fail "the packaged plovik --version begins: $first" ;;
esac
zcat "$root/usr/share/man/man1/plovik.1.gz" | cmp -s - "$source_dir/doc/plovik.1" || fail "the manual page is not doc/plovik.1"
zcat "$root/usr/share/doc/plovik/README.md.gz" | cmp -s - "$source_dir/README.md" || fail "the README is not README.md"
cmp -s "$root/usr/share/bash-completion/completions/plovik" "$source_dir/completions/plovik.bash" &&
  cmp -s "$root/usr/share/zsh/vendor-completions/_plovik" "$source_dir/completions/_plovik" &&
  cmp -s "$root/usr/share/fish/vendor_completions.d/plovik.fish" "$source_dir/completions/plovik.fish" ||
  fail "the completions are not those of completions/"
copyright=$root/usr/share/doc/plovik/copyright
grep -q '^License: Expat$' "$copyright" || fail "the copyright file names no license"

# The copyright file names each library the binary holds, and only those:
# what the binary holds is read from the build's binary (its symbols and
# whether it asks for a loader), what the file names from its Files
# paragraphs (libgcc/*, musl/*, glibc/*). The library routines are the
# program's own: no part of GCC's libquadmath is in the binary.
binary=$build_dir/plovik
# the name is the last field: ppc64le's symbols carry a "[<localentry>: 8]"
# before it
symbols=$(readelf -sW "$binary" | awk 'NF >= 8 { print $NF }')
has() { printf '%s\n' "$symbols" | grep -Eqx "$1"; }
static=yes
readelf -lW "$binary" | grep -q INTERP && static=no
held=()
has 'deregister_tm_clones|frame_dummy|__do_global_dtors_aux' && held+=(libgcc)
if [ $static = yes ]; then
  has __init_libc && held+=(musl)
  has __libc_setup_tls && held+=(glibc)
fi
! has '__quadmath_[a-z0-9_]+|(exp|log|pow|sin|cos|tan|atan|sqrt|expm1|log1p)q' || fail "the binary holds libquadmath"
held=$(printf '%s\n' "${held[@]}" | sort)
named=$(sed -En 's#^Files: (libgcc|musl|glibc)/\*$#\1#p' "$copyright" | sort)
[ "$held" = "$named" ] || fail "the binary holds
$held
but the copyright file names
$named"
# every license a Files paragraph names has its text, in the paragraph or
# in a License paragraph of its own
missing=$(awk 'BEGIN { RS = "" }
  {
    n = split($0, line, "\n"); license = ""; text = 0; files = ($0 ~ /^Files:/)
    for (i = 1; i <= n; i++) {
      if (line[i] ~ /^License: /) { license = substr(line[i], 10); text = (i < n && line[i + 1] ~ /^ /) }
    }
    if (license == "") next
    if (!files) { defined[license] = 1; next }
    if (text) next
    k = split(license, each, / and | or /)
    for (j = 1; j <= k; j++) wanted[each[j]] = 1
  }
  END { for (l in wanted) if (!(l in defined)) print l }' "$copyright")
[ -z "$missing" ] || fail "the copyright file has no text for: $missing"
case $held in
*glibc*)
  grep -q 'link the program again' "$copyright" || fail "a library under the LGPL, and no word of how to link again"
  grep -q '/usr/share/common-licenses/LGPL-2.1' "$copyright" || fail "a library under the LGPL, and no LGPL"
  ;;
esac
grep -q '^ GCC RUNTIME LIBRARY EXCEPTION$' "$copyright" || fail "libgcc's exception is not in the copyright file"
zcat "$root/usr/share/doc/plovik/changelog.gz" | head -n 1 | grep -q "^plovik ($version) " || fail "the changelog is not of $version"
dated=$(LC_ALL=C date -u -d "@$epoch" '+%a, %d %b %Y %H:%M:%S +0000')
zcat "$root/usr/share/doc/plovik/changelog.gz" | grep -q -x -F " -- $(field Maintainer)  $dated" ||
  fail "the changelog's entry is not signed at $dated"

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb" >"$stage/lintian" 2>&1 || {
    cat "$stage/lintian"
    fail "lintian reports errors or warnings"
  }
  cat "$stage/lintian"
elif [ -n "${CI:-}" ]; then
  fail "lintian is not installed (Debian package lintian), and CI needs it"
else
  echo "lintian is not installed (Debian package lintian): skipped"
fi

# sources from `git archive`, outside any checkout: the revision is the one
# git archive wrote, as the build finds it without git
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  mkdir "$stage/tarball"
  git -C "$source_dir" archive HEAD | tar -x -C "$stage/tarball"
  (cd "$stage" && PATH=/nonexistent "$(dirname "$cpack_bin")/cmake" -DSOURCE_DIR="$stage/tarball" \
    -DOUTPUT="$stage/revision.h" -P "$stage/tarball/cmake/revision.cmake")
  commit=$(git -C "$source_dir" rev-parse --short HEAD)
  described=$(git -C "$source_dir" describe 2>/dev/null || true)
  grep -Eq "^#define PLOVIK_REVISION \"(${described:-$commit}|$commit)\"$" "$stage/revision.h" ||
    fail "a build from git archive's sources names: $(cat "$stage/revision.h")"
  [ "$(cat "$stage/tarball/cmake/archive-time")" = "$(git -C "$source_dir" log -1 --format=%ct HEAD)" ] ||
    fail "git archive's cmake/archive-time holds $(cat "$stage/tarball/cmake/archive-time"), not the commit's time"
fi
echo "plovik_${version}_$arch.deb holds what it should"
