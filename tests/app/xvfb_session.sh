# Shared by the tests that run the real program under Xvfb on the demo
# installation: sourced, never run. The test sets build, artifacts and repo
# first. Gives: root (a temporary folder, removed at exit with everything
# started in it), check and finish (the verdict), start_demo (the demo
# installation and its servers; sets work), start_display (Xvfb and the X11
# platform) and start_program (the updater in the working folder; sets
# app_pid, its output in $root/app.log).

root=$(mktemp -d /tmp/vanta-xvfb.XXXXXX)
xvfb_pid=
app_pid=
failures=0

cleanup() {
  [ -z "$app_pid" ] || kill -9 "$app_pid" 2>/dev/null
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
  bash "$repo/scripts/demo_installation.sh" stop "$root" >/dev/null 2>&1
  rm -rf "$root"
}
trap cleanup EXIT

check() {  # DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

contains() { LC_ALL=C grep -q -- "$2" "$1" 2>/dev/null; }

# Ends the test: the program's output and a failure status when a check failed.
finish() {
  if ((failures)); then
    # What the screen showed when the checks ran, for a failure's diagnosis.
    import -window root "$artifacts/after-checks.png" 2>/dev/null || true
    echo "--- screenshots in $artifacts"
    echo "--- program output"; cat "$root/app.log"
    # The run log tells what the program was doing (a message shown, an error).
    [ -z "${work:-}" ] || { echo "--- end of the run log"; tail -n 15 "$work/VantaUpdate.log" 2>/dev/null; }
    echo "$failures failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

start_demo() {
  bash "$repo/scripts/demo_installation.sh" start "$root" "$build" || exit 1
  set -a
  # shellcheck disable=SC1091
  . "$root/demo.env"
  set +a
  work=$VANTA_DEMO_WORK
}

start_display() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$root/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$root/display")"
  # The real window system, whatever the test run asks of the other tests.
  export QT_QPA_PLATFORM=xcb
  export XDG_RUNTIME_DIR="$root/xdg"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}

start_program() {
  (cd "$work" && exec "$build/app/VantaUpdate") >"$root/app.log" 2>&1 &
  app_pid=$!
}
