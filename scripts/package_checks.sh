#!/usr/bin/env bash
# Checks the Debian package as a store's machine receives it: builds it
# (scripts/package.sh), runs lintian on it, installs it with apt-get (root, or
# through sudo), runs the installed VantaUpdate (--version, then an unattended
# update of the demo installation with the packaged archiver), verifies the
# systemd units and that the timer always starts inside the 02:00-05:00 window.
#   scripts/package_checks.sh [BUILD]
# Ends with "N passed, N failed" and a non-zero status when a check failed.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${VANTA_BUILD_DIR:-$repo/build}}" && pwd)
log_dir="$build/package-checks"
rm -rf "$log_dir" && mkdir -p "$log_dir"
passed=0
failed=0
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
units=/usr/lib/systemd/system
deb=
installed=

# NAME COMMAND...: runs one check, its output kept in $log_dir/NAME.log and
# shown when it fails.
check() {
  local name=$1
  shift
  if "$@" >"$log_dir/$name.log" 2>&1 </dev/null; then
    echo "package: $name ... ok"
    passed=$((passed + 1))
  else
    echo "package: $name ... FAILED"
    sed 's/^/    /' "$log_dir/$name.log"
    failed=$((failed + 1))
  fi
}

build_package() {
  bash "$repo/scripts/package.sh" "$build" || return 1
  deb=$(ls "$build"/vantaupdate_*.deb) && [ -f "$deb" ]
}

# The package holds these files and no other (no test program, no benchmark).
package_contents() {
  diff -u <(sort <<'FILES'
./usr/bin/VantaUpdate
./usr/bin/vanta-fleet
./usr/bin/vanta-publish
./usr/lib/systemd/system/vantaupdate@.service
./usr/lib/systemd/system/vantaupdate@.timer
./usr/lib/vantaupdate/WinRAR.exe
./usr/share/doc/vantaupdate/atualizacoes.sql
./usr/share/doc/vantaupdate/changelog.gz
./usr/share/doc/vantaupdate/copyright
./usr/share/doc/vantaupdate/examples/loja.conf
./usr/share/man/man1/VantaUpdate.1.gz
./usr/share/man/man1/vanta-fleet.1.gz
./usr/share/man/man1/vanta-publish.1.gz
FILES
  ) <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
}

# Errors fail; warnings and notes are printed.
run_lintian() {
  lintian --fail-on error --display-info "$deb"
}

install_package() {
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --reinstall "$deb" || return 1
  installed=yes
}

installed_version() {
  local version
  version=$(dpkg-deb -f "$deb" Version) || return 1
  [ "$(/usr/bin/VantaUpdate --version)" = "VantaUpdate $version" ] || {
    echo "expected \"VantaUpdate $version\", got \"$(/usr/bin/VantaUpdate --version)\""
    return 1
  }
  /usr/bin/VantaUpdate --help | grep -q -- '--version'
}

# The manual pages: man formats each without a warning, and lexgrog reads
# its name line (what whatis and apropos show).
manual_pages() {
  local page file out
  for page in VantaUpdate vanta-publish vanta-fleet; do
    file="$log_dir/$page.1.gz"
    dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/man/man1/$page.1.gz" >"$file" || return 1
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
    [ -z "$out" ] || { echo "$page(1): $out"; return 1; }
    lexgrog "$file" | grep -q ": \"$page - " || { echo "$page(1): no name line"; lexgrog "$file"; return 1; }
  done
}

# systemd-analyze verify reports problems as messages and still ends with 0:
# any message fails. It needs no running systemd. The manual page of
# Documentation= is not looked up: images without manual pages are common.
verify_units() {
  local out
  out=$(systemd-analyze verify --man=no "$units/vantaupdate@.service" "$units/vantaupdate@.timer" 2>&1) || {
    echo "$out"
    return 1
  }
  [ -z "$out" ] || { echo "$out"; return 1; }
}

