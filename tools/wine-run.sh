#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine, headless, in a Wine prefix of its own inside the
# build folder (never the user's ~/.wine). The prefix is made once, on first use.
#   BRINDLECAST_WINEPREFIX  the prefix to use; default: wineprefix/ beside the program's build tree
set -euo pipefail
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || true)
[[ -n $wine ]] || { echo "wine-run.sh: wine64 is not installed" >&2; exit 127; }

if [[ -z ${BRINDLECAST_WINEPREFIX:-} ]]; then
  # The build folder: the nearest folder above the program that holds CMakeCache.txt.
  dir=$(cd "$(dirname "$1")" && pwd)
  while [[ $dir != / && ! -f $dir/CMakeCache.txt ]]; do dir=$(dirname "$dir"); done
  [[ $dir != / ]] || dir=$(cd "$(dirname "$1")" && pwd)
  BRINDLECAST_WINEPREFIX=$dir/wineprefix
fi
export WINEPREFIX=$BRINDLECAST_WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [[ ! -f $WINEPREFIX/.brindlecast-ready ]]; then
  mkdir -p "$WINEPREFIX"
  # Tests start in parallel: one of them makes the prefix, the others wait for it.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [[ ! -f $WINEPREFIX/.brindlecast-ready ]]; then
    "$wine" wineboot -i >/dev/null 2>&1 || true
    "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
    touch "$WINEPREFIX/.brindlecast-ready"
  fi
  flock -u 9
  exec 9>&-
fi
exec "$wine" "$@"
