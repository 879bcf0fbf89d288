#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A network camera as a person sets one up: Driver... (Alt+D), Network..., Add..., its name,
# URL, user and password typed in, Test (which shows the stream's size and codec), OK; the
# camera is chosen and becomes the caption. Start records its pictures, the camera server stops
# meanwhile (the banner says so: e2e-shots/network-camera-down.png), Stop; ffprobe reads the
# camera's size and Motion JPEG in the AVI. The password is in no log line, no caption and not
# in --list-devices; the settings file holding it is 0600 in a folder of 0700, and the
# recordings follow the umask.
# Usage: network_camera.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
# shellcheck source=lib/camera_server.bash
source "$(dirname "$0")/lib/camera_server.bash"
e2e_program "$@"
e2e_display "$0" 1024x768
e2e_shots
e2e_home
app_pid=""
e2e_end_on_exit app_pid
set -m
umask 027

password='Pw-s3cret!x'
log="$work/program.log"

e2e_window_manager
camera_server_start 320x240 10

"$program" >"$log" 2>&1 &
app_pid=$!
wait_for_designed_window "$log"

# The window of the process titled so, once it has the keyboard.
dialog_listed() {
  dialog="$(xdotool search --all --onlyvisible --pid "$app_pid" --name "^$1\$" 2>/dev/null |
    head -n 1)"
  [[ -n "$dialog" ]]
}
wait_for_dialog() {
  wait_until dialog_listed "$1" || {
    fail "no window '$1' came up: $(wmctrl -l)"
    e2e_finish "$log" ""
  }
  wait_until is_active "$dialog" || activate "$dialog"
}

xdotool key --window "$window" alt+d
wait_for_dialog "Captrue Driver"
driver_dialog="$dialog"
import -window root "$shots/network-driver-dialog.png"
# Network..., beside Cancel (Alt+N).
xdotool key alt+n
wait_for_dialog "Network Cameras"
xdotool key alt+a
wait_for_dialog "Network Camera"
xdotool type --delay 20 "Yard (east)"
xdotool key Tab
xdotool type --delay 10 "$camera_url"
xdotool key Tab
xdotool type --delay 20 "viewer"
xdotool key Tab
xdotool type --delay 20 "$password"
xdotool key alt+t
wait_for_log "$log" "Test of the network camera"
logged "$log" "Test of the network camera http://viewer@127.0.0.1:$camera_port/cam.mjpg: 320 × 240, Motion JPEG" ||
  fail "the test did not show the stream's size and codec: $(grep 'Test of' "$log")"
import -window root "$shots/network-camera-tested.png"
xdotool key Return
wait_until dialog_listed "Network Cameras" || fail "the list did not come back"
wait_until is_active "$dialog" || activate "$dialog"
import -window root "$shots/network-cameras-list.png"
xdotool key Escape
wait_for_dialog "Captrue Driver"
# OK: the focus is still on Network..., which Enter would press again.
xdotool mousemove --window "$dialog" $((55 + 37)) $((68 + 12)) click 1

caption_is() { [[ "$(xdotool getwindowname "$window")" == "$1" ]]; }
wait_until caption_is "Yard (east)" ||
  fail "the caption is '$(xdotool getwindowname "$window")', expected 'Yard (east)'"
activate "$window"

reg="$XDG_CONFIG_HOME/lapsecam/user.reg"
grep -qF '"Network camera 1 Name"="Yard (east)"' "$reg" || fail "the camera was not saved: $(cat "$reg")"
grep -qF '"Network camera 1 URL"="'"$camera_url"'"' "$reg" || fail "the URL was not saved as typed"

click_start "$window"
file="$HOME/VIDEO/$(date +%Y%m%d_%H).AVI"
wait_for_log "$log" "Recording $file from capture driver 0 \"Yard (east)\""
wait_for_frames "$file" 6 || fail "no 6 frames in $file"
import -window root "$shots/network-camera-recording.png"

camera_server_stop
wait_for_log "$log" 'Camera "Yard (east)" lost'
sleep 2 # the banner is painted with the next frame the recording cannot take
import -window root "$shots/network-camera-down.png"
click_stop "$window"
wait_for_log "$log" "Recording stopped"
close_and_wait "$window"

# --- what was recorded
stream="$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height \
  -of csv=p=0 "$file")"
[[ "$stream" == "mjpeg,320,240" ]] || fail "$file holds '$stream', expected mjpeg,320,240"
frames="$(ffprobe_frames "$file")"
entries="$(idx1_entries "$file")"
[[ "$frames" =~ ^[0-9]+$ ]] && ((frames >= 6)) || fail "$file holds '$frames' frames"
[[ "$entries" == "$frames" ]] || fail "the index lists '$entries' of $frames frames"

# --- the password shows nowhere but in the settings file
listing="$("$program" --list-devices 2>"$work/list.err")" || fail "--list-devices failed"
[[ "$listing" == *$'0\tYard (east)\thttp://viewer@127.0.0.1:'"$camera_port"'/cam.mjpg'* ]] ||
  fail "--list-devices printed '$listing'"
named="$("$program" --device "Yard (east)" --list-devices 2>&1)" || fail "--device NAME: $named"
for output in "$log" "$work/list.err" "$work/camera.log"; do
  ! grep -qF "$password" "$output" || fail "the password is in $output: $(grep -F "$password" "$output")"
done
[[ "$listing$named" != *"$password"* ]] || fail "the password is in --list-devices"
grep -qF "\"Network camera 1 Password\"=\"$password\"" "$reg" || fail "the password was not saved"

# --- modes of what the program made: the settings private, the recordings by the umask (027)
expect_mode() {
  local mode
  mode="$(stat -c %a "$1")"
  [[ "$mode" == "$2" ]] || fail "$1 has mode $mode, expected $2"
}
while read -r path mode; do
  expect_mode "$path" "$mode"
done <<TABLE
$XDG_CONFIG_HOME/lapsecam 700
$reg 600
$HOME/VIDEO 750
$file 640
TABLE
leftover="$(find "$XDG_CONFIG_HOME" "$HOME" -newer "$work/openbox.log" \( -type f -o -type d \) \
  ! -path "$HOME/VIDEO*" ! -path "$XDG_CONFIG_HOME/lapsecam*" ! -path "$HOME" \
  ! -path "$XDG_CONFIG_HOME" -print)"
[[ -z "$leftover" ]] || fail "the program made more than the table holds: $leftover"

e2e_finish "$log" "network_camera: $frames frames of 320x240 Motion JPEG from the camera, the password nowhere but in the 0600 settings"
