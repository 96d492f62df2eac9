#!/usr/bin/env bash
# Formats every C++ source with the project's .clang-format, or with --check only reports the files
# that differ from it (and fails), as the test command does.
#   bash scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files src programs tools tests bench fuzz | grep -E '\.(cpp|h)$')
if [ "${1:-}" = --check ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
