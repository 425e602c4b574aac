#!/usr/bin/env bash
# The built program, unattended, on the demo installation (FTP over TLS,
# signed release, real archiver, MariaDB catalogue, embedded Firebird), cut as
# a power cut cuts it (SIGKILL to its whole process group, and to the
# archiver's) at every step where a store could be left half done; after each
# cut a normal run follows. Every time: the program file is the old one or
# the new one, whole; the next run ends with the new release installed and
# "sucesso"; nothing of the cut run is left behind.
#
# Each step is hit on purpose: the program stops itself at a named point
# (VANTAUPDATE_STOP_AT) and is killed there, or the archiver, replaced by a
# slowed one, waits before or after it unpacks.
#   power_cut_test.sh BUILD
set -uo pipefail
build=$(cd "$1" && pwd)
# shellcheck source=tests/app/demo_session.sh
. "$(dirname "$0")/demo_session.sh"

# The release: the store's program and a second one in one archive, so that
# the swap has more than one rename; published as the demo publishes.
printf 'Tecelo (loja) versao 3\r\n%0200000d\r\n' 0 >"$root/files/Tecelo.exe"
printf 'Tecelo auxiliar versao 3\r\n' >"$root/files/TeceloAux.exe"
release="$root/ftp/lumo/filiais/Tecelo.rar"
rm -f "$release"
"$build/tools/make_rar4" "$release" "Tecelo.exe=$root/files/Tecelo.exe" "TeceloAux.exe=$root/files/TeceloAux.exe"
touch -d "$VANTA_DEMO_RELEASE_TIME" "$release"
bash "$repo/scripts/demo_installation.sh" publish "$root" "$build" >/dev/null
old_sum=$(md5sum <"$work/Tecelo.exe")
new_sum=$(md5sum <"$root/files/Tecelo.exe")
aux_sum=$(md5sum <"$root/files/TeceloAux.exe")

# The archiver, slowed as the mode file says: "before" waits before it
# unpacks, "after" once it has unpacked; it writes its process (its own
# group) to the mark file, then "unpacked" when it has.
archiver="$VANTAUPDATE_PREFIX/drive_c/Program Files/winrar/WinRAR.exe"
cp "$archiver" "$root/real-archiver"
cat >"$archiver" <<SH
#!/bin/sh
mode=\$(cat "$root/archiver.mode" 2>/dev/null)
[ -n "\$mode" ] && echo \$\$ >"$root/archiver.mark"
[ "\$mode" = before ] && sleep 300
"$root/real-archiver" "\$@"
status=\$?
[ -n "\$mode" ] && echo unpacked >>"$root/archiver.mark"
[ "\$mode" = after ] && sleep 300
exit \$status
SH
chmod +x "$archiver"

cp -a "$work" "$root/work.before"
restore() {
  rm -rf "$work"
  cp -a "$root/work.before" "$work"
}

run() {  # [OPTION...] -> $status, $root/out, $root/err
  (cd "$work" && exec env -u DISPLAY QT_QPA_PLATFORM=offscreen \
    timeout 120 "$build/app/VantaUpdate" --unattended --yes "$@") >"$root/out" 2>"$root/err"
  status=$?
}

# Starts the program in a process group of its own and cuts the power at the
# step: once it stopped at the named point, or once the slowed archiver
# reached its pause (mode before/after). False when the step never came.
cut_at() {  # STOP_POINT ARCHIVER_MODE
  rm -f "$root/archiver.mark"
  printf '%s' "$2" >"$root/archiver.mode"
  (cd "$work" && exec setsid env -u DISPLAY QT_QPA_PLATFORM=offscreen VANTAUPDATE_STOP_AT="$1" \
    "$build/app/VantaUpdate" --unattended --yes) >"$root/cut.out" 2>"$root/cut.err" &
  local pid=$! reached=0
  for _ in $(seq 600); do
    if [ -n "$1" ] && [ "$(ps -o stat= -p "$pid" | cut -c1)" = T ]; then reached=1; break; fi
    if [ "$2" = before ] && [ -s "$root/archiver.mark" ]; then reached=1; break; fi
    if [ "$2" = after ] && grep -q unpacked "$root/archiver.mark" 2>/dev/null; then reached=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$pid" 2>/dev/null
  [ -s "$root/archiver.mark" ] && kill -KILL -- "-$(head -n 1 "$root/archiver.mark")" 2>/dev/null
  { wait "$pid"; } 2>/dev/null
  rm -f "$root/archiver.mode"
  [ "$reached" = 1 ]
}

