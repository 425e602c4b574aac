#!/usr/bin/env bash
# A ready-made demo installation with its servers, for the demo and the tests
# that drive the real program.
#   demo_installation.sh start ROOT BUILD [single|multi]
#                                   makes ROOT, starts the catalogue (MariaDB)
#                                   and the update server (FTP), writes
#                                   ROOT/demo.env
#   demo_installation.sh publish ROOT BUILD
#                                   publishes the server's files and the
#                                   catalogue's released scripts again (the
#                                   next release), as after a change
#   demo_installation.sh stop ROOT  stops both servers
# "single" (the default) is a single store: "Tecelo.exe" and "Tecelo.INI" in
# C:\Lumo, whose store database LOJA is a branch, and one payroll-side
# company (alias MATRIZ, a head-office database) listed in MULTFOLHA.
# "multi" is a multi-company installation: "Grupex.exe" in C:\Lumo and the
# companies of MULTLUMO, a branch (C:\Lumo\Loja1, LOJA) and the head office
# (C:\Lumo\Matriz, MATRIZ), plus numbers 25 and 49, which are never taken.
# Either way the release is published as a publisher publishes it
# (vanta-publish: the manifest of the server's files and the catalogue's
# released scripts, signed with a minisign key made here whose public line is
# UpdatePublicKey), and the update server
# speaks FTP over TLS only (FtpTls=required) with a certificate from a demo
# CA (FtpCaFile=C:\Certificados\ca.pem). The FTP server's commands are
# logged, by name only, in ROOT/ftp.commands.
set -euo pipefail

action=${1:?usage: demo_installation.sh start ROOT BUILD | stop ROOT}
root=${2:?ROOT missing}
repo=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=scripts/demo_catalogue.sh
. "$repo/scripts/demo_catalogue.sh"

stop_servers() {
  if [ -f "$root/ftp.pid" ]; then
    kill "$(cat "$root/ftp.pid")" 2>/dev/null || true
    rm -f "$root/ftp.pid"
  fi
  if [ -d "$root/mariadb" ]; then
    sh "$repo/tests/support/mariadb_server.sh" stop "$root/mariadb"
  fi
}

# The publisher's command on the demo's server tree, catalogue and key.
publish_release() {
  # shellcheck disable=SC1091
  . "$root/mariadb/mariadb.env"
  VANTA_CATALOGUE_PASSWORD="$password" "$build/publish/vanta-publish" --host 127.0.0.1 --port "$port" \
    --database sistema_my --user "$user" --secret-key "$root/signing/lumo.key" "$root/ftp/lumo"
}

if [ "$action" = stop ]; then
  stop_servers
  exit 0
fi
build=$(cd "${3:?BUILD missing}" && pwd)
if [ "$action" = publish ]; then
  publish_release
  exit 0
fi
[ "$action" = start ] || { echo "unknown action $action" >&2; exit 2; }
kind=${4:-single}
case "$kind" in single|multi) ;; *) echo "unknown installation kind $kind" >&2; exit 2 ;; esac

prefix="$root/prefix"
work="$prefix/drive_c/Lumo"
data="$prefix/drive_c/Dados"
ftp="$root/ftp"
mkdir -p "$work/Matriz" "$work/Loja1" "$data" "$root/firebird-lock" "$root/files" \
  "$prefix/drive_c/Program Files/winrar" "$ftp"/lumo/{grupex/Arquivos_dlls,grupex/NFe,matriz,filiais,fabrica,folha}
export FIREBIRD_LOCK="$root/firebird-lock"

# Installed programs (the previous release) and the store's settings.
printf 'Tecelo matriz vers\xe3o 1\r\n' >"$work/Matriz/TeceloLoja.exe"
if [ "$kind" = single ]; then
  printf 'Tecelo (loja) vers\xe3o 1\r\n' >"$work/Tecelo.exe"
  printf '[BANCO DADOS] LOJA\r\nEmpresa=Loja Centro\r\n' >"$work/Tecelo.INI"
else
  printf 'Grupex vers\xe3o 1\r\n' >"$work/Grupex.exe"
  printf 'Tecelo (loja) vers\xe3o 1\r\n' >"$work/Loja1/Tecelo.exe"
fi
cp "$build/tools/WinRAR.exe" "$prefix/drive_c/Program Files/winrar/WinRAR.exe"

# Company databases (dialect 1, owned by the user the updater connects as).
make_database() {  # FILE SQL
  rm -f "$1"
  isql-fb -q -user ROOT >"$root/files/isql.log" 2>&1 <<SQL
SET SQL DIALECT 1;
CREATE DATABASE '$1' PAGE_SIZE 4096 DEFAULT CHARACTER SET WIN1252;
$2
COMMIT;
SQL
}
make_database "$data/LOJA.FDB" "CREATE TABLE CLIENTES (ID INTEGER NOT NULL, NOME VARCHAR(60));"
make_database "$data/MATRIZ.FDB" "CREATE TABLE TOTAL_FAT (MES INTEGER, VALOR DOUBLE PRECISION);"

