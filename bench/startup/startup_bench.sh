#!/usr/bin/env bash
# Starts the real program on configuration files of 100 and 10,000 configurations and measures
# the time until its window is shown, and its peak memory. Needs a display: run it under
# xvfb-run (the bench target does).
# usage: startup_bench.sh PROGRAM HELP_FILE ICON_FILE [RUNS]
set -euo pipefail
program=$1 help=$2 icon=$3 runs=${4:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"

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

measure() {   # measure DIR -> "seconds peak_kB"
  local dir=$1 start pid shown="" peak
  start=$(now)
  (cd "$dir" && exec ./Brindlecast) & pid=$!
  for _ in $(seq 3000); do
    if xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then shown=$(now); break; fi
    sleep 0.005
  done
  [[ -n $shown ]] || { kill "$pid"; echo "window never shown" >&2; exit 1; }
  sleep 0.3   # let it settle before reading its peak
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$(echo "$shown - $start" | bc -l) $peak"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for n in 100 10000; do
  make_folder "$work/n$n" "$n"
  times=() peaks=()
  measure "$work/n$n" >/dev/null   # warm-up
  for r in $(seq "$runs"); do
    read -r t p < <(measure "$work/n$n")
    printf 'run %d, %d configurations: %.3f s, peak %.1f MB\n' "$r" "$n" "$t" "$(echo "$p / 1024" | bc -l)"
    times+=("$t"); peaks+=("$p")
  done
  t=$(printf '%s\n' "${times[@]}" | median)
  p=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -n 1)
  printf 'startup %d configurations: %.3f s, %.1f MB\n' "$n" "$t" "$(echo "$p / 1024" | bc -l)"
done
