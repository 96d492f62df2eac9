#!/usr/bin/env bash
# Installs what is needed, builds the three programs it uses (not the tests), prepares a working folder
# with a demo database and starts brezo98 there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh
bash scripts/build.sh build -- brezo98 brezo-db brezo98-admin
mkdir -p work
if [ ! -f work/bd1.mdb ]; then
  if "$root/build/brezo-db" demo work/bd1.mdb; then
    echo "Created a demo database in $root/work/bd1.mdb"
  else
    echo "Could not create a demo database in $root/work/bd1.mdb; the review and intake windows need one." >&2
  fi
fi
# Only a level without a code gets the demo one: changing a code takes the director's current one.
if ! "$root/build/brezo98-admin" has-codes 2>/dev/null; then
  codes=$("$root/build/brezo98-admin" show 2>/dev/null || true)
  for level in directivo administrador; do
    grep -q "^  $level: sin poner" <<<"$codes" || continue
    if printf '%s' "${level:0:1}" | "$root/build/brezo98-admin" set-code "$level"; then
      echo "No $level code was set: provisioned the demo one ('${level:0:1}')."
    else
      echo "Could not set the demo $level code; set it with build/brezo98-admin set-code $level." >&2
    fi
  done
fi
cd work
exec "$root/build/brezo98"