# The update server's files: the new release, stamped three days ago at
# 10:00 (recent, so the server lists the time of day and not the year).
release_time=$(date -d '3 days ago 10:00' '+%Y-%m-%d %H:%M')
new_exe() {  # NAME TEXT
  printf '%s\r\n' "$2" >"$root/files/$1"
}
new_exe Tecelo.exe "Tecelo (loja) versao 2"
new_exe TeceloLoja.exe "Tecelo matriz versao 2"
new_exe TeceloF.exe "Tecelo fabrica versao 2"
new_exe Pagora.exe "Pagora versao 2"
new_exe Grupex.exe "Grupex versao 2"
rar() { "$build/tools/make_rar4" "$@"; }
rar "$ftp/lumo/filiais/Tecelo.rar" "Tecelo.exe=$root/files/Tecelo.exe"
rar "$ftp/lumo/matriz/TeceloLoja.rar" "TeceloLoja.exe=$root/files/TeceloLoja.exe"
rar "$ftp/lumo/fabrica/TeceloF.rar" "TeceloF.exe=$root/files/TeceloF.exe"
rar "$ftp/lumo/folha/Pagora.rar" "Pagora.exe=$root/files/Pagora.exe"
rar "$ftp/lumo/grupex/Grupex.rar" "Grupex.exe=$root/files/Grupex.exe"
printf 'Novidades da vers\xe3o 2\r\n' >"$ftp/lumo/filiais/LEIAME.TXT"

# The publisher's key pair (without a password, made for this demo).
mkdir -p "$root/signing"
rm -f "$root/signing/lumo.key" "$root/signing/lumo.pub"
minisign -G -W -p "$root/signing/lumo.pub" -s "$root/signing/lumo.key" >/dev/null
public_key=$(sed -n 2p "$root/signing/lumo.pub")
find "$ftp/lumo" -mindepth 2 -exec touch -d "$release_time" {} +

# The update server's certificate, from a CA of the demo's own; the store
# trusts that CA through FtpCaFile.
sh "$repo/tests/support/make_test_certs.sh" "$root/tls" >/dev/null
mkdir -p "$prefix/drive_c/Certificados"
cp "$root/tls/ca.pem" "$prefix/drive_c/Certificados/ca.pem"

# The catalogue and the payroll companies on a MariaDB server of their own.
sh "$repo/tests/support/mariadb_server.sh" start "$root/mariadb"
# shellcheck disable=SC1091
. "$root/mariadb/mariadb.env"
ftp_password=lumo2026
make_demo_catalogue "$socket" "$ftp_password"
# The release: the server's files and the released scripts, signed as one.
publish_release
# The multi-company companies, for "demo.sh multi".
mariadb --no-defaults -uroot --socket="$socket" <<SQL
CREATE DATABASE sismult CHARACTER SET latin1;
CREATE TABLE sismult.EMPRESAS LIKE sismult_folha.EMPRESAS;
INSERT INTO sismult.EMPRESAS VALUES
 (1, 'C:\\\\Lumo\\\\Loja1\\\\', 'Tecelo.exe', 'LOJA', 'N'),
 (25, 'C:\\\\Lumo\\\\Velha', 'Tecelo.exe', 'LOJA', 'N'),
 (30, 'C:\\\\Lumo\\\\Matriz', 'TeceloLoja.exe', 'MATRIZ', 'N'),
 (49, 'C:\\\\Lumo\\\\Teste', 'Tecelo.exe', 'LOJA', 'N');
SQL

# The update server.
VANTA_FTP_COMMAND_LOG="$root/ftp.commands" /usr/bin/python3 "$repo/tests/support/ftp_server.py" \
  "$ftp" ftpuser "$ftp_password" 0 0 "$root/tls/server.pem" "$root/tls/server.key" \
  >"$root/ftp.port" 2>"$root/ftp.log" &
echo $! >"$root/ftp.pid"
for _ in $(seq 100); do [ -s "$root/ftp.port" ] && break; sleep 0.1; done
ftp_port=$(head -n 1 "$root/ftp.port")
[ -n "$ftp_port" ] || { echo "the FTP server did not start; see $root/ftp.log" >&2; stop_servers; exit 1; }

# The Windows machine: registry, settings and aliases.
cat >"$prefix/system.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]
"ProgramFilesDir"="C:\\\\Program Files"

[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]
"UpdateServer"="127.0.0.1"
"UpdateServerPort"=dword:$(printf '%08x' "$ftp_port")
"FtpUser"="ftpuser"
"UpdatePublicKey"="$public_key"
"FtpTls"="required"
"FtpCaFile"="C:\\\\Certificados\\\\ca.pem"
"CatalogueUser"="$(scramble 1 "$user")"
"CataloguePassword"="$(scramble 1 "$password")"
"MultiCompanyUser"="$user"
"MultiCompanyPassword"="$password"
REG
printf 'Windows Registry Editor Version 5.00\n' >"$prefix/user.reg"
cat >"$prefix/aliases.ini" <<INI
[Check]
TYPE=MYSQL
SERVER NAME=127.0.0.1
PORT=$port
DATABASE NAME=sistema_my

$([ "$kind" = multi ] && printf '[MULTLUMO]\nTYPE=MYSQL\nSERVER NAME=127.0.0.1\nPORT=%s\nDATABASE NAME=sismult\n\n' "$port")
[MULTFOLHA]
TYPE=MYSQL
SERVER NAME=127.0.0.1
PORT=$port
DATABASE NAME=sismult_folha

[LOJA]
TYPE=INTRBASE
SERVER NAME=C:\\Dados\\LOJA.FDB

[MATRIZ]
TYPE=INTRBASE
SERVER NAME=C:\\Dados\\MATRIZ.FDB
INI

cat >"$root/demo.env" <<ENV
VANTAUPDATE_PREFIX=$prefix
VANTA_DEMO_WORK=$work
VANTA_DEMO_KIND=$kind
FIREBIRD_LOCK=$root/firebird-lock
VANTA_DEMO_FTP_PORT=$ftp_port
VANTA_DEMO_MARIADB_SOCKET=$socket
VANTA_DEMO_RELEASE_TIME="$release_time"
ENV
