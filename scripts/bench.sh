#!/usr/bin/env bash
# Builds in Release, makes a 10-row and a 1,000,000-row database as files and on a private PostgreSQL
# server, and prints the benchmark figures of both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -- brezo-bench bench-login bench-minimal-qt \
  brezo-db brezo_fold
data=build-bench/bench-data
mkdir -p "$data"
[ -f "$data/small.mdb" ] || build-bench/brezo-db bulk "$data/small.mdb" --clients 10
[ -f "$data/large.mdb" ] || build-bench/brezo-db bulk "$data/large.mdb" --clients 1000000
# Files an older build made are brought to this schema version (without keeping brezo-db's copy).
version=$(ls src/data/upgrades | sed -n 's/^v\([0-9]*\)\.sql$/\1/p' | sort -n | tail -1)
for f in "$data/small.mdb" "$data/large.mdb"; do
  [ "$(sqlite3 "$f" 'PRAGMA user_version')" = "$version" ] || { build-bench/brezo-db upgrade "$f" >/dev/null; rm -f "$f".v*.bak; }
done

# The server lives for this run only: its socket folder is short and new, and it is removed at exit.
server=$(mktemp -d /tmp/bzb.XXXXXX)
trap 'bash scripts/pg_server.sh stop "$server" >/dev/null 2>&1 || true' EXIT
bash scripts/pg_server.sh start "$server" >/dev/null
psql=("$(pg_config --bindir)/psql" -X -q -v ON_ERROR_STOP=1)
for size in small:10 large:1000000; do
  name=bench_${size%%:*}
  "${psql[@]}" "host=$server user=brezo dbname=postgres" -c "CREATE DATABASE $name"
  build-bench/brezo-db bulk "host=$server user=brezo dbname=$name" --clients "${size#*:}" >/dev/null
  # Settled before measuring, so that autovacuum does not start on the new rows during a sample.
  "${psql[@]}" "host=$server user=brezo dbname=$name" -c 'VACUUM ANALYZE'
done

QT_QPA_PLATFORM=offscreen build-bench/bench/harness/brezo-bench run --small "$data/small.mdb" --large "$data/large.mdb" \
  --minimal build-bench/bench/harness/bench-minimal-qt --fold-extension "$PWD/build-bench/bench/brezo_fold.so" \
  --server-small "host=$server user=brezo dbname=bench_small" \
  --server-large "host=$server user=brezo dbname=bench_large" --psql "$(pg_config --bindir)/psql" \
  --runs "${BENCH_RUNS:-5}"
# The import of 100,000 clients with their properties through its window, against the intake's own
# store of the same pairs, on copies of the 10-client file and of the server's 10-client database.
QT_QPA_PLATFORM=offscreen build-bench/bench/harness/brezo-bench import --small "$data/small.mdb" \
  --server-small "host=$server user=brezo dbname=bench_small" --runs "${BENCH_IMPORT_RUNS:-1}"
