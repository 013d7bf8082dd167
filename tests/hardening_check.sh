#!/usr/bin/env bash
# Reads the built binary's ELF headers and fails when a hardening property
# of the shipped program is missing.
#
# usage: hardening_check.sh PATH-TO-PLOVIK static|static-nopie|dynamic
#   static-nopie: linked statically where the C library cannot make a
#   static PIE (no start file for one, or fortified calls that cannot be in
#   one), as CMake found when it configured the build, so neither position
#   independent nor dynamically bound
set -u
bin=$1 linkage=$2
if ! command -v readelf >/dev/null; then
    echo "readelf is not installed (apt-get install binutils)" >&2
    exit 1
fi
header=$(readelf -hW "$bin") || exit 1
segments=$(readelf -lW "$bin") || exit 1
dynamic=$(readelf -dW "$bin") || exit 1
failed=0
fail() {
    echo "missing: $*" >&2
    failed=1
}

# position independent: a shared-object type executable
if [ "$linkage" = static-nopie ]; then
    grep -Eq 'Type: +EXEC ' <<<"$header" || fail "a static executable (the ELF type is not EXEC)"
else
    grep -Eq 'Type: +DYN ' <<<"$header" || fail "PIE (the ELF type is not DYN)"
fi
if [ "$linkage" != dynamic ]; then
    # static PIE: no interpreter and no shared library
    grep -q 'INTERP' <<<"$segments" && fail "static linking (the binary asks for an interpreter)"
    grep -q '(NEEDED)' <<<"$dynamic" && fail "static linking (the binary needs shared libraries)"
fi
# full RELRO: a read-only-after-relocation segment, and every symbol bound at start
grep -Eq '^ +GNU_RELRO ' <<<"$segments" || fail "RELRO (no GNU_RELRO segment)"
# (a static executable that is not a PIE has no dynamic section: nothing to bind)
if [ "$linkage" != static-nopie ]; then
    grep -Eq '\(FLAGS\) +.*BIND_NOW|\(FLAGS_1\) +.*\bNOW\b' <<<"$dynamic" || fail "immediate binding (no BIND_NOW)"
fi
# RELRO made read-only at run time too: a run asks the kernel to before it
# does anything else (where the binary runs here and strace is installed)
if command -v strace >/dev/null && [ "$(uname -m)" = x86_64 ] && grep -q 'Machine: *Advanced Micro Devices X86-64' <<<"$header"; then
    trace=$(env -i strace -e trace=mprotect "$bin" -q 1 2>&1 >/dev/null) || true
    grep -Eq '^mprotect\(.*PROT_READ\) += 0' <<<"$trace" || fail "RELRO at run time (no mprotect to PROT_READ): $trace"
fi
# the stack protector: its failure routine is linked in (the built binary
# keeps its symbol table; the installed one is stripped)
symbols=$(readelf -sW "$bin") || exit 1
grep -Eq ' __stack_chk_fail(@|$| )' <<<"$symbols" || fail "the stack protector (no __stack_chk_fail)"
# a stack that cannot execute
stack=$(awk '$1 == "GNU_STACK" { print $(NF - 1) }' <<<"$segments")
[ -n "$stack" ] || fail "a GNU_STACK segment"
[[ $stack == *E* ]] && fail "a non-executable stack (GNU_STACK is $stack)"
# separate code: no segment both writable and executable, and the
# read-only data in a loaded segment that is not executable
loads=$(awk '$1 == "LOAD" { f = ""; for (i = 7; i < NF; i++) f = f $i; print f }' <<<"$segments")
while read -r flags; do
    [[ $flags == *W*E* ]] && fail "separate code (a LOAD segment is $flags)"
done <<<"$loads"
rodata_segment=$(awk '/Section to Segment mapping/ { m = 1; next }
    m && / \.rodata( |$)/ { print $1 + 0; exit }' <<<"$segments")
if [ -z "$rodata_segment" ]; then
    fail "separate code (no segment holds .rodata)"
else
    flags=$(awk -v n="$rodata_segment" '/^ +[A-Z_]+ +0x/ { if (i++ == n) { f = ""; for (j = 7; j < NF; j++) f = f $j; print $1, f } }' \
        <<<"$segments")
    [[ $flags == LOAD\ * ]] || fail "separate code (.rodata is not in a LOAD segment: $flags)"
    [[ $flags == *E* ]] && fail "separate code (.rodata is in an executable segment: $flags)"
fi
[ "$failed" = 0 ] && echo "hardened ($linkage): RELRO, stack protector, non-executable stack, separate code"
exit "$failed"
