#!/usr/bin/env bash
# A large release file fetched by the real program, driven through its window
# under Xvfb on the demo installation, side by side with curl fetching the
# same file from the same server into the same folder. The program's fetch
# time is taken from disk: from the moment its temporary file appears until
# the whole file takes its final name. Each round is a fresh installation,
# with curl measured just before and just after the program's fetch; the
# ratio is program / mean of the two. Also the program's peak resident
# memory when the fetch began and at the end of the run.
#   bench/update/run_window_bench.sh BUILD [MIB, default 512] [ROUNDS, default 3]
set -uo pipefail
build=$(cd "${1:?usage: run_window_bench.sh BUILD [MIB] [ROUNDS]}" && pwd)
mib=${2:-512}
rounds=${3:-3}
repo=$(cd "$(dirname "$0")/../.." && pwd)
big=ATUALIZA.BIN
root=
xvfb_pid=
app_pid=
watch_pid=

stop_round() {
  [ -z "$watch_pid" ] || kill "$watch_pid" 2>/dev/null
  [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
  [ -z "$root" ] || { bash "$repo/scripts/demo_installation.sh" stop "$root" >/dev/null 2>&1; rm -rf "$root"; }
  watch_pid= app_pid= xvfb_pid= root=
}
trap stop_round EXIT

# Nanoseconds since the epoch, without starting a process.
now() { local t=${EPOCHREALTIME/./}; echo "${t}000"; }
seconds() { echo "scale=3; $1 / 1000000000" | bc -l; }

# curl's time for the file into the working folder; the file is kept until the
# time is taken, and no dirty pages wait to be written when it starts.
curl_fetch() {
  sync
  local t0 t1
  t0=$(now)
  curl -s -o "$work/curl.bin" "$url" || { echo "curl failed" >&2; exit 1; }
  t1=$(now)
  sync
  rm -f "$work/curl.bin"
  sync
  echo $((t1 - t0))
}

# One installation, one update run through the window. Prints "program curl".
round() {
  root=$(mktemp -d /tmp/vanta-bench-window.XXXXXX)
  bash "$repo/scripts/demo_installation.sh" start "$root" "$build" >/dev/null || exit 1
  set -a
  # shellcheck disable=SC1091
  . "$root/demo.env"
  set +a
  work=$VANTA_DEMO_WORK
  head -c $((mib * 1024 * 1024)) /dev/urandom >"$root/ftp/lumo/filiais/$big"
  touch -d "$VANTA_DEMO_RELEASE_TIME" "$root/ftp/lumo/filiais/$big"
  # The big file is part of the release: published again with it.
  bash "$repo/scripts/demo_installation.sh" publish "$root" "$build" >/dev/null || exit 1
  url="ftp://ftpuser:lumo2026@127.0.0.1:$VANTA_DEMO_FTP_PORT/lumo/filiais/$big"
  local curl_before curl_after
  curl_before=$(curl_fetch)

  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$root/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$root/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$root/xdg"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  (cd "$work" && exec "$build/app/VantaUpdate") >"$root/app.log" 2>&1 &
  app_pid=$!

  # Watches the folder and the program's memory with shell builtins only, so
  # that watching takes next to no processor.
  (
    exec {tick}<> <(:)
    started=0
    hwm=0
    while [ -e "/proc/$app_pid" ]; do
      while read -r key value _; do [ "$key" = VmHWM: ] && hwm=$value; done <"/proc/$app_pid/status" 2>/dev/null
      echo "$hwm" >"$root/hwm"
      if [ "$started" -eq 0 ] && [ -e "$work/$big.baixando" ]; then
        started=$(now)
        echo "$started" >"$root/fetch.start"
        echo "$hwm" >"$root/hwm.before"
      fi
      if [ "$started" -ne 0 ] && [ -e "$work/$big" ] && [ ! -e "$root/fetch.end" ]; then
        now >"$root/fetch.end"
      fi
      read -r -t 0.005 -u "$tick" _
    done
  ) &
  watch_pid=$!

  bash "$repo/scripts/drive_update.sh" "$root/shots" 900 >/dev/null 2>&1 || { echo "the driver did not finish" >&2; exit 1; }
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  wait "$watch_pid" 2>/dev/null
  watch_pid= app_pid=
  [ -f "$root/fetch.start" ] && [ -f "$root/fetch.end" ] || { echo "the program did not fetch $big" >&2; exit 1; }
  cmp -s "$root/ftp/lumo/filiais/$big" "$work/$big" || { echo "the fetched file differs" >&2; exit 1; }
  rm -f "$work/$big"
  curl_after=$(curl_fetch)
  local ours=$(($(cat "$root/fetch.end") - $(cat "$root/fetch.start")))
  local theirs=$(((curl_before + curl_after) / 2))
  printf 'round: program through its window %s s, curl %s s and %s s, ratio %s; peak memory %s KiB when the fetch began, %s KiB at the end\n' \
    "$(seconds "$ours")" "$(seconds "$curl_before")" "$(seconds "$curl_after")" \
    "$(echo "scale=2; $ours / $theirs" | bc -l)" "$(cat "$root/hwm.before")" "$(cat "$root/hwm")" >&2
  echo "$ours $theirs"
  kill "$xvfb_pid" 2>/dev/null
  xvfb_pid=
  bash "$repo/scripts/demo_installation.sh" stop "$root" >/dev/null 2>&1
  rm -rf "$root"
  root=
}

ratios=()
result=$(mktemp)
for _ in $(seq "$rounds"); do
  round >"$result" || exit 1
  read -r ours theirs <"$result"
  [ -n "${theirs:-}" ] || exit 1
  ratios+=("$(echo "scale=2; $ours / $theirs" | bc -l)")
done
rm -f "$result"
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
echo "fetch of $mib MiB through the window against curl: ratios ${ratios[*]}; median $median"
