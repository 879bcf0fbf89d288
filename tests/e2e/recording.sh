#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program under Xvfb, as a person uses it: it opens on the test pattern with the
# driver's name as its caption and the moving picture; Start, a few seconds, Stop leave the
# current hour's AVI in $HOME/VIDEO/, and ffprobe reads about one frame per 500 ms from it.
# Screenshots of the window while recording and after Stop go to e2e-shots/ beside the program.
# Usage: recording.sh path/to/lapsecam
set -euo pipefail

program="$(realpath "${1:?usage: $0 path/to/lapsecam}")"

if [[ -z "${LAPSECAM_E2E_DISPLAY:-}" ]]; then
  export LAPSECAM_E2E_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$program"
fi

shots="$(dirname "$program")/e2e-shots"
mkdir -p "$shots"
work="$(mktemp -d)"
wm_pid=""
app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

program_windows() {
  # The window manager may not list clients yet right after it started.
  { wmctrl -lp 2>/dev/null || true; } | awk -v pid="$app_pid" '$3 == pid { print $1 }'
}

# Clicks at client coordinates of the window.
click_at() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

client_height() {
  xwininfo -id "$1" | awk '/^ *Height/ { print $NF }'
}

now() { date +%s.%N; }

openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

"$program" >"$work/program.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 100); do
  window="$(program_windows | head -n 1)"
  [[ -n "$window" ]] && break
  sleep 0.1
done
if [[ -z "$window" ]]; then
  echo "FAIL: the main window did not appear" >&2
  cat "$work/program.log" >&2
  exit 1
fi
sleep 1
windows="$(program_windows | wc -l)"
((windows == 1)) || fail "$windows windows came up (an error box?): $(wmctrl -l)"
caption="$(xdotool getwindowname "$window")"
[[ "$caption" == "Test Pattern" ]] || fail "the caption is '$caption', expected 'Test Pattern'"
wmctrl -l | grep -q "Test Pattern" || fail "wmctrl does not list a window 'Test Pattern'"

# The buttons' row is aligned to the bottom of the client area; Start and Stop are its last two.
wmctrl -ia "$window"
sleep 0.3
height="$(client_height "$window")"
row=$((height - 46 + 11 + 12))
click_at "$window" $((359 + 38)) "$row"
started="$(now)"
sleep 4
import -window root "$shots/recording.png"
sleep 1
click_at "$window" $((438 + 38)) "$row"
stopped="$(now)"
sleep 0.5
import -window root "$shots/stopped.png"

wmctrl -ic "$window"
for _ in $(seq 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
  fail "the program did not end after closing its window"
else
  wait "$app_pid" || fail "the program ended with status $?"
  app_pid=""
fi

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

if ((failures > 0)); then
  echo "--- program output" >&2
  cat "$work/program.log" >&2
  exit 1
fi
echo "recording: $frames frames in ${#files[@]} file(s), about $expected expected"
