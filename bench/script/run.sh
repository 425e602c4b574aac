#!/bin/sh
# Builds and runs the schema-script figures in BUILD_DIR (default: build).
#   bench/script/run.sh [BUILD_DIR] [INSERT_COUNT]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
count=${2:-100000}
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja
ninja -C "$build" -j2 script_bench
exec "$build/bench/script_bench" "$count"
