#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The whole program beside the command lines that do the same job, by hand (not in CI): the
# real main window headless on the test pattern (bench/station_cost) at 320x240, 640x480 and
# 1920x1080, one frame every 500 ms, against
#   ffmpeg  -re -f lavfi testsrc + drawtext (local time) -c:v mjpeg -pix_fmt yuvj420p -f segment
#           (default threads, and -threads 1)
#   gst-launch-1.0 videotestsrc ! clockoverlay ! jpegenc ! avimux ! filesink
# each for the same time, in turn; prints CPU time per written frame and the ratios. Then the
# program at 40 ms against the bare TurboJPEG encode (at the same rate in the same window, and in
# bench_single_frame's hot loop), the preview's cost
# under Xvfb, and the longest event-loop stall while recording: alone, with another process
# writing hard to the same disk, and while an old file of another format is converted.
#
# Usage: bench/e2e_cost.sh [build-dir] [seconds per run]   (defaults: build, 20)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$root/build}")"
seconds="${2:-20}"
station="$build/bench/station_cost"
single="$build/bench/bench_single_frame"
[[ -x "$station" && -x "$single" ]] || { echo "build the benchmarks first: $build/bench/" >&2; exit 2; }

need=()
command -v ffmpeg >/dev/null || need+=(ffmpeg)
command -v gst-launch-1.0 >/dev/null || need+=(gstreamer1.0-tools)
command -v xvfb-run >/dev/null || need+=(xvfb xauth)
gst-inspect-1.0 clockoverlay >/dev/null 2>&1 || need+=(gstreamer1.0-x gstreamer1.0-plugins-base)
gst-inspect-1.0 jpegenc >/dev/null 2>&1 || need+=(gstreamer1.0-plugins-good)
if ((${#need[@]})); then
  echo "Installing ${need[*]}" >&2
  sudo=(); [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${need[@]}" >&2
fi

work="$(mktemp -d)"
writer=""
cleanup() {
  [[ -n "$writer" ]] && kill "$writer" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf

# CPU seconds (user + system, children included) of a command.
cpu_of() {
  python3 -c '
import os, subprocess, sys
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(p.pid, 0)
print("%.4f" % (usage.ru_utime + usage.ru_stime))
sys.exit(os.waitstatus_to_exitcode(status))' "$@"
}

frames_in() {
  local total=0 n
  for f in "$@"; do
    n=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
      -of csv=p=0 "$f" 2>/dev/null || echo 0)
    total=$((total + ${n:-0}))
  done
  echo "$total"
}

ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
per_frame_ms() { python3 -c "import sys; print('%.3f' % (1000 * float(sys.argv[1]) / max(1, int(sys.argv[2]))))" "$1" "$2"; }

field() { sed -n "s/.*$1 \([0-9.]*\).*/\1/p"; }

echo "== whole process at 500 ms, ${seconds} s each: CPU ms per written frame"
printf "%-10s %10s %10s %12s %10s %8s %8s %8s\n" size lapsecam ffmpeg "ffmpeg -t1" gstreamer "ff/us" "ff1/us" "gst/us"
for size in 320x240 640x480 1920x1080; do
  w=${size%x*}; h=${size#*x}
  ours=$("$station" "$w" "$h" 500 "$seconds" 2>/dev/null | field "cpu per frame")

  for threads in default 1; do
    dir="$work/ff-$threads"; rm -rf "$dir"; mkdir -p "$dir"
    args=(); [[ $threads == 1 ]] && args=(-threads 1)
    cpu=$(cpu_of ffmpeg -nostdin -v error -re -f lavfi -i "testsrc=size=$size:rate=2" -t "$seconds" \
      -vf "drawtext=fontfile=$font:text='%{localtime}':x=8:y=h-th-8:fontcolor=white:box=1:boxcolor=black" \
      "${args[@]}" -c:v mjpeg -pix_fmt yuvj420p -q:v 3 -f segment -segment_time 3600 \
      -reset_timestamps 1 "$dir/out%03d.avi")
    n=$(frames_in "$dir"/out*.avi)
    if [[ $threads == default ]]; then ff=$(per_frame_ms "$cpu" "$n"); else ff1=$(per_frame_ms "$cpu" "$n"); fi
  done

  dir="$work/gst"; rm -rf "$dir"; mkdir -p "$dir"
  cpu=$(cpu_of gst-launch-1.0 -q videotestsrc is-live=true num-buffers=$((seconds * 2)) \
    ! "video/x-raw,width=$w,height=$h,framerate=2/1" ! clockoverlay ! jpegenc ! avimux \
    ! filesink location="$dir/out.avi")
  n=$(frames_in "$dir/out.avi")
  gst=$(per_frame_ms "$cpu" "$n")
  printf "%-10s %10s %10s %12s %10s %8s %8s %8s\n" "$size" "$ours" "$ff" "$ff1" "$gst" \
    "$(ratio "$ff" "$ours")" "$(ratio "$ff1" "$ours")" "$(ratio "$gst" "$ours")"
done

echo
echo "== the program at 40 ms against the bare TurboJPEG encode (CPU ms per frame)"
# The yardstick in the same conditions: station_cost --bare-encode runs the same window and driver
# and only encodes at the same rate, taking turns with the program, three rounds (medians); the
# hot loop of bench_single_frame beside it.
bare_csv=$("$single" --benchmark_filter='BM_BareTurboJpegEncode/' --benchmark_format=csv 2>/dev/null)
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
i=0
for size in 320x240 640x480 1920x1080; do
  w=${size%x*}; h=${size#*x}
  hot=$(echo "$bare_csv" | grep "BM_BareTurboJpegEncode/$i\"" | cut -d, -f4)
  hot_ms=$(python3 -c "import sys; print('%.3f' % (float(sys.argv[1]) / 1000))" "$hot")
  programs=(); bares=()
  for round in 1 2 3; do
    programs+=("$("$station" "$w" "$h" 40 "$seconds" 2>/dev/null | field "cpu per frame")")
    bares+=("$("$station" "$w" "$h" 40 "$seconds" --bare-encode 2>/dev/null | field "encode cpu per frame")")
  done
  ours=$(median "${programs[@]}"); bare=$(median "${bares[@]}")
  echo "$size: program $ours, bare encode at 40 ms $bare (ratio $(ratio "$ours" "$bare")), in a hot loop $hot_ms (ratio $(ratio "$ours" "$hot_ms"))"
  i=$((i + 1))
done

echo
echo "== the preview at 20 fps, shown under Xvfb (% of a core, recording off)"
for size in 320x240 1920x1080; do
  w=${size%x*}; h=${size#*x}
  hidden=$("$station" "$w" "$h" 500 "$seconds" --no-recording 2>/dev/null | sed -n 's/.*(\([0-9.]*\) % of a core).*/\1/p')
  shown=$(xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
    "$station" "$w" "$h" 500 "$seconds" --no-recording 2>/dev/null | sed -n 's/.*(\([0-9.]*\) % of a core).*/\1/p')
  echo "$size: shown $shown %, headless $hidden %"
done

echo
echo "== the longest event-loop stall while recording at 500 ms (ms)"
folder="$work/rec"
for size in 320x240 1920x1080; do
  w=${size%x*}; h=${size#*x}
  alone=$("$station" "$w" "$h" 500 "$seconds" --probe --folder "$folder" 2>/dev/null)
  ( while :; do dd if=/dev/zero of="$folder/contention" bs=4M count=256 conv=fsync status=none; rm -f "$folder/contention"; done ) &
  writer=$!
  busy=$("$station" "$w" "$h" 500 "$seconds" --probe --folder "$folder" 2>/dev/null)
  kill "$writer"; wait "$writer" 2>/dev/null || true; writer=""
  pkill -f "of=$folder/contention" || true # the dd the loop had begun
  rm -f "$folder/contention" "$folder"/*.AVI
  echo "$size alone:           $(echo "$alone" | sed 's/.*frames/frames/')"
  echo "$size disk contention: $(echo "$busy" | sed 's/.*frames/frames/')"
done
# An old recording of another size and encoder: ten minutes of 640x480 at 25 frames a second.
ffmpeg -nostdin -v error -f lavfi -i testsrc=size=640x480:rate=25 -t 600 -c:v mjpeg -q:v 5 "$work/old.avi"
for size in 320x240 1920x1080; do
  w=${size%x*}; h=${size#*x}
  joining=$("$station" "$w" "$h" 500 "$seconds" --probe --folder "$folder" --join "$work/old.avi" 2>/dev/null)
  echo "$size joining 10 min of 640x480: $(echo "$joining" | sed 's/.*frames/frames/')"
  rm -f "$folder"/*.AVI
done
