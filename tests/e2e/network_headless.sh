#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A network camera run as a service runs it: --headless --start --device URL, the password in
# the URL. Once the program has read its arguments the process list shows the password as
# stars; no log line holds it; SIGTERM ends the run with a complete file (its index lists every
# frame) of the camera's size. A second run takes the URL from --device-url-file and records on
# into the same file, and --list-devices lists it without a display; a URL that is no camera's
# ends at once with status 2 and the reason.
# Usage: network_headless.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
# shellcheck source=lib/camera_server.bash
source "$(dirname "$0")/lib/camera_server.bash"
e2e_program "$@"
unset DISPLAY WAYLAND_DISPLAY
e2e_home
app_pid=""
e2e_end_on_exit app_pid KILL
set -m

password='Hidden-pw-42'
camera_server_start 352x288 10
url="http://viewer:$password@127.0.0.1:$camera_port/cam.mjpg"
shown="http://viewer@127.0.0.1:$camera_port/cam.mjpg"
file="$HOME/VIDEO/$(date +%Y%m%d_%H).AVI"

cmdline_hidden() {
  local line
  line="$(tr '\0' ' ' <"/proc/$app_pid/cmdline" 2>/dev/null)"
  [[ -n "$line" && "$line" != *"$password"* && "$line" == *"viewer:"*"@127.0.0.1"* ]]
}

# Records until the file holds `wanted` frames, then SIGTERM; checks the exit and the file.
run_until_term() {
  local what="$1" wanted="$2" log="$work/$1.log"
  shift 2
  "$program" --headless --start "$@" >"$log" 2>&1 &
  app_pid=$!
  if [[ "$*" == *"$password"* ]]; then
    wait_until cmdline_hidden ||
      fail "$what: the process list shows '$(tr '\0' ' ' <"/proc/$app_pid/cmdline")'"
  fi
  wait_for_frames "$file" "$wanted" || fail "$what: no $wanted frames in $file: $(cat "$log")"
  kill -TERM "$app_pid"
  expect_clean_exit "after SIGTERM" "$what: "
  grep -qF "from capture driver 0 \"$shown\"" "$log" ||
    fail "$what: the log does not say the camera is recorded: $(cat "$log")"
  ! grep -qF "$password" "$log" || fail "$what: the password is in the log: $(grep -F "$password" "$log")"
  local frames entries stream
  frames="$(ffprobe_frames "$file")"
  entries="$(idx1_entries "$file")"
  stream="$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height \
    -of csv=p=0 "$file")"
  [[ "$frames" =~ ^[0-9]+$ ]] && ((frames >= wanted)) || fail "$what: $file holds '$frames' frames"
  [[ "$entries" == "$frames" ]] || fail "$what: the index lists '$entries' of $frames frames"
  [[ "$stream" == "mjpeg,352,288" ]] || fail "$what: $file holds '$stream'"
  echo "$what: $frames frames, $entries in the index" >&2
  last_frames="$frames"
}

run_until_term "url" 6 --device "$url"
first="$last_frames"

printf '%s\n' "$url" >"$work/yard.url"
chmod 600 "$work/yard.url"
run_until_term "url-file" $((first + 4)) --device-url-file "$work/yard.url"
! grep -q "can be read by other users" "$work/url-file.log" || fail "a 0600 URL file was warned of"

# --list-devices needs no display, and lists the file's camera where it would be used.
listing="$(timeout 20 "$program" --list-devices --device-url-file "$work/yard.url" 2>&1)" ||
  fail "--list-devices without a display failed: $listing"
[[ "$listing" == *$'0\t'"$shown"$'\t'"$shown"* && "$listing" == *$'\tTest Pattern\t1.0'* &&
  "$listing" != *"$password"* ]] || fail "--list-devices printed '$listing'"

for bad in "ftp://viewer:$password@127.0.0.1/x" "rtsp://viewer:$password@127.0.0 .1/x"; do
  status=0
  err="$(timeout 20 "$program" --headless --start --device "$bad" 2>&1)" || status=$?
  ((status == 2)) || fail "a URL that is no camera's ended with status $status: $err"
  [[ "$err" == *"lapsecam: --device: The URL "* && "$err" != *"$password"* ]] ||
    fail "a URL that is no camera's printed '$err'"
done

e2e_finish "$work/url.log" "network_headless: $last_frames frames over two runs, ended by SIGTERM, the password hidden"
