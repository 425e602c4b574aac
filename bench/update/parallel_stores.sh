#!/usr/bin/env bash
# Many stores updated at once against one update server and one catalogue.
#   bench/update/parallel_stores.sh BUILD [STORES] [RELEASE_MIB] [setup-only]
# Starts one vsftpd (plain FTP, anonymous login, the release as the demo
# publishes it) and one MariaDB catalogue (the demo's released scripts and
# payroll companies) on loopback, makes STORES + 1 single-store installations
# (default 50 + 1), each with its own folder, prefix and embedded Firebird
# databases, then runs "VantaUpdate --unattended --yes" in one of them alone
# and in the other STORES all at once. Prints the time alone, the total time
# of the parallel runs, the failures (a status other than 0, or a program
# that is not the new release afterwards; must be 0) and the ratio of the
# parallel total to the run alone. RELEASE_MIB (default 8) pads the store
# program of the release to that size. With "setup-only" it stops after the
# servers have started and the installations are made and checked.
set -euo pipefail

build=$(cd "${1:?usage: parallel_stores.sh BUILD [STORES] [RELEASE_MIB] [setup-only]}" && pwd)
stores=${2:-50}
release_mib=${3:-8}
mode=${4:-run}
repo=$(cd "$(dirname "$0")/../.." && pwd)
program="$build/app/VantaUpdate"
for needed in "$program" "$build/tools/WinRAR.exe" "$build/tools/make_rar4"; do
  [ -x "$needed" ] || { echo "build $needed first (ninja VantaUpdate winrar_stand_in make_rar4)" >&2; exit 1; }
done
command -v /usr/sbin/vsftpd >/dev/null || { echo "vsftpd is missing: run scripts/setup.sh" >&2; exit 1; }

root=$(mktemp -d)
ftp_pid=
cleanup() {
  set +e
  if [ -n "$ftp_pid" ]; then
    kill "$ftp_pid" 2>/dev/null
    wait "$ftp_pid" 2>/dev/null
  fi
  [ -d "$root/mariadb" ] && sh "$repo/tests/support/mariadb_server.sh" stop "$root/mariadb"
  rm -rf "$root"
}
trap cleanup EXIT
export FIREBIRD_LOCK="$root/firebird-lock"
mkdir -p "$FIREBIRD_LOCK" "$root/files" "$root/template"

# shellcheck source=scripts/demo_catalogue.sh
. "$repo/scripts/demo_catalogue.sh"
free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
now() { date +%s%N; }
seconds() { echo "scale=3; $1 / 1000000000" | bc -l; }

# --- The catalogue: released scripts, the FTP password, the payroll companies.
sh "$repo/tests/support/mariadb_server.sh" start "$root/mariadb"
# shellcheck disable=SC1091
. "$root/mariadb/mariadb.env"
ftp_password=lumo2026
make_demo_catalogue "$socket" "$ftp_password"
# Every store holds a connection to the catalogue at once.
mariadb --no-defaults -uroot --socket="$socket" <<SQL
SET GLOBAL max_connections = 1000;
SQL

# --- The release on the update server, stamped three days ago at 10:00.
ftp="$root/ftp"
mkdir -p "$ftp"/lumo/{grupex/Arquivos_dlls,grupex/NFe,matriz,filiais,fabrica,folha} "$root/empty"
{ printf 'Tecelo (loja) versao 2\r\n'; head -c $((release_mib * 1024 * 1024)) /dev/urandom; } >"$root/files/Tecelo.exe"
printf 'Tecelo matriz versao 2\r\n' >"$root/files/TeceloLoja.exe"
"$build/tools/make_rar4" "$ftp/lumo/filiais/Tecelo.rar" "Tecelo.exe=$root/files/Tecelo.exe"
"$build/tools/make_rar4" "$ftp/lumo/matriz/TeceloLoja.rar" "TeceloLoja.exe=$root/files/TeceloLoja.exe"
printf 'Novidades da vers\xe3o 2\r\n' >"$ftp/lumo/filiais/LEIAME.TXT"
find "$ftp/lumo" -mindepth 2 -exec touch -d "$(date -d '3 days ago 10:00' '+%Y-%m-%d %H:%M')" {} +
chmod -R a+rX "$ftp"

# --- The update server: vsftpd, anonymous (the stores log in as "anonymous"
# with the catalogue's password, which vsftpd takes as any other).
ftp_port=$(free_port)
cat >"$root/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$ftp_port
background=NO
run_as_launching_user=YES
anonymous_enable=YES
anon_root=$ftp
local_enable=NO
write_enable=NO
seccomp_sandbox=NO
secure_chroot_dir=$root/empty
pasv_enable=YES
use_localtime=YES
max_clients=0
max_per_ip=0
CONF
/usr/sbin/vsftpd "$root/vsftpd.conf" >"$root/vsftpd.log" 2>&1 &
ftp_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$ftp_port") 2>/dev/null && break
  sleep 0.1
done
curl -s --max-time 10 "ftp://anonymous:$ftp_password@127.0.0.1:$ftp_port/lumo/filiais/" >"$root/listing" ||
  { echo "vsftpd did not serve the release; see $root/vsftpd.log" >&2; cat "$root/vsftpd.log" >&2; exit 1; }
grep -q Tecelo.rar "$root/listing" || { echo "the release is not listed by vsftpd" >&2; exit 1; }

