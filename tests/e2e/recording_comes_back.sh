#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program under Xvfb, started into a folder whose parent is missing (a USB disk not yet
# mounted): the picture shows a red "Not recording: ..." banner and stderr has the line with the
# time, the file and the cause; once the parent is there, frames reach the hour's file with no
# click and the banner is gone. Screenshots go to e2e-shots/ beside the program.
# Usage: recording_comes_back.sh path/to/lapsecam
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
folder="$work/usb/lapse/"
log="$work/program.log"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

program_windows() {
  { wmctrl -lp 2>/dev/null || true; } | awk -v pid="$app_pid" '$3 == pid { print $1 }'
}

client_height() {
  xwininfo -id "$1" | awk '/^ *Height/ { print $NF }'
}

# "r g b" of the window's pixel at client coordinates x, y.
pixel() {
  import -window "$1" "$work/pixel.png"
  convert "$work/pixel.png" -crop "1x1+$2+$3" -depth 8 txt:- |
    sed -n 's/.*srgba\?(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}

is_banner_red() {
  local r g b
  read -r r g b <<<"$(pixel "$@")"
  ((r > 110 && g < 70 && b < 70))
}

openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

"$program" >"$log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 100); do
  window="$(program_windows | head -n 1)"
  [[ -n "$window" ]] && break
  sleep 0.1
done
if [[ -z "$window" ]]; then
  echo "FAIL: the main window did not appear" >&2
  cat "$log" >&2
  exit 1
fi
sleep 1
wmctrl -ia "$window"
sleep 0.3

# EdFolder, as a person types it.
xdotool mousemove --window "$window" 90 159 click 1
sleep 0.2
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 10 "$folder"
sleep 0.3

height="$(client_height "$window")"
row=$((height - 46 + 11 + 12))
xdotool mousemove --window "$window" $((359 + 38)) "$row" click 1
sleep 2
import -window root "$shots/not-recording.png"
# The picture lies at 194, 10 of the client area; the banner runs across its top.
is_banner_red "$window" 200 14 || fail "no red banner over the picture: $(pixel "$window" 200 14)"
windows="$(program_windows | wc -l)"
((windows == 1)) || fail "$windows windows are up (a modal box?): $(wmctrl -l)"
line_re="^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} lapsecam\.recording: Not recording into ${folder}[0-9]{8}_[0-9]{2}\.AVI: Cannot open .*: No such file or directory$"
grep -Eq "$line_re" "$log" || fail "no stderr line for the failure: $(cat "$log")"
count="$(grep -c "Not recording into" "$log" || true)"
((count == 1)) || fail "the failure was logged $count times, expected once"

mkdir "$work/usb"
recorded=""
for _ in $(seq 100); do
  grep -q "lapsecam.recording: Recording into .* again" "$log" && recorded=1 && break
  sleep 0.1
done
[[ -n "$recorded" ]] || fail "recording did not start by itself once the folder was there: $(cat "$log")"
sleep 2
import -window root "$shots/recording-again.png"
is_banner_red "$window" 200 14 && fail "the banner is still shown after frames were written"

xdotool mousemove --window "$window" $((438 + 38)) "$row" click 1
sleep 0.5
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

shopt -s nullglob
files=("$folder"*_??.AVI)
((${#files[@]} >= 1)) || fail "no hourly file in $folder"
frames=0
for file in "${files[@]}"; do
  counted="$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=nb_read_frames -of csv=p=0 "$file")"
  [[ "$counted" =~ ^[0-9]+$ ]] || fail "ffprobe cannot count the frames of $file: $counted"
  frames=$((frames + ${counted:-0}))
done
((frames >= 3)) || fail "the files hold $frames frames, expected at least 3"
grep -q "lapsecam.recording: Recording stopped" "$log" || fail "no line for the stop"

if ((failures > 0)); then
  echo "--- program log" >&2
  cat "$log" >&2
  exit 1
fi
echo "recording_comes_back: the banner showed, the line was logged, and $frames frames were recorded with no click"
