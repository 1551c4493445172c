#!/usr/bin/env bash
# Starts the real program on configuration files of 100 and 10,000 configurations and measures
# the time until its window is shown, and its peak memory. Each run also starts BARE_WINDOW (an
# empty window, bench/startup/BareWindow.cpp) the same way, just before the program: the
# difference between the two is what the program and its configurations cost, on this machine
# at this moment; its median over the runs is the figure. Both also time themselves (asked
# through BRINDLECAST_STARTUP_TIMING): from main to the window shown, less the toolkit's start;
# the program's figure less the bare window's, in the same run, is the program's own part, which
# neither starting a process nor watching for the window from outside blurs. Needs a display: run
# it under xvfb-run (the bench target does). The last line is the ratio of the program's and the
# bare window's medians. Every figure has the one-minute load average beside it: on a busy machine
# both starts slow down, and the figures are read with that in mind.
# usage: startup_bench.sh PROGRAM HELP_FILE ICON_FILE BARE_WINDOW [RUNS]
set -euo pipefail
program=$1 help=$2 icon=$3 bare=$4 runs=${5:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing of the machine's is read or written: home, settings and runtime folders are the run's
# own, and no session bus or accessibility bus is reached.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_STATE_HOME=$work/home/.local/state XDG_RUNTIME_DIR=$work/runtime
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The program's single-copy lock is machine-wide (an abstract socket), so every start here runs in
# a network namespace of its own: a copy running elsewhere does not refuse it, and it refuses no
# copy elsewhere. The bare window starts the same way, so both pay the same for it. The display
# is still reached through its socket file.
if unshare --net true 2>/dev/null; then
  isolated=(unshare --net)
elif unshare --user --map-root-user --net true 2>/dev/null; then
  isolated=(unshare --user --map-root-user --net)
else
  echo "unshare cannot make a network namespace here, so the program's single-copy lock could not be kept apart from copies running on this machine" >&2
  exit 1
fi

make_folder() {   # make_folder DIR COUNT
  mkdir -p "$1"
  cp "$program" "$1/Brindlecast"; cp "$help" "$1/Brindlecast_HELP.txt"; cp "$icon" "$1/Brindlecast.ico"
  touch "$1/Brindlecast.Read"
  awk -v n="$2" -v dir="$1" 'BEGIN {
    for (i = 0; i < n; i++) {
      printf "[OPTION%d]\r\nIsDirectory=1\r\nRestorePath=%s/games/game%05d\r\nSavePath=%s/Config %05d\r\nOptionName=Config %05d\r\n", i, dir, (i * 7919) % n, dir, i, (i * 7919) % n
    }
    printf "[Main]\r\nNumberItems=%d\r\n", n
  }' > "$1/Brindlecast.ini"
}

now() { date +%s.%N; }

measure() {   # measure DIR [EXECUTABLE [ATTEMPT]] -> "seconds peak_kB own_seconds"
  local dir=$1 executable=${2:-./Brindlecast} attempt=${3:-1} start pid shown="" peak status own
  : > "$work/timing"
  start=$(now)
  (cd "$dir" && BRINDLECAST_STARTUP_TIMING=1 exec "${isolated[@]}" "$executable" 2>"$work/timing") & pid=$!
  for _ in $(seq 3000); do
    if xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then shown=$(now); break; fi
    if ! kill -0 "$pid" 2>/dev/null; then
      status=0; wait "$pid" || status=$?
      # Status 2: the toolkit could not open the display. Under Xvfb with xdotool asking it
      # many times a second that happens now and then; that start is not timed, it starts again.
      if [[ $status == 2 && $attempt -lt 5 ]]; then
        echo "$executable could not open the display; starting it again" >&2
        measure "$dir" "$executable" $((attempt + 1)); return
      fi
      echo "$executable in $dir ended (status $status) before its window was shown" >&2; exit 1
    fi
    sleep 0.005
  done
  [[ -n $shown ]] || { kill "$pid"; echo "window never shown" >&2; exit 1; }
  sleep 0.3   # let it settle before reading its peak
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  own=$(sed -n 's/.*own part \([0-9.]*\) s.*/\1/p' "$work/timing")
  echo "$(echo "$shown - $start" | bc -l) $peak ${own:--}"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
load() { cut -d' ' -f1 /proc/loadavg; }

mkdir -p "$work/bare"
cp "$bare" "$work/bare/bare_window"

for n in 100 10000; do
  make_folder "$work/n$n" "$n"
  times=() peaks=() bares=() overs=() owns=()
  measure "$work/bare" ./bare_window >/dev/null   # warm-up
  measure "$work/n$n" >/dev/null
  for r in $(seq "$runs"); do
    # The reference just before the program, so both meet the machine as it is.
    read -r b _ bo < <(measure "$work/bare" ./bare_window)
    read -r t p o < <(measure "$work/n$n")
    [[ $o != - && $bo != - ]] || { echo "no start-up timing written" >&2; exit 1; }
    own=$(echo "$o - $bo" | bc -l)
    printf 'run %d, %d configurations: %.3f s, peak %.1f MB; bare window %.3f s; over it %.3f s; timed inside: %.3f s against %.3f s, own part %.3f s (load average %s)\n' \
      "$r" "$n" "$t" "$(echo "$p / 1024" | bc -l)" "$b" "$(echo "$t - $b" | bc -l)" "$o" "$bo" "$own" "$(load)"
    times+=("$t"); peaks+=("$p"); bares+=("$b"); overs+=("$(echo "$t - $b" | bc -l)"); owns+=("$own")
  done
  t=$(printf '%s\n' "${times[@]}" | median)
  p=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -n 1)
  b=$(printf '%s\n' "${bares[@]}" | median)
  over=$(printf '%s\n' "${overs[@]}" | median)
  own=$(printf '%s\n' "${owns[@]}" | median)
  printf 'startup %d configurations: %.3f s, %.1f MB (median of %d runs, load average %s)\n' "$n" "$t" "$(echo "$p / 1024" | bc -l)" "$runs" "$(load)"
  printf 'reference %d configurations: %.3f s, bare window %.3f s, over the bare window %.3f s (median of the runs %.3f s; load average %s)\n' \
    "$n" "$t" "$b" "$(echo "$t - $b" | bc -l)" "$over" "$(load)"
  printf 'own part %d configurations, timed inside (main to window shown less the toolkit start, the program against the bare window): median %.3f s (load average %s)\n' \
    "$n" "$own" "$(load)"
done
# The last size's medians: the program against its bare window; the ratio is the line's last figure.
printf 'Brindlecast/bare-window median wall ratio (%d configurations, load average %s): %.3f\n' "$n" "$(load)" "$(echo "$t / $b" | bc -l)"
