#!/usr/bin/env bash
# Builds the registry-reader fuzzer with clang and runs it on a fresh copy of the seed corpus.
# Usage: run-fuzz.sh SOURCE_DIR WORK_DIR SECONDS [more libFuzzer options]
set -euo pipefail
src=$1 work=$2 seconds=$3
shift 3
cxx=${FUZZ_CXX:-clang++}
fuzzer=$work/wine_registry_fuzzer
sources=("$src/tests/presets/fuzz/WineRegistryFuzzer.cpp" "$src/platform/WineRegistry.cpp" "$src/platform/Utf8.cpp")
mkdir -p "$work"

rebuild=0
[[ -x $fuzzer ]] || rebuild=1
for file in "${sources[@]}" "$src/platform/WineRegistry.h" "$src/platform/Utf8.h"; do
  [[ $file -nt $fuzzer ]] && rebuild=1
done
if (( rebuild )); then
  echo "building $fuzzer with $cxx"
  "$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$src" "${sources[@]}" -o "$fuzzer.new"
  mv "$fuzzer.new" "$fuzzer"
fi

# The committed seeds stay untouched; what the fuzzer adds goes to the working copy.
corpus=$work/corpus
rm -rf "$corpus" "$work/artifacts"
mkdir -p "$corpus" "$work/artifacts"
cp "$src"/tests/presets/fuzz-corpus/* "$corpus/"

exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -dict="$src/tests/presets/fuzz/wine-registry.dict" -artifact_prefix="$work/artifacts/" \
  -print_final_stats=1 "$@" "$corpus"
