# Shared by the tests that run the built program without a window on the demo
# installation: sourced, never run. The test sets build first. Gives: repo,
# root (a temporary folder, removed at exit with the demo's servers), the
# single-store demo installation started with its environment exported, work
# (its working folder), and check with its count of failures.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
root=$(mktemp -d)
stop_demo() {
  bash "$repo/scripts/demo_installation.sh" stop "$root"
  rm -rf "$root"
}
trap stop_demo EXIT
bash "$repo/scripts/demo_installation.sh" start "$root" "$build" single >"$root/setup.log" 2>&1 ||
  { cat "$root/setup.log" >&2; exit 1; }
set -a
# shellcheck disable=SC1091
. "$root/demo.env"
set +a
work=$VANTA_DEMO_WORK
failures=0
check() {  # DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1" >&2; failures=$((failures + 1)); fi
}
