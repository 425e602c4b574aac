#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test;
# then builds the Debian package and checks it (scripts/package_checks.sh:
# lintian, installed with apt-get, the installed program run), unless
# VANTA_PACKAGE_CHECKS=0.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${VANTA_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DVANTA_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 600)
[ "${VANTA_PACKAGE_CHECKS:-1}" = 0 ] && exit 0
bash scripts/package_checks.sh "$build"
