#!/usr/bin/env bash
# The Windows download as a user meets it; run it under Xvfb (make windows-smoke does):
#   tools/windows-archive-test.sh Brindlecast-<version>-win64.zip OBJDUMP
# The archive must hold exactly Brindlecast/ with the program, its help file, its icon and the
# licence, and the program must import no DLL that Windows lacks. Unzipped into a fresh folder
# and started under Wine in a fresh Wine prefix (made for this run and removed after it), it must
# pass its installation check and show its main window; this first start must leave
# Brindlecast.Read beside it, and closing the window must write Brindlecast.ini.
set -euo pipefail
archive=$(realpath "${1:?archive}")
objdump=${2:?OBJDUMP}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
export BRINDLECAST_WINEPREFIX=$work/wineprefix
program=""
cleanup() {
  if [[ -n $program ]]; then kill "$program" 2>/dev/null || true; fi
  # Ends what is left in this run's own prefix (the help file's viewer), nothing else.
  if [[ -d $BRINDLECAST_WINEPREFIX ]]; then
    WINEPREFIX=$BRINDLECAST_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
    WINEPREFIX=$BRINDLECAST_WINEPREFIX /usr/lib/wine/wineserver -w 2>/dev/null || true
  fi
  # Wine may still write the prefix's registry files as it ends: try again until the folder goes.
  for _ in $(seq 20); do
    rm -rf "$work" 2>/dev/null || true
    [[ -e $work ]] || break
    sleep 0.5
  done
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

echo "== $archive: $(stat -c %s "$archive") bytes"
listing=$(unzip -Z1 "$archive" | grep -v '/$' | sort)
expected=$(printf '%s\n' Brindlecast/Brindlecast.exe Brindlecast/Brindlecast.ico Brindlecast/Brindlecast_HELP.txt \
                         Brindlecast/LICENSE.txt | sort)
echo "$listing"
[[ $listing == "$expected" ]] || fail "the archive holds other files than: $(echo $expected)"

mkdir "$work/Downloads"
unzip -q "$archive" -d "$work/Downloads"
folder=$work/Downloads/Brindlecast
"$here/windows-imports.sh" "$objdump" "$folder/Brindlecast.exe"
[[ ! -e $BRINDLECAST_WINEPREFIX ]] || fail "the Wine prefix is not fresh"

# Every Windows opens .txt files with Notepad; a fresh Wine 8 prefix has the "txtfile" type but
# not the association of .txt with it, so the first start's help file would find no program.
"$here/wine-run.sh" reg add 'HKCR\.txt' /ve /d txtfile /f >/dev/null 2>&1 || fail "could not set up the fresh Wine prefix"

(cd "$folder" && exec "$here/wine-run.sh" "$folder/Brindlecast.exe") & program=$!

# The main window is Wine's X window named by the dialog's caption. A message box (a failed
# installation check says why in one and ends) has the same caption but is far smaller than the
# 350x305 dialog-unit main window, and the program ends after it.
window=""
for _ in $(seq 360); do
  for w in $(xdotool search --onlyvisible --name '^Brindlecast$' 2>/dev/null || true); do
    height=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: [0-9]*x//p')
    if (( ${height:-0} >= 300 )); then window=$w; break; fi
    echo "a small window named Brindlecast: $(xdotool getwindowgeometry "$w" | tr '\n' ' ')"
  done
  [[ -n $window ]] && break
  kill -0 "$program" 2>/dev/null || fail "the program ended before its main window appeared"
  sleep 0.5
done
[[ -n $window ]] || fail "no main window within 180 s"
echo "main window up: $(xdotool getwindowgeometry "$window" | tr '\n' ' ')"
sleep 2
kill -0 "$program" 2>/dev/null || fail "the program ended after showing its window"
[[ -n ${BRINDLECAST_SMOKE_SHOTS:-} ]] && import -window root "$BRINDLECAST_SMOKE_SHOTS/archive-first-start.png"
[[ -f $folder/Brindlecast.Read ]] || fail "the first start left no Brindlecast.Read"
for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" || true); do
  echo "also shown: '$(xdotool getwindowname "$w" 2>/dev/null)'"
done
# The help file's viewer, opened by the first start, lies over the window and has the keys: a
# click on the window's lower right corner, which the viewer leaves free, gives them back.
geo=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
xdotool mousemove --window "$window" $(( ${geo%x*} - 10 )) $(( ${geo#*x} - 10 )) click 1
sleep 1

xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4 || true
for _ in $(seq 120); do kill -0 "$program" 2>/dev/null || break; sleep 0.5; done
kill -0 "$program" 2>/dev/null && fail "the program did not end when its window closed"
program=""
grep -q '^\[Main\]' "$folder/Brindlecast.ini" 2>/dev/null || fail "closing wrote no Brindlecast.ini"
echo "PASS: unzipped into a fresh folder and Wine prefix, $(basename "$archive") started, showed its main window and wrote Brindlecast.ini on closing"
