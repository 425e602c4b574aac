#!/usr/bin/env bash
# The update run on a slow link, side by side with curl and lftp.
#   bench/slow_link/run_slow_link_bench.sh BUILD [FILE_MIB, default 16] [RATE, default 8mbit]
# Needs root: it makes its own network namespace with a veth pair, limits
# both ends with "tc qdisc ... tbf" to RATE (this kernel has no netem, so no
# delay is added: round trips are counted instead of timed), and starts
# vsftpd inside it (anonymous, fixed passive ports, every command logged
# with log_ftp_protocol) serving a tree of the five program folders: small
# files in each, and in "filiais" a file of FILE_MIB MiB, published with
# vanta-publish (a minisign key made here, a catalogue of its own on a
# MariaDB server started for it). It measures:
#  a. a transfer cut at 90% (the process killed), then a run: the bytes the
#     server sent for the second run (its veth's count, and vsftpd's
#     transfer log), beside "curl -C -" after the same cut;
#  b. a run with nothing to fetch: the commands the server received and the
#     wall time, beside "lftp -c 'mirror --only-newer'" on the same tree;
#  c. a release that changes 1% of a 50 MiB program in one region, in a
#     stored RAR archive: the patch's size against the archive's, and the
#     run that fetches and applies it beside a run that fetches the archive
#     whole (both install the program);
# and prints them as a table. lftp is installed with apt-get when missing.
# Namespace, links and processes are removed on exit.
set -euo pipefail

build=$(cd "${1:?usage: run_slow_link_bench.sh BUILD [FILE_MIB] [RATE]}" && pwd)
mib=${2:-16}
rate=${3:-8mbit}
repo=$(cd "$(dirname "$0")/../.." && pwd)
run="$build/bench/slow_link_run"
for needed in "$run" "$build/publish/vanta-publish" "$build/tools/make_rar4" "$build/tools/WinRAR.exe"; do
  [ -x "$needed" ] || {
    echo "build $needed first (ninja slow_link_run vanta-publish make_rar4 winrar_stand_in)" >&2
    exit 1
  }
done
command -v minisign >/dev/null || { echo "minisign is missing: run scripts/setup.sh" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "the benchmark makes a network namespace: run it as root" >&2; exit 1; }
[ -x /usr/sbin/vsftpd ] || { echo "vsftpd is missing: run scripts/setup.sh" >&2; exit 1; }
if ! command -v lftp >/dev/null; then
  apt-get install -y -q lftp >/dev/null 2>&1 || { apt-get update -q >/dev/null && apt-get install -y -q lftp >/dev/null; }
fi

net=$(($$ % 200 + 20))
ns="vanta_slow_$$"
host_if="vsl$$h"
peer_if="vsl$$p"
host_ip="10.213.$net.1"
server_ip="10.213.$net.2"
work=$(mktemp -d)
ftp_pid=
client_pid=

cleanup() {
  set +e
  for pid in $client_pid $ftp_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  ip netns del "$ns" 2>/dev/null
  ip link del "$host_if" 2>/dev/null
  [ -d "$work/mariadb" ] && sh "$repo/tests/support/mariadb_server.sh" stop "$work/mariadb"
  rm -rf "$work"
}
trap cleanup EXIT

# --- The link: a veth pair, the server's end in its own namespace, both
# ends limited to $rate.
ip netns add "$ns"
ip link add "$host_if" type veth peer name "$peer_if"
ip link set "$peer_if" netns "$ns"
ip addr add "$host_ip/24" dev "$host_if"
ip link set "$host_if" up
ip netns exec "$ns" ip addr add "$server_ip/24" dev "$peer_if"
ip netns exec "$ns" ip link set "$peer_if" up
ip netns exec "$ns" ip link set lo up
tc qdisc add dev "$host_if" root tbf rate "$rate" burst 16kb latency 100ms
ip netns exec "$ns" tc qdisc add dev "$peer_if" root tbf rate "$rate" burst 16kb latency 100ms

