#!/usr/bin/env bash
# Side-by-side benchmark of the FTP client against curl on a local pyftpdlib
# server, plus memory use, listing parsing and the peak memory of receiving
# and parsing listings beside their size.
# Usage: bench/ftp/run_ftp_bench.sh <build folder> [size in MiB, default 1024] [rounds, default 3] [tls]
# With "tls" the peer server is vsftpd requiring FTP over TLS on control and
# data connections (require_ssl_reuse: data connections must resume the
# control session), with a certificate from a CA made here, and the client is
# compared with curl --ssl-reqd --cacert. (curl starts TLS on a data
# connection before sending RETR, which pyftpdlib's TLS handler refuses.)
set -euo pipefail
build=$(cd "$1" && pwd)
mib=${2:-1024}
rounds=${3:-3}
mode=${4:-plain}
repo=$(cd "$(dirname "$0")/../.." && pwd)
get="$build/bench/ftp_get_bench"
[ -x "$get" ] || { echo "build $get first (ninja ftp_get_bench ftp_list_bench ftp_list_memory_bench)" >&2; exit 1; }

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root" "$work/local"
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/root/big.bin"
head -c $((1024 * 1024)) /dev/urandom >"$work/root/small.bin"

user=bench
pass=bench-pass
ours_tls=()
curl_tls=()
if [ "$mode" = tls ]; then
  user=anonymous
  pass=bench-pass
  sh "$repo/tests/support/make_test_certs.sh" "$work/tls" >/dev/null
  ours_tls=("$work/tls/ca.pem")
  curl_tls=(--ssl-reqd --cacert "$work/tls/ca.pem")
  chmod 755 "$work/root" && chmod 644 "$work/root/"*.bin
  mkdir -p "$work/empty"
  port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
run_as_launching_user=YES
anonymous_enable=YES
anon_root=$work/root
no_anon_password=YES
local_enable=NO
write_enable=NO
ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
require_ssl_reuse=YES
rsa_cert_file=$work/tls/server.pem
rsa_private_key_file=$work/tls/server.key
seccomp_sandbox=NO
secure_chroot_dir=$work/empty
pasv_enable=YES
CONF
  /usr/sbin/vsftpd "$work/vsftpd.conf" >"$work/vsftpd.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
else
  /usr/bin/python3 - "$work/root" "$user" "$pass" >"$work/port" 2>/dev/null <<'PY' &
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.CRITICAL)
a = DummyAuthorizer(); a.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm="elr")
FTPHandler.authorizer = a
s = FTPServer(("127.0.0.1", 0), FTPHandler)
print(s.address[1], flush=True)
s.serve_forever()
PY
  server_pid=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  port=$(head -n1 "$work/port")
fi

now() { date +%s%N; }
best_ours=0
best_curl=0
for round in $(seq "$rounds"); do
  rm -f "$work/local/"*
  t0=$(now); "$get" 127.0.0.1 "$port" "$user" "$pass" big.bin "$work/local/ours.bin" "${ours_tls[@]}" >/dev/null; t1=$(now)
  curl -s "${curl_tls[@]}" -o "$work/local/curl.bin" "ftp://$user:$pass@127.0.0.1:$port/big.bin"; t2=$(now)
  cmp -s "$work/root/big.bin" "$work/local/ours.bin" || { echo "fetched file differs" >&2; exit 1; }
  cmp -s "$work/root/big.bin" "$work/local/curl.bin" || { echo "curl's file differs" >&2; exit 1; }
  ours=$((t1 - t0)); theirs=$((t2 - t1))
  printf 'round %d: client %.3f s, curl %.3f s\n' "$round" "$(echo "$ours/1000000000" | bc -l)" \
    "$(echo "$theirs/1000000000" | bc -l)"
  if [ "$best_ours" -eq 0 ] || [ "$ours" -lt "$best_ours" ]; then best_ours=$ours; fi
  if [ "$best_curl" -eq 0 ] || [ "$theirs" -lt "$best_curl" ]; then best_curl=$theirs; fi
done
printf 'best of %d (%s): client %.3f s, curl %.3f s, ratio client/curl %.3f (%d MiB)\n' "$rounds" "$mode" \
  "$(echo "$best_ours/1000000000" | bc -l)" "$(echo "$best_curl/1000000000" | bc -l)" \
  "$(echo "$best_ours/$best_curl" | bc -l)" "$mib"

rm -f "$work/local/"*
rss_small=$("$get" 127.0.0.1 "$port" "$user" "$pass" small.bin "$work/local/small.bin" "${ours_tls[@]}")
rss_big=$("$get" 127.0.0.1 "$port" "$user" "$pass" big.bin "$work/local/big.bin" "${ours_tls[@]}")
echo "peak resident memory: 1 MiB file ${rss_small} KiB, ${mib} MiB file ${rss_big} KiB"

"$build/bench/ftp_list_bench"
"$build/bench/ftp_list_memory_bench"
