#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SIGTERM while a message box is open still ends the program cleanly: the box gets the answer of
# its close box, and the program ends as closing its window does. First the first-Start question
# (Start clicked with an earlier recording in the folder): answered No, so the earlier frames stay,
# and the recording that Start began is completed with its index, the settings saved. Then the
# error box of a CAPTURE.INI whose DefaultDeviceNumber is not a number, shown while the window
# comes up: exit 0. Screenshots of both boxes go to e2e-shots/ beside the program.
# Usage: signal_box_open.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
e2e_display "$0" 1024x768
e2e_shots
e2e_home
mkdir -p "$work/bin"
app_pid=""
e2e_end_on_exit app_pid KILL
e2e_window_manager

# The window of the program whose title matches, once it is there.
wait_for_window() {
  local title="$1" found=""
  for _ in $(seq 200); do
    found="$({ wmctrl -lp 2>/dev/null || true; } |
      awk -v pid="$app_pid" -v title="$title" '$3 == pid && index($0, title) { print $1 }' | head -n 1)"
    [[ -n "$found" ]] && break
    sleep 0.1
  done
  echo "$found"
}

# Sends SIGTERM and checks the program ends with exit 0.
terminate_cleanly() {
  kill -TERM "$app_pid"
  expect_clean_exit "on SIGTERM with the box open" "$1: "
}

# --- the first-Start question open
hour_file="$HOME/VIDEO/$(date +%Y%m%d_%H).AVI"
"$program" --headless --start >"$work/earlier.log" 2>&1 &
app_pid=$!
wait_for_frames "$hour_file" 2 || fail "no earlier recording: $(cat "$work/earlier.log")"
kill -TERM "$app_pid"
wait_for_exit "$app_pid" && wait "$app_pid" || true
app_pid=""
before="$(ffprobe_frames "$hour_file")"
before_first="$(first_frame_md5 "$hour_file")"
rm -f "$XDG_CONFIG_HOME/lapsecam/user.reg"

"$program" >"$work/question.log" 2>&1 &
app_pid=$!
window="$(wait_for_window "Test Pattern")"
[[ -n "$window" ]] || fail "the window did not come up: $(cat "$work/question.log")"
wait_for_fitted "$window"
wmctrl -ia "$window"
click_start "$window"
box="$(wait_for_window "Warning")"
[[ -n "$box" ]] || fail "the first-Start question did not come up: $(wmctrl -lp)"
import -window root "$shots/signal-question-open.png"
terminate_cleanly "question"
if [[ "$hour_file" == "$HOME/VIDEO/$(date +%Y%m%d_%H).AVI" ]]; then
  frames="$(ffprobe_frames "$hour_file")"
  entries="$(idx1_entries "$hour_file")"
  [[ "$(first_frame_md5 "$hour_file")" == "$before_first" ]] ||
    fail "question: the earlier recording was deleted"
  [[ "$entries" == "$frames" ]] && ((frames >= before)) ||
    fail "question: the file holds $frames frames, $entries in the index, $before before"
fi
grep -qF "\"EdFolder_Text\"=\"$HOME/VIDEO/\"" "$XDG_CONFIG_HOME/lapsecam/user.reg" 2>/dev/null ||
  fail "question: the settings were not saved"

# --- an error box while the window comes up (CAPTURE.INI is read beside the program when /etc
# has none)
if [[ ! -e /etc/CAPTURE.INI ]]; then
  cp "$program" "$work/bin/lapsecam"
  printf '[Settings]\nDefaultDeviceNumber=first\n' >"$work/bin/CAPTURE.INI"
  "$work/bin/lapsecam" >"$work/ini.log" 2>&1 &
  app_pid=$!
  box="$(wait_for_window "Video Capture")"
  [[ -n "$box" ]] || fail "the error box did not come up: $(wmctrl -lp)"
  import -window root "$shots/signal-error-box-open.png"
  terminate_cleanly "error box"
fi

if ((failures > 0)); then
  for log in "$work"/*.log; do
    echo "--- $log" >&2
    cat "$log" >&2
  done
  exit 1
fi
echo "signal_box_open: ended cleanly with a box open, the earlier recording kept"
