#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program, headless, while its wall clock is stepped as NTP steps it at boot: libfaketime
# moves the clock (not the elapsed-time clock its timers count) a day forward and back again. The
# next frame after each step goes into the file of the hour the clock shows, the hour stepped back
# into is taken up with its earlier frames kept, and every file reads back whole.
# Usage: clock_step.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
unset DISPLAY WAYLAND_DISPLAY

faketime_lib="$(dpkg -L libfaketime 2>/dev/null | grep -m 1 '/libfaketimeMT\.so\.1$' || true)"
[[ -n "$faketime_lib" && -f "$faketime_lib" ]] || {
  echo "FAIL: libfaketime is not installed (scripts/setup.sh installs it)" >&2
  exit 1
}

e2e_home
app_pid=""
e2e_end_on_exit app_pid KILL
clock="$work/clock"
log="$work/program.log"
folder="$HOME/VIDEO"
first="$folder/20270301_09.AVI"
next_day="$folder/20270302_08.AVI"

# Each write to the file sets the program's clock to that moment, from where it runs on.
set_clock() { echo "@$1" >"$clock"; }

# Waits until the log has $2 lines containing $1; false after E2E_WAIT_SECONDS.
wait_for_log() {
  wait_until logged "$log" "$1" "$2"
}

set_clock "2027-03-01 09:30:00"
LD_PRELOAD="$faketime_lib" FAKETIME_TIMESTAMP_FILE="$clock" FAKETIME_NO_CACHE=1 \
  FAKETIME_DONT_FAKE_MONOTONIC=1 "$program" --headless --start >"$log" 2>&1 &
app_pid=$!

wait_for_frames "$first" 3 || fail "no 3 frames in $first: $(cat "$log")"
first_md5="$(first_frame_md5 "$first")"

set_clock "2027-03-02 08:01:00" # a day on
wait_for_log "Rolled over to $next_day" 1 || fail "no roll-over to $next_day: $(cat "$log")"
wait_for_frames "$next_day" 3 || fail "no 3 frames in $next_day: $(cat "$log")"
before="$(ffprobe_frames "$first")"

set_clock "2027-03-01 09:30:05" # and back
wait_for_log "Rolled over to $first" 1 || fail "no roll-over back to $first: $(cat "$log")"
wait_for_frames "$first" $((before + 3)) || fail "$first was not taken up: $(cat "$log")"

kill -TERM "$app_pid"
wait_for_exit "$app_pid" || fail "the program did not end: $(cat "$log")"
status=0
wait "$app_pid" || status=$?
app_pid=""
((status == 0)) || fail "exit status $status: $(cat "$log")"

(($(grep -c "rolling over" "$log" || true) == 2)) ||
  fail "expected two roll-overs for the clock's steps: $(cat "$log")"
[[ "$(first_frame_md5 "$first")" == "$first_md5" ]] || fail "the earlier frames of $first are gone"
for file in "$first" "$next_day"; do
  [[ -f "$file" ]] || {
    fail "$file is missing"
    continue
  }
  frames="$(ffprobe_frames "$file")"
  entries="$(idx1_entries "$file")"
  [[ "$frames" =~ ^[0-9]+$ ]] || fail "ffprobe cannot read $file"
  [[ "$entries" == "$frames" ]] || fail "the index of $file lists '$entries' of $frames frames"
  echo "$(basename "$file"): $frames frames" >&2
done
files="$(find "$folder" -name '*.AVI' | wc -l)"
((files == 2)) || fail "expected two hourly files, found $files: $(ls "$folder")"

if ((failures > 0)); then
  exit 1
fi
echo "clock_step: all checks passed"
