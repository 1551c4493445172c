#!/usr/bin/env bash
# Builds the Debian package of a build folder into a folder of its own, as `make package` does.
set -euo pipefail
cpack=$1 build=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out"
shopt -s nullglob
debs=("$out"/brindlecast_*.deb)
[[ ${#debs[@]} -eq 1 ]] || { echo "expected one package in $out, found ${#debs[@]}"; exit 1; }
echo "built ${debs[0]}"
