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
asan_log=$(mktemp)
if ! (cd build-asan && ctest --output-on-failure -j2) 2>&1 | tee "$asan_log"; then
  # LeakSanitizer's own tracer now and then crashes while it stops a finished test program to look for
  # leaks ("LeakSanitizer has encountered a fatal error"): then no leak check ran at all. Only when every
  # failure was that, with no failed check and no sanitizer report, are those tests run once more, and
  # they must pass; anything else fails the run.
  failed=$(wc -l < build-asan/Testing/Temporary/LastTestsFailed.log)
  crashes=$(grep -c "LeakSanitizer has encountered a fatal error" "$asan_log" || true)
  if [ "$crashes" -lt "$failed" ] ||
     grep -qE "FAIL!|ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error:" "$asan_log"; then
    exit 1
  fi
  echo "LeakSanitizer's tracer crashed in $failed test(s); running them once more."
  (cd build-asan && ctest --output-on-failure --rerun-failed)
fi
rm -f "$asan_log"
bash scripts/fuzz.sh 12