leftovers() {  # what a cut or a run must not leave behind
  find "$work" \( -name '*.baixando' -o -name 'VantaUpdate.instalando' -o -name 'VantaUpdate.journal*' \
    -o -name '*.restaurando' \) -print
}

# STOP_POINT | ARCHIVER_MODE | what the next start does | the step it covers
cases="
fetch-begun||nada|during the fetch of a release file, its first bytes in the temporary file
fetch-complete||nada|a fetched file whole but not yet under its name
journal-write-staging||nada|while the journal is first written (temporary name, before its rename)
backup||desfeita|during the backup, the copy made and not yet checked
|before|desfeita|while the archiver runs, before it unpacked anything
|after|desfeita|while the archiver runs, everything unpacked into the staging folder
journal-write-swapping||desfeita|while the journal that lists the staged files is written
staged||conclu|the staged files listed, before the first rename
swap||conclu|between the renames of the swap, the program already replaced
installed||conclu|everything installed, before the journal is removed
"
while IFS='|' read -r point mode recovery step; do
  [ -n "$step" ] || continue
  echo "--- cut: $step"
  restore
  check "the cut came at its step ($step)" cut_at "$point" "$mode"
  sum=$(md5sum <"$work/Tecelo.exe" 2>/dev/null)
  check "after the cut the program is the old or the new one, whole ($step)" \
    test "$sum" = "$old_sum" -o "$sum" = "$new_sum"

  if [ "$point" = swap ]; then
    before=$(leftovers; md5sum <"$work/Tecelo.exe")
    run --dry-run
    check "a preview only says that the next update finishes the cut one" \
      grep -q 'a pr.xima atualiza.* a conclui ou desfaz' "$root/err"
    check "the preview left the cut installation as it was" test "$(leftovers; md5sum <"$work/Tecelo.exe")" = "$before"
  fi

  run
  check "the next run ends with 0 (was $status; $step)" test "$status" = 0
  check "the next run says sucesso ($step)" grep -q 'sucesso' "$root/out"
  if [ "$recovery" = nada ]; then
    check "the next run found nothing to finish ($step)" bash -c "! grep -q 'interrompida na execu' '$root/err'"
  else
    check "the next run says the cut installation was $recovery... ($step)" \
      grep -q "interrompida na execu.* anterior foi $recovery" "$root/err"
  fi
  check "the new program is installed ($step)" test "$(md5sum <"$work/Tecelo.exe")" = "$new_sum"
  check "the second program of the release is installed ($step)" \
    test "$(md5sum <"$work/TeceloAux.exe" 2>/dev/null)" = "$aux_sum"
  check "the previous program is the backup ($step)" test "$(md5sum <"$work/Tecelo.old")" = "$old_sum"
  check "nothing of the cut run is left ($step)" test -z "$(leftovers)"
  [ -z "$(leftovers)" ] || leftovers >&2

  run
  check "a run after it has nothing to fetch ($step)" bash -c "[ $status = 0 ] && ! grep -q 'Tecelo.rar: ' '$root/out'"
done <<<"$cases"

[ "$failures" -eq 0 ] || {
  echo "--- standard error of the cut run:" >&2; cat "$root/cut.err" >&2
  echo "--- standard error of the last run:" >&2; cat "$root/err" >&2
  echo "--- end of the run log:" >&2; tail -n 30 "$work/VantaUpdate.log" >&2
  exit 1
}
echo "$failures failed"
