#!/usr/bin/env bash
# Builds one of the readers' fuzzers with clang and runs it on a fresh copy of its seed corpus.
# Usage: run-fuzz.sh TARGET SOURCE_DIR WORK_DIR SECONDS [more libFuzzer options]
#   TARGET: wine_registry (the registry-file reader) or steam_vdf (Steam's libraryfolders.vdf)
set -euo pipefail
target=$1 src=$2 work=$3 seconds=$4
shift 4
cxx=${FUZZ_CXX:-clang++}
case $target in
  wine_registry)
    sources=("$src/tests/detect/fuzz/WineRegistryFuzzer.cpp" "$src/detect/wine/WineRegistry.cpp" "$src/platform/Utf8.cpp"
             "$src/platform/RegularFile_posix.cpp")
    headers=("$src/detect/wine/WineRegistry.h" "$src/platform/Utf8.h" "$src/platform/RegularFile.h"
             "$src/platform/posix/UniqueFd.h")
    seeds=$src/tests/detect/fuzz-corpus dict=$src/tests/detect/fuzz/wine-registry.dict ;;
  steam_vdf)
    sources=("$src/tests/detect/fuzz/SteamVdfFuzzer.cpp" "$src/detect/wine/SteamLibraryFolders.cpp")
    headers=("$src/detect/wine/SteamLibraryFolders.h")
    seeds=$src/tests/detect/fuzz-corpus-vdf dict=$src/tests/detect/fuzz/steam-vdf.dict ;;
  *) echo "unknown fuzz target $target" >&2; exit 2 ;;
esac
fuzzer=$work/${target}_fuzzer
mkdir -p "$work"

rebuild=0
[[ -x $fuzzer ]] || rebuild=1
for file in "${sources[@]}" "${headers[@]}"; do
  [[ $file -nt $fuzzer ]] && rebuild=1
done
if (( rebuild )); then
  echo "building $fuzzer with $cxx"
  "$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$src" "${sources[@]}" -o "$fuzzer.new"
  mv "$fuzzer.new" "$fuzzer"
fi

# The committed seeds stay untouched; what the fuzzer adds goes to the working copy.
corpus=$work/${target}_corpus artifacts=$work/${target}_artifacts
rm -rf "$corpus" "$artifacts"
mkdir -p "$corpus" "$artifacts"
cp "$seeds"/* "$corpus/"

exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -dict="$dict" -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" "$corpus"
