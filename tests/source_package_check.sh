#!/usr/bin/env bash
# Builds the Debian source package and the binary package from it, as a
# packager would (an upstream tarball from scripts/orig-tarball, then
# dpkg-buildpackage -us -uc without the tests: nocheck) with nothing in the
# environment but PATH, in a copy of the tree, and checks the result: the
# changelog's version is the project's with a Debian revision, lintian
# reports no error and no warning on the source, the package or its debug
# symbols, the package holds the files of the CPack package but for its
# lintian overrides (and its changelog is Debian's), its binary, linked dynamically, runs and names the
# revision of the upstream tarball, and the autopkgtest's tests pass with
# it.
#   source_package_check.sh SOURCE_DIR VERSION
# Skipped (status 77) where dpkg-buildpackage, debhelper or lintian is
# missing, except under CI.
set -euo pipefail
source_dir=$1 version=$2

missing=()
command -v dpkg-buildpackage >/dev/null 2>&1 || missing+=("dpkg-buildpackage (Debian package dpkg-dev)")
command -v dh >/dev/null 2>&1 || missing+=("dh (Debian package debhelper)")
command -v lintian >/dev/null 2>&1 || missing+=("lintian (Debian package lintian)")
if [ "${#missing[@]}" -gt 0 ]; then
  if [ -n "${CI:-}" ]; then
    echo "FAILED: not installed, and CI needs them: ${missing[*]}"
    exit 1
  fi
  echo "skipped: not installed: ${missing[*]}"
  exit 77
fi

stage=$(mktemp -d "${TMPDIR:-/tmp}/plovik-source-package-XXXXXX")
trap 'rm -rf "$stage"' EXIT
fail() {
  echo "$*"
  exit 1
}

# the tree as it is, edits included: the files git knows of and new ones it
# does not ignore, or everything but the build folders outside a checkout
tree=$stage/plovik-$version
mkdir "$tree"
checkout=no
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  checkout=yes
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    xargs -0 cp --parents -t "$tree")
else
  (cd "$source_dir" && find . -mindepth 1 -maxdepth 1 ! -name 'build*' ! -name .git -exec cp -a -t "$tree" {} +)
  rm -rf "$tree/bench/build"
fi

changelog_version=$(cd "$tree" && dpkg-parsechangelog -S Version)
upstream=${changelog_version%-*}
[ "$upstream" = "$version" ] && [ "$changelog_version" != "$upstream" ] ||
  fail "debian/changelog is of version $changelog_version, not of the project's (CMakeLists.txt) $version-REVISION"

# The upstream tarball: in a checkout with no edits, the one that
# scripts/orig-tarball makes of HEAD, as for an upload, unpacked over the
# copy (git filled in the revision and the time); with edits, or outside a
# checkout, one of the copy's own files, so that the edits are built too
# (the revision is then unknown to the build).
orig=$stage/plovik_$version.orig.tar.xz
clean=no
if [ $checkout = yes ] && [ -z "$(git -C "$source_dir" status --porcelain)" ]; then
  clean=yes
  bash "$source_dir/scripts/orig-tarball" HEAD "$stage" >"$stage/log" 2>&1 || {
    cat "$stage/log"
    fail "scripts/orig-tarball failed"
  }
  tar -x -f "$orig" -C "$tree" --strip-components=1
else
  echo "the tree has edits, or is no checkout: an upstream tarball of its own files"
  tar -c -C "$stage" --exclude="plovik-$version/debian" "plovik-$version" | xz -T1 >"$orig"
fi

# Built as a build daemon builds it: nothing in the environment but PATH
# (no locale, no HOME), the build user's login shell nologin; nocheck as an
# option and as a profile: no tests, and none of their build dependencies
# needed
(cd "$tree" && env -i PATH="$PATH" SHELL=/usr/sbin/nologin \
  DEB_BUILD_OPTIONS="nocheck parallel=2" DEB_BUILD_PROFILES=nocheck \
  dpkg-buildpackage -us -uc) >"$stage/log" 2>&1 || {
  tail -n 60 "$stage/log"
  fail "dpkg-buildpackage failed"
}
arch=$(dpkg --print-architecture)
for f in "plovik_$changelog_version.dsc" "plovik_$version.orig.tar.xz" "plovik_$changelog_version.debian.tar.xz" \
  "plovik_${changelog_version}_$arch.deb" "plovik_${changelog_version}_$arch.changes"; do
  [ -f "$stage/$f" ] || fail "dpkg-buildpackage made no $f: $(cd "$stage" && ls)"
