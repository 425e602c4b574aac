#!/usr/bin/env bash
# Runs the updater on the demo installation (scripts/demo_installation.sh).
#   demo_run.sh BUILD [single|multi]
# With a display, the program opens there for you to use. Without one, it
# runs under Xvfb, driven automatically, and leaves a screenshot of each stage.
# Either way the installation and its servers stay up afterwards, for the
# command line (it prints how); "scripts/demo.sh stop ROOT" ends them.
set -euo pipefail
build=$(cd "${1:?usage: demo_run.sh BUILD}" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
kind=${2:-single}
root=$(mktemp -d /tmp/vantaupdate-demo.XXXXXX)
xvfb_pid=

# A demo that could not be prepared stops what it started.
stop_demo() {
  bash "$repo/scripts/demo_installation.sh" stop "$root" || true
}
stop_xvfb() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap 'stop_xvfb; stop_demo' EXIT

echo "Preparing the demo installation in $root ..."
bash "$repo/scripts/demo_installation.sh" start "$root" "$build" "$kind"
set -a
# shellcheck disable=SC1091
. "$root/demo.env"
set +a
trap stop_xvfb EXIT
# How to use the installation after the window, printed last.
usage_after() {
  cat <<TXT

The demo installation and its servers stay up in $root.
Command line (no display needed):
  set -a; . $root/demo.env; set +a; cd "\$VANTA_DEMO_WORK"
  $build/app/VantaUpdate --sem-janela --previa     # preview: what would change
  $build/app/VantaUpdate --sem-janela --confirmo   # update; then: echo \$?
  less VantaUpdate.log                             # the run log
Stop the servers and remove the folder:
  $repo/scripts/demo.sh stop $root
TXT
}
cd "$VANTA_DEMO_WORK"
export XDG_RUNTIME_DIR="$root/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"

if [ "$kind" = multi ]; then
  what="Multi-company installation: Grupex.exe in C:\\Lumo, companies 1 (C:\\Lumo\\Loja1, a branch)
and 30 (C:\\Lumo\\Matriz, the head office) from MULTLUMO. Tick both boxes, \"Continuar\",
then ENTER starts the update."
else
  what="Single store: Tecelo.exe and Tecelo.INI in C:\\Lumo. There is no multi-company database
(alias MULTLUMO is not configured), so the updater first shows the database layer's two
messages about it, then goes on as a single store: tick both boxes, \"Continuar\", OK twice,
then ENTER starts the update."
fi
cat <<TXT
$what
  installation folder  $VANTA_DEMO_WORK   (C:\\Lumo)
  prefix               $VANTAUPDATE_PREFIX
  update server        ftp://127.0.0.1:$VANTA_DEMO_FTP_PORT/lumo (user ftpuser; FTP over TLS only,
                       certificate from the demo CA C:\\Certificados\\ca.pem; the release published
                       with vanta-publish: lumo/release.manifest signed with
                       minisign, checked against UpdatePublicKey)
  catalogue            MariaDB on $VANTA_DEMO_MARIADB_SOCKET, database sistema_my
TXT

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  "$build/app/VantaUpdate" || true
else
  shots="$root/screenshots"
  echo "No display: running under Xvfb, driven automatically; screenshots go to $shots"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$root/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$root/display")" QT_QPA_PLATFORM=xcb
  "$build/app/VantaUpdate" &
  app=$!
  bash "$repo/scripts/drive_update.sh" "$shots" || true
  wait "$app" || true
  echo "Screenshots of each stage:"
  ls -1 "$shots"/*.png
  echo "To watch it live, run this command from a desktop session (DISPLAY set)."
fi
usage_after
