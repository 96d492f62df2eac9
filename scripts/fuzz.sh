#!/usr/bin/env bash
# Builds the libFuzzer targets fuzz/fuzz_*.cpp with clang against the engine sources alone (they need no
# Qt), and runs each for a few seconds from the corpus it grew before:
#   bash scripts/fuzz.sh [seconds per target, default 12] [build folder, default build-fuzz]
# Fails on the first crash, sanitizer report or broken invariant; the input is kept as <folder>/<target>-crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-12}
dir=${2:-build-fuzz}
mkdir -p "$dir"
engine=(src/engine/convert.cpp src/engine/value_text.cpp src/engine/record_source.cpp src/engine/sqlite_util.cpp)
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Isrc
       -Wall -Wextra -Wshadow -Werror)
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
for source in fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  binary="$dir/$name"
  stale=0
  for input in "$source" "${engine[@]}" src/engine/*.h; do
    [ "$binary" -nt "$input" ] || stale=1
  done
  if [ "$stale" = 1 ]; then
    clang++ "${flags[@]}" "$source" "${engine[@]}" -lsqlite3 -o "$binary"
  fi
  corpus="$dir/corpus-$name"
  mkdir -p "$corpus"
  log="$dir/$name.log"
  if ! "$binary" -max_total_time="$seconds" -dict="fuzz/${name#fuzz_}.dict" -max_len=4096 \
       -artifact_prefix="$dir/$name-" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $name failed; see $log" >&2
    exit 1
  fi
  echo "fuzz: $name $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$') runs," \
       "$(ls "$corpus" | wc -l) inputs in its corpus"
done
