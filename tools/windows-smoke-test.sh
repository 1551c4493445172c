#!/usr/bin/env bash
# Smoke test of the staged Windows program under Wine; run it under Xvfb (make windows-smoke):
#   tools/windows-smoke-test.sh build-win/Brindlecast
# The program starts in a copy of its folder, its main window must appear, and closing the
# window must write Brindlecast.ini. The Wine prefix is wineprefix-smoke/ in the build folder.
set -euo pipefail
staged=$(cd "${1:?staged folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export BRINDLECAST_WINEPREFIX=$(dirname "$staged")/wineprefix-smoke
work=$(mktemp -d)
trap 'kill "$program" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$staged"/Brindlecast.exe "$staged"/Brindlecast_HELP.txt "$staged"/Brindlecast.ico "$work"/
touch "$work/Brindlecast.Read"   # not a first start: no help window opens beside it

(cd "$work" && exec "$here/wine-run.sh" "$work/Brindlecast.exe") & program=$!

# The window is Wine's X window named by the dialog's caption.
window=""
for _ in $(seq 240); do
  window=$(xdotool search --onlyvisible --name '^Brindlecast$' 2>/dev/null | head -n1 || true)
  [[ -n $window ]] && break
  kill -0 "$program" 2>/dev/null || { echo "FAIL: the program ended before its window appeared"; exit 1; }
  sleep 0.5
done
[[ -n $window ]] || { echo "FAIL: no main window within 120 s"; exit 1; }
echo "main window up: $(xdotool getwindowname "$window") $(xdotool getwindowgeometry "$window" | tr '\n' ' ')"
[[ -f $work/Brindlecast.ini ]] || { echo "FAIL: the window opened without its configuration file"; exit 1; }

# What closing writes, not what opening wrote: the file goes, closing must bring it back.
rm -f "$work/Brindlecast.ini"
xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4 || true
for _ in $(seq 120); do kill -0 "$program" 2>/dev/null || break; sleep 0.5; done
if kill -0 "$program" 2>/dev/null; then echo "FAIL: the program did not end when its window closed"; exit 1; fi
grep -q '^\[Main\]' "$work/Brindlecast.ini" 2>/dev/null || { echo "FAIL: closing wrote no Brindlecast.ini"; exit 1; }
echo "PASS: main window shown; closing wrote Brindlecast.ini"
