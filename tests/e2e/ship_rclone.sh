#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Finished hours shipped as the documentation shows it: the real program, headless, with
# --on-file-done running rclone copy into a WebDAV server (rclone serve webdav on the loopback, on
# a port the kernel chose). libfaketime sets the wall clock an hour on twice, so that the
# roll-overs finish two hours; SIGTERM finishes the third, whose command the end waits for. Every
# finished file, read back over WebDAV, is the local file byte for byte.
# Usage: ship_rclone.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
unset DISPLAY WAYLAND_DISPLAY

command -v rclone >/dev/null || {
  echo "FAIL: rclone is not installed (scripts/setup.sh installs it)" >&2
  exit 1
}
faketime_lib="$(dpkg -L libfaketime 2>/dev/null | grep -m 1 '/libfaketimeMT\.so\.1$' || true)"
[[ -n "$faketime_lib" && -f "$faketime_lib" ]] || {
  echo "FAIL: libfaketime is not installed (scripts/setup.sh installs it)" >&2
  exit 1
}

e2e_home
app_pid=""
server_pid=""
e2e_end_on_exit app_pid KILL
e2e_end_on_exit server_pid
log="$work/program.log"
served="$work/served"
mkdir -p "$served"
export RCLONE_CONFIG=/dev/null # nothing of the user's rclone configuration

rclone serve webdav --addr 127.0.0.1:0 "$served" >"$work/server.log" 2>&1 &
server_pid=$!
server_url() { sed -n 's/.*WebDav Server started on \(http:[^ ]*\).*/\1/p' "$work/server.log"; }
server_up() { [[ -n "$(server_url)" ]]; }
wait_until server_up || {
  echo "FAIL: the WebDAV server did not start: $(cat "$work/server.log")" >&2
  exit 1
}
export RCLONE_WEBDAV_URL
RCLONE_WEBDAV_URL="$(server_url)"

clock="$work/clock"
set_clock() { echo "@$1" >"$clock"; }
folder="$HOME/VIDEO"
hours=("$folder/20270301_09.AVI" "$folder/20270301_10.AVI" "$folder/20270301_11.AVI")

# The command as the documentation has it; the faked clock is the program's only.
set_clock "2027-03-01 09:30:00"
LD_PRELOAD="$faketime_lib" FAKETIME_TIMESTAMP_FILE="$clock" FAKETIME_NO_CACHE=1 \
  FAKETIME_DONT_FAKE_MONOTONIC=1 "$program" --headless --start \
  --on-file-done "env -u LD_PRELOAD sh -c 'exec rclone copy \"\$1\" :webdav:cam' _" \
  >"$log" 2>&1 &
app_pid=$!

wait_for_frames "${hours[0]}" 3 || fail "no 3 frames in ${hours[0]}"
set_clock "2027-03-01 10:30:00"
wait_for_log "$log" "Rolled over to ${hours[1]}"
wait_for_frames "${hours[1]}" 3 || fail "no 3 frames in ${hours[1]}"
set_clock "2027-03-01 11:30:00"
wait_for_log "$log" "Rolled over to ${hours[2]}"
wait_for_frames "${hours[2]}" 3 || fail "no 3 frames in ${hours[2]}"
wait_for_log "$log" "The on-file-done command for ${hours[1]} succeeded"

kill -TERM "$app_pid"
expect_clean_exit "after SIGTERM"

for file in "${hours[@]}"; do
  logged "$log" "The on-file-done command for $file succeeded" ||
    fail "no command succeeded for $file"
  name="$(basename "$file")"
  if ! rclone cat ":webdav:cam/$name" >"$work/$name.back" 2>>"$work/server.log"; then
    fail "$name cannot be read back over WebDAV"
  elif ! cmp -s "$file" "$work/$name.back"; then
    fail "$name over WebDAV differs from the local file ($(stat -c %s "$file") and $(stat -c %s "$work/$name.back") bytes)"
  fi
done
shipped="$(find "$served/cam" -type f | wc -l)"
((shipped == 3)) || fail "the server holds $shipped files, not 3: $(ls -l "$served/cam")"
logged "$log" "failed" && fail "a command failed: $(grep -F failed "$log")"

e2e_finish "$log" "ship_rclone: three finished hours shipped by rclone over WebDAV, each byte for byte"
