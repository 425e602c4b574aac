#!/usr/bin/env bash
# The fleet's run reports, outside the tests.
#   bench/fleet/run_fleet_bench.sh BUILD [RUNS] [AT_ONCE] [ROWS]
# Starts a MariaDB catalogue on loopback (Debian's package) with the table
# atualizacoes and a store user that may only INSERT into it, then:
#  1. reports RUNS store runs (default 1000), AT_ONCE at a time (default 50),
#     each a process of its own that inserts its report as a store does
#     (bench/fleet/fleet_report_once.cpp): prints the reporting cost per run
#     (connection, insert and close; median, 95th percentile, worst), the
#     rows stored and the failures (must be 0); then the same one at a time;
#  2. fills the table with ROWS reports (default 100,000: 1,000 stores, a run a
#     day each, ten releases, some failures) and times vanta-fleet over them,
#     best of 3: the whole table, --falhas, --loja and --html.
set -euo pipefail

build=$(cd "${1:?usage: run_fleet_bench.sh BUILD [RUNS] [AT_ONCE] [ROWS]}" && pwd)
runs=${2:-1000}
at_once=${3:-50}
rows=${4:-100000}
repo=$(cd "$(dirname "$0")/../.." && pwd)
fleet="$build/fleet/vanta-fleet"
report="$build/bench/fleet_report_once"
for needed in "$fleet" "$report"; do
  [ -x "$needed" ] || { echo "build $needed first (ninja vanta-fleet fleet_report_once)" >&2; exit 1; }
done

root=$(mktemp -d)
cleanup() {
  set +e
  [ -d "$root/mariadb" ] && sh "$repo/tests/support/mariadb_server.sh" stop "$root/mariadb"
  rm -rf "$root"
}
trap cleanup EXIT
now() { date +%s%N; }
milliseconds() { echo "scale=1; $1 / 1000000" | bc -l; }

sh "$repo/tests/support/mariadb_server.sh" start "$root/mariadb" >/dev/null
# shellcheck disable=SC1091
. "$root/mariadb/mariadb.env"
sql() { mariadb --no-defaults -uroot --socket="$socket" "$@"; }
sql <<SQL
SET GLOBAL max_connections = 1000;
CREATE DATABASE frota CHARACTER SET latin1;
CREATE USER 'loja'@'%' IDENTIFIED BY 'loja-bench';
SQL
sql frota <"$repo/fleet/atualizacoes.sql"
sql -e "GRANT INSERT ON frota.atualizacoes TO 'loja'@'%';"

# --- 1. Reports, AT_ONCE at a time, then one at a time.
percentiles() {
  sort -n "$1" | awk '{ v[NR] = $1; s += $1 }
    END { printf "median %.1f ms, 95th percentile %.1f ms, worst %.1f ms, mean %.1f ms\n",
          v[int((NR + 1) / 2)] / 1000, v[int(NR * 0.95)] / 1000, v[NR] / 1000, s / NR / 1000 }'
}
export VANTA_CATALOGUE_PASSWORD=loja-bench
start=$(now)
seq 1 "$runs" | xargs -P "$at_once" -I{} "$report" "$port" frota loja "Loja {}" >"$root/together" 2>"$root/errors" || true
together=$(( $(now) - start ))
stored=$(sql -N frota -e "SELECT COUNT(*) FROM atualizacoes")
echo "$runs reports, $at_once at a time: $(milliseconds "$together") ms in all, $stored rows stored," \
  "$(( runs - $(wc -l <"$root/together") )) failed"
echo "  reporting cost per run: $(percentiles "$root/together")"
for i in $(seq 1 100); do "$report" "$port" frota loja "Loja alone $i"; done >"$root/alone"
echo "100 reports one at a time: $(percentiles "$root/alone")"
unset VANTA_CATALOGUE_PASSWORD

# --- 2. vanta-fleet over ROWS reports.
sql frota <<SQL
TRUNCATE atualizacoes;
INSERT INTO atualizacoes (relatorio, loja, maquina, pasta, inicio, fim, modo, resultado, codigo_saida, publicacao,
                          bytes, programas, bancos, erro)
SELECT MD5(seq), CONCAT('Loja ', LPAD(seq MOD 1000, 4, '0')), 'CAIXA-01', 'C:\\\\Tecelo',
       '2026-09-05 03:00:00' + INTERVAL (seq DIV 1000) DAY + INTERVAL (seq MOD 1000) SECOND,
       '2026-09-05 03:01:00' + INTERVAL (seq DIV 1000) DAY + INTERVAL (seq MOD 1000) SECOND,
       'sem-janela', r.resultado, IF(r.resultado = 'sucesso', 0, 1), 1 + (seq DIV 1000) DIV 10, 8388608,
       'Tecelo.exe 2026.12', 'LOJA LUMOFILIAIS 0105',
       IF(r.resultado IN ('tente-denovo', 'contactar', 'bloqueado'),
          CONCAT('Falha na execução ', seq, ': conexão recusada.'), NULL)
FROM (SELECT seq, CASE WHEN seq MOD 97 = 0 THEN 'tente-denovo' WHEN seq MOD 89 = 0 THEN 'contactar'
                       WHEN seq MOD 83 = 0 THEN 'bloqueado' WHEN seq MOD 13 = 0 THEN 'aguardando'
                       ELSE 'sucesso' END AS resultado
      FROM seq_0_to_$((rows - 1))) r;
SQL
sql frota -e "ANALYZE TABLE atualizacoes" >/dev/null
last_day=$(sql -N frota -e "SELECT DATE_FORMAT(MAX(fim), '%Y-%m-%dT23:00:00Z') FROM atualizacoes")
echo "vanta-fleet over $(sql -N frota -e "SELECT COUNT(*) FROM atualizacoes") rows" \
  "($(sql -N frota -e "SELECT COUNT(DISTINCT loja) FROM atualizacoes") stores), best of 3:"
export VANTA_CATALOGUE_PASSWORD="$password"
time_fleet() {
  local name=$1 best= start took
  shift
  for _ in 1 2 3; do
    start=$(now)
    "$fleet" --port "$port" --database frota --user "$user" "$@" >"$root/out"
    took=$(( $(now) - start ))
    [ -z "$best" ] || [ "$took" -lt "$best" ] && best=$took
  done
  echo "  $name: $(milliseconds "$best") ms: $(head -c 200 "$root/out" | head -n 1)"
}
time_fleet "whole table" 
time_fleet "--falhas" --falhas
time_fleet "--loja" --loja "Loja 0042"
time_fleet "--html (14 days)" --html "$root/frota.html" --agora "$last_day"
