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

# The publisher's tool on the demo's server tree and catalogue.
publisher() {  # OPTION... -> $pub_status, $root/pub.out
  (
    # shellcheck disable=SC1091
    . "$root/mariadb/mariadb.env"
    VANTA_CATALOGUE_PASSWORD="$password" "$build/publish/vanta-publish" --port "$port" --user "$user" "$@" \
      "$root/ftp/lumo"
  ) >"$root/pub.out" 2>&1
  pub_status=$?
}
publisher --check --public-key "$root/signing/lumo.pub"
check "the demo's publication passes the publisher's check (was $pub_status)" test "$pub_status" = 0
check "the demo's publication is release 1" grep -q '^Publicação 1 conferida' "$root/pub.out"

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
check "the preview's conclusion is its last line, with totals" \
  grep -q '^Prévia concluída: nada foi alterado. A atualização baixaria [0-9]* arquivos\? (.* bytes), reinstalaria [0-9]* programas\? e aplicaria ' \
  <(tail -n 1 "$root/out")
check "the preview's findings are in the run log" grep -q ' previa texto="Filiais: Tecelo.rar ' "$VANTA_DEMO_WORK/VantaUpdate.log"

run --unattended --yes
check "a whole update ends with 0 (was $status)" test "$status" = 0
check "the store program is the new release" grep -q 'Tecelo (loja) versao 2' "$VANTA_DEMO_WORK/Tecelo.exe"
check "the previous program is kept as a backup" test -f "$VANTA_DEMO_WORK/Tecelo.old"
check "each fetched file has its line on standard output" grep -q 'Tecelo.rar: .* bytes em ' "$root/out"
check "the run log has the file and the installation" \
  bash -c "grep -q ' arquivo nome=Tecelo.rar ' '$VANTA_DEMO_WORK/VantaUpdate.log' && grep -q ' instalado ' '$VANTA_DEMO_WORK/VantaUpdate.log'"
check "the run took publication 1, signed by vanta-publish" \
  grep -q ' publicacao numero=1 .*vanta-release 1 issued .*resultado=aceita' "$VANTA_DEMO_WORK/VantaUpdate.log"

printf 'SCRIPT COM ERRO\r\n' >"$VANTA_DEMO_WORK/SCRIPT_ERRO_DT_01012026.TXT"
before=$(md5sum "$VANTA_DEMO_WORK/Tecelo.exe")
run --sem-janela --confirmo
check "a saved failed script blocks the run with 3 (was $status)" test "$status" = 3
check "the blocked run names the saved script" grep -q 'SCRIPT_ERRO_DT_01012026.TXT' "$root/err"
check "a saved script that names no database is said to" \
  grep -qxF 'O arquivo SCRIPT_ERRO_DT_01012026.TXT não diz de qual banco de dados é o script.' "$root/err"
check "the blocked run touched no program" test "$(md5sum "$VANTA_DEMO_WORK/Tecelo.exe")" = "$before"
rm -f "$VANTA_DEMO_WORK/SCRIPT_ERRO_DT_01012026.TXT"

# The database's rows, as isql-fb prints them.
loja_sql() {
  printf 'SET LIST ON;\n%s\n' "$1" | isql-fb -q -user SYSDBA "$VANTA_DEMO_WORK/../Dados/LOJA.FDB" 2>&1
}

# A preview after the update shows the store database's version and its
# last script runs.
run --sem-janela --previa
check "the preview shows the version of the store database" grep -q '^Banco LOJA: versão atual 0002 (VERSAO)$' "$root/out"
check "the preview shows the last script run with its machine and outcome" \
  grep -q '^Banco LOJA: script 0002 terminado em [0-9/]* [0-9:]* na máquina .*: SUCESSO$' "$root/out"

# A script that fails after two of its statements: the run saves it (2),
# and the next run is blocked (3) and tells support what the database says.
mariadb --no-defaults -uroot --socket="$VANTA_DEMO_MARIADB_SOCKET" sistema_my <<'SQL'
INSERT INTO scripts VALUES ('LUMOFILIAIS', '0004', '2026-12-12',
  'INSERT INTO CORES VALUES (2, ''Verde'');\r\nINSERT INTO CORES VALUES (3, ''Preto'');\r\nINSERT INTO NAO_EXISTE VALUES (1);\r\nINSERT INTO CORES VALUES (4, ''Branco'');', 'S');
