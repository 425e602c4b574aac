#!/usr/bin/env bash
# The real program under Xvfb on the demo installation: a second copy started
# on the same installation refuses and touches nothing, also while the first
# copy's update runs; the first copy's result stays whole; after a run that
# opened the Firebird databases, SIGTERM ends the program at once.
#   xvfb_lock_signal_test.sh BUILD ARTIFACTS
set -uo pipefail
build=$(cd "${1:?usage: xvfb_lock_signal_test.sh BUILD ARTIFACTS}" && pwd)
artifacts=${2:?ARTIFACTS missing}
repo=$(cd "$(dirname "$0")/../.." && pwd)
root=$(mktemp -d /tmp/vanta-lock.XXXXXX)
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
# Names, sizes and times of everything in the installation.
snapshot() { (cd "$work/.." && find . -printf '%p %s %T@\n' | sort); }
# Starts a second copy, answers its message box, and leaves its exit status
# in $second_status; 0 when its box appeared.
second_copy() {  # LABEL
  (cd "$work" && exec "$build/app/VantaUpdate") >"$root/second-$1.log" 2>&1 &
  local pid=$! box=
  for _ in $(seq 100); do
    box=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] && import -window root "$artifacts/second-$1.png" 2>/dev/null
  [ -n "$box" ] && { xdotool windowfocus --sync "$box"; sleep 0.3; xdotool key Return; }
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  wait "$pid"
  second_status=$?
  [ -n "$box" ]
}

bash "$repo/scripts/demo_installation.sh" start "$root" "$build" || exit 1
set -a
# shellcheck disable=SC1091
. "$root/demo.env"
set +a
work=$VANTA_DEMO_WORK
rm -rf "$artifacts"
mkdir -p "$artifacts"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$root/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$root/display")"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$root/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"

(cd "$work" && exec "$build/app/VantaUpdate") >"$root/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 100); do [ -n "$(xdotool search --onlyvisible --name '^Atualização$' 2>/dev/null)" ] && break; sleep 0.1; done

before=$(snapshot)
check "a second copy shows its message while the first one waits" second_copy waiting
check "the second copy closes with status 1" test "$second_status" -eq 1
check "the second copy touched nothing" test "$(snapshot)" = "$before"

bash "$repo/scripts/drive_update.sh" "$artifacts/run" 180 --stay
check "the driver went through every stage" test $? -eq 0
check "the first copy still runs" kill -0 "$app_pid"

before=$(snapshot)
check "a second copy refuses after the first one's run" second_copy after
check "that copy touched nothing either" test "$(snapshot)" = "$before"
check "the branch program was replaced from Tecelo.rar" contains "$work/Tecelo.exe" "Tecelo (loja) versao 2"
check "Tecelo.old is the previous program" contains "$work/Tecelo.old" "vers.o 1"

kill -TERM "$app_pid"
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
check "SIGTERM ended the program after a run on Firebird databases" bash -c "! kill -0 $app_pid 2>/dev/null"
kill -9 "$app_pid" 2>/dev/null  # a program that ignored it must not hold the test
wait "$app_pid"
status=$?
app_pid=
check "it ended by SIGTERM (status 143)" test "$status" -eq 143
check "a new copy takes the lock once the first one is gone" \
  bash -c "cd '$work' && exec 9>>VantaUpdate.lock && flock -n 9"

if ((failures)); then
  echo "--- program output"; cat "$root/app.log"
  echo "$failures failed"
  exit 1
fi
echo "all checks passed"
