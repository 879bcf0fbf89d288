#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The folder stays claimed while the first-Start question is open: Start in the window, into a
# folder that holds an earlier recording of ours, and leave the question open. A
# `--headless --start` with the same settings is then refused, ends with status 1 and writes
# nothing; after No the window records alone, and its hour's file decodes without an error.
# A screenshot with the question open goes to e2e-shots/ beside the program.
# Usage: claim_question.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
e2e_display "$0" 1024x768
e2e_shots
e2e_home
app_pid=""
second_pid=""
e2e_end_on_exit app_pid KILL
e2e_end_on_exit second_pid KILL

mkdir -p "$HOME/VIDEO"
printf 'an earlier hour' >"$HOME/VIDEO/20200101_00.AVI"

e2e_window_manager
# Sets question to the program's window other than the main one; false while there is none.
question_listed() {
  question="$(program_windows | grep -v "^$window\$" | head -n 1)"
  [[ -n "$question" ]]
}

# Sets hour_file to the file the log says the recording started into; false before that.
recording_started() {
  hour_file="$(sed -n 's/.*Recording started into \(.*\.AVI\), a frame.*/\1/p' "$work/program.log")"
  [[ -n "$hour_file" ]]
}

"$program" >"$work/program.log" 2>&1 &
app_pid=$!
wait_for_designed_window "$work/program.log"
click_start "$window"
question=""
wait_until question_listed || { cat "$work/program.log" >&2; echo "FAIL: no first-Start question" >&2; exit 1; }
wait_for_log "$work/program.log" "Claimed the folder $HOME/VIDEO/"
import -window root "$shots/claim-question-open.png"

# The second copy, as a service would start it, while the question is open.
status=0
timeout 20 "$program" --headless --start >"$work/second.log" 2>&1 &
second_pid=$!
wait "$second_pid" || status=$?
second_pid=""
((status == 1)) || fail "the second copy ended with status $status, not 1"
grep -q "Start refused: The folder $HOME/VIDEO/ is being recorded into by .*process $app_pid" \
  "$work/second.log" || fail "the second copy's log does not name process $app_pid"
grep -q "Ending with status 1" "$work/second.log" || fail "the second copy did not log its end"
[[ "$(ls -A "$HOME/VIDEO")" == "20200101_00.AVI" ]] ||
  fail "the folder holds more than the earlier recording: $(ls -A "$HOME/VIDEO")"

xdotool windowactivate --sync "$question" key Escape 2>/dev/null || xdotool key Escape
hour_file=""
wait_until recording_started || fail "the window did not start recording after No"
if [[ -n "$hour_file" ]]; then
  wait_for_frames "$hour_file" 4 || fail "$hour_file did not get 4 frames"
fi
click_stop "$window"
wait_for_log "$work/program.log" "Recording stopped"
close_and_wait "$window"

if [[ -n "$hour_file" ]]; then
  errors="$(ffmpeg -nostdin -v error -i "$hour_file" -f null - 2>&1 || true)"
  [[ -z "$errors" ]] || fail "ffmpeg reports errors in $hour_file: $errors"
  frames="$(ffprobe_frames "$hour_file")"
  entries="$(idx1_entries "$hour_file")"
  [[ "$entries" == "$frames" ]] || fail "the index lists '$entries' frames, ffprobe reads '$frames'"
fi
released="$(grep -n "Released the folder" "$work/program.log" | head -n 1 | cut -d: -f1)"
stopped="$(grep -n "Recording stopped" "$work/program.log" | head -n 1 | cut -d: -f1)"
[[ -n "$released" && -n "$stopped" ]] && ((released > stopped)) ||
  fail "the window released the folder before its run ended (line ${released:-none}, stopped at ${stopped:-none})"

if ((failures > 0)); then
  echo "--- second copy" >&2
  cat "$work/second.log" >&2
fi
e2e_finish "$work/program.log" "claim_question: the second copy was refused with status 1; ${frames:-0} frames, all indexed"
