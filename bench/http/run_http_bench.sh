#!/usr/bin/env bash
# Side-by-side benchmark of the HTTP client against curl on a local nginx over
# HTTPS (a test CA made here): the time of one large file as a ratio in one
# run, the client's peak memory for a small and the large file, and a cut at
# 90% continued by a second run: the bytes the server sent again beyond the
# file, for the client and for curl -C -.
# Usage: bench/http/run_http_bench.sh <build folder> [size in MiB, default 1024] [rounds, default 3]
set -euo pipefail
build=$(cd "$1" && pwd)
mib=${2:-1024}
rounds=${3:-3}
repo=$(cd "$(dirname "$0")/../.." && pwd)
get="$build/bench/http_get_bench"
[ -x "$get" ] || { echo "build $get first (ninja http_get_bench)" >&2; exit 1; }

work=$(mktemp -d)
nginx_pid=
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root" "$work/local" "$work/nginx"
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/root/big.bin"
head -c $((1024 * 1024)) /dev/urandom >"$work/root/small.bin"
sh "$repo/tests/support/make_test_certs.sh" "$work/tls" >/dev/null
ca="$work/tls/ca.pem"

port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  default_type application/octet-stream;
  sendfile on;
  log_format bytes '\$request \$status \$bytes_sent';
  access_log $work/nginx/access.log bytes;
  client_body_temp_path $work/nginx/cb; proxy_temp_path $work/nginx/px; fastcgi_temp_path $work/nginx/fc;
  uwsgi_temp_path $work/nginx/uw; scgi_temp_path $work/nginx/sc;
  server {
    listen 127.0.0.1:$port ssl;
    root $work/root;
    ssl_certificate $work/tls/server.pem;
    ssl_certificate_key $work/tls/server.key;
  }
}
CONF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_pid=$!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
url="https://127.0.0.1:$port"

now() { date +%s%N; }
best_ours=0
best_curl=0
for round in $(seq "$rounds"); do
  rm -f "$work/local/"*
  t0=$(now); "$get" "$url/big.bin" "$work/local/ours.bin" "$ca" >/dev/null; t1=$(now)
  # The client syncs the file before it may take its name; curl does not, so
  # curl's time includes an fsync of its file, done right after it.
  curl -s --cacert "$ca" -o "$work/local/curl.bin" "$url/big.bin"
  /usr/bin/python3 -c 'import os, sys; fd = os.open(sys.argv[1], os.O_RDONLY); os.fsync(fd)' "$work/local/curl.bin"
  t2=$(now)
  cmp -s "$work/root/big.bin" "$work/local/ours.bin" || { echo "fetched file differs" >&2; exit 1; }
  cmp -s "$work/root/big.bin" "$work/local/curl.bin" || { echo "curl's file differs" >&2; exit 1; }
  ours=$((t1 - t0)); theirs=$((t2 - t1))
  printf 'round %d: client %.3f s, curl with fsync %.3f s\n' "$round" "$(echo "$ours/1000000000" | bc -l)" \
    "$(echo "$theirs/1000000000" | bc -l)"
  if [ "$best_ours" -eq 0 ] || [ "$ours" -lt "$best_ours" ]; then best_ours=$ours; fi
  if [ "$best_curl" -eq 0 ] || [ "$theirs" -lt "$best_curl" ]; then best_curl=$theirs; fi
done
printf 'best of %d (https): client %.3f s, curl with fsync %.3f s, ratio client/curl %.3f (%d MiB)\n' "$rounds" \
  "$(echo "$best_ours/1000000000" | bc -l)" "$(echo "$best_curl/1000000000" | bc -l)" \
  "$(echo "$best_ours/$best_curl" | bc -l)" "$mib"

rm -f "$work/local/"*
rss_small=$("$get" "$url/small.bin" "$work/local/small.bin" "$ca")
rss_big=$("$get" "$url/big.bin" "$work/local/big.bin" "$ca")
echo "peak resident memory: 1 MiB file ${rss_small} KiB, ${mib} MiB file ${rss_big} KiB"

# A cut at 90%, then a second run that continues the part. The bytes nginx
# sent for the file (headers and TLS records aside: $bytes_sent counts the
# reply) beyond the file's size are the cost of the cut.
size=$(stat -c %s "$work/root/big.bin")
cut=$((size * 9 / 10))
sent_for() { awk -v f="$1" '$2 == f { total += $NF } END { print total + 0 }' "$work/nginx/access.log"; }
rm -f "$work/local/"*
cp "$work/root/big.bin" "$work/root/ours-cut.bin"; cp "$work/root/big.bin" "$work/root/curl-cut.bin"
"$get" "$url/ours-cut.bin" "$work/local/ours-cut.bin" "$ca" stop "$cut" >/dev/null
"$get" "$url/ours-cut.bin" "$work/local/ours-cut.bin" "$ca" continue >/dev/null
cmp -s "$work/root/big.bin" "$work/local/ours-cut.bin" || { echo "continued file differs" >&2; exit 1; }
(curl -s --cacert "$ca" "$url/curl-cut.bin" || true) | head -c "$cut" >"$work/local/curl-cut.bin"
curl -s --cacert "$ca" -C - -o "$work/local/curl-cut.bin" "$url/curl-cut.bin"
cmp -s "$work/root/big.bin" "$work/local/curl-cut.bin" || { echo "curl's continued file differs" >&2; exit 1; }
sleep 0.5
ours_sent=$(sent_for /ours-cut.bin)
curl_sent=$(sent_for /curl-cut.bin)
printf 'cut at 90%%, then continued: client sent %d bytes beyond the file (%.2f%% of it), curl -C - %d (%.2f%%)\n' \
  $((ours_sent - size)) "$(echo "100*($ours_sent - $size)/$size" | bc -l)" \
  $((curl_sent - size)) "$(echo "100*($curl_sent - $size)/$size" | bc -l)"
