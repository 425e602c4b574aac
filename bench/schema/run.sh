#!/bin/sh
# Builds and runs the schema stage's figures against isql-fb, with a MariaDB
# catalogue of its own (started and stopped here).
#   bench/schema/run.sh [BUILD_DIR] [SCRIPT_COUNT] [ROUNDS] [LONG_MIB]
# Defaults: 10000 scripts of one INSERT, 3 rounds (medians), a script of
# 200 MiB. Not run by the tests.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
count=${2:-10000}
rounds=${3:-3}
mebibytes=${4:-200}
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja
build=$(cd "$build" && pwd)
ninja -C "$build" -j2 stage_bench schema_stage_run
server=$(mktemp -d /tmp/stage-bench-mariadb.XXXXXX)
trap 'sh "$root/tests/support/mariadb_server.sh" stop "$server"' EXIT
sh "$root/tests/support/mariadb_server.sh" start "$server"
VANTA_MARIADB_ENV="$server/mariadb.env" "$build/bench/stage_bench" "$build/tests/schema/schema_stage_run" \
  "$count" "$rounds" "$mebibytes"
