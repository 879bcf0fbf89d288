#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Network cameras, by hand (not in CI): the whole program headless (bench/station_cost --url)
# recording a camera on the loopback, side by side in the same run with ffmpeg doing the same
# job from the same kind of stream:
#   ffmpeg -rtsp_transport tcp -i rtsp://... -vf fps=N -c:v mjpeg -pix_fmt yuvj420p -f segment
# for a 1920x1080 25 fps H.264 RTSP camera (GStreamer's RTSP server, a key frame each second) at
# 1000 ms and at 40 ms, and a 1920x1080 25 fps HTTP Motion JPEG camera (ffmpeg -f mpjpeg, one
# server for each client) at 1000 ms, the program without its stamp. Prints CPU time (user +
# system, every thread) per recorded frame of each and the ratio.
#
# With "four" as third argument instead: four such H.264 cameras at 1000 ms, each in a program
# of its own, the four pinned to two cores (taskset -c 0,1; the camera server runs beside them),
# for the given time; prints each program's frames against the intervals that passed.
#
# Usage: bench/network_cost.sh [build-dir] [seconds per run] [four]   (defaults: build, 30)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$root/build}")"
seconds="${2:-30}"
station="$build/bench/station_cost"
[[ -x "$station" ]] || { echo "build the benchmarks first: $build/bench/" >&2; exit 2; }

work="$(mktemp -d)"
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# The program's settings (the stamp switched off) in the run's own folder.
export HOME="$work/home"
mkdir -p "$HOME"

# CPU seconds (user + system, children included) of a command.
cpu_of() {
  python3 -c '
import os, subprocess, sys
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(p.pid, 0)
print("%.4f" % (usage.ru_utime + usage.ru_stime))' "$@"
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

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

rtsp_port=""
start_rtsp() {
  local out="$work/rtsp.out"
  /usr/bin/python3 "$root/tests/support/network/rtsp_server.py" --codec h264 --size 1920x1080 \
    --fps 25 --key-interval 25 >"$out" 2>/dev/null &
  servers+=($!)
  for _ in $(seq 100); do
    grep -q PORT "$out" 2>/dev/null && break
    sleep 0.1
  done
  rtsp_port="$(awk '/PORT/ {print $2}' "$out")"
}

start_mjpeg() { # port
  ffmpeg -nostdin -v error -re -f lavfi -i "testsrc2=size=1920x1080:rate=25" -c:v mjpeg -q:v 5 \
    -f mpjpeg -listen 1 "http://127.0.0.1:$1/cam.mjpg" &
  servers+=($!)
  sleep 1
}

# ours URL INTERVAL_MS [station options]: prints "frames cpu"
ours() {
  local url="$1" interval="$2"
  shift 2
  "$station" 1920 1080 "$interval" "$seconds" --url "$url" --folder "$work/ours-$interval" "$@" \
    2>/dev/null | sed -n 's/.*frames \([0-9]*\), cpu \([0-9.]*\) s.*/\1 \2/p'
}

# theirs URL FPS NAME: prints "frames cpu"
theirs() {
  local url="$1" fps="$2" name="$3" transport=()
  [[ "$url" == rtsp://* ]] && transport=(-rtsp_transport tcp)
  mkdir -p "$work/$name"
  local cpu
  cpu=$(cpu_of ffmpeg -nostdin -v error "${transport[@]}" -i "$url" -t "$seconds" -vf "fps=$fps" \
    -c:v mjpeg -pix_fmt yuvj420p -f segment -segment_time 3600 "$work/$name/%03d.avi")
  echo "$(frames_in "$work/$name"/*.avi) $cpu"
}

report() { # label "frames cpu" "frames cpu"
  python3 -c '
import sys
label, ours, theirs = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()
of, oc = int(ours[0]), float(ours[1])
tf, tc = int(theirs[0]), float(theirs[1])
o = 1000 * oc / of if of else float("nan")
t = 1000 * tc / tf if tf else float("nan")
print(f"{label}: lapsecam {of} frames, {oc:.2f} s CPU, {o:.1f} ms/frame;"
      f" ffmpeg {tf} frames, {tc:.2f} s CPU, {t:.1f} ms/frame; ratio {o / t:.3f}")' "$@"
}

start_rtsp
url="rtsp://127.0.0.1:$rtsp_port/cam"
if [[ "${3:-}" == four ]]; then
  pids=()
  for n in 1 2 3 4; do
    taskset -c 0,1 "$station" 1920 1080 1000 "$seconds" --url "$url" --folder "$work/four-$n" \
      >"$work/four-$n.txt" 2>/dev/null &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  for n in 1 2 3 4; do
    echo "camera $n of 4 on two cores, $seconds s at 1000 ms: $(sed -n 's/.*\(frames [0-9]*, cpu [0-9.]* s ([0-9.]* % of a core)\).*/\1/p' "$work/four-$n.txt")"
  done
  exit 0
fi
for pair in "1000 1" "40 25"; do
  read -r interval fps <<<"$pair"
  ours "$url" "$interval" >"$work/ours.txt" &
  pid=$!
  theirs "$url" "$fps" "ffmpeg-$interval" >"$work/theirs.txt"
  wait "$pid"
  report "RTSP H.264 1920x1080 25 fps at $interval ms" "$(cat "$work/ours.txt")" \
    "$(cat "$work/theirs.txt")"
done

ours_port="$(free_port)"
start_mjpeg "$ours_port"
theirs_port="$(free_port)"
start_mjpeg "$theirs_port"
ours "http://127.0.0.1:$ours_port/cam.mjpg" 1000 --no-stamp >"$work/ours.txt" &
pid=$!
theirs "http://127.0.0.1:$theirs_port/cam.mjpg" 1 ffmpeg-mjpeg >"$work/theirs.txt"
wait "$pid"
report "HTTP Motion JPEG 1920x1080 25 fps at 1000 ms, no stamp" "$(cat "$work/ours.txt")" \
  "$(cat "$work/theirs.txt")"
