#!/usr/bin/env bash
# A real second copy of the program, started while the first one runs, is refused with its
# message and a non-zero exit status, and never opens its window. Runs under Xvfb. The program
# given is the one built with a lock that the test names (tests/app/TestLockName.cpp).
set -euo pipefail
program=$1 help=$2 icon=$3
work=$(mktemp -d)
trap 'kill $first 2>/dev/null || true; kill $second 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home
# Both copies take a lock of this run's own, never the machine-wide one of a running program.
export BRINDLECAST_TEST_LOCK="second-copy-test-$$"
mkdir -p "$HOME" "$work/a" "$work/b"
for d in a b; do
  cp "$program" "$work/$d/Brindlecast"; cp "$help" "$work/$d/Brindlecast_HELP.txt"; cp "$icon" "$work/$d/Brindlecast.ico"
  touch "$work/$d/Brindlecast.Read"   # not a first start: nothing is opened
done

(cd "$work/a" && exec ./Brindlecast) & first=$!
# The first copy's window is up once its configuration file exists.
for _ in $(seq 100); do [[ -f $work/a/Brindlecast.ini ]] && break; sleep 0.1; done
[[ -f $work/a/Brindlecast.ini ]] || { echo "first copy did not open its window"; exit 1; }

(cd "$work/b" && exec ./Brindlecast) & second=$!
box=$(timeout 20 xdotool search --sync --onlyvisible --pid "$second" | head -n 1)
[[ -n $box ]] || { echo "second copy showed no window"; exit 1; }
[[ $(xdotool getwindowname "$box") == Brindlecast ]] || { echo "unexpected caption"; exit 1; }
# It belongs to no window, so it stands on the middle of the screen, not in its corner.
eval "$(xdotool getwindowgeometry --shell "$box")"
read -r screen_width screen_height < <(xdotool getdisplaygeometry)
off_x=$(( X + WIDTH / 2 - screen_width / 2 )) off_y=$(( Y + HEIGHT / 2 - screen_height / 2 ))
(( ${off_x#-} <= 1 && ${off_y#-} <= 1 )) || { echo "box at $X,$Y (${WIDTH}x$HEIGHT), not centred"; exit 1; }
xdotool windowfocus --sync "$box" key Return
# A copy that does not end would keep wait below from returning: fail instead.
timeout 20 tail --pid="$second" -f /dev/null || { echo "second copy did not end"; exit 1; }
status=0; wait "$second" || status=$?
[[ $status -ne 0 ]] || { echo "second copy ended with status 0"; exit 1; }
[[ ! -e $work/b/Brindlecast.ini ]] || { echo "second copy opened its window"; exit 1; }
echo "1 passed, 0 failed"
