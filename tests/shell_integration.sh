#!/usr/bin/env bash
# The snippets of "plovik --shell-init" in real shells: each shell runs the
# same session, written once for POSIX shells and once for fish, as a script
# that loads the snippet, and its transcript must match the expected one
# line for line; standard error may hold nothing but banners.
#
# usage: shell_integration.sh PATH-TO-PLOVIK [SHELL...]
#   SHELL: bash, zsh, dash or fish, the shells to run (default: all four)
# A shell that is not installed is skipped, except under CI, where every one
# of them must be there.
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
shells=("$@")
[ ${#shells[@]} -gt 0 ] || shells=(bash zsh dash fish)
for shell in "${shells[@]}"; do
    case $shell in
    bash | zsh | dash | fish) ;;
    *) echo "shell_integration.sh: $shell is none of bash, zsh, dash and fish" >&2; exit 2 ;;
    esac
done
[ -x "$bin" ] || { echo "no plovik binary at $1" >&2; exit 2; }
work=$(mktemp -d /tmp/plovik-shells-XXXXXX)
trap 'rm -rf "$work"' EXIT

# A copy of the binary in a folder whose name no shell may read as code:
# the snippet it prints must call exactly it.
odd="$work/odd dir 'q' \$(touch pwned) \"d\" \\b"
mkdir -p "$odd"
cp "$bin" "$odd/plovik"

# A program named plovik that comes first in PATH: the snippet never runs it.
mkdir "$work/decoy"
printf '#!/bin/sh\necho "the wrong plovik"\n' > "$work/decoy/plovik"
chmod +x "$work/decoy/plovik"

# ---------------------------------------------------------------- the scenarios
# row POSIX-COMMANDS FISH-COMMANDS EXPECTED: one step of the session, in this
# order; EXPECTED is what the step prints (the banners go to standard error).
posix_rows= fish_rows= expected_rows=
row() {
    posix_rows+="$1"$'\n'
    fish_rows+="$2"$'\n'
    expected_rows+="$3"$'\n'
}
other_shell='env -i PATH="$PATH" HOME="$HOME" XDG_STATE_HOME="$XDG_STATE_HOME" bash -c '\''eval "$(plovik --shell-init bash)"; plovik 42'\'''
row 'plovik 3; x=$(plovik 2+2); plovik @; echo "P=$PLOVIK"' \
    'plovik 3; set x (plovik 2+2); plovik @; echo "P=$PLOVIK"' \
    $'3 = 3\n@ = 4\nP=4'
row "sh -c 'plovik 100; plovik \"@+1\"'; plovik @" \
    "sh -c 'plovik 100; plovik \"@+1\"'; plovik @" \
    $'100 = 100\n@+1 = 101\n@ = 101'
row "$other_shell; plovik @" "$other_shell; plovik @" $'42 = 42\n@ = 42'
row "PLOVIK=5 plovik '@*2'; plovik @" "PLOVIK=5 plovik '@*2'; plovik @" $'@*2 = 10\n@ = 10'
row 'export PLOVIK=6; plovik 1/0 || echo "status $?"; plovik @' \
    'set -gx PLOVIK 6; plovik 1/0; or echo "status $status"; plovik @' \
    $'PLOVIK: error number 15: Division by zero\n1/0\n  ^\nstatus 1\n@ = 6'
# the hand-set value lasted until that result replaced it
row 'echo "P=$PLOVIK"' 'echo "P=$PLOVIK"' 'P=6'
# calls one after another with PLOVIK assigned in front: each restore in zsh
# and dash brings back a mirror that the next run still reads past, and
# that catches up at the next call
row "PLOVIK=0.5 plovik '@*2'; PLOVIK=1.5 plovik '@*2'; PLOVIK=2.5 plovik '@*2'; plovik @; echo \"P=\$PLOVIK\"; plovik '@+1'" \
    "PLOVIK=0.5 plovik '@*2'; PLOVIK=1.5 plovik '@*2'; PLOVIK=2.5 plovik '@*2'; plovik @; echo \"P=\$PLOVIK\"; plovik '@+1'" \
    $'@*2 = 1\n@*2 = 3\n@*2 = 5\n@ = 5\nP=5\n@+1 = 6'
