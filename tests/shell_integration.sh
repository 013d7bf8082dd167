#!/usr/bin/env bash
# The snippets of "plovik --shell-init" in real shells: each shell runs the
# same session, written once for POSIX shells and once for fish, and its
# transcript must match the expected one line for line.
#
# usage: shell_integration.sh PATH-TO-PLOVIK
# A shell that is not installed is skipped, except under CI, where every one
# of them must be there.
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -x "$bin" ] || { echo "no plovik binary at $1" >&2; exit 2; }
if [ "$(basename "$bin")" != plovik ]; then
    echo "the binary must be named plovik for 'command plovik' to find it" >&2
    exit 2
fi
work=$(mktemp -d /tmp/plovik-shells-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Files that another program may have left as the master environment. The
# session tries each after exporting PLOVIK=8, and shows what PLOVIK then is.
# fixture VALUE NAME TEXT: VALUE is the one expected (8: nothing imported);
# the names are numbered so that every shell lists them in the same order.
cases=$work/cases
mkdir "$cases"
case_lines=
fixture() {
    local name
    name=$(printf '%02d-%s' "$(($(ls "$cases" | wc -l) + 1))" "$2")
    printf "$3" > "$cases/$name"
    case_lines+="$name: $1"$'\n'
}
# number texts are imported
fixture -2.5 negative 'PLOVIK=-2.5\n'
fixture 1e+021 exponent 'PLOVIK=1e+021\n'
fixture 4.440892098500626e-016 small 'PLOVIK=4.440892098500626e-016\n'
fixture 0 zero 'PLOVIK=0\n'
fixture 123.456e-300 among-others 'FOO=1\nPLOVIKS=2\nPLOVIK=123.456e-300\nBAR=3\n'
fixture 6 no-final-newline 'FOO=1\nPLOVIK=6'
fixture 7 first-of-two 'PLOVIK=7\nPLOVIK=9\n'
# code is never run and anything that is not a number text is not imported
fixture 8 command-substitution 'PLOVIK=$(touch pwned)\n'
fixture 8 backquotes 'PLOVIK=`touch pwned`\n'
fixture 8 after-a-number 'PLOVIK=1$(touch pwned)\n'
fixture 8 semicolon 'PLOVIK=1; touch pwned\n'
fixture 8 and 'PLOVIK=1 && touch pwned\n'
fixture 8 rm 'PLOVIK=1; rm -rf x\n'
fixture 8 newline-in-name 'X=1\nPLOVIK\n=5\n'
fixture 8 quotes "PLOVIK='1'; touch pwned\n"
fixture 8 glob 'PLOVIK=*\n'
fixture 8 empty 'PLOVIK=\n'
fixture 8 no-exponent-sign 'PLOVIK=1e5\n'
fixture 8 bare-point 'PLOVIK=.5\n'
fixture 8 trailing-point 'PLOVIK=5.\n'
fixture 8 two-signs 'PLOVIK=--1\n'
fixture 8 plus 'PLOVIK=+1\n'
fixture 8 two-points 'PLOVIK=1.2.3\n'
fixture 8 blank-before 'PLOVIK= 1\n'
fixture 8 blank-after 'PLOVIK=1 \n'
fixture 8 carriage-return 'PLOVIK=1\r\n'
fixture 8 exponent-without-digits 'PLOVIK=1e+\n'
fixture 8 exponent-alone 'PLOVIK=e+5\n'
fixture 8 two-exponents 'PLOVIK=1e+2e+3\n'
fixture 8 hexadecimal 'PLOVIK=0x10\n'
fixture 8 infinity 'PLOVIK=1.#INF\n'
fixture 8 nan 'PLOVIK=nan\n'
fixture 8 other-digits 'PLOVIK=\331\241\n'
fixture 8 indented ' PLOVIK=5\n'
fixture 8 lower-case 'plovik=5\n'
fixture 8 no-line 'FOO=1\n'
fixture 8 nothing ''

expected() {
    cat <<'EOF'
1.5 = 1.5
@*2 = 3
after @*2: 3
2+3 = 5
status 1
status 132
status 2
after failures: 5
another shell stored 7, then a failed run: 5
then a successful run: 7
EOF
    printf %s "$case_lines"
    cat <<'EOF'
a folder: 8
a FIFO: 8
a link to /dev/zero: 8
a 100 MB file: done
HOME alone: 4
file under HOME
relative folders: 4
nothing stored
nothing run
leftovers:
EOF
}

posix_session() {
    cat <<'EOF'
set -u
eval "$(plovik --shell-init SHELL)"
show() { echo "$1: $(printenv PLOVIK || echo unset)"; }
f=$XDG_STATE_HOME/plovik/environment
plovik 1.5 2>/dev/null
plovik '@*2' 2>/dev/null
show 'after @*2'
plovik 2 + 3 2>/dev/null
plovik 1/0 >/dev/null 2>&1; echo "status $?"
plovik 2E309 >/dev/null 2>&1; echo "status $?"
plovik --shell-init tcsh 2>/dev/null; echo "status $?"
show 'after failures'
printf 'PLOVIK=7\n' > "$f"
plovik 1/0 >/dev/null 2>&1
show 'another shell stored 7, then a failed run'
plovik --version >/dev/null
show 'then a successful run'
for c in "$CASES"/*; do
    PLOVIK=8; export PLOVIK
    cat "$c" > "$f"
    plovik --version >/dev/null
    show "$(basename "$c")"
done
PLOVIK=8; export PLOVIK
rm -f "$f"; mkdir "$f"; plovik --version >/dev/null; show 'a folder'
rm -rf "$f"; mkfifo "$f"; plovik --version >/dev/null; show 'a FIFO'
rm -f "$f"; ln -s /dev/zero "$f"; plovik --version >/dev/null; show 'a link to /dev/zero'
rm -f "$f"; printf 'PLOVIK=5\n' > "$f"; truncate -s 100M "$f"; plovik --version >/dev/null; echo 'a 100 MB file: done'
rm -f "$f"
unset XDG_STATE_HOME
plovik 4 >/dev/null 2>&1; show 'HOME alone'
[ -f "$HOME/.local/state/plovik/environment" ] && echo 'file under HOME'
(XDG_STATE_HOME=state; HOME=home; plovik 9 >/dev/null 2>&1; show 'relative folders')
[ -e state ] || [ -e home ] || echo 'nothing stored'
[ -e pwned ] || [ ! -d x ] || echo 'nothing run'
echo "leftovers:${_plovik_f-}${_plovik_c-}${_plovik_n-}${_plovik_v-}${_plovik_m-}${_plovik_d-}"
EOF
}

fish_session() {
    cat <<'EOF'
plovik --shell-init fish | source
function show; echo "$argv[1]: "(printenv PLOVIK; or echo unset); end
set f $XDG_STATE_HOME/plovik/environment
plovik 1.5 2>/dev/null
plovik '@*2' 2>/dev/null
show 'after @*2'
plovik 2 + 3 2>/dev/null
plovik 1/0 >/dev/null 2>&1; echo "status $status"
plovik 2E309 >/dev/null 2>&1; echo "status $status"
plovik --shell-init tcsh 2>/dev/null; echo "status $status"
show 'after failures'
printf 'PLOVIK=7\n' > $f
plovik 1/0 >/dev/null 2>&1
show 'another shell stored 7, then a failed run'
plovik --version >/dev/null
show 'then a successful run'
for c in $CASES/*
    set -gx PLOVIK 8
    cat $c > $f
    plovik --version >/dev/null
    show (basename $c)
end
set -gx PLOVIK 8
rm -f $f; mkdir $f; plovik --version >/dev/null; show 'a folder'
rm -rf $f; mkfifo $f; plovik --version >/dev/null; show 'a FIFO'
rm -f $f; ln -s /dev/zero $f; plovik --version >/dev/null; show 'a link to /dev/zero'
rm -f $f; printf 'PLOVIK=5\n' > $f; truncate -s 100M $f; plovik --version >/dev/null; echo 'a 100 MB file: done'
rm -f $f
set -e XDG_STATE_HOME
plovik 4 >/dev/null 2>&1; show 'HOME alone'
test -f $HOME/.local/state/plovik/environment; and echo 'file under HOME'
begin; set -lx XDG_STATE_HOME state; set -lx HOME home; plovik 9 >/dev/null 2>&1; show 'relative folders'; end
test -e state; or test -e home; or echo 'nothing stored'
test -e pwned; or not test -d x; or echo 'nothing run'
set -l left (set -n | string match -r '^_?plovik_')
echo "leftovers:$left"
EOF
}

# run_shell LABEL SHELL-NAME COMMAND...: the session in a fresh folder
run_shell() {
    local label=$1 name=$2
    shift 2
    local dir=$work/$label
    mkdir -p "$dir/state" "$dir/home" "$dir/cwd/x"
    if [ "$name" = fish ]; then
        fish_session > "$dir/session"
    else
        posix_session | sed "s/SHELL/$name/" > "$dir/session"
    fi
    (
        cd "$dir/cwd" &&
            env -i PATH="$(dirname "$bin"):/usr/local/bin:/usr/bin:/bin" LC_ALL=C \
                HOME="$dir/home" XDG_STATE_HOME="$dir/state" CASES="$cases" \
                timeout 120 "$@" "$dir/session"
    ) > "$dir/transcript" 2> "$dir/errors" < /dev/null
    local status=$?
    if [ "$status" -eq 0 ] && diff -u <(expected) "$dir/transcript" > "$dir/diff" && [ ! -s "$dir/errors" ]; then
        echo "ok: $label"
        passed=$((passed + 1))
    else
        echo "FAILED: $label (exit status $status)"
        [ -f "$dir/diff" ] && cat "$dir/diff"
        sed 's/^/  stderr: /' "$dir/errors"
        failed=$((failed + 1))
    fi
}

passed=0 failed=0 skipped=0
for shell in bash zsh dash fish; do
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
    bash) run_shell bash bash bash ;;
    zsh)
        run_shell zsh zsh zsh
        # options that change patterns and expansions in many users' set-ups
        run_shell zsh-options zsh zsh -o extended_glob -o ksh_arrays -o sh_word_split -o no_nomatch ;;
    dash) run_shell dash sh dash ;;
    fish) run_shell fish fish fish --no-config ;;
    esac
done
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
