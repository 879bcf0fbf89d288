#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Two copies of the real program in one home, as a person might start them: the second one's
# Start fails with an error box naming the folder and the first copy's process, and records
# nothing; the first copy's hour keeps every frame. After kill -9 of the first copy the second
# one's Start records into the same hour's file, after the frames already there.
# Screenshots go to e2e-shots/ beside the program.
# Usage: two_copies.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
e2e_display "$0" 1280x1024
e2e_shots
e2e_home
first_pid=""
second_pid=""
e2e_end_on_exit first_pid KILL
e2e_end_on_exit second_pid

# Waits until the process has n windows; prints the newest.
wait_windows() {
  local pid="$1" n="$2" list=""
  for _ in $(seq 100); do
    list="$(windows_of "$pid")"
    (($(printf '%s' "$list" | grep -c .) >= n)) && break
    sleep 0.1
  done
  printf '%s\n' "$list" | tail -n 1
}

window_count() { windows_of "$1" | grep -c . || true; }
one_window() { (($(window_count "$1") == 1)); }

# Clicks Start or Stop (click_start, click_stop) of the window, raised first.
press() {
  activate "$2"
  "$1" "$2"
}

viewable() {
  xwininfo -id "$1" 2>/dev/null | grep -q IsViewable
}

# The hour's file the log says the copy records into.
recording_file() {
  sed -n 's/.*Recording started into \(.*\.AVI\), a frame.*/\1/p' "$1" | tail -n 1
}

frames_in_folder() {
  local total=0 counted file
  shopt -s nullglob
  for file in "$HOME"/VIDEO/*_??.AVI; do
    counted="$(ffprobe -v error -count_frames -select_streams v:0 \
      -show_entries stream=nb_read_frames -of csv=p=0 "$file")"
    [[ "$counted" =~ ^[0-9]+$ ]] || { fail "ffprobe cannot count the frames of $file: $counted"; counted=0; }
    total=$((total + counted))
  done
  echo "$total"
}

e2e_window_manager

"$program" >"$work/first.log" 2>&1 &
first_pid=$!
first="$(wait_windows "$first_pid" 1)"
[[ -n "$first" ]] || { cat "$work/first.log" >&2; echo "FAIL: the first window did not appear" >&2; exit 1; }
wait_for_fitted "$first"
press click_start "$first"
wait_for_log "$work/first.log" "Recording started into"

"$program" >"$work/second.log" 2>&1 &
second_pid=$!
second="$(wait_windows "$second_pid" 1)"
[[ -n "$second" ]] || { cat "$work/second.log" >&2; echo "FAIL: the second window did not appear" >&2; exit 1; }
wait_for_fitted "$second"
timeout "$E2E_WAIT_SECONDS" xdotool windowmove --sync "$second" 560 420 2>/dev/null || true
press click_start "$second"
box="$(wait_windows "$second_pid" 2)"
wait_for_log "$work/second.log" "process $first_pid"
import -window root "$shots/two-copies-refused.png"
(($(window_count "$second_pid") == 2)) || fail "the second copy's Start showed no error box"
grep -q "process $first_pid" "$work/second.log" ||
  fail "the second copy did not name process $first_pid: $(cat "$work/second.log")"
(($(ls -A "$HOME/VIDEO" | wc -l) == 1)) ||
  fail "the folder holds more than the first copy's hour: $(ls -A "$HOME/VIDEO")"

hour_file="$(recording_file "$work/first.log")"
# The counts below judge, also when the hour turned meanwhile and this wait runs out.
wait_for_frames "$hour_file" 6 || true
kill -9 "$first_pid"
wait "$first_pid" 2>/dev/null || true
first_pid=""
before="$(frames_in_folder)"
((before >= 6)) || fail "the first copy's hour holds $before frames"

# The error box goes with Enter; Start again asks about the first copy's hour: No keeps it.
xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key Return
wait_until one_window "$second_pid" || fail "the error box did not close"
press click_start "$second"
question="$(wait_windows "$second_pid" 2)"
wait_until viewable "$question" || fail "the first-Start question is not shown"
import -window root "$shots/two-copies-question.png"
xdotool windowactivate --sync "$question" key Escape 2>/dev/null || xdotool key Escape
wait_for_frames "$hour_file" $((before + 4)) || true
press click_stop "$second"
wait_for_log "$work/second.log" "Recording stopped"
import -window root "$shots/two-copies-second-recorded.png"
after="$(frames_in_folder)"
((after >= before + 4)) || fail "after the second copy recorded, $after frames (before: $before)"

wmctrl -ic "$second"
wait_for_exit "$second_pid" || fail "the second copy did not end after closing its window"
second_pid=""

if ((failures > 0)); then
  echo "--- first copy" >&2; cat "$work/first.log" >&2 || true
  echo "--- second copy" >&2; cat "$work/second.log" >&2
  exit 1
fi
echo "two copies: the second was refused; $before frames of the first kept, $after after the second recorded"