done
grep -q -x 'Format: 3.0 (quilt)' "$stage/plovik_$changelog_version.dsc" || fail "the source package is not of format 3.0 (quilt)"
grep -q -x 'Testsuite: autopkgtest' "$stage/plovik_$changelog_version.dsc" || fail "the source package declares no autopkgtest"

# but for initial-upload-closes-no-bugs: the first upload closes the bug
# that asks for the package (ITP), which is not filed before a Debian
# maintainer takes it up
lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs \
  "$stage/plovik_${changelog_version}_$arch.changes" >"$stage/lintian" 2>&1 || {
  cat "$stage/lintian"
  fail "lintian reports errors or warnings"
}
cat "$stage/lintian"

deb=$stage/plovik_${changelog_version}_$arch.deb
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
want=$(sort <<'LIST'
./usr/bin/plovik
./usr/share/bash-completion/completions/plovik
./usr/share/doc/plovik/README.md.gz
./usr/share/doc/plovik/changelog.Debian.gz
./usr/share/doc/plovik/copyright
./usr/share/fish/vendor_completions.d/plovik.fish
./usr/share/man/man1/plovik.1.gz
./usr/share/zsh/vendor-completions/_plovik
LIST
)
[ "$files" = "$want" ] || fail "the package holds:
$files
instead of:
$want"
root=$stage/root
dpkg-deb -x "$deb" "$root"
readelf -lW "$root/usr/bin/plovik" | grep -q INTERP || fail "the packaged plovik is not linked dynamically"
out=$(env -i HOME="$stage" XDG_STATE_HOME="$stage" "$root/usr/bin/plovik" -q '2*(3+4)') || fail "the packaged plovik failed"
[ "$out" = "2*(3+4) = 14" ] || fail "the packaged plovik printed: $out"
zcat "$root/usr/share/man/man1/plovik.1.gz" | cmp -s - "$source_dir/doc/plovik.1" || fail "the manual page is not doc/plovik.1"
cmp -s "$root/usr/share/bash-completion/completions/plovik" "$source_dir/completions/plovik.bash" &&
  cmp -s "$root/usr/share/zsh/vendor-completions/_plovik" "$source_dir/completions/_plovik" &&
  cmp -s "$root/usr/share/fish/vendor_completions.d/plovik.fish" "$source_dir/completions/plovik.fish" ||
  fail "the completions are not those of completions/"
# the copyright file names each library the binary loads (the C library
# for libc and libm) and the exception of the GCC parts it holds
copyright=$root/usr/share/doc/plovik/copyright
for library in $(readelf -dW "$root/usr/bin/plovik" | sed -n 's/.*(NEEDED).*\[\(lib[^.]*\)\..*/\1/p'); do
  case $library in
  libc | libm) library="GNU C library" ;;
  esac
  grep -q "$library" "$copyright" || fail "the binary loads $library, which the copyright file does not name"
done
grep -q 'GCC Runtime Library Exception' "$copyright" || fail "the copyright file names no GCC Runtime Library Exception"
# the copyright file names the holder and the permission text of LICENSE
holder=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
grep -qx "Copyright: $holder" "$root/usr/share/doc/plovik/copyright" ||
  fail "the copyright file does not name LICENSE's holder, $holder"
sed -n '/^Permission/,$p' "$source_dir/LICENSE" >"$stage/permission"
sed -n '/^License: Expat$/,$p' "$root/usr/share/doc/plovik/copyright" | sed -n '2,$s/^ \.\{0,1\}//p' |
  cmp -s - "$stage/permission" || fail "the copyright file's license text is not LICENSE's"

# the revision: from the upstream tarball, the commit's
if [ $clean = yes ]; then
  commit=$(git -C "$source_dir" rev-parse --short HEAD)
  described=$(git -C "$source_dir" describe 2>/dev/null || true)
  "$root/usr/bin/plovik" --version | head -n 1 | grep -Eqx "plovik $version \((${described:-$commit}|$commit)\)" ||
    fail "the package built from the upstream tarball of $commit says: $("$root/usr/bin/plovik" --version | head -n 1)"
fi

# the autopkgtest's tests, in the unpacked tree, with the package's plovik
# first on PATH
for t in $(sed -n 's/^Tests: //p' "$tree/debian/tests/control"); do
  mkdir "$stage/autopkgtest-$t"
  (cd "$tree" && env -i PATH="$root/usr/bin:$PATH" AUTOPKGTEST_TMP="$stage/autopkgtest-$t" \
    sh "debian/tests/$t") >"$stage/log" 2>&1 || {
    cat "$stage/log"
    fail "the autopkgtest $t fails on the package"
  }
done
echo "plovik_$changelog_version.dsc and plovik_${changelog_version}_$arch.deb built, lintian clean, the autopkgtest passed"
