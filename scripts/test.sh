#!/usr/bin/env bash
# Installs what is needed, checks the sources' formatting, builds, and runs every test: once normally,
# once under ASan + UBSan (any sanitizer report fails the run), then the engine's fuzz targets for a few
# seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/format.sh --check
export QT_QPA_PLATFORM=offscreen
bash scripts/build.sh build
(cd build && ctest --output-on-failure -j2)
bash scripts/build.sh build-asan -DBREZO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1
(cd build-asan && ctest --output-on-failure -j2)
bash scripts/fuzz.sh 12
