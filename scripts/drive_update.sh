#!/usr/bin/env bash
# Drives the running updater on $DISPLAY as a person would: ticks both boxes
# of the confirmation window and presses "&Continuar  ", answers each message
# box with ENTER, presses ENTER on the main window once discovery is done
# ("&Atualizar agora" has the focus), waits for the update to end, then
# presses "&Sair". A screenshot of each stage goes to SHOTS. With LEAVE_AFTER,
# "&Sair" is pressed that many seconds after the update started instead of
# at its end (a person leaving during a transfer; see DRIVE_LEAVE_WHEN below); with --stay the program is
# left open after the update.
#   drive_update.sh SHOTS [SECONDS [LEAVE_AFTER | --stay]]   (exits 1 when a stage does not come)
set -uo pipefail
shots=${1:?usage: drive_update.sh SHOTS [SECONDS [LEAVE_AFTER | --stay]]}
limit=${2:-180}
leave_after=
stay=0
case ${3:-} in
  --stay) stay=1 ;;
  *) leave_after=${3:-} ;;
esac
mkdir -p "$shots"
deadline=$((SECONDS + limit))
messages=0

shot() { import -window root "$shots/$1.png" 2>/dev/null || true; }
window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
press() {  # WINDOW KEYS...
  local w=$1
  shift
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
  sleep 0.3
  xdotool key --delay 150 "$@"
}
late() {
  if ((SECONDS >= deadline)); then
    echo "drive_update: timed out waiting for $1" >&2
    shot timeout
    exit 1
  fi
}
answer_message_boxes() {  # ENTER on every message box now on screen; 0 if one was
  local box
  box=$(window '^VantaUpdate$')
  [ -n "$box" ] || return 1
  messages=$((messages + 1))
  shot "mensagem-$messages"
  press "$box" Return
  sleep 0.5
  return 0
}

# 1. The confirmation window.
until form1=$(window '^Atualização$') && [ -n "$form1" ]; do late "the confirmation window"; sleep 0.2; done
sleep 0.5
shot 01-confirmacao
press "$form1" space Tab space
shot 02-confirmado
press "$form1" Tab Return

# 2. Discovery: answer its messages; the main window is ready once nothing
#    new has appeared for a while.
quiet=0
while ((quiet < 6)); do
  late "the end of discovery"
  if answer_message_boxes; then quiet=0; continue; fi
  main=$(window '^Atualização de Sistema$')
  if [ -n "$main" ]; then quiet=$((quiet + 1)); fi
  sleep 0.5
done
shot 03-pronto

# 3. The update run: ENTER presses the focused "&Atualizar agora".
press "$main" Return
if [ -n "$leave_after" ]; then
  sleep "$leave_after"
  # DRIVE_LEAVE_WHEN, when set, is a file whose appearance (non-empty) must
  # come first: the moment the caller waits for, such as a transfer begun.
  while [ -n "${DRIVE_LEAVE_WHEN:-}" ] && [ ! -s "$DRIVE_LEAVE_WHEN" ]; do late "$DRIVE_LEAVE_WHEN"; sleep 0.1; done
  shot 04-durante
  press "$main" alt+s
  exit 0
fi
seen_wait=0
idle=0
while true; do
  late "the end of the update"
  if answer_message_boxes; then idle=0; continue; fi
  error=$(window '^Erro$')
  if [ -n "$error" ]; then shot script-erro; press "$error" Return; idle=0; continue; fi
  if [ -n "$(window '^Aviso$')" ]; then
    ((seen_wait)) || shot 04-aguarde
    seen_wait=1
    idle=0
  elif ((seen_wait)); then
    break
  else
    idle=$((idle + 1))
    # A run that fails before the schema stage never shows the wait window.
    ((idle < 240)) || break
  fi
  sleep 0.25
done
sleep 1
shot 05-final

# 4. "&Sair".
((stay)) || press "$main" alt+s
