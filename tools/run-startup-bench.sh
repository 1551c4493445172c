#!/usr/bin/env bash
# The start-up benchmark on the program of a build folder.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
exec "$top/bench/startup/startup_bench.sh" "$build/app/Brindlecast" \
  "$top/resources/Brindlecast_HELP.txt" "$top/resources/Brindlecast.ico" "$build/bench/startup/bare_window"
