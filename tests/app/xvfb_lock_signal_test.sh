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
# shellcheck source=tests/app/xvfb_session.sh
. "$repo/tests/app/xvfb_session.sh"

# Names, sizes and times of everything in the installation.
# Everything but the run log, which records every run, refused ones too.
snapshot() { (cd "$work/.." && find . -not -name 'VantaUpdate.log*' -printf '%p %s %T@\n' | sort); }
# Presses Return while the message box BOX has the focus, until its program
# PID ends (at most about 25 s): a key that arrives before the box takes keys
# is lost, and the box stays up for the next one.
answer_box() {  # BOX PID
  for _ in $(seq 50); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && xdotool key Return
    for _ in $(seq 10); do kill -0 "$2" 2>/dev/null || return 0; sleep 0.05; done
  done
}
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
  [ -n "$box" ] && { xdotool windowfocus --sync "$box"; answer_box "$box" "$pid"; }
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  wait "$pid"
  second_status=$?
  [ -n "$box" ]
}

start_demo
rm -rf "$artifacts"
mkdir -p "$artifacts"
start_display
start_program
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
check "the refused copies are in the run log" test "$(grep -c ' fim resultado=ja-em-andamento' "$work/VantaUpdate.log")" -eq 2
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

finish
