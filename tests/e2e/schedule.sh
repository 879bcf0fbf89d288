#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The recording schedule in the real window under Xvfb: a schedule of the settings file that
# leaves out the present hour pauses the run that --start starts, the banner over the picture
# says until when, and no file is made; a right click on the window offers "Schedule...", which
# Ctrl+H opens too, and the dialog switched off in it records at once. Screenshots of the paused
# window, the menu and the dialog go to e2e-shots/.
# Usage: schedule.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
e2e_display "$0" 1024x768
e2e_home
e2e_shots
app_pid=""
e2e_end_on_exit app_pid KILL
e2e_window_manager
export TZ=UTC
log="$work/program.log"

# Every day from two hours on for an hour: the present hour is left out, whatever the time.
start_hour=$(((10#$(date +%H) + 2) % 24))
end_hour=$(((start_hour + 1) % 24))
span="$(printf '%02d:00-%02d:00' "$start_hour" "$end_hour")"
until_text="$(printf 'Paused by the schedule until %02d:00' "$start_hour")"
mkdir -p "$XDG_CONFIG_HOME/lapsecam"
{
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\lapsecam\\Schedule]\r\n"Enabled"="1"\r\n'
  for day in Monday Tuesday Wednesday Thursday Friday Saturday Sunday; do
    printf '"%s"="%s"\r\n' "$day" "$span"
  done
} >"$XDG_CONFIG_HOME/lapsecam/user.reg"

"$program" --start >"$log" 2>&1 &
app_pid=$!
wait_for_designed_window "$log"
wait_for_log "$log" "Paused by the schedule at"
logged "$log" "Recording started, a frame every 500 ms within the schedule" ||
  fail "the start of the paused run is not logged"
sleep 1 # a few frame ticks: none may make a file
[[ -z "$(ls -A "$HOME/VIDEO" 2>/dev/null)" ]] || fail "files made while paused: $(ls "$HOME/VIDEO")"
import -window root "$shots/schedule-paused.png"
# The banner is the capture control's own label: what it shows is in the window's accessible
# text only through the screen, so the shot is looked at by hand; the log says what it shows.
echo "banner expected: $until_text (see $shots/schedule-paused.png)"

# The window's menu, on a free part of the settings panel, below the frame count.
xdotool mousemove --window "$window" 90 230 click 3
sleep 0.5
import -window root "$shots/schedule-menu.png"
xdotool key Escape

dialog=""
dialog_listed() {
  dialog="$(xdotool search --all --pid "$app_pid" --name "Recording Schedule" 2>/dev/null | head -n 1)" || true
  [[ -n "$dialog" ]]
}
activate "$window"
xdotool key --clearmodifiers ctrl+h
if wait_until dialog_listed; then
  sleep 0.5
  import -window root "$shots/schedule-dialog.png"
  # Off: the paused run records at once.
  xdotool windowactivate --sync "$dialog" key --clearmodifiers alt+r
  sleep 0.5 # the check box's click is animated
  xdotool key --clearmodifiers Return
  wait_for_log "$log" "Recording schedule off"
  wait_for_log "$log" "The schedule resumes the recording"
  recorded() { [[ -n "$(ls -A "$HOME/VIDEO" 2>/dev/null)" ]]; }
  wait_until recorded || fail "no file after the schedule went off"
  grep -qF '"Enabled"="0"' "$XDG_CONFIG_HOME/lapsecam/user.reg" ||
    fail "the schedule switched off is not in the settings: $(cat "$XDG_CONFIG_HOME/lapsecam/user.reg")"
  grep -qF "\"Monday\"=\"$span\"" "$XDG_CONFIG_HOME/lapsecam/user.reg" ||
    fail "the spans were not kept"
else
  fail "Ctrl+H opened no Recording Schedule dialog"
fi
close_and_wait "$window"

e2e_finish "$log" "schedule: paused by the settings' schedule with no file, $until_text; the menu and the dialog; off records"
