#!/usr/bin/env bash
# Installs every Debian package that building, testing and the demo need.
# Idempotent: packages already present are skipped; quiet unless something fails.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang ccache libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  libmariadb-dev mariadb-server
  libarchive-dev
  python3-pyftpdlib
  xvfb xdotool imagemagick x11-utils
  fonts-dejavu-core fonts-dejavu-extra fontconfig
  curl
  libsodium-dev minisign libssl-dev python3-openssl
  libzstd-dev
  libarchive-tools
  vsftpd
  chromium
  zlib1g-dev
  dpkg-dev file lintian man-db systemd
  libcurl4-openssl-dev nginx squid apache2-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
log=$(mktemp)
if ! { "${sudo_cmd[@]}" apt-get update -qq &&
       DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "setup: could not install: ${missing[*]}" >&2
  exit 1
fi
rm -f "$log"
