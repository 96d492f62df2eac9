#!/usr/bin/env bash
# Builds the Debian package of a build folder and runs lintian on it: any error (E:) fails, warnings are
# shown. Then each command's --help and its manual page in the package must name the same commands and
# options.
#   lintian_test.sh BUILD_FOLDER PROGRAM...   (the programs of cmake/variants.cmake)
set -euo pipefail
build=$1
shift
programs=("$@")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! (cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1); then
  cat "$out/cpack.log"
  echo "cpack could not build the package" >&2
  exit 1
fi
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "cpack made no single .deb: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
command -v lintian >/dev/null || { echo "lintian is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
lintian --tag-display-limit 0 --display-info "$deb" >"$out/lintian.log" 2>&1 || true
cat "$out/lintian.log"
if grep -q '^E:' "$out/lintian.log"; then
  echo "lintian reports errors on $(basename "$deb")" >&2
  exit 1
fi
# Lintian also stops with a message of its own when it cannot read the package.
if grep -Eq '^(internal error|Cannot|lintian: )' "$out/lintian.log"; then
  echo "lintian did not check $(basename "$deb")" >&2
  exit 1
fi

dpkg-deb -x "$deb" "$out/root"
failed=0
for command in "${programs[@]}" brezo-db brezo98-admin; do
  page="$out/root/usr/share/man/man1/$command.1.gz"
  if [ ! -f "$page" ]; then
    echo "no manual page for $command" >&2
    failed=1
    continue
  fi
  text=$(zcat "$page" | sed 's/\\-/-/g')
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$out/root/usr/bin/$command" --help)
  # The options, and the word after the command on each line of the usage (its subcommand).
  words=$(grep -o -- '--[a-z-]*' <<<"$help"; grep -o -- "$command [a-z-]*" <<<"$help" | cut -d' ' -f2-)
  for word in $(sort -u <<<"$words"); do
    if ! grep -qF -- "$word" <<<"$text"; then
      echo "the manual page of $command does not name '$word', which its --help names" >&2
      failed=1
    fi
  done
done
exit $failed
