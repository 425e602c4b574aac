#!/usr/bin/env bash
# The real program under Xvfb, driven as a person would (xdotool), on the demo
# installation; checked by what it leaves on disk and in the databases. The
# screenshots stay in ARTIFACTS.
#   xvfb_update_test.sh BUILD ARTIFACTS
set -uo pipefail
build=$(cd "${1:?usage: xvfb_update_test.sh BUILD ARTIFACTS}" && pwd)
artifacts=${2:?ARTIFACTS missing}
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/app/xvfb_session.sh
. "$repo/tests/app/xvfb_session.sh"

isql_value() {  # DATABASE QUERY -> the first value
  printf 'SET LIST ON;\n%s\n' "$2" | isql-fb -q -user ROOT "$1" 2>&1 | awk 'NF >= 2 { print $2; exit }'
}

start_demo
start_display
start_program
rm -rf "$artifacts"
bash "$repo/scripts/drive_update.sh" "$artifacts" 180
driven=$?
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
check "the driver went through every stage" test "$driven" -eq 0
check "the program ended after \"&Sair\"" bash -c "! kill -0 $app_pid 2>/dev/null"
app_pid=

# The run waits for the archiver; this only allows for a slow disk.
for _ in $(seq 50); do contains "$work/Tecelo.exe" "versao 2" && break; sleep 0.2; done
check "the branch program was replaced from Tecelo.rar" contains "$work/Tecelo.exe" "Tecelo (loja) versao 2"
check "the previous program was kept as Tecelo.old" contains "$work/Tecelo.old" "vers"
check "the archive stays as the local copy" test -f "$work/Tecelo.rar"
check "the other file of the folder was fetched" test -f "$work/LEIAME.TXT"
check "fetched files carry the server's time" \
  test "$(date -r "$work/LEIAME.TXT" '+%Y-%m-%d %H:%M')" = "$VANTA_DEMO_RELEASE_TIME"
check "the head-office program was not touched" contains "$work/Matriz/TeceloLoja.exe" "matriz vers"
check "nothing of the other folders was fetched" bash -c "! ls '$work' | grep -q -E 'Grupex|TeceloF|Pagora'"
check "the branch database reached version 0002" test "$(isql_value "$work/../Dados/LOJA.FDB" 'select versao from versao;')" = "0002"
check "the branch database got the scripts' tables" \
  test "$(isql_value "$work/../Dados/LOJA.FDB" 'select count(*) from tamanhos;')" = "2"
check "the head-office database reached version 0001" \
  test "$(isql_value "$work/../Dados/MATRIZ.FDB" 'select versao from versao;')" = "0001"
check "no failed script was saved" bash -c "! ls '$work' | grep -q -i '^SCRIPT_ERRO'"
check "a screenshot of the final window was kept" test -s "$artifacts/05-final.png"
# The run's record in the installation folder.
check "the run log has the window's start" grep -q ' inicio versao=.* modo=janela' "$work/VantaUpdate.log"
check "the run log has the installation found" grep -q ' instalacao tipo=loja' "$work/VantaUpdate.log"
check "the run log ends with the outcome" grep -q ' fim resultado=sucesso' "$work/VantaUpdate.log"
check "no password reached the run log" bash -c "! grep -q -e lumo2026 '$work/VantaUpdate.log'"
# A signed publication over FTP over TLS (the demo publishes with
# vanta-publish and sets UpdatePublicKey, FtpTls and FtpCaFile): the manifest
# and its signature are fetched besides the files and stay out of the working
# folder; the session was secured before the login.
check "the publication on the server is signed" test -s "$root/ftp/lumo/release.manifest.minisig"
check "no manifest or signature became a file of the working folder" \
  bash -c "! ls '$work' | grep -q -i -e 'minisig' -e 'manifest'"
check "the manifest and its signature were fetched besides the files" \
  test "$(grep -c '^RETR$' "$root/ftp.commands")" -ge 4
check "TLS was set up before the user name was sent" \
  test "$(grep -m 4 -E '^(AUTH|PBSZ|PROT|USER)$' "$root/ftp.commands" | tr '\n' ' ')" = "AUTH PBSZ PROT USER "
check "no password was sent before TLS" \
  test "$(grep -n -m 1 '^PASS$' "$root/ftp.commands" | cut -d: -f1)" -gt "$(grep -n -m 1 '^PROT$' "$root/ftp.commands" | cut -d: -f1)"

finish
