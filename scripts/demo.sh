#!/usr/bin/env bash
# Builds the program and runs it on a demo installation made in a temporary folder.
#   scripts/demo.sh [single|multi]   a single store (default) or a multi-company installation;
#                                    the installation and its servers stay up afterwards
#   scripts/demo.sh stop ROOT        stops the servers of the demo in ROOT and removes ROOT
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = stop ]; then
  root=${2:?usage: demo.sh stop ROOT}
  [ -f "$root/demo.env" ] || { echo "$root is not a demo folder (no demo.env)" >&2; exit 2; }
  bash scripts/demo_installation.sh stop "$root"
  rm -rf "$root"
  echo "Demo in $root stopped and removed."
  exit 0
fi
bash scripts/setup.sh
build=${VANTA_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
# Only what the demo runs: the program, the stand-in archiver it installs,
# the writer of the release's RAR archives and the publisher's tool.
cmake --build "$build" -j "$(nproc)" --target VantaUpdate winrar_stand_in make_rar4 vanta-publish
exec bash scripts/demo_run.sh "$build" "${1:-single}"
