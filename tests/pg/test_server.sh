#!/usr/bin/env bash
# The private server that a test run's server variants share (a CTest fixture):
#   test_server.sh start BUILD_DIR   starts one in a short /tmp folder and writes the connection string of
#                                    its template database to BUILD_DIR/pg-server.conninfo
#   test_server.sh stop BUILD_DIR    stops it and removes its folder
set -euo pipefail
here=$(dirname "$0")
action=$1 build=$2
conninfo=$build/pg-server.conninfo
case $action in
start)
  [ ! -f "$conninfo" ] || "$0" stop "$build" || true
  dir=$(mktemp -d /tmp/bzpg.XXXXXX)
  rmdir "$dir"
  bash "$here/../../scripts/pg_server.sh" start "$dir" >"$conninfo.new"
  mv "$conninfo.new" "$conninfo"
  ;;
stop)
  [ -f "$conninfo" ] || exit 0
  dir=$(sed -n 's/^host=\([^ ]*\) .*/\1/p' "$conninfo")
  rm -f "$conninfo"
  bash "$here/../../scripts/pg_server.sh" stop "$dir"
  ;;
esac