SQL
publisher --check --public-key "$(sed -n 2p "$root/signing/lumo.pub")"
check "the check refuses a script released after the publication (was $pub_status)" test "$pub_status" = 1
check "the check names that script and the publication" \
  grep -qF 'Script LUMOFILIAIS 0004 fora do manifesto da publicação 1' "$root/pub.out"
bash "$repo/scripts/demo_installation.sh" publish "$root" "$build" >"$root/pub.out" 2>&1
check "publishing again gives release 2" grep -q '^Publicação 2 gravada em ' "$root/pub.out"
run --unattended --yes
check "a failing script ends the run with 2 (was $status)" test "$status" = 2
check "that run took publication 2" grep -q ' publicacao numero=2 .*resultado=aceita' "$VANTA_DEMO_WORK/VantaUpdate.log"
saved=$(cd "$VANTA_DEMO_WORK" && ls SCRIPT_ERRO_DT_*F-LOJA.TXT 2>/dev/null | head -n 1)
check "the failed script is saved" test -n "$saved"
saved_is_header_and_script() {  # the error header, then the script's lines as run
  [ "$(head -c 14 "$VANTA_DEMO_WORK/$saved")" = "$(printf '/* ERRO: \r\n \r\n')" ] &&
    [ "$(tail -n 7 "$VANTA_DEMO_WORK/$saved")" = "$(printf '%s\r\n' ' ' '.....  */' ' ' \
      "INSERT INTO CORES VALUES (2, 'Verde');" "INSERT INTO CORES VALUES (3, 'Preto');" \
      'INSERT INTO NAO_EXISTE VALUES (1);' "INSERT INTO CORES VALUES (4, 'Branco');")" ]
}
check "the saved script is the error header and the script's lines" saved_is_header_and_script
check "the database kept the two statements before the failure" \
  test "$(loja_sql 'SELECT NOME FROM CORES WHERE ID > 1 ORDER BY ID;' | awk '/^NOME/ {print $2}' | tr '\n' ' ')" = "Verde Preto "
check "the history holds the failed run with its two statements" \
  test "$(loja_sql "SELECT RESULTADO, COMANDOS FROM VERSAO_HISTORICO WHERE VERSAO = '0004';" | awk 'NF == 2 {printf "%s ", $2}')" = "FALHA 2 "

run --sem-janela --confirmo
check "the saved script blocks the run with 3 (was $status)" test "$status" = 3
check "the blocked run names the saved script" grep -q "SALVO: $saved" "$root/err"
check "the blocked run says what was committed" \
  grep -qx 'O script 0004 do banco LOJA falhou: 2 comandos dele foram gravados (VERSAO_HISTORICO), o restante não.' "$root/err"
check "the blocked run says what VERSAO holds" grep -q '^VERSAO do banco LOJA já está em 0004: ' "$root/err"
check "the blocked run tells support what to do" \
  grep -qxF "O suporte deve concluir ou desfazer o restante do script 0004 antes de apagar $saved." "$root/err"
check "the run log has what support was told" \
  grep -q ' suporte texto="O script 0004 do banco LOJA falhou: 2 comandos' "$VANTA_DEMO_WORK/VantaUpdate.log"

# The database cannot be opened: said, the file still named, still 3.
mv "$VANTA_DEMO_WORK/../Dados/LOJA.FDB" "$VANTA_DEMO_WORK/../Dados/LOJA.FDB.fora"
run --sem-janela --confirmo
mv "$VANTA_DEMO_WORK/../Dados/LOJA.FDB.fora" "$VANTA_DEMO_WORK/../Dados/LOJA.FDB"
check "a blocked run whose database does not open still ends with 3 (was $status)" test "$status" = 3
check "it says the database could not be read" grep -q '^Não foi possível ler o banco de dados LOJA (' "$root/err"
check "it still tells support what to do (the version is in the history it could not read)" \
  grep -qxF "O suporte deve concluir ou desfazer o restante do script antes de apagar $saved." "$root/err"
check "the run log of the failed run names the script's version" \
  grep -q ' script .*versao=0004 .*resultado=falhou' "$VANTA_DEMO_WORK/VantaUpdate.log"
rm -f "$VANTA_DEMO_WORK/$saved"

run --unattended
check "without --yes it refuses with 4 (was $status)" test "$status" = 4
check "the refusal says how to confirm" grep -q -- '--yes' "$root/err"

[ "$failures" -eq 0 ] || { echo "--- standard error of the last run:" >&2; cat "$root/err" >&2; exit 1; }
