#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# --start under X, as at login: the folder holds an earlier recording of ours from this hour; the
# program comes up recording, with no question left open (the first-Start question is answered No),
# and the new frames follow the earlier ones in the same file. Closing the window completes it.
# A screenshot while recording goes to e2e-shots/ beside the program.
# Usage: start_option.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
e2e_display "$0" 1024x768
e2e_shots
e2e_home
app_pid=""
e2e_end_on_exit app_pid KILL

# The earlier recording, made by the program itself.
for _attempt in 1 2; do
  hour_file="$HOME/VIDEO/$(date +%Y%m%d_%H).AVI"
  rm -rf "$HOME/VIDEO"
  "$program" --headless --start >"$work/earlier.log" 2>&1 &
  app_pid=$!
  wait_for_frames "$hour_file" 3 || { echo "FAIL: no earlier recording: $(cat "$work/earlier.log")" >&2; exit 1; }
  kill -TERM "$app_pid"
  wait_for_exit "$app_pid" || { echo "FAIL: the earlier run did not end" >&2; exit 1; }
  wait "$app_pid" || true
  app_pid=""
  # Both runs must fall in one hour, or there is nothing to append to.
  ((10#$(date +%M) < 59)) && break
  while ((10#$(date +%M) == 59)); do sleep 1; done
done
before="$(ffprobe_frames "$hour_file")"
before_first="$(first_frame_md5 "$hour_file")"

e2e_window_manager

QT_QPA_PLATFORM=xcb "$program" --start >"$work/program.log" 2>&1 &
app_pid=$!
wanted=$((before + 4))
wait_for_frames "$hour_file" "$wanted" ||
  fail "no new frames after the earlier $before: $(cat "$work/program.log")"
windows="$(program_windows | wc -l)"
((windows == 1)) || fail "$windows windows are open (a question left open?): $(wmctrl -l)"
grep -q "answers No" "$work/program.log" || fail "the log does not show the question answered"
import -window root "$shots/start-option.png"

window="$(program_windows | head -n 1)"
[[ -n "$window" ]] && wmctrl -ic "$window"
expect_clean_exit "after closing its window"

frames="$(ffprobe_frames "$hour_file")"
entries="$(idx1_entries "$hour_file")"
((frames >= wanted)) || fail "$hour_file holds $frames frames, expected $before + at least 4"
[[ "$entries" == "$frames" ]] || fail "the index lists '$entries' of $frames frames"
[[ "$(first_frame_md5 "$hour_file")" == "$before_first" ]] || fail "the earlier frames are gone"

e2e_finish "$work/program.log" "start_option: $before earlier frames kept, $((frames - before)) appended"
