#!/usr/bin/env bash
# Builds in Release, makes a 10-row and a 1,000,000-row database, and prints the benchmark figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release
data=build-bench/bench-data
mkdir -p "$data"
[ -f "$data/small.mdb" ] || build-bench/brezo-db bulk "$data/small.mdb" --clients 10
[ -f "$data/large.mdb" ] || build-bench/brezo-db bulk "$data/large.mdb" --clients 1000000
QT_QPA_PLATFORM=offscreen build-bench/bench/harness/brezo-bench run --small "$data/small.mdb" --large "$data/large.mdb" \
  --minimal build-bench/bench/harness/bench-minimal-qt --fold-extension "$PWD/build-bench/bench/brezo_fold.so" \
  --runs "${BENCH_RUNS:-5}"