# --- The tree: the five program folders, stamped three days ago.
ftp="$work/ftp"
folders=(grupex matriz filiais fabrica folha)
# Every folder's files go to the one working folder of the store: their
# names differ.
for folder in "${folders[@]}"; do
  mkdir -p "$ftp/lumo/$folder"
  for n in 1 2 3 4 5 6; do head -c $((n * 3000)) /dev/urandom >"$ftp/lumo/$folder/${folder}_$n.dll"; done
  printf 'Novidades de %s\r\n' "$folder" >"$ftp/lumo/$folder/LEIAME_$folder.TXT"
done
big="$ftp/lumo/filiais/programa.bin"
head -c $((mib * 1024 * 1024)) /dev/urandom >"$big"
size=$(stat -c %s "$big")
find "$ftp/lumo" -mindepth 1 -exec touch -d "$(date -d '3 days ago 10:00' '+%Y-%m-%d %H:%M')" {} +

# --- The publication, signed with a key made here; the catalogue's released
# scripts are the demo's.
# shellcheck source=scripts/demo_catalogue.sh
. "$repo/scripts/demo_catalogue.sh"
sh "$repo/tests/support/mariadb_server.sh" start "$work/mariadb" >/dev/null
# shellcheck disable=SC1091
. "$work/mariadb/mariadb.env"
make_demo_catalogue "$socket" bench
minisign -G -W -p "$work/lumo.pub" -s "$work/lumo.key" >/dev/null
# Every publication keeps its files for the patches of the next.
publish() {
  VANTA_CATALOGUE_PASSWORD="$password" "$build/publish/vanta-publish" --host 127.0.0.1 --port "$port" \
    --database sistema_my --user "$user" --secret-key "$work/lumo.key" --earlier "$work/earlier" "$ftp/lumo" >/dev/null
  chmod -R a+rX "$ftp"
}
publish
key=$(sed -n 2p "$work/lumo.pub")
mkdir -p "$work/empty"

# --- The server: vsftpd in the namespace, every command and transfer logged.
cat >"$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=$server_ip
listen_port=21
background=NO
run_as_launching_user=YES
anonymous_enable=YES
anon_root=$ftp
no_anon_password=YES
local_enable=NO
write_enable=NO
seccomp_sandbox=NO
secure_chroot_dir=$work/empty
pasv_enable=YES
pasv_address=$server_ip
pasv_min_port=40000
pasv_max_port=40099
use_localtime=YES
xferlog_enable=YES
xferlog_std_format=NO
log_ftp_protocol=YES
vsftpd_log_file=$work/vsftpd.log
max_clients=0
max_per_ip=0
CONF
ip netns exec "$ns" /usr/sbin/vsftpd "$work/vsftpd.conf" >"$work/vsftpd.out" 2>&1 &
ftp_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/$server_ip/21") 2>/dev/null && break
  sleep 0.1
done
curl -s --max-time 20 "ftp://anonymous:bench@$server_ip/lumo/filiais/" | grep -q programa.bin ||
  { echo "vsftpd does not serve the tree" >&2; cat "$work/vsftpd.out" >&2; exit 1; }

now() { date +%s%N; }
seconds() { echo "scale=3; $1 / 1000000000" | bc -l; }
server_sent() { ip netns exec "$ns" cat "/sys/class/net/$peer_if/statistics/tx_bytes"; }
log_lines() { wc -l <"$work/vsftpd.log"; }
# The commands the server received after line $1 of its log.
commands_after() { tail -n +$(($1 + 1)) "$work/vsftpd.log" | grep -c 'FTP command:' || true; }
# The bytes of the last download vsftpd logged.
last_download() { grep 'OK DOWNLOAD' "$work/vsftpd.log" | tail -n1 | sed -E 's/.*, ([0-9]+) bytes.*/\1/'; }

# Waits until $1 holds 90% of the big file, then kills process $2.
cut_at_90() {
  local file=$1 pid=$2
  until [ -f "$file" ] && [ "$(stat -c %s "$file")" -ge $((size * 9 / 10)) ]; do
    kill -0 "$pid" 2>/dev/null || { echo "the transfer ended before the cut" >&2; exit 1; }
    sleep 0.02
  done
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  client_pid=
}