# --- One installation's databases, made once and copied to every store.
make_database() {  # FILE SQL
  isql-fb -q -user ROOT >"$root/files/isql.log" 2>&1 <<SQL
SET SQL DIALECT 1;
CREATE DATABASE '$1' PAGE_SIZE 4096 DEFAULT CHARACTER SET WIN1252;
$2
COMMIT;
SQL
}
make_database "$root/template/LOJA.FDB" "CREATE TABLE CLIENTES (ID INTEGER NOT NULL, NOME VARCHAR(60));"
make_database "$root/template/MATRIZ.FDB" "CREATE TABLE TOTAL_FAT (MES INTEGER, VALOR DOUBLE PRECISION);"

make_store() {  # NUMBER -> the store's folder under $root/stores
  local store="$root/stores/$1" prefix work
  prefix="$store/prefix"
  work="$prefix/drive_c/Lumo"
  mkdir -p "$work/Matriz" "$prefix/drive_c/Dados" "$prefix/drive_c/Program Files/winrar"
  printf 'Tecelo (loja) vers\xe3o 1\r\n' >"$work/Tecelo.exe"
  printf 'Tecelo matriz vers\xe3o 1\r\n' >"$work/Matriz/TeceloLoja.exe"
  printf '[BANCO DADOS] LOJA\r\nEmpresa=Loja %s\r\n' "$1" >"$work/Tecelo.INI"
  cp "$root/template/LOJA.FDB" "$root/template/MATRIZ.FDB" "$prefix/drive_c/Dados/"
  cp "$build/tools/WinRAR.exe" "$prefix/drive_c/Program Files/winrar/WinRAR.exe"
  cat >"$prefix/system.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]
"ProgramFilesDir"="C:\\\\Program Files"

[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]
"UpdateServer"="127.0.0.1"
"UpdateServerPort"=dword:$(printf '%08x' "$ftp_port")
"FtpUser"="anonymous"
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
}
for n in $(seq 0 "$stores"); do make_store "$n"; done

made=0
for n in $(seq 0 "$stores"); do
  store="$root/stores/$n/prefix"
  [ -s "$store/system.reg" ] && [ -s "$store/drive_c/Dados/LOJA.FDB" ] && [ -s "$store/drive_c/Dados/MATRIZ.FDB" ] &&
    [ -x "$store/drive_c/Program Files/winrar/WinRAR.exe" ] && [ -f "$store/drive_c/Lumo/Tecelo.exe" ] &&
    made=$((made + 1))
done
echo "servers: vsftpd on 127.0.0.1:$ftp_port, MariaDB on 127.0.0.1:$port; installations made: $made of $((stores + 1))"
[ "$made" -eq $((stores + 1)) ] || { echo "not every installation was made" >&2; exit 1; }
if [ "$mode" = setup-only ]; then
  # The catalogue answers as the stores will ask it.
  mariadb --no-defaults -u"$user" -p"$password" -h127.0.0.1 -P"$port" -N \
    -e "SELECT COUNT(*) FROM sistema_my.scripts WHERE liberado = 'S'" >"$root/released"
  echo "released scripts in the catalogue: $(cat "$root/released")"
  # The program's own FTP client logs in as the stores will and fetches a file.
  if [ -x "$build/bench/ftp_get_bench" ]; then
    "$build/bench/ftp_get_bench" 127.0.0.1 "$ftp_port" anonymous "$ftp_password" lumo/filiais/Tecelo.rar \
      "$root/fetched.rar" >/dev/null
    cmp -s "$root/fetched.rar" "$ftp/lumo/filiais/Tecelo.rar" || { echo "the client's fetch differs" >&2; exit 1; }
    echo "the program's FTP client fetched the release from vsftpd"
  fi
  exit 0
fi

# --- The runs. Each store: its own prefix, working folder and output.
run_store() {  # NUMBER
  local prefix="$root/stores/$1/prefix"
  local status=0
  (cd "$prefix/drive_c/Lumo" &&
    exec env -u DISPLAY VANTAUPDATE_PREFIX="$prefix" timeout 900 "$program" --unattended --yes \
      >"$root/stores/$1/out" 2>"$root/stores/$1/err") || status=$?
  echo "$status" >"$root/stores/$1/status"
}
updated() {  # NUMBER -> true when the store's program is the new release
  head -c 24 "$root/stores/$1/prefix/drive_c/Lumo/Tecelo.exe" | grep -q 'Tecelo (loja) versao 2'
}

t0=$(now)
run_store 0
t1=$(now)
runs=()
for n in $(seq 1 "$stores"); do
  run_store "$n" &
  runs+=($!)
done
wait "${runs[@]}"  # not a bare wait: the FTP server runs in the background too
t2=$(now)

failures=0
for n in $(seq 0 "$stores"); do
  status=$(cat "$root/stores/$n/status" 2>/dev/null || echo none)
  if [ "$status" != 0 ] || ! updated "$n"; then
    failures=$((failures + 1))
    [ "$failures" -le 3 ] && { echo "store $n: status $status"; head -n 5 "$root/stores/$n/err"; } >&2
  fi
done
alone=$((t1 - t0))
parallel=$((t2 - t1))
printf 'one store alone: %.3f s\n' "$(seconds "$alone")"
printf '%d stores in parallel: %.3f s in all\n' "$stores" "$(seconds "$parallel")"
printf 'failures: %d of %d runs\n' "$failures" "$((stores + 1))"
printf 'ratio parallel total / alone: %.2f (%d stores, release program %d MiB)\n' \
  "$(echo "$parallel / $alone" | bc -l)" "$stores" "$release_mib"
[ "$failures" -eq 0 ]
