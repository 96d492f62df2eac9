#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $1, with extra cmake arguments after it).
# Targets after "--" are built alone instead of everything:
#   bash scripts/build.sh build -DBREZO_VERSION=1.00.0005 -- brezo98 brezo-db
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}; shift || true
settings=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then
    shift
    [ $# -eq 0 ] || targets=(--target "$@")
    break
  fi
  settings+=("$1")
  shift
done
cmake -S . -B "$dir" -G Ninja -DBREZO_WERROR=ON "${settings[@]}" >/dev/null
cmake --build "$dir" -j2 "${targets[@]}"
