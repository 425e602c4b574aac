#!/usr/bin/env bash
# The schema stage of the built program, unattended, on the demo
# installation's databases shared as stores share them: two installations
# (two working folders, one prefix, so the same database files) whose runs
# meet at the same database, then runs cut as a power cut cuts them (SIGKILL
# to the process group) inside scripts, between them and while VERSAO is
# written, each followed by a normal run. The embedded engine runs in
# Classic mode (a configuration of its own), so that several processes open
# one database file at once, as on a server.
#
# Every time: both runs or the run after the cut end with "sucesso" and
# exit 0, nothing is saved as a failed script, and every script's effect is
# in the databases exactly once.
#   schema_sharing_test.sh BUILD
set -uo pipefail
build=$(cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
root=$(mktemp -d)
trap '[ -n "${held:-}" ] && kill -KILL -- -"$held" 2>/dev/null; bash "$repo/scripts/demo_installation.sh" stop "$root"; rm -rf "$root"' EXIT
bash "$repo/scripts/demo_installation.sh" start "$root" "$build" single >"$root/setup.log" 2>&1 ||
  { cat "$root/setup.log" >&2; exit 1; }
set -a
# shellcheck disable=SC1091
. "$root/demo.env"
set +a
work=$VANTA_DEMO_WORK
data="$VANTAUPDATE_PREFIX/drive_c/Dados"
failures=0
check() {  # DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1" >&2; failures=$((failures + 1)); fi
}

# The engine in Classic mode: the library's own files, another configuration.
fb=/usr/lib/x86_64-linux-gnu/firebird/3.0
mkdir -p "$root/fbroot"
for f in "$fb"/*; do
  case $(basename "$f") in firebird.conf | intl) ;; *) ln -s "$f" "$root/fbroot/" ;; esac
done
# The character sets' module is found beside its configuration, by real path.
mkdir "$root/fbroot/intl"
cp -L "$fb/intl/libfbintl.so" "$fb/intl/fbintl.conf" "$root/fbroot/intl/"
printf 'ServerMode = Classic\n' >"$root/fbroot/firebird.conf"
export FIREBIRD="$root/fbroot"

sql() {  # DATABASE SELECT -> the values, one a line
  printf 'SET HEADING OFF;\n%s;\n' "$2" | isql-fb -q -user ROOT "$data/$1" 2>&1 | sed '/^ *$/d; s/^ *//; s/ *$//'
}
# What the scripts of the demo catalogue leave, once each.
applied_once() {
  [ "$(sql LOJA.FDB 'SELECT COUNT(*) FROM CORES')" = 1 ] &&
    [ "$(sql LOJA.FDB 'SELECT COUNT(*) FROM TAMANHOS')" = 2 ] &&
    [ "$(sql LOJA.FDB 'SELECT VERSAO FROM VERSAO')" = 0002 ] &&
    [ "$(sql MATRIZ.FDB "SELECT COUNT(*) FROM RDB\$RELATION_FIELDS WHERE RDB\$FIELD_NAME = 'ANO'")" = 1 ] &&
    [ "$(sql MATRIZ.FDB 'SELECT VERSAO FROM VERSAO')" = 0001 ]
}
no_saved_script() { test -z "$(find "$work" "$root/work2" -name 'SCRIPT_ERRO*' 2>/dev/null)"; }

cp -a "$work" "$root/work.before"
cp "$data/LOJA.FDB" "$root/LOJA.before"
cp "$data/MATRIZ.FDB" "$root/MATRIZ.before"
restore() {
  rm -rf "$work" "$root/work2"
  cp -a "$root/work.before" "$work"
  cp -a "$root/work.before" "$root/work2"
  cp "$root/LOJA.before" "$data/LOJA.FDB"
  cp "$root/MATRIZ.before" "$data/MATRIZ.FDB"
}

run() {  # FOLDER -> $status, $root/out, $root/err
  (cd "$1" && exec env -u DISPLAY QT_QPA_PLATFORM=offscreen \
    timeout 300 "$build/app/VantaUpdate" --unattended --yes) >"$root/out" 2>"$root/err"
  status=$?
}

# Starts a run in FOLDER in a process group of its own that stops itself at
# STOP_POINT; sets $held to its process. False when it never got there.
start_stopped() {  # FOLDER STOP_POINT OUTPUT_NAME
  (cd "$1" && exec setsid env -u DISPLAY QT_QPA_PLATFORM=offscreen VANTAUPDATE_STOP_AT="$2" \
    "$build/app/VantaUpdate" --unattended --yes) >"$root/$3.out" 2>"$root/$3.err" &
  held=$!
  for _ in $(seq 1200); do
    [ "$(ps -o stat= -p "$held" | cut -c1)" = T ] && return 0
    kill -0 "$held" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# --- Two installations meet at the same database.
echo "--- two machines, one database"
restore
# Started together. (A run held at a stop point cannot stand for the other
# machine here: in Classic mode a stopped process never answers the lock
# requests of the others, so they would wait on it for ever.)
for n in first second; do
  folder=$work; [ $n = second ] && folder=$root/work2
  (cd "$folder" && exec env -u DISPLAY QT_QPA_PLATFORM=offscreen timeout 300 \
    "$build/app/VantaUpdate" --unattended --yes) >"$root/$n.out" 2>"$root/$n.err" &
  eval "${n}_pid=\$!"
done
wait "$first_pid"; first_status=$?
wait "$second_pid"; second_status=$?
check "the first run ends with 0 (was $first_status)" test "$first_status" = 0
check "the second run ends with 0 (was $second_status)" test "$second_status" = 0
check "both say sucesso" bash -c "grep -q sucesso '$root/first.out' && grep -q sucesso '$root/second.out'"
check "each script was applied once" applied_once
check "nothing was saved as a failed script" no_saved_script
check "the history has one successful run of each script of the store" \
  test "$(sql LOJA.FDB "SELECT COUNT(*) FROM VERSAO_HISTORICO WHERE RESULTADO = 'SUCESSO'")" = 2

# --- Power cuts inside and between scripts.
# The head office's database comes first: its one script is a DDL statement;
# the store's are a DDL statement and data statements.
cases="
statement-executed-1|a DDL statement executed, its transaction not committed
ddl-committed-1|a DDL statement committed with its record
statement-executed-2|a data statement executed, not committed
statement-executed-3|the last data statement of a script executed, not committed
script-committed|a script committed, its version not yet written
version-written|VERSAO and the history written, not committed
script-ended|between two scripts
"
while IFS='|' read -r point step; do
  [ -n "$step" ] || continue
  echo "--- cut: $step"
  restore
  check "the cut came at its step ($step)" start_stopped "$work" "$point" cut
  kill -KILL -- "-$held" 2>/dev/null
  wait "$held" 2>/dev/null
  held=
  run "$work"
  check "the next run ends with 0 (was $status; $step)" test "$status" = 0
  check "the next run says sucesso ($step)" grep -q sucesso "$root/out"
  check "every script's effect is there once ($step)" applied_once
  check "nothing was saved as a failed script ($step)" no_saved_script
  run "$work"
  run_ok_and_applied_once() { [ "$status" = 0 ] && applied_once; }
  check "a run after it ends with 0 and applies nothing more ($step)" run_ok_and_applied_once
done <<<"$cases"

[ "$failures" -eq 0 ] || {
  echo "--- standard error of the last run:" >&2; cat "$root/err" >&2
  echo "--- end of the run log:" >&2; tail -n 30 "$work/VantaUpdate.log" >&2
  exit 1
}
echo "$failures failed"
