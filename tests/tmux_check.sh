#!/usr/bin/env bash
# plovik -i in a real terminal: tmux on a private server, keys sent as a
# person types them, the screen read back with capture-pane until it shows
# what is wanted (or a deadline passes), then the exit status, the memory
# and the history.
#
# usage: tmux_check.sh PLOVIK
# Skipped (status 77) without tmux, except in CI, where that fails, and
# where the machine has no UTF-8 locale.
set -euo pipefail
plovik=$(readlink -f "$1")

if ! command -v tmux >/dev/null; then
  if [ "${CI:-}" = true ]; then
    echo "tmux is not installed (Debian: apt-get install tmux)" >&2
    exit 1
  fi
  echo "tmux is not installed: skipped" >&2
  exit 77
fi

# tmux takes the panes' bytes as UTF-8 whatever the locale the test runs
# in: -u, and a UTF-8 locale for its widths (without one it does not
# start); and its panes' commands run by /bin/sh whatever the login shell
# (nologin for a build user).
# shellcheck source=tests/support/utf8_locale.sh
. "$(dirname "$0")/support/utf8_locale.sh"
if ! locale_name=$(utf8_locale); then
  echo "skipped: this machine has no UTF-8 locale (locale -a), which tmux needs" >&2
  exit 77
fi
export LC_ALL=$locale_name

work=$(mktemp -d "${TMPDIR:-/tmp}/plovik-tmux-XXXXXX")
server=plovik-test-$$
echo "set-option -g default-shell /bin/sh" >"$work/tmux.conf"
tm() { tmux -u -L "$server" -f "$work/tmux.conf" "$@"; }
trap 'tm kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
# a generous wait: it ends only a failing row, and a loaded machine can
# hold a pane back for many seconds
deadline_s=60

# the server, with one idle session that keeps it up between the cases
tm new-session -d -s idle -x 80 -y 24 "sleep 100000"
tm set-option -g remain-on-exit on

failures=0
fail() {
  echo "FAIL: $case_name: $*" >&2
  echo "--- the screen:" >&2
  tm capture-pane -p -J -t "$session" >&2 || true
  failures=$((failures + 1))
}

screen() { tm capture-pane -p -J -t "$session" | sed 's/ *$//'; }

# Polls the screen until a line shows TEXT (with -E, matches the pattern);
# false at the deadline.
wait_screen() {
  local how=-F
  [ "$1" = -E ] && { how=-E; shift; }
  local text=$1 end=$((SECONDS + deadline_s))
  while [ "$SECONDS" -lt "$end" ]; do
    screen | grep -q "$how" -- "$text" && return 0
    sleep 0.05
  done
  return 1
}

# Polls the screen until a row is TEXT, no more and no less; false at the
# deadline.
wait_row() {
  local text=$1 end=$((SECONDS + deadline_s))
  while [ "$SECONDS" -lt "$end" ]; do
    screen | grep -q -x -F -- "$text" && return 0
    sleep 0.05
  done
  return 1
}

# Polls until the editor waits for a line: the prompt alone on the last
# row written. Keys typed before it come while the terminal is not in raw
# mode, and the terminal itself takes Ctrl-C and Ctrl-D then.
wait_prompt() {
  local end=$((SECONDS + deadline_s))
  while [ "$SECONDS" -lt "$end" ]; do
    [ "$(screen | grep -v '^$' | tail -n 1)" = ">" ] && return 0
    sleep 0.05
  done
  return 1
}

wait_cursor() {
  local want=$1 end=$((SECONDS + deadline_s))
  while [ "$SECONDS" -lt "$end" ]; do
    [ "$(tm display-message -p -t "$session" '#{cursor_x}')" = "$want" ] && return 0
    sleep 0.05
  done
  return 1
}

# The exit status once plovik has ended, or "running". A shell in the
# pane writes it to a file: tmux 3.3 may mark a pane dead when its terminal
# closes and take the status only later, or never.
wait_exit() {
  local end=$((SECONDS + deadline_s))
  while [ "$SECONDS" -lt "$end" ]; do
    if [ -s "$state/status-$session" ]; then
      cat "$state/status-$session"
      return
    fi
    sleep 0.05
  done
  echo running
}

