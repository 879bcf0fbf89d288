#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program under Xvfb is killed with -9 while it records, and started again to record on
# into the same hour's file: GStreamer (its discoverer, and a pipeline that decodes every frame
# with no warning), VLC (with no "broken or missing index") and MediaInfo read the cut file and the
# resumed one, and get as many frames as ffprobe.
# Usage: players.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
e2e_display "$0" 1024x768
e2e_home
app_pid=""
e2e_end_on_exit app_pid KILL

window=""
start_program() {
  "$program" >>"$work/program.log" 2>&1 &
  app_pid=$!
  wait_for_designed_window "$work/program.log"
}

# The hour's file of the program's last Start, from its log.
recording_file() {
  sed -n 's/.*Recording started into \(.*\.AVI\), a frame.*/\1/p' "$work/program.log" | tail -n 1
}

# Reads the file with GStreamer, MediaInfo and VLC; each must get as many frames as ffprobe.
check_players() {
  local file="$1" what="$2" expected frames
  expected="$(ffprobe_frames "$file")"
  [[ "$expected" =~ ^[0-9]+$ ]] && ((expected > 0)) || {
    fail "$what: ffprobe reads no frames ($expected)"
    return
  }

  GST_DEBUG=avidemux:2,riff:2,jpegdec:2 GST_DEBUG_NO_COLOR=1 gst-launch-1.0 -v filesrc \
    location="$file" ! avidemux ! jpegdec ! fakesink sync=false silent=false \
    >"$work/gst.out" 2>"$work/gst.err" || fail "$what: the GStreamer pipeline failed"
  frames="$(grep -c 'fakesink0.*chain' "$work/gst.out" || true)"
  ((frames == expected)) || fail "$what: GStreamer decoded $frames frames, ffprobe $expected"
  if grep -E '\b(WARN|ERROR)\b' "$work/gst.err" >&2; then
    fail "$what: GStreamer warned"
  fi

  local discovered duration rate
  discovered="$(gst-discoverer-1.0 "$file" 2>&1)"
  duration="$(sed -n 's/^ *Duration: \([0-9:.]*\).*/\1/p' <<<"$discovered" | head -n 1)"
  rate="$(sed -n 's/^ *Frame rate: \([0-9/]*\).*/\1/p' <<<"$discovered" | head -n 1)"
  frames="$(awk -v d="$duration" -v r="$rate" 'BEGIN {
    split(d, t, ":"); split(r, q, "/"); printf "%d", (t[1] * 3600 + t[2] * 60 + t[3]) * q[1] / q[2] + 0.5 }')"
  ((frames == expected)) ||
    fail "$what: gst-discoverer gives $duration at $rate, $frames frames; ffprobe $expected"

  # MediaInfo takes the length from the OpenDML super index alone.
  local counted
  counted="$(mediainfo --Output='Video;%FrameCount%' "$file" 2>&1)"
  [[ "$counted" == "$expected" ]] || fail "$what: MediaInfo counts '$counted' frames, ffprobe $expected"

  # VLC refuses to run as root: then it runs as nobody on a copy.
  local vlc_dir as=()
  vlc_dir="$(mktemp -d -p /tmp lapsecam-vlc-XXXXXX)" # where nobody may go
  mkdir -p "$vlc_dir/scenes"
  cp "$file" "$vlc_dir/recording.avi"
  chmod -R a+rwX "$vlc_dir"
  if [[ $(id -u) -eq 0 ]]; then
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  env -u DISPLAY -u XDG_CONFIG_HOME HOME="$vlc_dir" "${as[@]}" cvlc -I dummy --vout=dummy --aout=dummy --play-and-exit \
    --verbose=1 --no-drop-late-frames --no-skip-frames --rate=32 --video-filter=scene \
    --scene-ratio=1 --scene-format=png --scene-path="$vlc_dir/scenes" \
    "$vlc_dir/recording.avi" >"$work/vlc.log" 2>&1 || fail "$what: VLC failed"
  if grep -i "broken or missing index" "$work/vlc.log" >&2; then
    fail "$what: VLC finds the index broken or missing"
  fi
  # Distinct pictures: the scene filter stores the first one twice, and VLC now and then ends
  # before it has shown the last.
  frames="$(find "$vlc_dir/scenes" -type f -exec md5sum {} + | awk '{ print $1 }' | sort -u | wc -l)"
  rm -rf "$vlc_dir"
  ((frames >= expected - 1 && frames <= expected)) ||
    fail "$what: VLC showed $frames pictures, ffprobe reads $expected frames"
  echo "$what: $expected frames read by ffprobe, GStreamer, MediaInfo and VLC"
}

# The hour's file must be the same throughout: not across the next hour's start at hh:01:01.
minute_second=$((10#$(date +%M) * 60 + 10#$(date +%S)))
if ((minute_second >= 30 && minute_second <= 92)); then
  sleep $((93 - minute_second))
fi

e2e_window_manager

start_program
click_start "$window"
wait_for_log "$work/program.log" "Recording started into"
wait_for_frames "$(recording_file)" 8 || fail "no 8 frames in $(recording_file)"
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
shopt -s nullglob
files=("$HOME"/VIDEO/*_??.AVI)
if ((${#files[@]} != 1)); then
  fail "expected one hourly file, found: $(ls -la "$HOME/VIDEO" 2>&1)"
else
  file="${files[0]}"
  check_players "$file" "cut by kill -9"
  cut_frames="$(ffprobe_frames "$file")"

  start_program
  click_start "$window"
  # The program asks whether to delete the files it finds: No, they are kept.
  question=""
  for _ in $(seq 50); do
    question="$(xdotool search --all --pid "$app_pid" --name '^Warning$' 2>/dev/null | head -n 1 || true)"
    [[ -n "$question" ]] && break
    sleep 0.1
  done
  if [[ -z "$question" ]]; then
    fail "no question whether to delete the files found"
  else
    xdotool windowactivate --sync "$question" key alt+n
  fi
  wait_for_frames "$file" $((cut_frames + 6)) || fail "no 6 frames were added to $file"
  click_stop "$window"
  wait_for_log "$work/program.log" "Recording stopped"
  wmctrl -ic "$window"
  if ! wait_for_exit "$app_pid"; then
    import -window root "$work/not-ended.png" || true
    fail "the program did not end after closing its window: $(wmctrl -l)"
    kill "$app_pid"
  fi
  wait "$app_pid" || fail "the program ended with status $?"
  app_pid=""
  check_players "$file" "recorded on into after the kill"
  resumed_frames="$(ffprobe_frames "$file")"
  ((resumed_frames > cut_frames + 2)) ||
    fail "the resumed file holds $resumed_frames frames, the cut one $cut_frames"
fi

e2e_finish "$work/program.log" "players: the cut and the resumed recording play in GStreamer and VLC"