row 'echo "P=$PLOVIK"' 'echo "P=$PLOVIK"' 'P=6'
# another run stores while this shell's PLOVIK is a mirror; a failed run
# then brings the new value in
row 'command plovik 77 >/dev/null; plovik 1/0 >/dev/null || echo "status $?"; echo "P=$PLOVIK"' \
    'command plovik 77 >/dev/null; plovik 1/0 >/dev/null; or echo "status $status"; echo "P=$PLOVIK"' \
    $'status 1\nP=77'
row 'plovik 2E309 2>/dev/null || echo "status $?"; plovik --shell-init tcsh 2>/dev/null || echo "status $?"' \
    'plovik 2E309 2>/dev/null; or echo "status $status"; plovik --shell-init tcsh 2>/dev/null; or echo "status $status"' \
    $'status 132\nstatus 2'
# the absolute path: PATH emptied, or a decoy first in it
row "(PATH=/nowhere; plovik '6*7'; plovik @; echo \"P=\$PLOVIK\")" \
    "begin; set -lx PATH /nowhere; plovik '6*7'; plovik @; echo \"P=\$PLOVIK\"; end" \
    $'6*7 = 42\n@ = 42\nP=42'
row '(PATH=$DECOY:$PATH; plovik 1+1)' 'begin; set -lx PATH $DECOY $PATH; plovik 1+1; end' '1+1 = 2'
# a value set by hand is replaced by the next result, even one equal to
# the value last mirrored: every store has a stamp of its own
row 'plovik 2+3; PLOVIK=9; plovik 2+3; plovik @; echo "P=$PLOVIK"' \
    'plovik 2+3; set -gx PLOVIK 9; plovik 2+3; plovik @; echo "P=$PLOVIK"' \
    $'2+3 = 5\n2+3 = 5\n@ = 5\nP=5'
# ZSH: arguments are not globbed (other shells quote)
row "plovik '2*(3+4)'" "plovik '2*(3+4)'" '2*(3+4) = 14'

# ---------------------------------------------------------------- hostile files
# Files that another program may have left as the memory. The session tries
# each after setting PLOVIK=8 by hand with no mark, and shows what PLOVIK
# then is: what "@" reads from the file, as a number text, or 8 when the
# file holds no value. fixture VALUE NAME TEXT; the names are numbered so
# that every shell lists them in the same order.
cases=$work/cases
mkdir "$cases"
case_lines=
fixture() {
    local name
    name=$(printf '%02d-%s' "$(($(ls "$cases" | wc -l) + 1))" "$2")
    printf "$3" > "$cases/$name"
    case_lines+="$name: $1"$'\n'
}
fixture -2.5 negative 'PLOVIK=-2.5\n'
fixture 1e+021 exponent 'PLOVIK=1e+021\n'
fixture 4.440892098500626e-016 small 'PLOVIK=4.440892098500626e-016\n'
fixture 0 zero 'PLOVIK=0\n'
fixture 1.23456e-298 among-others 'FOO=1\nPLOVIKS=2\nPLOVIK=123.456e-300\nBAR=3\n'
fixture 6 no-final-newline 'FOO=1\nPLOVIK=6'
fixture 7 first-of-two 'PLOVIK=7\nPLOVIK=9\n'
fixture 1.797693134862316e+308 beyond-the-range 'PLOVIK=1e999\n'
# code is never run: only the number that "@" reads from the text comes in
fixture 0 command-substitution 'PLOVIK=$(touch pwned)\n'
fixture 0 backquotes 'PLOVIK=`touch pwned`\n'
fixture 1 after-a-number 'PLOVIK=1$(touch pwned)\n'
fixture 1 semicolon 'PLOVIK=1; touch pwned\n'
fixture 1 and 'PLOVIK=1 && touch pwned\n'
fixture 1 rm 'PLOVIK=1; rm -rf x\n'
fixture 0 quotes "PLOVIK='1'; touch pwned\n"
fixture 0 glob 'PLOVIK=*\n'
fixture 0 empty 'PLOVIK=\n'
fixture 100000 no-exponent-sign 'PLOVIK=1e5\n'
fixture 0.5 bare-point 'PLOVIK=.5\n'
fixture 5 trailing-point 'PLOVIK=5.\n'
fixture 0 two-signs 'PLOVIK=--1\n'
fixture 1 plus 'PLOVIK=+1\n'
fixture 1.2 two-points 'PLOVIK=1.2.3\n'
fixture 1 blank-before 'PLOVIK= 1\n'
fixture 1 carriage-return 'PLOVIK=1\r\n'
fixture 100 two-exponents 'PLOVIK=1e+2e+3\n'
fixture 0 hexadecimal 'PLOVIK=0x10\n'
fixture 1 infinity 'PLOVIK=1.#INF\n'
fixture 0 nan 'PLOVIK=nan\n'
fixture 0 other-digits 'PLOVIK=\331\241\n'
fixture 0 separator 'PLOVIK=:8:\n'
# no value at all
fixture 8 newline-in-name 'X=1\nPLOVIK\n=5\n'
fixture 8 indented ' PLOVIK=5\n'
fixture 8 lower-case 'plovik=5\n'
fixture 8 no-line 'FOO=1\n'
fixture 8 nothing ''
fixture 5 nul-byte 'PLOVIK=5\n\000\n'
fixture 5 after-a-nul-byte 'A=\000\nPLOVIK=5\n'

