#!/usr/bin/env bash
# The real program under Xvfb: a configuration created in the window survives SIGTERM and
# SIGHUP (the window closes as its close box does and writes Brindlecast.ini), and survives
# kill -9 through the recovery file, which the next start offers to bring back.
set -euo pipefail
program=$1 help=$2 icon=$3
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill -9 $pid 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home
export BRINDLECAST_TEST_LOCK="end-of-session-test-$$"
mkdir -p "$HOME" "$work/run"
cp "$program" "$work/run/Brindlecast"; cp "$help" "$work/run/Brindlecast_HELP.txt"; cp "$icon" "$work/run/Brindlecast.ico"
touch "$work/run/Brindlecast.Read"   # not a first start: nothing is opened
cd "$work/run"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

start() {
  ./Brindlecast 2>"$work/stderr" & pid=$!
}
# The main window of the running copy, once it is up.
main_window() {
  local w
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --pid "$pid" --name '^Brindlecast$' 2>/dev/null | head -n 1 || true)
    [[ -n $w ]] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
# Presses Create New Configuration (reached with Tab from the first control) and names it.
create() {
  local name=$1 tabs=$2 w box
  w=$(main_window) || { fail "no main window"; return 1; }
  xdotool windowactivate --sync "$w" >/dev/null 2>&1 || xdotool windowfocus --sync "$w"
  for _ in $(seq "$tabs"); do xdotool key --clearmodifiers Tab; done
  xdotool key --clearmodifiers space
  box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Enter name of new configuration$' | head -n 1)
  [[ -n $box ]] || { fail "the name dialog did not open"; return 1; }
  xdotool windowfocus --sync "$box"
  xdotool type --delay 20 "$name"
  xdotool key --clearmodifiers Return
  for _ in $(seq 100); do grep -q "OptionName=$name" Brindlecast.unsaved 2>/dev/null && return 0; sleep 0.1; done
  fail "$name was not written to the recovery file as it was made"
}
ends_within() {
  timeout 20 tail --pid="$pid" -f /dev/null || { fail "the program did not end after $1"; return 1; }
  local status=0; wait "$pid" || status=$?
  pid=
  [[ $status -eq 0 ]] || fail "the program ended with status $status after $1"
}

# SIGTERM: an empty list, so Create is the first control that takes the focus.
start
create Keepme 0
kill -TERM "$pid"
ends_within SIGTERM
grep -q $'OptionName=Keepme\r' Brindlecast.ini || fail "Brindlecast.ini lacks Keepme after SIGTERM"
[[ ! -e Brindlecast.unsaved ]] || fail "the recovery file stayed after a clean end (SIGTERM)"

# SIGHUP: the list has an entry now, so Create is two Tabs on (selector, Delete, Create).
start
create Second 2
kill -HUP "$pid"
ends_within SIGHUP
grep -q $'OptionName=Second\r' Brindlecast.ini || fail "Brindlecast.ini lacks Second after SIGHUP"
grep -q $'OptionName=Keepme\r' Brindlecast.ini || fail "Brindlecast.ini lost Keepme after SIGHUP"

# kill -9 cannot be caught: the recovery file keeps the change, and the next start offers it.
start
create Third 2
kill -9 "$pid"; wait "$pid" 2>/dev/null || true; pid=
grep -q 'OptionName=Third' Brindlecast.ini && fail "Brindlecast.ini was written although the program was killed"
[[ -e Brindlecast.unsaved ]] || fail "no recovery file after kill -9"
start
box=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name '^Brindlecast$' | head -n 1)
[[ -n $box ]] || fail "no question at the start after kill -9"
sleep 0.5
[[ -n ${SCREENSHOT:-} ]] && xwd -root -silent > "$SCREENSHOT" 2>/dev/null || true
xdotool windowfocus --sync "$box"
xdotool key --clearmodifiers Return   # Yes
sleep 1
kill -TERM "$pid"
ends_within "SIGTERM after bringing the changes back"
grep -q $'OptionName=Third\r' Brindlecast.ini || fail "the change brought back was not saved"
[[ ! -e Brindlecast.unsaved ]] || fail "the recovery file stayed after a clean end"

if (( failures )); then cat "$work/stderr"; echo "$failures failed"; exit 1; fi
echo "all passed"
