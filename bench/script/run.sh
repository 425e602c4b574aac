#!/bin/sh
# Builds and runs the schema-script figures in BUILD_DIR (default: build).
#   bench/script/run.sh [BUILD_DIR] [INSERT_COUNT] [ROUNDS] [SPLIT_MB]
# Defaults: 100000 INSERT statements, 5 rounds (medians), 64 MB scripts for
# the splitter.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
count=${2:-100000}
rounds=${3:-5}
megabytes=${4:-64}
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja
ninja -C "$build" -j2 script_bench script_run script_split
exec "$build/bench/script_bench" "$count" "$rounds" "$megabytes"
