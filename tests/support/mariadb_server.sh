#!/bin/sh
# Starts or stops the MariaDB server that a test run shares.
#   mariadb_server.sh start DIR   a fresh server with its files under DIR, on
#                                 the socket DIR/mysqld.sock and a free
#                                 loopback port; writes DIR/mariadb.env
#   mariadb_server.sh stop DIR    stops it and removes DIR
# DIR/mariadb.env holds lines socket=, port=, user=, password= naming a user
# with every privilege, for the tests. root has no password and is reached
# through the socket only.
set -eu
action=$1
dir=$2
sock="$dir/mysqld.sock"

stop_server() {
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
    kill -9 "$pid" 2>/dev/null || true
  fi
}

case "$action" in
  start)
    stop_server
    rm -rf "$dir"
    mkdir -p "$dir/tmp"
    # Each server has a temporary folder of its own. The bootstrap of the
    # system tables now and then crashes while other servers are set up at
    # the same moment; it is tried again in a fresh data folder.
    tries=0
    until mariadb-install-db --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --user=root \
      --auth-root-authentication-method=normal >"$dir/install.log" 2>&1; do
      tries=$((tries + 1))
      if [ $tries -ge 3 ]; then
        echo "mariadb-install-db failed; see $dir/install.log" >&2
        cat "$dir/install.log" >&2
        exit 1
      fi
      rm -rf "$dir/data"
    done
    # The port is free when it is picked but may be taken before the server
    # binds it (another test run on the machine); a server that ends before
    # it answers is started again on another port.
    started=0
    for attempt in 1 2 3; do
      port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
      mariadbd --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$sock" --port="$port" \
        --bind-address=127.0.0.1 --user=root --pid-file="$dir/mariadbd.pid" \
        --log-error="$dir/error.log" --skip-name-resolve >/dev/null 2>&1 &
      echo $! >"$dir/pid"
      i=0
      while [ $i -le 300 ] && kill -0 "$(cat "$dir/pid")" 2>/dev/null; do
        if mariadb --no-defaults -uroot --socket="$sock" -e 'select 1' >/dev/null 2>&1; then
          started=1
          break
        fi
        i=$((i + 1))
        sleep 0.1
      done
      [ $started -eq 1 ] && break
      stop_server
    done
    if [ $started -ne 1 ]; then
      echo "MariaDB did not start; see $dir/error.log" >&2
      cat "$dir/error.log" >&2 || true
      exit 1
    fi
    mariadb --no-defaults -uroot --socket="$sock" <<'SQL'
CREATE USER 'vanta'@'localhost' IDENTIFIED BY 'vanta-test';
CREATE USER 'vanta'@'127.0.0.1' IDENTIFIED BY 'vanta-test';
GRANT ALL PRIVILEGES ON *.* TO 'vanta'@'localhost' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'vanta'@'127.0.0.1' WITH GRANT OPTION;
SQL
    printf 'socket=%s\nport=%s\nuser=vanta\npassword=vanta-test\n' "$sock" "$port" >"$dir/mariadb.env.tmp"
    mv "$dir/mariadb.env.tmp" "$dir/mariadb.env"
    ;;
  stop)
    stop_server
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
