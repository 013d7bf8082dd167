#!/usr/bin/env bash
# Builds the Debian source package and the binary package from it, as a
# packager would (dpkg-buildpackage -us -uc, without the tests: nocheck),
# in a copy of the tree, and checks the result: the changelog's version is
# the project's, lintian reports no error and no warning on the source, the
# package or its debug symbols, the package holds the files of the CPack
# package but for its lintian overrides, and its binary, linked
# dynamically, runs.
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
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    xargs -0 cp --parents -t "$tree")
else
  (cd "$source_dir" && find . -mindepth 1 -maxdepth 1 ! -name 'build*' ! -name .git -exec cp -a -t "$tree" {} +)
  rm -rf "$tree/bench/build"
fi

changelog_version=$(cd "$tree" && dpkg-parsechangelog -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "debian/changelog is of version $changelog_version, the project (CMakeLists.txt) of $version"

# nocheck as an option and as a profile: no tests, and none of their
# build dependencies needed
(cd "$tree" && env -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
  DEB_BUILD_OPTIONS="nocheck parallel=2" DEB_BUILD_PROFILES=nocheck \
  dpkg-buildpackage -us -uc) >"$stage/log" 2>&1 || {
  tail -n 60 "$stage/log"
  fail "dpkg-buildpackage failed"
}
arch=$(dpkg --print-architecture)
for f in "plovik_$version.dsc" "plovik_$version.tar.xz" "plovik_${version}_$arch.deb" "plovik_${version}_$arch.changes"; do
  [ -f "$stage/$f" ] || fail "dpkg-buildpackage made no $f: $(cd "$stage" && ls)"
done

lintian --fail-on error,warning "$stage/plovik_${version}_$arch.changes" >"$stage/lintian" 2>&1 || {
  cat "$stage/lintian"
  fail "lintian reports errors or warnings"
}
cat "$stage/lintian"

deb=$stage/plovik_${version}_$arch.deb
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
want=$(sort <<'LIST'
./usr/bin/plovik
./usr/share/bash-completion/completions/plovik
./usr/share/doc/plovik/README.md.gz
./usr/share/doc/plovik/changelog.gz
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
echo "plovik_$version.dsc and plovik_${version}_$arch.deb built, lintian clean"