# --- The program's side: a store whose working folder is the current folder.
store="$work/store"
mkdir -p "$store/prefix/drive_c/Lumo" "$store/prefix/drive_c/Program Files/winrar"
cp "$build/tools/WinRAR.exe" "$store/prefix/drive_c/Program Files/winrar/"
program_exec() {  # FOLDER...: becomes the run (call it in a subshell)
  cd "$store/prefix/drive_c/Lumo"
  VANTAUPDATE_PREFIX="$store/prefix" exec "$run" "$server_ip" 21 anonymous bench "$key" "$@" >>"$work/runs.out" 2>&1
}
program() { (program_exec "$@"); }

# a. The cut at 90% and the run after it.
(program_exec filiais) &
client_pid=$!
cut_at_90 "$store/prefix/drive_c/Lumo/programa.bin.baixando" "$client_pid"
held=$(stat -c %s "$store/prefix/drive_c/Lumo/programa.bin.baixando")
before=$(server_sent)
program filiais || { echo "the run after the cut failed" >&2; cat "$work/runs.out" >&2; exit 1; }
ours_bytes=$(($(server_sent) - before))
ours_payload=$(last_download)
cmp -s "$big" "$store/prefix/drive_c/Lumo/programa.bin" || { echo "the program's file differs" >&2; exit 1; }

mkdir -p "$work/curl"
curl -s -o "$work/curl/programa.bin" "ftp://anonymous:bench@$server_ip/lumo/filiais/programa.bin" &
client_pid=$!
cut_at_90 "$work/curl/programa.bin" "$client_pid"
curl_held=$(stat -c %s "$work/curl/programa.bin")
before=$(server_sent)
curl -s -C - -o "$work/curl/programa.bin" "ftp://anonymous:bench@$server_ip/lumo/filiais/programa.bin"
curl_bytes=$(($(server_sent) - before))
curl_payload=$(last_download)
cmp -s "$big" "$work/curl/programa.bin" || { echo "curl's file differs" >&2; exit 1; }

# b. Nothing to fetch: a run that brings every folder (and lftp's first
# mirror), then the runs measured.
program "${folders[@]}" || { echo "the full run failed" >&2; cat "$work/runs.out" >&2; exit 1; }
mirror="open -u anonymous,bench ftp://$server_ip; set net:max-retries 1; mirror --only-newer lumo $work/lftp/lumo"
mkdir -p "$work/lftp"
lftp -c "$mirror" >/dev/null
nothing_to_fetch() {  # "program" or "lftp": one run, which must change nothing
  if [ "$1" = program ]; then
    program "${folders[@]}" || { echo "the run with nothing to fetch failed" >&2; cat "$work/runs.out" >&2; exit 1; }
  else
    lftp -c "$mirror" >/dev/null
  fi
}
# The commands of one run after line $1 of the log, as one line.
command_line() {
  tail -n +$(($1 + 1)) "$work/vsftpd.log" | grep 'FTP command:' |
    sed -E -e 's/.*FTP command: Client "[^"]*", "([^"]*)".*/\1/' -e 's/^PASS .*/PASS/' | paste -sd' '
}
# Median wall time of $rounds runs, taking turns, and the commands of the last.
rounds=5
ours_times=()
lftp_times=()
for _ in $(seq "$rounds"); do
  mark=$(log_lines)
  t0=$(now)
  nothing_to_fetch program
  ours_times+=($(($(now) - t0)))
  ours_commands=$(commands_after "$mark")
  ours_log=$(command_line "$mark")
  mark=$(log_lines)
  t0=$(now)
  nothing_to_fetch lftp
  lftp_times+=($(($(now) - t0)))
  lftp_commands=$(commands_after "$mark")
  lftp_log=$(command_line "$mark")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