# Seconds of a systemd time span ("2h 59min").
span_seconds() {
  local usec
  usec=$(systemd-analyze timespan "$1" | sed -n 's/^ *μs: *//p')
  [ -n "$usec" ] && echo $((usec / 1000000))
}

# The timer's starts: each elapse of its OnCalendar in the next 60 days, plus
# at most RandomizedDelaySec plus AccuracySec, falls between 02:00 and 05:00.
timer_window() {
  local timer="$units/vantaupdate@.timer" calendar delay accuracy times elapses=0 t h m s start
  calendar=$(sed -n 's/^OnCalendar=//p' "$timer")
  delay=$(span_seconds "$(sed -n 's/^RandomizedDelaySec=//p' "$timer")") || return 1
  accuracy=$(span_seconds "$(sed -n 's/^AccuracySec=//p' "$timer")") || return 1
  grep -qx 'Persistent=true' "$timer" || { echo "the timer does not catch up (Persistent=true)"; return 1; }
  echo "OnCalendar=$calendar, at most ${delay}s of delay and ${accuracy}s of accuracy"
  times=$(systemd-analyze calendar --iterations=60 "$calendar" |
    sed -n 's/^ *\(Next elapse\|Iter\. #[0-9]*\): .* \([0-9][0-9]:[0-9][0-9]:[0-9][0-9]\) .*/\2/p')
  for t in $times; do
    IFS=: read -r h m s <<<"$t"
    start=$((10#$h * 3600 + 10#$m * 60 + 10#$s))
    if [ "$start" -lt $((2 * 3600)) ] || [ $((start + delay + accuracy)) -gt $((5 * 3600)) ]; then
      echo "an elapse at $t may start outside 02:00-05:00"
      return 1
    fi
    elapses=$((elapses + 1))
  done
  [ "$elapses" -eq 60 ] || { echo "read $elapses elapses of 60 from systemd-analyze calendar"; return 1; }
}

# The demo's single store updated by the installed program, with the packaged
# archiver in the prefix: exit status 0, the success sentence last, and the
# new program installed. The demo's servers and release come from the build
# (the RAR writer is not packaged).
installed_demo_run() {
  local root status
  cmake --build "$build" --target make_rar4 vanta-publish winrar_stand_in || return 1
  root=$(mktemp -d /tmp/vantaupdate-package.XXXXXX)
  demo_run_in "$root"
  status=$?
  bash "$repo/scripts/demo_installation.sh" stop "$root" || true
  rm -rf "$root"
  return $status
}

demo_run_in() {
  local root=$1 out status
  bash "$repo/scripts/demo_installation.sh" start "$root" "$build" single || return 1
  set -a
  # shellcheck disable=SC1091
  . "$root/demo.env" || return 1
  set +a
  cp /usr/lib/vantaupdate/WinRAR.exe "$VANTAUPDATE_PREFIX/drive_c/Program Files/winrar/WinRAR.exe" || return 1
  out=$(cd "$VANTA_DEMO_WORK" && /usr/bin/VantaUpdate --sem-janela --confirmo)
  status=$?
  printf '%s\nexit status %s\n' "$out" "$status"
  [ "$status" -eq 0 ] || return 1
  [ "$(tail -n 1 <<<"$out")" = "Atualização finalizada com sucesso." ] || return 1
  grep -q 'versao 2' "$VANTA_DEMO_WORK/Tecelo.exe" || { echo "Tecelo.exe was not replaced"; return 1; }
}

check package-builds build_package
if [ -n "$deb" ]; then
  check package-contents package_contents
  check lintian run_lintian
  check manual-pages manual_pages
  check apt-get-install install_package
else
  echo "package: no package was built; the checks of the package are not run"
  failed=$((failed + 1))
fi
if [ -n "$installed" ]; then
  check installed-version installed_version
  check systemd-units verify_units
  check timer-window timer_window
  check installed-demo-run installed_demo_run
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