# Starts plovik -q -i in a new session of the state folder, TERM as given
# ("-": none).
start() {
  local term=$1
  session=s$((++sessions))
  local env_term=(TERM="$term")
  [ "$term" = - ] && env_term=()
  # shellcheck disable=SC2016 # expanded by the shell in the pane
  tm new-session -d -s "$session" -x 80 -y 24 \
    env -i "${env_term[@]}" HOME="$state" XDG_STATE_HOME="$state" \
    /bin/sh -c '"$0" -q -i; echo "$?" >"$1.new"; mv "$1.new" "$1"' "$plovik" "$state/status-$session"
}

# Sends the keys of a row: tmux key names, "=TEXT" typed as it is ("~"
# for a blank), and the steps "@wait:TEXT" (the screen shows it),
# "@row:TEXT" (a row of the screen is TEXT, as a whole),
# "@prompt" (the editor waits for the next line),
# "@cursor:N" (the cursor is in column N), "@resize:COLS", "@paste:TEXT"
# (pasted as a terminal pastes, "|" for a line end), "@kill" (the session
# killed, as closing the terminal does).
send() {
  local key text
  for key in $1; do
    case $key in
    =*)
      text=${key#=}
      tm send-keys -t "$session" -l -- "${text//\~/ }"
      ;;
    @wait:*)
      text=${key#@wait:}
      wait_screen "${text//\~/ }" || { fail "the screen never showed '${text//\~/ }'"; return 1; }
      ;;
    @row:*)
      text=${key#@row:}
      wait_row "${text//\~/ }" || { fail "no row of the screen is '${text//\~/ }'"; return 1; }
      ;;
    @prompt)
      wait_prompt || { fail "no new prompt"; return 1; }
      ;;
    @cursor:*)
      wait_cursor "${key#@cursor:}" ||
        { fail "the cursor is in column $(tm display-message -p -t "$session" '#{cursor_x}'), not ${key#@cursor:}"; return 1; }
      ;;
    @resize:*)
      tm resize-window -t "$session" -x "${key#@resize:}" -y 24
      ;;
    @paste:*)
      text=${key#@paste:}
      text=${text//|/$'\n'}
      tm set-buffer -b paste -- "${text//\~/ }"
      tm paste-buffer -p -d -b paste -t "$session"
      ;;
    @kill)
      tm kill-session -t "$session"
      ;;
    *)
      tm send-keys -t "$session" "$key"
      ;;
    esac
  done
}

stored() {
  sed -n 's/^PLOVIK=//p' "$state/plovik/environment" 2>/dev/null | head -n 1 | grep . || echo "(none)"
}
last_history() { tail -n 1 "$state/plovik/history" 2>/dev/null | grep . || echo "(none)"; }

# One row: its name; TERM; keys of an earlier session in the same folder
# ("" for none); the keys; a line the screen must show at the end ("" for
# none); the status ("-" for a killed session); the memory after; the
# history's last line after.
row() {
  case_name=$1
  local term=$2 before=$3 keys=$4 want=$5 status=$6 memory=$7 history=$8
  state=$work/state-$((++rows))
  mkdir -p "$state"
  if [ -n "$before" ]; then
    start "$term"
    wait_prompt || { fail "no prompt"; return 0; }
    send "$before" || return 0
    [ "$(wait_exit)" = 0 ] || { fail "the earlier session did not end with status 0"; return 0; }
  fi
  start "$term"
  wait_prompt || { fail "no prompt"; return 0; }
  send "$keys" || return 0
  if [ -n "$want" ] && ! wait_screen "$want"; then
    fail "the screen never showed '$want'"
    return 0
  fi
  if [ "$status" != - ]; then
    local got
    got=$(wait_exit)
    [ "$got" = "$status" ] || { fail "status $got, not $status"; return 0; }
  fi
  [ "$(stored)" = "$memory" ] || { fail "the memory holds $(stored), not $memory"; return 0; }
  [ "$(last_history)" = "$history" ] || { fail "the history ends in '$(last_history)', not '$history'"; return 0; }
  [ "$status" = - ] || tm kill-session -t "$session"
  echo "ok: $case_name"
}