# c. A release that changes 1% of a 50 MiB program in one region, in a stored
# RAR archive in "fabrica": the store that has the earlier archive fetches
# the patch, one without it the whole archive. Both runs install the program.
program_mib=50
head -c $((program_mib * 1024 * 1024)) /dev/urandom >"$work/TeceloF.v1"
cp "$work/TeceloF.v1" "$work/TeceloF.v2"
region=$((program_mib * 1024 * 1024 / 100))
head -c "$region" /dev/urandom | dd of="$work/TeceloF.v2" bs=1M seek=20 conv=notrunc status=none
archive="$ftp/lumo/fabrica/TeceloF.rar"
"$build/tools/make_rar4" "$archive" "TeceloF.exe=$work/TeceloF.v1"
publish
# The store that ran release 1 kept its archive (a run would have fetched it:
# it is put in place here to spare the link 50 MiB).
cp "$archive" "$store/prefix/drive_c/Lumo/TeceloF.rar"
printf 'TeceloF versao 0\r\n' >"$store/prefix/drive_c/Lumo/TeceloF.exe"
"$build/tools/make_rar4" "$archive" "TeceloF.exe=$work/TeceloF.v2"
publish
archive_size=$(stat -c %s "$archive")
patch_file=$(ls "$ftp/lumo/fabrica/"TeceloF.rar.*.zpatch)
patch_size=$(stat -c %s "$patch_file")
# The store without it: the fabrica folder's other files already current.
whole="$work/whole"
mkdir -p "$whole/prefix/drive_c/Lumo" "$whole/prefix/drive_c/Program Files/winrar"
cp "$build/tools/WinRAR.exe" "$whole/prefix/drive_c/Program Files/winrar/"
cp "$ftp/lumo/fabrica/"fabrica_*.dll "$ftp/lumo/fabrica/LEIAME_fabrica.TXT" "$whole/prefix/drive_c/Lumo/"
printf 'TeceloF versao 0\r\n' >"$whole/prefix/drive_c/Lumo/TeceloF.exe"

before=$(server_sent)
t0=$(now)
program fabrica || { echo "the run with the patch failed" >&2; cat "$work/runs.out" >&2; exit 1; }
patch_time=$(($(now) - t0))
patch_bytes=$(($(server_sent) - before))
cmp -s "$work/TeceloF.v2" "$store/prefix/drive_c/Lumo/TeceloF.exe" || { echo "the patched program differs" >&2; exit 1; }
before=$(server_sent)
t0=$(now)
(store=$whole program fabrica) || { echo "the whole fetch failed" >&2; cat "$work/runs.out" >&2; exit 1; }
whole_time=$(($(now) - t0))
whole_bytes=$(($(server_sent) - before))
cmp -s "$work/TeceloF.v2" "$whole/prefix/drive_c/Lumo/TeceloF.exe" || { echo "the fetched program differs" >&2; exit 1; }

percent() { echo "scale=1; 100 * $1 / $size" | bc -l; }
echo "slow link: $rate (tbf), file $size bytes ($mib MiB), 5 folders of 7 small files, signed publication"
printf '%-44s %22s %22s\n' "" "program" "peer"
printf '%-44s %15d (%4s%%) %15d (%4s%%)   curl -C -\n' "a. after a cut at 90%: bytes the server sent" \
  "$ours_bytes" "$(percent "$ours_bytes")" "$curl_bytes" "$(percent "$curl_bytes")"
printf '%-44s %15d (%4s%%) %15d (%4s%%)\n' "   of them file data (vsftpd's log)" \
  "$ours_payload" "$(percent "$ours_payload")" "$curl_payload" "$(percent "$curl_payload")"
printf '%-44s %22d %22d\n' "   held before the run (bytes)" "$held" "$curl_held"
printf '%-44s %22d %22d   lftp mirror --only-newer\n' "b. nothing to fetch: commands sent" "$ours_commands" \
  "$lftp_commands"
printf '%-44s %22s %22s\n' "   wall time (s), median of $rounds" "$(seconds "$(median "${ours_times[@]}")")" \
  "$(seconds "$(median "${lftp_times[@]}")")"
printf '%-44s %15d (%4s%%)   of the archive (%d bytes)\n' "c. 1% of a 50 MiB program changed: patch" \
  "$patch_size" "$(echo "scale=2; 100 * $patch_size / $archive_size" | bc -l)" "$archive_size"
printf '%-44s %22s %22s   whole fetch\n' "   run on the link (s)" "$(seconds "$patch_time")" "$(seconds "$whole_time")"
printf '%-44s %22d %22d\n' "   bytes the server sent" "$patch_bytes" "$whole_bytes"
echo "program's commands: $ours_log"
echo "lftp's commands: $lftp_log"
