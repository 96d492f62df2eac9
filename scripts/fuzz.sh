#!/usr/bin/env bash
# Builds the libFuzzer targets fuzz/fuzz_*.cpp with clang in a fuzz build (cmake -DBREZO_FUZZ=ON: the
# engine alone, no Qt), and runs each for a few seconds from the corpus it grew before:
#   bash scripts/fuzz.sh [seconds per target, default 12] [build folder, default build-fuzz]
# Fails on the first crash, sanitizer report or broken invariant; the input is kept as <folder>/<target>-crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-12}
dir=${2:-build-fuzz}
mkdir -p "$dir"
# The build's output only when it fails.
if ! bash scripts/build.sh "$dir" -DCMAKE_CXX_COMPILER=clang++ -DBREZO_FUZZ=ON >"$dir/build.log" 2>&1; then
  cat "$dir/build.log"
  echo "fuzz: the build failed" >&2
  exit 1
fi
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
for source in fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  corpus="$dir/corpus-$name"
  mkdir -p "$corpus"
  log="$dir/$name.log"
  if ! "$dir/$name" -max_total_time="$seconds" -dict="fuzz/${name#fuzz_}.dict" -max_len=4096 \
       -artifact_prefix="$dir/$name-" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $name failed; see $log" >&2
    exit 1
  fi
  echo "fuzz: $name $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$') runs," \
       "$(ls "$corpus" | wc -l) inputs in its corpus"
done
