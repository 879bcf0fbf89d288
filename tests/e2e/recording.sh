#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program under Xvfb, as a person uses it: it opens on the test pattern with the
# driver's name as its caption and the moving picture; Start, a few seconds, Stop leave the
# current hour's AVI in $HOME/VIDEO/, and ffprobe reads about one frame per 500 ms from it.
# Screenshots of the window while recording and after Stop go to e2e-shots/ beside the program.
# Usage: recording.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
e2e_display "$0" 1024x768
e2e_shots
e2e_home
app_pid=""
e2e_end_on_exit app_pid

now() { date +%s.%N; }

e2e_window_manager

"$program" >"$work/program.log" 2>&1 &
app_pid=$!
wait_for_designed_window "$work/program.log"
windows="$(program_windows | wc -l)"
((windows == 1)) || fail "$windows windows came up (an error box?): $(wmctrl -l)"
caption="$(xdotool getwindowname "$window")"
[[ "$caption" == "Test Pattern" ]] || fail "the caption is '$caption', expected 'Test Pattern'"
wmctrl -l | grep -q "Test Pattern" || fail "wmctrl does not list a window 'Test Pattern'"

# Five seconds of recording, the time its frames are counted against.
click_start "$window"
started="$(now)"
sleep 4
import -window root "$shots/recording.png"
sleep 1
click_stop "$window"
stopped="$(now)"
wait_for_log "$work/program.log" "Recording stopped"
import -window root "$shots/stopped.png"

close_and_wait "$window"

# The hour may have turned while recording: every hourly file of the run counts.
shopt -s nullglob
files=("$HOME"/VIDEO/*_??.AVI)
((${#files[@]} >= 1)) || fail "no hourly file in $HOME/VIDEO: $(ls -la "$HOME/VIDEO" 2>&1)"
hour_file="$HOME/VIDEO/$(date +%Y%m%d_%H -d "@${started%.*}").AVI"
[[ -f "$hour_file" ]] || fail "no file $hour_file for the hour of Start"
frames=0
for file in "${files[@]}"; do
  counted="$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=nb_read_frames -of csv=p=0 "$file")"
  [[ "$counted" =~ ^[0-9]+$ ]] || fail "ffprobe cannot count the frames of $file: $counted"
  frames=$((frames + ${counted:-0}))
done
expected="$(awk -v a="$started" -v b="$stopped" 'BEGIN { printf "%d", (b - a) * 1000 / 500 }')"
((frames >= expected - 2 && frames <= expected + 1)) ||
  fail "the files hold $frames frames, expected about $expected"

e2e_finish "$work/program.log" "recording: $frames frames in ${#files[@]} file(s), about $expected expected"
