#!/usr/bin/env bash
# Builds the Debian package BUILD/vantaupdate_<version>_<arch>.deb with CPack:
# the updater, vanta-publish, vanta-fleet, the stand-in archiver, the manual
# pages and the systemd units (packaging/CMakeLists.txt says what goes where).
#   scripts/package.sh [BUILD]     BUILD: $VANTA_BUILD_DIR, else build
# Prints the package's path. Needs dpkg-dev and file (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${1:-${VANTA_BUILD_DIR:-build}}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target VantaUpdate vanta-publish vanta-fleet winrar_stand_in vanta_package_files
rm -f "$build"/vantaupdate_*.deb
if ! (cd "$build" && cpack -G DEB --config CPackConfig.cmake) >"$build/cpack.log" 2>&1; then
  cat "$build/cpack.log" >&2
  echo "package: CPack could not build the package; see $build/cpack.log" >&2
  exit 1
fi
ls "$build"/vantaupdate_*.deb
