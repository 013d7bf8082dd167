#!/usr/bin/env bash
# Reads the layout of the static PIE on musl, which cmake/musl_layout.ld
# decides, and fails where a start would touch more of it than it does:
# - three segments to load, the ELF headers' (with the read-only data,
#   which the kernel maps with the headers the start-up reads), the code's
#   and the writable one;
# - the reduction's groups right after the small state, whose last page
#   holds the first groups;
# - the large pool of tokens from the start of a page.
#
# usage: musl_layout_check.sh PATH-TO-PLOVIK
set -u
bin=$1
if ! command -v readelf >/dev/null; then
    echo "readelf is not installed (apt-get install binutils)" >&2
    exit 1
fi
segments=$(readelf -lW "$bin") || exit 1
sections=$(readelf -SW "$bin") || exit 1
symbols=$(readelf -sW "$bin") || exit 1
failed=0
fail() {
    echo "layout: $*" >&2
    failed=1
}

loads=$(awk '$1 == "LOAD"' <<<"$segments" | wc -l)
[ "$loads" -eq 3 ] || fail "$loads segments to load, not 3"
# the segment that holds .rodata, counted from 0 in the mapping
rodata_segment=$(awk '/Section to Segment mapping/ { m = 1; next }
    m && / \.rodata( |$)/ { print $1 + 0; exit }' <<<"$segments")
first_load=$(awk '/^ +[A-Z_]+ +0x/ { if ($1 == "LOAD") { print n + 0; exit } n++ }' <<<"$segments")
[ "$rodata_segment" = "$first_load" ] || fail ".rodata is not in the first segment, the ELF headers' (it is in segment $rodata_segment)"

# an address from readelf's hexadecimal, without 0x
value() { printf '%d' "0x$1"; }
section_end() {  # name: its address plus its size
    awk -v n="$1" '{ for (i = 1; i < NF; i++) if ($i == n) { print $(i + 2), $(i + 4); exit } }' <<<"$sections"
}
symbol_address() {  # mangled name
    awk -v n="$1" '$NF == n { print $2; exit }' <<<"$symbols"
}
read -r bss_address bss_size < <(section_end .bss)
groups=$(symbol_address _ZN12_GLOBAL__N_16groupsE)
pool=$(symbol_address _ZN12_GLOBAL__N_110token_poolE)
if [ -z "$bss_address" ] || [ -z "$groups" ] || [ -z "$pool" ]; then
    fail "no .bss, or no symbol for the reduction's groups or the token pool"
else
    bss_end=$(($(value "$bss_address") + $(value "$bss_size")))
    gap=$(($(value "$groups") - bss_end))
    if [ "$gap" -lt 0 ] || [ "$gap" -ge 64 ]; then
        fail "the reduction's groups are not right after the small state (at 0x$groups, $gap bytes after its end)"
    fi
    [ $(($(value "$pool") % 4096)) -eq 0 ] || fail "the token pool does not start a page (at 0x$pool)"
fi
[ "$failed" = 0 ] && echo "laid out: 3 segments, the read-only data with the headers, the groups after the small state, the token pool from a page"
exit "$failed"
