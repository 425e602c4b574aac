#!/usr/bin/env bash
# The built program's run without a window on the demo installation (FTP over
# TLS, signed release, MariaDB catalogue, embedded Firebird), started with no
# display and no way to load a Qt platform plugin: the exit status of each
# outcome, and what is left on disk.
#   unattended_program_test.sh BUILD
set -uo pipefail
build=$(cd "$1" && pwd)
# shellcheck source=tests/app/demo_session.sh
. "$(dirname "$0")/demo_session.sh"
run() {  # -> $status, $root/out, $root/err
  (cd "$VANTA_DEMO_WORK" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= \
    QT_PLUGIN_PATH=/nonexistent QT_QPA_PLATFORM_PLUGIN_PATH=/nonexistent \
    timeout 120 "$build/app/VantaUpdate" "$@") >"$root/out" 2>"$root/err"
  status=$?
}

# A preview first: it says what would change and changes nothing. Files are
# compared by content and time, except the program's own log and lock and
# the Firebird databases, whose header the engine rewrites on every attach
# (transaction counters): their data is compared instead.
snapshot() {
  (cd "$VANTA_DEMO_WORK/.." &&
    find . -type f -not -name 'VantaUpdate.*' -not -name '*.FDB' -printf '%p %s %T@ ' -exec md5sum {} \; | sort)
  for db in "$VANTA_DEMO_WORK"/../Dados/*.FDB; do
    printf 'SET LIST ON;\nSELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;\n' |
      isql-fb -q -user SYSDBA "$db" 2>&1
  done
}
before=$(snapshot)
run --sem-janela --previa
check "a preview ends with 0 (was $status)" test "$status" = 0
check "the preview names the file it would fetch" grep -q 'Tecelo.rar' "$root/out"
check "the preview says the store program would be reinstalled" grep -q 'seria reinstalado' "$root/out"
after=$(snapshot)
check "the preview changed no file" test "$after" = "$before"
[ "$after" = "$before" ] || diff <(echo "$before") <(echo "$after") >&2
check "the preview is in the run log" grep -q ' fim resultado=previa-concluida' "$VANTA_DEMO_WORK/VantaUpdate.log"

run --unattended --yes
check "a whole update ends with 0 (was $status)" test "$status" = 0
check "the store program is the new release" grep -q 'Tecelo (loja) versao 2' "$VANTA_DEMO_WORK/Tecelo.exe"
check "the previous program is kept as a backup" test -f "$VANTA_DEMO_WORK/Tecelo.old"
check "each fetched file has its line on standard output" grep -q 'Tecelo.rar: .* bytes em ' "$root/out"
check "the run log has the file and the installation" \
  bash -c "grep -q ' arquivo nome=Tecelo.rar ' '$VANTA_DEMO_WORK/VantaUpdate.log' && grep -q ' instalado ' '$VANTA_DEMO_WORK/VantaUpdate.log'"

printf 'SCRIPT COM ERRO\r\n' >"$VANTA_DEMO_WORK/SCRIPT_ERRO_DT_01012026.TXT"
before=$(md5sum "$VANTA_DEMO_WORK/Tecelo.exe")
run --sem-janela --confirmo
check "a saved failed script blocks the run with 3 (was $status)" test "$status" = 3
check "the blocked run names the saved script" grep -q 'SCRIPT_ERRO_DT_01012026.TXT' "$root/err"
check "the blocked run touched no program" test "$(md5sum "$VANTA_DEMO_WORK/Tecelo.exe")" = "$before"
rm -f "$VANTA_DEMO_WORK/SCRIPT_ERRO_DT_01012026.TXT"

run --unattended
check "without --yes it refuses with 4 (was $status)" test "$status" = 4
check "the refusal says how to confirm" grep -q -- '--yes' "$root/err"

[ "$failures" -eq 0 ] || { echo "--- standard error of the last run:" >&2; cat "$root/err" >&2; exit 1; }
