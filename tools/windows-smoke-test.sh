#!/usr/bin/env bash
# Smoke test of the staged Windows program under Wine; run it under Xvfb (make windows-smoke):
#   tools/windows-smoke-test.sh build-win/Brindlecast
# The program starts in a copy of its folder with one configuration in Brindlecast.ini. Driven
# through its real window with xdotool (clicks at the controls' dialog-unit positions): BACKUP
# must copy the live folder into the save folder and RESTORE must copy it back, both through
# Wine's real cmd.exe and xcopy; ". . ." must open the picker with drive nodes, and accepting the
# C:\ node must make the configuration's source C:. Closing the window must write Brindlecast.ini
# with that change. A second copy started meanwhile must be refused through the named mutex.
# The Wine prefix is wineprefix-smoke/ in the build folder.
set -euo pipefail
staged=$(cd "${1:?staged folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export BRINDLECAST_WINEPREFIX=$(dirname "$staged")/wineprefix-smoke
work=$(mktemp -d)
second=""
trap 'kill "$program" 2>/dev/null || true; [[ -z $second ]] || kill "$second" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$staged"/Brindlecast.exe "$staged"/Brindlecast_HELP.txt "$staged"/Brindlecast.ico "$work"/
touch "$work/Brindlecast.Read"   # not a first start: no help window opens beside it
# A failure keeps a picture of the screen as it was, where screenshots are asked for.
fail() { echo "FAIL: $*"; [[ -z ${BRINDLECAST_SMOKE_SHOTS:-} ]] || import -window root "$BRINDLECAST_SMOKE_SHOTS/failure.png" || true; exit 1; }

# One folder configuration; Wine sees the build machine's / as drive Z:.
mkdir -p "$work/live/sub folder" "$work/saved"
echo "name Player" > "$work/live/config.cfg"
echo "bind x jump" > "$work/live/sub folder/binds.cfg"
win_work="Z:${work//\//\\}"
printf '[OPTION0]\r\nIsDirectory=1\r\nRestorePath=%s\\live\r\nSavePath=%s\\saved\\Smoke\r\nOptionName=Smoke\r\n[Main]\r\nNumberItems=1\r\n' \
  "$win_work" "$win_work" > "$work/Brindlecast.ini"

(cd "$work" && exec "$here/wine-run.sh" "$work/Brindlecast.exe") & program=$!

# The window is Wine's X window named by the dialog's caption.
window=""
for _ in $(seq 240); do
  window=$(xdotool search --onlyvisible --name '^Brindlecast$' 2>/dev/null | head -n1 || true)
  [[ -n $window ]] && break
  kill -0 "$program" 2>/dev/null || fail "the program ended before its window appeared"
  sleep 0.5
done
[[ -n $window ]] || fail "no main window within 120 s"
echo "main window up: $(xdotool getwindowname "$window") $(xdotool getwindowgeometry "$window" | tr '\n' ' ')"
sleep 1
# BRINDLECAST_SMOKE_SHOTS=FOLDER keeps screenshots of the main window and the picker there.
[[ -n ${BRINDLECAST_SMOKE_SHOTS:-} ]] && import -window root "$BRINDLECAST_SMOKE_SHOTS/main.png"

# Any other visible window (a message box, an error) ends the test with its caption.
others() { { xdotool search --onlyvisible --name '.' 2>/dev/null || true; } | { grep -vx "$window" || true; } |
  while read -r w; do echo "$w '$(xdotool getwindowname "$w" 2>/dev/null)'"; done; }
# The copy's progress dialog closes a moment after the last file lands: wait that long, no more.
no_others() {
  local o
  for _ in $(seq 20); do o=$(others); [[ -z $o ]] && return 0; sleep 0.5; done
  fail "unexpected window after $1: $o"
}

# Clicks the middle of a control given in the window's dialog units (the template is 350x305;
# the layout scales it to the window's client area, which is the X window under Wine).
click_du() {  # click_du WINDOW TEMPLATE_W TEMPLATE_H X Y W H
  local geo width height
  geo=$(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p')
  width=${geo%x*} height=${geo#*x}
  xdotool mousemove --window "$1" $(( ($4 * 2 + $6) * width / ($2 * 2) )) $(( ($5 * 2 + $7) * height / ($3 * 2) )) click 1
}
wait_for() {  # wait_for WHAT COMMAND...: up to 60 s; a message box that stays ends it at once
  local what=$1 seen=0 o; shift
  for _ in $(seq 120); do
    "$@" && return 0
    o=$(others)
    if [[ -n $o ]]; then seen=$((seen + 1)); else seen=0; fi
    (( seen < 4 )) || fail "$what; instead: $o"
    sleep 0.5
  done
  fail "$what (other windows: $(others))"
}
same_tree() { diff -r "$1" "$2" >/dev/null 2>&1; }

# A second copy, started from another folder while this window is open, meets the named mutex:
# it says so in a box of its own, ends with a non-zero status when the box is closed, and never
# opens its window (which would write its Brindlecast.ini).
mkdir -p "$work/second"
cp "$staged"/Brindlecast.exe "$staged"/Brindlecast_HELP.txt "$staged"/Brindlecast.ico "$work/second"/
touch "$work/second/Brindlecast.Read"
(cd "$work/second" && exec "$here/wine-run.sh" "$work/second/Brindlecast.exe") & second=$!
box=""
for _ in $(seq 120); do
  box=$({ xdotool search --onlyvisible --name '^Brindlecast$' 2>/dev/null || true; } | { grep -vx "$window" || true; } | head -n1)
  [[ -n $box ]] && break
  kill -0 "$second" 2>/dev/null || break
  sleep 0.5
done
[[ -n $box ]] || fail "the second copy showed no box"
[[ -n ${BRINDLECAST_SMOKE_SHOTS:-} ]] && import -window root "$BRINDLECAST_SMOKE_SHOTS/second-copy.png"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key --window "$box" Return
for _ in $(seq 60); do kill -0 "$second" 2>/dev/null || break; sleep 0.5; done
kill -0 "$second" 2>/dev/null && fail "the second copy did not end when its box was closed"
second_status=0; wait "$second" || second_status=$?
(( second_status != 0 )) || fail "the second copy ended with status 0"
[[ ! -e $work/second/Brindlecast.ini ]] || fail "the second copy opened its window"
echo "second copy refused: status $second_status"

# BACKUP (15,165 100x14): live -> saved\Smoke through cmd.exe's xcopy.
click_du "$window" 350 305 15 165 100 14
wait_for "BACKUP did not copy the live folder into the save folder" same_tree "$work/live" "$work/saved/Smoke"
no_others BACKUP
echo "BACKUP: $(cd "$work/saved/Smoke" && find . -type f | sort | tr '\n' ' ')"

# RESTORE (120,165 100x14): the live folder changed since, the saved copy comes back over it.
echo "name Changed" > "$work/live/config.cfg"
rm "$work/live/sub folder/binds.cfg"
click_du "$window" 350 305 120 165 100 14
wait_for "RESTORE did not bring the saved files back" same_tree "$work/saved/Smoke" "$work/live"
no_others RESTORE
grep -qx 'name Player' "$work/live/config.cfg" || fail "RESTORE left the changed file"
echo "RESTORE: $(cd "$work/live" && find . -type f | sort | tr '\n' ' ')"

# ". . ." (321,105 15x14) opens the picker, a window of its own.
click_du "$window" 350 305 321 105 15 14
picker=""
for _ in $(seq 60); do
  picker=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" | head -n1 || true)
  [[ -n $picker ]] && break
  sleep 0.5
done
[[ -n $picker ]] || fail "\". . .\" opened no picker"
echo "picker up: '$(xdotool getwindowname "$picker")' $(xdotool getwindowgeometry "$picker" | tr '\n' ' ')"
sleep 2
# The tree has the focus. Home selects its first node; the tree's own type-ahead then selects the
# next node whose text starts with "c": C:\ when the drives are shown (before them come the
# profile, named by the user, Documents, and folders whose names sort before "C:\"). ACCEPT (231,269 50x14)
# takes it; accepting a drive node makes the configuration's source that drive, which closing
# writes into Brindlecast.ini.
xdotool windowfocus --sync "$picker" 2>/dev/null || true
xdotool key --clearmodifiers Home
sleep 0.5
xdotool type c
sleep 1
[[ -n ${BRINDLECAST_SMOKE_SHOTS:-} ]] && import -window root "$BRINDLECAST_SMOKE_SHOTS/picker-drive.png"
click_du "$picker" 350 290 231 269 50 14
for _ in $(seq 60); do xdotool getwindowname "$picker" >/dev/null 2>&1 || break; sleep 0.5; done
xdotool getwindowname "$picker" >/dev/null 2>&1 && fail "the picker did not close on ACCEPT"
no_others "the picker"

# What closing writes, not what opening wrote: the file goes, closing must bring it back.
rm -f "$work/Brindlecast.ini"
xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4 || true
for _ in $(seq 120); do kill -0 "$program" 2>/dev/null || break; sleep 0.5; done
if kill -0 "$program" 2>/dev/null; then fail "the program did not end when its window closed"; fi
grep -q '^\[Main\]' "$work/Brindlecast.ini" 2>/dev/null || fail "closing wrote no Brindlecast.ini"
tr -d '\r' < "$work/Brindlecast.ini" | grep -qx 'RestorePath=C:' \
  || fail "the C:\\ drive node was not accepted; Brindlecast.ini: $(tr -d '\r' < "$work/Brindlecast.ini" | tr '\n' ' ')"
echo "PASS: main window shown; BACKUP and RESTORE copied through cmd.exe; the picker showed and accepted C:\\; closing wrote Brindlecast.ini"
