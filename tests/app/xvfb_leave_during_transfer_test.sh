#!/usr/bin/env bash
# The real program under Xvfb on the demo installation, with an update server
# that stalls in the middle of Tecelo.rar: "&Sair" pressed during that
# transfer ends the program within a second, with exit status 0, and leaves
# the previous local copy as it was and nothing partial behind.
#   xvfb_leave_during_transfer_test.sh BUILD ARTIFACTS
set -uo pipefail
build=$(cd "${1:?usage: xvfb_leave_during_transfer_test.sh BUILD ARTIFACTS}" && pwd)
artifacts=${2:?ARTIFACTS missing}
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/app/xvfb_session.sh
. "$repo/tests/app/xvfb_session.sh"

# The server inherits the stall.
export VANTA_FTP_STALL_FILE=Tecelo.rar
start_demo

# A previous copy of the archive, which the failed fetch must not touch.
printf 'copia anterior' >"$work/Tecelo.rar"
touch -d '2026-01-05 08:00' "$work/Tecelo.rar"
before=$(stat -c '%s %Y' "$work/Tecelo.rar")
program_before=$(md5sum <"$work/Tecelo.exe")

start_display
start_program
rm -rf "$artifacts"
# "&Sair" once the stalled transfer is under way (the server says so on its
# log), at least two seconds into the run; the limit for a stall is 60 seconds.
grep_stall() { while ! grep -q "stalling RETR Tecelo.rar" "$root/ftp.log" 2>/dev/null; do sleep 0.1; done; echo begun >"$root/stall-begun"; }
grep_stall &
watcher=$!
DRIVE_LEAVE_WHEN="$root/stall-begun" bash "$repo/scripts/drive_update.sh" "$artifacts" 180 2
driven=$?
left=$(date +%s%N)
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.02; done
ended=$(date +%s%N)
status=255
if ! kill -0 "$app_pid" 2>/dev/null; then
  wait "$app_pid"
  status=$?
  app_pid=
fi
kill "$watcher" 2>/dev/null
elapsed_ms=$(((ended - left) / 1000000))
echo "the program ended ${elapsed_ms} ms after \"&Sair\""

check "the driver reached the update" test "$driven" -eq 0
check "the program ended within a second of \"&Sair\"" test "$elapsed_ms" -le 1000
check "the program ended with status 0" test "$status" -eq 0
check "the transfer had begun when \"&Sair\" was pressed" grep -q "stalling RETR Tecelo.rar" "$root/ftp.log"
check "the previous copy of Tecelo.rar is as it was" test "$(stat -c '%s %Y' "$work/Tecelo.rar")" = "$before"
check "nothing partial is left" bash -c "! ls '$work' | grep -q -i 'baixando'"
check "the installed program was not touched" test "$(md5sum <"$work/Tecelo.exe")" = "$program_before"
check "a screenshot during the transfer was kept" test -s "$artifacts/04-durante.png"

finish
