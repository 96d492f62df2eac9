#!/usr/bin/env bash
# A private PostgreSQL server for tests: its own data folder, reachable only through a Unix socket in
# DIR (no TCP port, so servers of parallel runs never collide), with a template database "plantilla"
# that holds the agency's schema. Tests make their databases with CREATE DATABASE x TEMPLATE plantilla.
#   bash scripts/pg_server.sh start DIR   # DIR: a new or empty folder with a short path, under /tmp
#   bash scripts/pg_server.sh stop DIR    # stops the server at once and removes DIR
#   bash scripts/pg_server.sh halt DIR    # stops the server at once and keeps its data (a server crash)
#   bash scripts/pg_server.sh resume DIR  # starts a halted server again
#   bash scripts/pg_server.sh restart DIR # a fast restart: sessions are told to end, work is kept
# start prints the template's connection string, host=DIR user=brezo dbname=plantilla; user brezo is
# the server's superuser and logs in without a password (only this machine's users reach the socket).
# As root the server runs as the postgres user, since initdb, pg_ctl and postgres refuse root.
set -euo pipefail
# The schema is its steps for a server, in version order: the base, then each later one.
steps=$(realpath "$(dirname "$0")/../src/data/upgrades")

usage() {
  echo "usage: $0 start|stop|halt|resume|restart DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
action=$1 dir=$2

command -v pg_config >/dev/null || { echo "pg_config is missing: scripts/setup.sh installs PostgreSQL" >&2; exit 1; }
bin=$(pg_config --bindir)
for program in initdb pg_ctl psql; do
  [ -x "$bin/$program" ] || { echo "$bin/$program is missing: scripts/setup.sh installs PostgreSQL" >&2; exit 1; }
done

as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

serve() { # start, or restart with its arguments
  as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w -s "${@:-start}" -o "-c listen_addresses='' -k $dir" ||
    { cat "$dir/log" >&2; exit 1; }
}

own_folder() {
  dir=$(realpath "$dir")
  # Only a folder this script started a server in is touched.
  [ -f "$dir/data/PG_VERSION" ] || { echo "$dir holds no server of $0" >&2; exit 1; }
}

case $action in
start)
  mkdir -p "$dir"
  dir=$(realpath "$dir")
  [ -z "$(ls -A "$dir")" ] || { echo "$dir is not empty" >&2; exit 1; }
  # The socket's path (DIR/.s.PGSQL.5432) must fit in 107 bytes; a space would split the server's options.
  [ ${#dir} -le 80 ] || { echo "$dir is too long for the server's socket: use a short folder under /tmp" >&2; exit 1; }
  [[ $dir != *[[:space:]\'\"]* ]] || { echo "$dir may not hold spaces or quotes" >&2; exit 1; }
  chmod 0700 "$dir"
  [ "$(id -u)" -ne 0 ] || chown postgres: "$dir"
  as_server "$bin/initdb" -D "$dir/data" -U brezo --auth=trust -E UTF8 --locale=C.UTF-8 --no-sync \
    --no-instructions >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  serve
  psql=("$bin/psql" -X -q -v ON_ERROR_STOP=1)
  "${psql[@]}" "host=$dir user=brezo dbname=postgres" -c 'CREATE DATABASE plantilla IS_TEMPLATE true'
  mapfile -t schema < <(ls "$steps"/v*_pg.sql | sort -V)
  cat "${schema[@]}" | "${psql[@]}" "host=$dir user=brezo dbname=plantilla" -1 -f -
  echo "host=$dir user=brezo dbname=plantilla"
  ;;
stop)
  own_folder
  as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -s stop || true
  rm -rf "$dir"
  ;;
halt)
  own_folder
  as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -s stop
  ;;
resume)
  own_folder
  serve
  ;;
restart)
  own_folder
  serve restart -m fast
  ;;
*)
  usage
  ;;
esac
