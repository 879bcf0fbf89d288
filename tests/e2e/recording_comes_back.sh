#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program under Xvfb, started into a folder whose parent is missing (a USB disk not yet
# mounted): the picture shows a red "Not recording: ..." banner and stderr has the line with the
# time, the file and the cause; once the parent is there, frames reach the hour's file with no
# click and the banner is gone. With no camera at all, Stop ends each run without a box.
# Screenshots go to e2e-shots/ beside the program.
# Usage: recording_comes_back.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
e2e_display "$0" 1024x768
e2e_shots
e2e_home
app_pid=""
e2e_end_on_exit app_pid
folder="$work/usb/lapse/"
log="$work/program.log"

# "r g b" of the window's pixel at client coordinates x, y.
pixel() {
  import -window "$1" "$work/pixel.png"
  convert "$work/pixel.png" -crop "1x1+$2+$3" -depth 8 txt:- |
    sed -n 's/.*srgba\?(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}

is_banner_red() {
  local r g b
  read -r r g b <<<"$(pixel "$@")"
  ((r > 110 && g < 70 && b < 70))
}

banner_gone() { ! is_banner_red "$@"; }

e2e_window_manager

"$program" >"$log" 2>&1 &
app_pid=$!
wait_for_designed_window "$log"

# EdFolder, as a person types it; the program takes the keys and the click after them in order.
xdotool mousemove --window "$window" 90 159 click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 10 "$folder"

click_start "$window"
wait_for_log "$log" "Not recording into"
# The picture lies at 194, 10 of the client area; the banner runs across its top.
wait_until is_banner_red "$window" 200 14 ||
  fail "no red banner over the picture: $(pixel "$window" 200 14)"
import -window root "$shots/not-recording.png"
windows="$(program_windows | wc -l)"
((windows == 1)) || fail "$windows windows are up (a modal box?): $(wmctrl -l)"
line_re="^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [^ ]+ lapsecam\.recording: Not recording into ${folder}[0-9]{8}_[0-9]{2}\.AVI: Cannot open .*: No such file or directory$"
grep -Eq "$line_re" "$log" || fail "no stderr line for the failure: $(cat "$log")"
count="$(grep -c "Not recording into" "$log" || true)"
((count == 1)) || fail "the failure was logged $count times, expected once"

mkdir "$work/usb"
recorded=""
for _ in $(seq 100); do
  grep -q "lapsecam.recording: Recording into .* again" "$log" && recorded=1 && break
  sleep 0.1
done
[[ -n "$recorded" ]] || fail "recording did not start by itself once the folder was there: $(cat "$log")"
hour_file="$(sed -n 's/.*lapsecam.recording: Recording into \(.*\) again.*/\1/p' "$log" | head -n 1)"
wait_for_frames "$hour_file" 3 || fail "$hour_file did not get 3 frames"
wait_until banner_gone "$window" 200 14 || fail "the banner is still shown after frames were written"
import -window root "$shots/recording-again.png"

click_stop "$window"
wait_for_log "$log" "Recording stopped"
close_and_wait "$window"

shopt -s nullglob
files=("$folder"*_??.AVI)
((${#files[@]} >= 1)) || fail "no hourly file in $folder"
frames=0
for file in "${files[@]}"; do
  counted="$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=nb_read_frames -of csv=p=0 "$file")"
  [[ "$counted" =~ ^[0-9]+$ ]] || fail "ffprobe cannot count the frames of $file: $counted"
  frames=$((frames + ${counted:-0}))
done
((frames >= 3)) || fail "the files hold $frames frames, expected at least 3"
grep -q "lapsecam.recording: Recording stopped" "$log" || fail "no line for the stop"

# --- no camera at all (driver 9 is not there): one box at the first tick of each Start, and Stop
# ends the run with no box, so that Start can be clicked again.
nocam_log="$work/no-camera.log"
# Waits until the program shows n windows; prints the newest.
wait_for_windows() {
  local n="$1" found=""
  for _ in $(seq 100); do
    found="$(program_windows)"
    (($(wc -l <<<"$found") == n)) && [[ -n "$found" ]] && break
    found=""
    sleep 0.1
  done
  tail -n 1 <<<"$found"
}

# The window is no longer one of the program's.
box_closed() {
  ! program_windows | grep -q "$1"
}

# Answers the box the program has open, which is its n-th window; n - 1 stay.
answer_box() {
  local n="$1" box
  box="$(wait_for_windows "$n")"
  [[ -n "$box" ]] || { fail "no camera: no box $2: $(cat "$nocam_log")"; return 0; }
  xdotool windowactivate --sync "$box" key Return
  wait_until box_closed "$box" || fail "no camera: the box $2 stayed open"
}
"$program" --device 9 >"$nocam_log" 2>&1 &
app_pid=$!
# "Can not connect capture driver with capture window." comes before the window.
answer_box 1 "while the window comes up"
window="$(wait_for_windows 1)"
[[ -n "$window" ]] || fail "no camera: the window did not come up: $(cat "$nocam_log")"
wait_for_fitted "$window"
activate "$window"
for run in 1 2; do
  click_start "$window"
  answer_box 2 "at the first tick of Start $run" # Driver not Open.
  click_stop "$window"
  wait_for_log "$nocam_log" "lapsecam.recording: Recording stopped" "$run"
  ((run == 1)) && import -window root "$shots/no-camera-stopped.png"
  windows="$(program_windows | wc -l)"
  ((windows == 1)) || fail "no camera: Stop $run opened a box: $(wmctrl -lp)"
  count="$(grep -c "lapsecam.recording: Recording stopped" "$nocam_log" || true)"
  ((count == run)) || fail "no camera: $count stops logged after Stop $run: $(cat "$nocam_log")"
done
count="$(grep -c "lapsecam.recording: Recording started" "$nocam_log" || true)"
((count == 2)) || fail "no camera: $count Starts ran, expected 2: $(cat "$nocam_log")"
close_and_wait "$window"

e2e_finish "$log" "recording_comes_back: the banner showed, the line was logged, and $frames frames were recorded with no click; with no camera Stop ended each run"
