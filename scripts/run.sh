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
if ! "$root/build/brezo98-admin" has-codes; then
  printf 'd' | "$root/build/brezo98-admin" set-code directivo
  printf 'a' | "$root/build/brezo98-admin" set-code administrador
  echo "No access codes were set: provisioned the demo codes (director 'd', administrator 'a')."
fi
cd work
exec "$root/build/brezo98"
