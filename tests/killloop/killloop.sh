#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program recording the test pattern, killed with SIGKILL at random moments: after
# each kill every hourly file must be read by ffprobe with at least every frame the window's
# counter showed before the kill, and the next run, started in the same hour, must append to
# the file it left. The moments come from a seed printed first; KILLLOOP_SEED replays a run,
# KILLLOOP_RUNS sets the number of kills (20).
# Usage: killloop.sh path/to/lapsecam
set -euo pipefail
# The end-to-end checks' waits for the window manager and the window.
# shellcheck source=../e2e/lib/session.bash
source "$(dirname "$0")/../e2e/lib/session.bash"

program="$(realpath "${1:?usage: $0 path/to/lapsecam}")"

if [[ -z "${LAPSECAM_E2E_DISPLAY:-}" ]]; then
  export LAPSECAM_E2E_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$program"
fi

seed="${KILLLOOP_SEED:-20}"
runs="${KILLLOOP_RUNS:-20}"
interval=100 # ms between frames, so that each run writes a few dozen
echo "kill loop: seed $seed, $runs kills (KILLLOOP_SEED=$seed $0 replays it)"
RANDOM="$seed"
loop_began="$(date +%s)"

work="$(mktemp -d)"
wm_pid=""
app_pid=""
cleanup() {
  if [[ -n "$app_pid" ]]; then kill -9 "$app_pid" 2>/dev/null || true; fi
  if [[ -n "$wm_pid" ]]; then kill "$wm_pid" 2>/dev/null || true; fi
  [[ -n "${KILLLOOP_KEEP:-}" ]] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_CONFIG_HOME/lapsecam" "$TMPDIR" "$work/shots"
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\lapsecam\\SOFTWARE\\Tavrel\\Vistrona]\n"EdCap_Text"="%s"\n' \
  "$interval" >"$XDG_CONFIG_HOME/lapsecam/user.reg"
videos="$HOME/VIDEO"

now_ms() { date +%s%3N; }

is_dialog() {
  xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG
}

# The frames of all hourly files, and every file readable without an error.
count_frames() {
  local total=0 file counted
  shopt -s nullglob
  for file in "$videos"/*_??.AVI; do
    counted="$(ffprobe -v error -count_frames -select_streams v:0 \
      -show_entries stream=nb_read_frames -of csv=p=0 "$file" 2>"$work/ffprobe.err")"
    if [[ ! "$counted" =~ ^[0-9]+$ ]] || [[ -s "$work/ffprobe.err" ]]; then
      fail "ffprobe cannot read $(basename "$file") cleanly: '$counted' $(head -c 300 "$work/ffprobe.err")"
      counted=0
    fi
    total=$((total + counted))
  done
  shopt -u nullglob
  echo "$total"
}

# The count the window shows, read off a screenshot of it (the label lies at 18, 181).
shown_count() {
  convert "$1" -crop 200x24+12+176 +repage -scale 400% -colorspace Gray "$work/label.png"
  tesseract "$work/label.png" - --psm 7 2>/dev/null |
    sed -n 's/.*[Ff]rames[^0-9]*\([0-9][0-9]*\).*/\1/p' | head -n 1
}

# The size of the current hour's file, or -1 while there is none.
hour_file_size() {
  local file
  file="$(ls -1 "$videos"/*_??.AVI 2>/dev/null | tail -n 1)"
  if [[ -n "$file" ]]; then stat -c %s "$file"; else echo -1; fi
}

openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
wait_until window_manager_ready || { echo "FAIL: the window manager did not come up" >&2; exit 1; }

total=0
started_at="$(now_ms)"
for run in $(seq "$runs"); do
  "$program" >>"$work/program.log" 2>&1 &
  app_pid=$!
  window=""
  if ! wait_until main_window_listed; then
    fail "run $run: the main window did not appear within $E2E_WAIT_SECONDS s"
    break
  fi
  wait_for_fitted "$window"
  wmctrl -ia "$window"
  height="$(xwininfo -id "$window" | awk '/^ *Height/ { print $NF }')"
  size_before="$(hour_file_size)"
  hour_before="$(date +%H -d '-61 seconds')"
  xdotool mousemove --window "$window" $((359 + 38)) $((height - 46 + 23)) click 1

  # From the second run on the folder holds the file: the first Start asks whether to delete
  # it, and No keeps it for appending. Recording has begun once the file grows.
  for _ in $(seq 100); do
    asked=""
    for candidate in $(program_windows); do
      if [[ "$candidate" != "$window" ]] && is_dialog "$candidate"; then asked="$candidate"; fi
    done
    if [[ -n "$asked" ]]; then
      wmctrl -ia "$asked" && xdotool key --clearmodifiers Escape
    elif (($(hour_file_size) > size_before)); then
      break
    fi
    sleep 0.05
  done
  delay=$((RANDOM % 3000))
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  shot_at="$(now_ms)"
  import -window "$window" "$work/shots/run$run.png"
  kill -9 "$app_pid"
  killed_at="$(now_ms)"
  { wait "$app_pid"; } 2>/dev/null || true
  app_pid=""

  shown="$(shown_count "$work/shots/run$run.png")"
  frames="$(count_frames)"
  rolled=""
  [[ "$(date +%H -d '-61 seconds')" == "$hour_before" ]] || rolled=" (the hour rolled over)"
  # Frames may still be taken between the screenshot and the kill.
  slack=$(((killed_at - shot_at) / interval + 2))
  echo "run $run: killed ${delay} ms after recording began, counter showed ${shown:-?}," \
    "files hold $frames frames (before: $total)$rolled"
  if [[ ! "$shown" =~ ^[0-9]+$ ]]; then
    fail "run $run: cannot read the frame counter off the window"
  elif ((frames < total + shown)); then
    fail "run $run: the files hold $frames frames, fewer than $total + $shown shown"
  elif [[ -z "$rolled" ]] && ((frames > total + shown + slack)); then
    fail "run $run: the files hold $frames frames, more than $total + $shown + $slack taken"
  fi
  ((frames >= total)) || fail "run $run: frames of earlier runs were lost ($frames < $total)"
  # Every frame kept its time through the kill and the take-ups before it.
  shopt -s nullglob
  timed="$("$(dirname "$0")/frame_times.py" "$loop_began" "$videos"/*_??.AVI)" ||
    fail "run $run: frame times: $timed"
  [[ "$timed" == "$frames" ]] || fail "run $run: $timed frames with times, ffprobe read $frames"
  total="$frames"
done

files="$(ls -1 "$videos" | wc -l)"
echo "kill loop: $runs kills in $(((($(now_ms) - started_at) + 500) / 1000)) s," \
  "$total frames in $files file(s)"
if ((files > 2)); then
  fail "restarts in the same hour left $files files instead of appending: $(ls "$videos")"
fi
if ((failures > 0)); then
  cp -r "$work/shots" "$(dirname "$program")/killloop-shots" 2>/dev/null || true
  echo "--- program output" >&2
  tail -n 50 "$work/program.log" >&2
  exit 1
fi