expected() {
    printf %s "$expected_rows"
    printf %s "$case_lines"
    cat <<'EOF'
a folder: 8
a FIFO: 8
a link to /dev/zero: 8
a 100 MB file: 5
a 64 KiB file: 5
HOME alone: 4
file under HOME
relative folders: 4
nothing stored
5+5 = 10
an odd path: P=10
nothing run
leftovers:
EOF
}

posix_session() {
    cat <<'EOF'
set -eu
[ -z "${PIPEFAIL-}" ] || set -o pipefail
eval "$(plovik --shell-init SHELL)"
EOF
    printf %s "$posix_rows"
    cat <<'EOF'
show() { echo "$1: $(printenv PLOVIK || echo unset)"; }
f=$XDG_STATE_HOME/plovik/environment
for c in "$CASES"/*; do
    PLOVIK=8; export PLOVIK; unset PLOVIK_MIRRORED
    cat "$c" > "$f"
    plovik --version >/dev/null
    show "$(basename "$c")"
done
PLOVIK=8; export PLOVIK; unset PLOVIK_MIRRORED; rm -f "$f"; mkdir "$f"; plovik --version >/dev/null; show 'a folder'
PLOVIK=8; export PLOVIK; unset PLOVIK_MIRRORED; rm -rf "$f"; mkfifo "$f"; plovik --version >/dev/null; show 'a FIFO'
PLOVIK=8; export PLOVIK; unset PLOVIK_MIRRORED; rm -f "$f"; ln -s /dev/zero "$f"; plovik --version >/dev/null; show 'a link to /dev/zero'
PLOVIK=8; export PLOVIK; unset PLOVIK_MIRRORED; rm -f "$f"; printf 'PLOVIK=5\n' > "$f"; truncate -s 100M "$f"; plovik --version >/dev/null; show 'a 100 MB file'
PLOVIK=8; export PLOVIK; unset PLOVIK_MIRRORED; rm -f "$f"; { head -c 65526 /dev/zero | tr '\0' x; printf '\nPLOVIK=5\n'; } > "$f"; plovik --version >/dev/null; show 'a 64 KiB file'
rm -f "$f"
unset XDG_STATE_HOME
plovik 4 >/dev/null; show 'HOME alone'
[ -f "$HOME/.local/state/plovik/environment" ] && echo 'file under HOME'
(XDG_STATE_HOME=state; HOME=home; plovik 9 >/dev/null; show 'relative folders')
[ -e state ] || [ -e home ] || echo 'nothing stored'
(eval "$("$ODD/plovik" --shell-init SHELL)"; plovik 5+5; echo "an odd path: P=$PLOVIK")
[ -e pwned ] || [ -e "$ODD/pwned" ] || [ ! -d x ] || echo 'nothing run'
echo "leftovers:$(set | grep -i '^_*plovik[a-z0-9_]*=' | grep -v -e '^PLOVIK=' -e '^PLOVIK_MIRRORED=' || :)"
EOF
}

fish_session() {
    echo 'plovik --shell-init fish | source'
    printf %s "$fish_rows"
    cat <<'EOF'
function show; echo "$argv[1]: "(printenv PLOVIK; or echo unset); end
function hand; set -gx PLOVIK 8; set -e PLOVIK_MIRRORED; end
set f $XDG_STATE_HOME/plovik/environment
for c in $CASES/*
    hand
    cat $c > $f
    plovik --version >/dev/null
    show (basename $c)
end
hand; rm -f $f; mkdir $f; plovik --version >/dev/null; show 'a folder'
hand; rm -rf $f; mkfifo $f; plovik --version >/dev/null; show 'a FIFO'
hand; rm -f $f; ln -s /dev/zero $f; plovik --version >/dev/null; show 'a link to /dev/zero'
hand; rm -f $f; printf 'PLOVIK=5\n' > $f; truncate -s 100M $f; plovik --version >/dev/null; show 'a 100 MB file'
hand; rm -f $f; begin; head -c 65526 /dev/zero | tr '\0' x; printf '\nPLOVIK=5\n'; end > $f; plovik --version >/dev/null; show 'a 64 KiB file'
rm -f $f
set -e XDG_STATE_HOME
plovik 4 >/dev/null; show 'HOME alone'
test -f $HOME/.local/state/plovik/environment; and echo 'file under HOME'
begin; set -lx XDG_STATE_HOME state; set -lx HOME home; plovik 9 >/dev/null; show 'relative folders'; end
test -e state; or test -e home; or echo 'nothing stored'
$ODD/plovik --shell-init fish | source
plovik 5+5; echo "an odd path: P=$PLOVIK"
test -e pwned; or test -e $ODD/pwned; or not test -d x; or echo 'nothing run'
set -l left (set -n | string match -ri '^_*plovik' | string match -rv '^(PLOVIK|PLOVIK_MIRRORED)$')
echo "leftovers:$left"
EOF
}

banner_lines=(-e Brastolen -e 'Version 1.20 of 10 July 1989' -e 'Free software under the MIT License; it comes with no warranty.')

# run_shell LABEL SHELL-NAME [VAR=VALUE...] -- COMMAND...: the session in a
# fresh folder, with the variables in its environment
run_shell() {
    local label=$1 name=$2
    shift 2
    local vars=()
    while [ "$1" != -- ]; do vars+=("$1"); shift; done
    shift
    local dir=$work/$label
    mkdir -p "$dir/state" "$dir/home" "$dir/cwd/x"
    if [ "$name" = fish ]; then
        fish_session > "$dir/session"
    elif [ "$name" = zsh ]; then
        posix_session | sed -e "s/SHELL/$name/" -e "s/^plovik '2\*(3+4)'/plovik 2*(3+4)/" > "$dir/session"
    else
        posix_session | sed "s/SHELL/$name/" > "$dir/session"
    fi
    (
        cd "$dir/cwd" &&
            env -i PATH="$(dirname "$bin"):/usr/local/bin:/usr/bin:/bin" LC_ALL=C \
                HOME="$dir/home" XDG_STATE_HOME="$dir/state" CASES="$cases" ODD="$odd" \
                DECOY="$work/decoy" "${vars[@]}" timeout 60 "$@" "$dir/session"
    ) > "$dir/transcript" 2> "$dir/errors" < /dev/null
    local status=$?
    grep -v -x "${banner_lines[@]}" "$dir/errors" > "$dir/other-errors"
    if [ "$status" -eq 0 ] && diff -u <(expected) "$dir/transcript" > "$dir/diff" && [ ! -s "$dir/other-errors" ]; then
        echo "ok: $label"
        passed=$((passed + 1))
    else
        echo "FAILED: $label (exit status $status)"
        [ -f "$dir/diff" ] && cat "$dir/diff"
        sed 's/^/  stderr: /' "$dir/other-errors"
        failed=$((failed + 1))
    fi
}

# verdict WHAT WANT OUT: counts a check that passes when OUT is WANT, and
# shows OUT when it is not
verdict() {
    if [ "$3" = "$2" ]; then
        echo "ok: $1"
        passed=$((passed + 1))
    else
        echo "FAILED: $1:"
        printf '%s\n' "$3" | sed 's/^/  /'
        failed=$((failed + 1))
    fi
}

# bounded LABEL SHELL-NAME COMMAND...: the snippet's function, and its
# refresh, on a memory file of 64 KiB, on a FIFO in place of the file, and
# under a crafted mark of 64,000 colons, each within a few seconds (a hang,
# or a mark read in quadratic time, is the fault)
bounded() {
    local label=$1 name=$2
    shift 2
    local dir=$work/$label-bounded
    mkdir -p "$dir/state/plovik"
    { head -c 65526 /dev/zero | tr '\0' x; printf '\nPLOVIK=5\n'; } > "$dir/big"
    if [ "$name" = fish ]; then
        printf '%s\n' 'plovik --shell-init fish | source' 'plovik --version >/dev/null' \
            'echo "P=$PLOVIK"' '__plovik_sync; plovik @ 2>/dev/null; or echo "status $status"'
    else
        printf '%s\n' "eval \"\$(plovik --shell-init $name)\"" 'plovik --version >/dev/null' \
            'echo "P=$PLOVIK"' '_plovik_sync; plovik @ 2>/dev/null || echo "status $?"'
    fi > "$dir/session"
    local f=$dir/state/plovik/environment how out mark=
    for how in file fifo mark; do
        rm -f "$f"
        case $how in
        file) cp "$dir/big" "$f" ;;
        fifo) mkfifo "$f" ;;
        mark) printf 'PLOVIK=5\n' > "$f"; mark=$(head -c 64000 /dev/zero | tr '\0' :) ;;
        esac
        out=$(env -i PATH="$(dirname "$bin"):/usr/bin:/bin" HOME="$dir" XDG_STATE_HOME="$dir/state" \
            ${mark:+PLOVIK_MIRRORED="$mark"} timeout 60 "$@" "$dir/session" 2>/dev/null < /dev/null)
        local want=$'P=5\n@ = 5'
        [ $how = fifo ] && want=$'P=\nPLOVIK: error number 22: No value stored in PLOVIK memory\n@\n^\nstatus 1'
        verdict "$label on a 64 KiB $how" "$want" "$out"
    done
}

# long_mark LABEL SHELL-NAME COMMAND...: a mark of one entry of 64,000
# characters costs the function no more than a short one: three calls,
# each under such a mark, take under a second in all more than the same
# three under a mark of one character (the best of up to ten rounds, each
# timing both, so that a loaded machine slows both alike; a mark read in
# quadratic time takes seconds a call, so the margin is wide enough for a
# stall of the machine without hiding that)
long_mark() {
    local label=$1 name=$2
    shift 2
    local dir=$work/$label-long-mark best=999999 round mark start took out extra=()
    mkdir -p "$dir/state"
    {
        echo "eval \"\$(plovik --shell-init $name)\""
        echo 'plovik -q 5 >/dev/null; long=$PLOVIK_LONG'
        for _ in 1 2 3; do echo 'PLOVIK_MIRRORED=$long; PLOVIK=7; _plovik_sync; echo "P=$PLOVIK"'; done
    } > "$dir/session"
    local long_text
    long_text=$(head -c 64000 /dev/zero | tr '\0' 9)
    for round in 1 2 3 4 5 6 7 8 9 10; do
        extra=()
        for mark in 9 "$long_text"; do
            start=$EPOCHREALTIME
            out=$(env -i PATH="$(dirname "$bin"):/usr/bin:/bin" HOME="$dir" XDG_STATE_HOME="$dir/state" \
                PLOVIK_LONG="$mark" timeout 60 "$@" "$dir/session" 2>&1 < /dev/null)
            extra+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%d", (b - a) * 1000 }')")
            [ "$out" = $'P=5\nP=5\nP=5' ] || break 2
        done
        took=$((extra[1] - extra[0]))
        [ "$took" -lt "$best" ] && best=$took
        [ "$best" -lt 1000 ] && break
    done
    if [ "$out" = $'P=5\nP=5\nP=5' ] && [ "$best" -lt 1000 ]; then
        echo "ok: $label under a mark of 64,000 characters"
        passed=$((passed + 1))
    else
        echo "FAILED: $label under a mark of 64,000 characters: three calls took $best ms more than under a short one"
        printf '%s\n' "$out" | sed 's/^/  /'
        failed=$((failed + 1))
    fi
}

# mark_table LABEL SHELL-NAME COMMAND...: the refresh on each row of the
# table of mirror marks (mirror_marks.tsv): the memory holds the row's
# stamp and value, PLOVIK and PLOVIK_MIRRORED are set as the row says, and
# after one refresh each must be what the row says
# shellcheck source=tests/support/mirror_marks.sh
. "$(dirname "$0")/support/mirror_marks.sh"
mark_table() {
    local label=$1 name=$2
    shift 2
    local dir=$work/$label-marks row=0 want='' out
    mkdir -p "$dir/state/plovik"
    if [ "$name" = fish ]; then
        printf '%s\n' 'plovik --shell-init fish | source' \
            'function show; set -q PLOVIK; or set -l PLOVIK -; set -q PLOVIK_MIRRORED; or set -l PLOVIK_MIRRORED -' \
            '    echo "$argv[1]: $PLOVIK $PLOVIK_MIRRORED"; end'
    else
        printf '%s\n' "eval \"\$(plovik --shell-init $name)\"" \
            'show() { echo "$1: ${PLOVIK--} ${PLOVIK_MIRRORED--}"; }'
    fi > "$dir/session"
    # the session's lines for a row, and what the row wants shown
    mark_row() {
        row=$((row + 1))
        if [ "$2" = - ]; then : > "$dir/row$row"; else printf 'PLOVIK=%s\nPLOVIK_STAMP=%s\n' "$3" "$2" > "$dir/row$row"; fi
        if [ "$name" = fish ]; then
            echo "cat $dir/row$row > \$XDG_STATE_HOME/plovik/environment"
            if [ "$4" = - ]; then echo 'set -e PLOVIK'; else echo "set -gx PLOVIK '$4'"; fi
            if [ "$5" = - ]; then echo 'set -e PLOVIK_MIRRORED'; else echo "set -gx PLOVIK_MIRRORED '$5'"; fi
            echo "__plovik_sync; show $1"
        else
            echo "cat $dir/row$row > \"\$XDG_STATE_HOME/plovik/environment\""
            if [ "$4" = - ]; then echo 'unset PLOVIK'; else echo "PLOVIK='$4'; export PLOVIK"; fi
            if [ "$5" = - ]; then echo 'unset PLOVIK_MIRRORED'; else echo "PLOVIK_MIRRORED='$5'; export PLOVIK_MIRRORED"; fi
            echo "_plovik_sync; show $1"
        fi >> "$dir/session"
        want+="$1: $7 $8"$'\n'
    }
    mark_rows mark_row
    out=$(env -i PATH="$(dirname "$bin"):/usr/bin:/bin" HOME="$dir" XDG_STATE_HOME="$dir/state" \
        timeout 60 "$@" "$dir/session" 2>&1 < /dev/null)
    if [ -n "$want" ] && [ "$out" = "${want%$'\n'}" ]; then
        echo "ok: $label on the table of mirror marks"
        passed=$((passed + 1))
    else
        echo "FAILED: $label on the table of mirror marks (- the table, + the shell):"
        diff <(printf %s "$want") <(printf '%s\n' "$out") | grep '^[<>]' | sed 's/^</  -/; s/^>/  +/'
        failed=$((failed + 1))
    fi
}

# aliased LABEL SHELL-NAME COMMAND...: the snippet loads beside the user's
# own alias of the name, which stays as it was and reaches the function
aliased() {
    local label=$1 name=$2
    shift 2
    local dir=$work/$label-aliased out want
    mkdir -p "$dir/state"
    cat > "$dir/session" <<EOF
alias plovik='plovik -q'
before=\$(alias plovik)
eval "\$(plovik --shell-init $name)"
[ "\$(alias plovik)" = "\$before" ] && echo 'the alias stays'
plovik 2+2 2>&1
echo "P=\$PLOVIK"
EOF
    want=$'the alias stays\n2+2 = 4\nP=4'
    out=$(env -i PATH="$(dirname "$bin"):/usr/bin:/bin" HOME="$dir" XDG_STATE_HOME="$dir/state" \
        timeout 60 "$@" "$dir/session" 2>&1 < /dev/null)
    verdict "$label beside an alias" "$want" "$out"
}

# fish_aliased: the same in fish, where an alias is a function: it stays,
# and the function runs it; loading the snippet again changes nothing
fish_aliased() {
    local dir=$work/fish-aliased out want
    mkdir -p "$dir/state"
    cat > "$dir/session" <<'EOF'
alias plovik='plovik -q'
plovik --shell-init fish | source
plovik --shell-init fish | source
functions __plovik_user | string match -q -- '*plovik -q*'; and echo 'the alias stays'
plovik 2+2 2>&1
echo "P=$PLOVIK"
EOF
    want=$'the alias stays\n2+2 = 4\nP=4'
    out=$(env -i PATH="$(dirname "$bin"):/usr/bin:/bin" HOME="$dir" XDG_STATE_HOME="$dir/state" \
        timeout 60 fish --no-config "$dir/session" 2>&1 < /dev/null)
    verdict "fish beside an alias" "$want" "$out"
}

# zsh_aliased: a user's alias of the name beside the snippet, defined before
# it (in a script, and at an interactive shell) or after it (at an
# interactive shell, whose hook before each prompt sees it): the alias keeps
# its words with noglob in front, so that plovik 6*7 needs no quotes, and
# PLOVIK follows. The interactive shell reads its commands from a pipe.
zsh_aliased() {
    local when how dir out
    local want=$'plovik=\'noglob plovik -q\'\n6*7 = 42\nP=42'
    for when in before after; do
        for how in script interactive; do
            [ "$when/$how" = after/script ] && continue # no prompt, no hook
            dir=$work/zsh-aliased-$when-$how
            mkdir -p "$dir/state"
            {
                [ "$when" = before ] && echo "alias plovik='plovik -q'"
                echo 'eval "$(plovik --shell-init zsh)"'
                [ "$when" = after ] && echo "alias plovik='plovik -q'"
                echo 'alias plovik'
                echo 'plovik 6*7 2>&1'
                echo 'echo "P=$PLOVIK"'
            } > "$dir/session"
            local run=(zsh -f "$dir/session")
            [ "$how" = interactive ] && run=(zsh -f -i)
            out=$(env -i PATH="$(dirname "$bin"):/usr/bin:/bin" HOME="$dir" XDG_STATE_HOME="$dir/state" TERM=dumb \
                timeout 10 "${run[@]}" 2> "$dir/errors" < "$dir/session")
            # the prompts go to standard error; a message of no matches is shown
            grep -q 'no matches' "$dir/errors" && out+=$'\n'"$(cat "$dir/errors")"
            verdict "zsh beside an alias defined $when the snippet ($how)" "$want" "$out"
        done
    done
}

# fish_aliased_later: at an interactive fish, on a pseudo-terminal, an alias
# defined after the snippet replaces the function plovik; before the next
# prompt the function runs the alias, and PLOVIK follows the run at once.
# The commands are typed ahead; of the screen, only whole lines of output
# are read. script runs fish through SHELL, /bin/sh here.
fish_aliased_later() {
    local dir=$work/fish-aliased-later out
    mkdir -p "$dir/state"
    if ! command -v script > /dev/null; then
        [ -n "${CI:-}" ] && { echo "FAILED: script is not installed (Debian package util-linux)"; failed=$((failed + 1)); }
        echo "skipped: fish beside a later alias: script is not installed"
        return
    fi
    printf '%s\n' 'plovik --shell-init fish | source' "alias plovik 'plovik -q'" \
        'plovik 2+2; echo "P=$PLOVIK"' exit > "$dir/session"
    out=$(env -i PATH="$(dirname "$bin"):/usr/bin:/bin" HOME="$dir" XDG_STATE_HOME="$dir/state" \
        XDG_CONFIG_HOME="$dir/config" TERM=dumb SHELL=/bin/sh \
        timeout 20 script -qec 'fish --no-config -i' /dev/null < "$dir/session" 2>&1 |
        tr -d '\r' | grep -a -x -e '2+2 = 4' -e 'P=.*')
    verdict "fish beside an alias defined after the snippet" $'2+2 = 4\nP=4' "$out"
}

# prompt LABEL SHELL-NAME COMMAND...: an interactive shell (reading its
# commands from a pipe) refreshes PLOVIK before each prompt, after a hook
# of its own, and loading the snippet twice (once from a function) adds the
# refresh once
prompt() {
    local label=$1 name=$2
    shift 2
    local dir=$work/$label-prompt out want
    mkdir -p "$dir/state"
    out=$({
        [ "$name" = bash ] && echo 'PROMPT_COMMAND="echo own hook"'
        [ "$name" = zsh ] && echo 'precmd_functions=(own); own() { echo own hook; }'
        echo "eval \"\$(plovik --shell-init $name)\""
        echo "load() { eval \"\$(plovik --shell-init $name)\"; }; load"
        echo 'command plovik 55 >/dev/null 2>&1'
        echo 'echo "P=$PLOVIK"'
        # a failing command runs the ERR trap once, not again at the prompt
        [ "$name" = bash ] && echo "trap 'echo trapped' ERR"
        [ "$name" = zsh ] && echo "TRAPZERR() { echo trapped; }"
        echo 'false'
        [ "$name" = bash ] && echo "trap - ERR"
        [ "$name" = zsh ] && echo "unfunction TRAPZERR"
        [ "$name" = bash ] && echo 'echo "hooks: ${PROMPT_COMMAND//$'"'\\n'"'/, }"'
        [ "$name" = zsh ] && echo 'echo "hooks: ${(j:, :)precmd_functions}"'
    } | env -i PATH="$(dirname "$bin"):/usr/bin:/bin" HOME="$dir" XDG_STATE_HOME="$dir/state" TERM=dumb \
        timeout 60 "$@" 2>"$dir/errors" | uniq)
    want=$'own hook\nP=55\nown hook\ntrapped\nown hook\nhooks: '
    [ "$name" = bash ] && want+=$'echo own hook, _plovik_sync 0\nown hook'
    [ "$name" = zsh ] && want+=$'own, _plovik_prompt\nown hook'
    # the prompts go to standard error, and nothing else may
    if [ "$out" = "$want" ] && ! grep -q -e parameter -e 'not found' -e rror "$dir/errors"; then
        echo "ok: $label refreshes before each prompt"
        passed=$((passed + 1))
    else
        echo "FAILED: $label refreshes before each prompt:"
        printf '%s\n' "$out" | sed 's/^/  /'
        sed 's/^/  stderr: /' "$dir/errors"
        failed=$((failed + 1))
    fi
}

passed=0 failed=0 skipped=0
for shell in "${shells[@]}"; do
    if ! command -v "$shell" > /dev/null; then
        if [ -n "${CI:-}" ]; then
            echo "FAILED: $shell is not installed"
            failed=$((failed + 1))
        else
            echo "skipped: $shell is not installed"
            skipped=$((skipped + 1))
        fi
        continue
    fi
    case $shell in
    bash)
        run_shell bash bash PIPEFAIL=1 -- bash
        bounded bash bash bash
        long_mark bash bash bash
        mark_table bash bash bash
        prompt bash bash bash --norc -i
        # POSIX mode expands aliases in scripts, and takes the sh snippet
        aliased bash-posix sh bash --posix
        aliased bash-expand bash bash -O expand_aliases ;;
    zsh)
        run_shell zsh zsh PIPEFAIL=1 -- zsh
        # warnings about variables a function creates or changes
        run_shell zsh-warnings zsh PIPEFAIL=1 -- zsh -o warn_create_global -o warn_nested_var
        # options that change patterns and expansions in many users' set-ups
        run_shell zsh-options zsh -- zsh -o extended_glob -o ksh_arrays -o sh_word_split -o no_nomatch
        bounded zsh zsh zsh
        long_mark zsh zsh zsh -f
        mark_table zsh zsh zsh -f
        prompt zsh zsh zsh -f -i -o warn_create_global -o warn_nested_var
        zsh_aliased ;;
    dash)
        run_shell dash sh -- dash
        bounded dash sh dash
        long_mark dash sh dash
        mark_table dash sh dash
        aliased dash sh dash ;;
    fish)
        run_shell fish fish -- fish --no-config
        bounded fish fish fish --no-config
        mark_table fish fish fish --no-config
        fish_aliased
        fish_aliased_later ;;
    esac
done
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