sessions=0 rows=0
wide=$'\xe6\x97\xa5'  # a CJK character (U+65E5), two columns wide, as bytes whatever the locale
long=$(printf '1+%.0s' {1..19})1
# At 80 columns the prompt takes 2 and the cursor the last: 77 are the
# line's. A line that fills them is shown whole; one a column wider, from
# its second character.
room=$(printf '1+%.0s' {1..38})1
wider=$(printf '1+%.0s' {1..38})10
sum=$(printf '+%s' {101..189})
sum=100$sum  # 359 characters: past the cap of a line
undo=$'\x1f'  # Ctrl-_
#   name                         TERM   earlier session        keys                                                          screen shows               status memory history
row "editing in the middle"      xterm  ""                     "=1+3 Left Left =2 End =*2 Enter @wait:18 @prompt C-d"                "12+3*2 = 18"              0      18     "12+3*2"
row "Up: the last session's line" xterm "=7*6 Enter @wait:42 @prompt C-d" "Up Enter @wait:7*6~=~42 @prompt C-d"                             "7*6 = 42"                 0      42     "7*6"
row "Home and End"               xterm  ""                     "=2*3 Home =1+ End =+1 Enter @wait:8 @prompt C-d"                     "1+2*3+1 = 8"              0      8      "1+2*3+1"
row "Ctrl-A, Ctrl-K, Ctrl-Y"     xterm  ""                     "=4+5 C-a C-k =2*( C-y =) Enter @wait:18 @prompt C-d"                 "2*(4+5) = 18"             0      18     "2*(4+5)"
row "Ctrl-W and Alt-b"           xterm  ""                     "=3~+~7 C-w =2 M-b =1 Enter @wait:15 @prompt C-d"                     "3 + 12 = 15"              0      15     "3 + 12"
row "Ctrl-C drops the line"      xterm  ""                     "=5*5 Enter @wait:5*5~=~25 @prompt =9*9 C-c @wait:9*9^C @prompt C-d"          "> 9*9^C"                  0      25     "5*5"
row "fa Tab"                     xterm  ""                     "=fa Tab =5) Enter @wait:120 @prompt C-d"                             "FACT(5) = 120"                  0      120    "fact(5)"
row "si Tab Tab"                 xterm  ""                     "=si Tab Tab @wait:sin(~~sinh( =(0) Enter @wait:SIN(0)~=~0 @prompt C-d" "SIN(0) = 0"               0      0      "sin(0)"
row "DE Tab: the case typed"     xterm  ""                     "=DE Tab =0) Enter @wait:DEG(0)~=~0 @prompt C-d"                     "DEG(0) = 0"               0      0      "DEG(0)"
row "a wide character"           xterm  ""                     "=1+$wide @cursor:6 BSpace @cursor:4 =1 Enter @wait:1+1~=~2 @prompt C-d" "1+1 = 2"                  0      2      "1+1"
row "a paste of two lines"       xterm  ""                     "@paste:2*3|4*5| @wait:4*5~=~20 @prompt C-d"                          "2*3 = 6"                  0      20     "4*5"
row "a line as wide as the room" xterm ""                     "=$room @row:>~$room @cursor:79 Enter @wait:=~39 @prompt C-d"         "$room = 39"               0      39     "$room"
row "a line a column wider"      xterm  ""                     "=$wider @row:><${wider#1} @cursor:79 Enter @wait:=~48 @prompt C-d"   "$wider = 48"              0      48     "$wider"
row "hidden to the right: >"     xterm  ""                     "=$wider Home @row:>~${wider:0:77}> @cursor:2 Enter @wait:=~48 @prompt C-d" "$wider = 48"         0      48     "$wider"
row "a paste past the cap"       xterm  ""                     "@paste:$sum| @wait:error~number~25 @prompt C-d"                     "Expression too long"      0      "(none)" "(none)"
row "a report, then Ctrl-D"      xterm  ""                     "=1+ Enter @wait:error~number~13 @prompt C-d"                         "No operand"               0      "(none)" "1+"
row "Ctrl-R: an older line"      xterm  "=7*6 Enter @wait:42 @prompt =1+1 Enter @wait:1+1~=~2 @prompt C-d" "C-r =7 @row:(reverse-i-search)'7':~7*6 Enter @wait:7*6~=~42 @prompt C-d" "7*6 = 42" 0 42 "7*6"
row "Ctrl-R again, Ctrl-G"       xterm  "=2*3 Enter @wait:6 @prompt =2*4 Enter @wait:8 @prompt C-d" "=9 C-r =2* @row:(reverse-i-search)'2*':~2*4 C-r @row:(reverse-i-search)'2*':~2*3 C-g @row:>~9 Enter @wait:9~=~9 @prompt C-d" "9 = 9" 0 9 "9"
row "Ctrl-R twice, Ctrl-S"       xterm  "=2*3 Enter @wait:6 @prompt =2*4 Enter @wait:8 @prompt C-d" "C-r =2* @row:(reverse-i-search)'2*':~2*4 C-r @row:(reverse-i-search)'2*':~2*3 C-s @row:(i-search)'2*':~2*4 Enter @wait:2*4~=~8 @prompt C-d" "2*4 = 8" 0 8 "2*4"
row "Ctrl-R, Escape"             xterm  "=2*3 Enter @wait:6 @prompt C-d" "=5 C-r =2 @row:(reverse-i-search)'2':~2*3 Escape @row:>~5 =0 Enter @wait:50~=~50 @prompt C-d" "50 = 50" 0 50 "50"
row "Ctrl-R, then End edits"     xterm  "=2*3 Enter @wait:6 @prompt C-d" "C-r =2* @row:(reverse-i-search)'2*':~2*3 End =+1 Enter @wait:2*3+1~=~7 @prompt C-d" "2*3+1 = 7" 0 7 "2*3+1"
row "Alt-Backspace"              xterm  ""                     "=2*sin(12 M-BSpace =0) Enter @wait:2*SIN(0)~=~0 @prompt C-d"          "2*SIN(0) = 0"             0      0      "2*sin(0)"
row "Ctrl-T"                     xterm  ""                     "=12 C-t Enter @wait:21~=~21 @prompt C-d"                            "21 = 21"                  0      21     "21"
row "Ctrl-_ twice"               xterm  ""                     "=1+2 C-a C-k =5 =$undo =$undo End =*3 Enter @wait:1+2*3~=~7 @prompt C-d" "1+2*3 = 7"      0      7      "1+2*3"
row "Alt-Right and Ctrl-Right"   xterm  ""                     "=12+34 Home M-Right =5 C-Right =6 Enter @wait:125+346~=~471 @prompt C-d" "125+346 = 471"        0      471    "125+346"
row "Ctrl-Left and Alt-Left"     xterm  ""                     "=12+34 C-Left =5 End M-Left =6 Enter @wait:12+6534~=~6546 @prompt C-d" "12+6534 = 6546"       0      6546   "12+6534"
row "a resize mid-line"          xterm  ""                     "=$long @resize:20 @cursor:19 Enter @wait:=~20 @prompt C-d" "$long = 20"               0      20     "$long"
row "kill-session after a result" xterm ""                     "=8*8 Enter @wait:8*8~=~64 @prompt @kill"                             ""                         -      64     "8*8"
row "Ctrl-D on an empty line"    xterm  ""                     "C-d"                                                         ""                         0      "(none)" "(none)"
row "TERM=dumb: a plain prompt"  dumb   ""                     "=3+4 Enter @wait:3+4~=~7 @row:>~3+4 @prompt C-d"              "3+4 = 7"                  0      7      "(none)"
row "no TERM: a plain prompt"    -      ""                     "=3+5 Enter @wait:3+5~=~8 @row:>~3+5 @prompt C-d"              "3+5 = 8"                  0      8      "(none)"

if [ "$failures" -gt 0 ]; then
  echo "$failures of $rows cases failed" >&2
  exit 1
fi
echo "all $rows cases: the screen, the status, the memory and the history as wanted"
