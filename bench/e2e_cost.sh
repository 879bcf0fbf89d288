#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The whole program beside the command lines that do the same job, by hand (not in CI).
#
# headline: the real main window headless (bench/station_cost) at 320x240, 640x480 and
# 1920x1080, one frame every 500 ms, against ffmpeg and GStreamer, on the same picture: the
# test pattern's own frames (dumped by station_cost, raw BGR24) and a YUYV camera (the same frames
# as raw YUYV; for the program the suite's fake V4L2 device behind the real V4L2 driver, fed
# from that file). Every tool reads its frames at 2 a second, draws its clock, encodes 4:2:0
# Motion JPEG with the standard Huffman tables (TurboJPEG's; ffmpeg's -huffman optimal would
# cost it a second pass) at a quality tuned to about the program's bytes per frame, and writes
# AVI with each frame flushed as it is written. Each run is pinned to one core (E2E_CPU, default the
# last), the tools in turn, three rounds; bench/run_cost.py takes the steady state's CPU per
# frame between two marks after start-up and the whole run's with start-up. Medians of three.
#
# bare: the program at 40 ms against the bare TurboJPEG encode at the same rate in the same
# window (station_cost --bare-encode), the yardstick; bench_single_frame's hot loop for
# reference. preview: its cost shown under Xvfb. stall: the longest event-loop stall while
# recording: alone, with another process writing hard to the same disk, and while an old file
# of another format is converted.
#
# Usage: bench/e2e_cost.sh [build-dir] [seconds] [section...]
#   seconds: the steady window of a headline run (default 12; the run adds 3 s of start-up and
#   1 s after), and the length of the other sections' runs. Sections: headline bare preview stall
#   (default all).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$root/build}")"
seconds="${2:-12}"
sections=("${@:3}")
((${#sections[@]})) || sections=(headline bare preview stall)
station="$build/bench/station_cost"
single="$build/bench/bench_single_frame"
[[ -x "$station" && -x "$single" ]] || { echo "build the benchmarks first: $build/bench/" >&2; exit 2; }
source "$root/scripts/setup.sh"
lapsecam_setup_bench >&2

cpu="${E2E_CPU:-$(($(nproc) - 1))}"
rounds="${E2E_ROUNDS:-3}"
pin=(taskset -c "$cpu")
work="$(mktemp -d)"
writer=""
cleanup() {
  if [[ -n "$writer" ]]; then kill "$writer" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf

wanted() { [[ " ${sections[*]} " == *" $1 "* ]]; }
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
field() { sed -n "s/.*$1 \([0-9.]*\).*/\1/p"; }
value() { tr ' ' '\n' | sed -n "s/^$1=//p"; } # of run_cost.py's line

echo "$(date -u '+%F %T') UTC, $(git -C "$root" describe --always --dirty), pinned to CPU $cpu, $(uptime | sed 's/.*load/load/')"

if wanted headline; then
  warm=3
  frames=$((2 * (warm + seconds + 1))) # the peers' input: as many frames as the run takes
  run() { python3 "$root/bench/run_cost.py" --warm "$warm" --window "$seconds" "$@"; }
  # The peers' command lines into cmd, on the raw frames in $src ($1: bgr24 or yuyv422) at a
  # quality ($2), writing into folder $3; "calibrate" ($4): at once, unpaced, the first 8 frames.
  ffmpeg_cmd() {
    local pace=(-re) count=()
    [[ ${4:-} == calibrate ]] && pace=() count=(-frames:v 8)
    cmd=(ffmpeg -nostdin -v error "${pace[@]}" -f rawvideo -pix_fmt "$1" -video_size "$size"
      -framerate 2 -i "$src"
      -vf "format=yuvj420p,drawtext=fontfile=$font:text='%{localtime}':x=8:y=h-th-8:fontcolor=white:box=1:boxcolor=black"
      -c:v mjpeg -huffman default -qmin 1 -q:v "$2" "${count[@]}" -f segment
      -segment_format_options flush_packets=1 -segment_time 3600 -reset_timestamps 1
      "$3/out%03d.avi")
  }
  gst_cmd() {
    local format=bgr bytes=$((w * h * 3)) sync=true count=()
    [[ $1 == yuyv422 ]] && format=yuy2 bytes=$((w * h * 2))
    [[ ${4:-} == calibrate ]] && sync=false count=(num-buffers=8)
    cmd=(gst-launch-1.0 -q filesrc location="$src" blocksize="$bytes" "${count[@]}"
      ! rawvideoparse width="$w" height="$h" format="$format" framerate=2/1
      ! videoconvert ! "video/x-raw,format=I420" ! clockoverlay ! jpegenc quality="$2" ! avimux
      ! filesink location="$3/out.avi" sync="$sync" buffer-mode=unbuffered)
  }
  # Bytes per frame of a quick encode of the first frames by a peer ($1) at a quality ($2).
  calibration_bytes() {
    local dir="$work/cal"
    rm -rf "$dir"; mkdir -p "$dir"
    "$1" "$pixfmt" "$2" "$dir" calibrate
    "${cmd[@]}" >/dev/null 2>&1
    python3 -c "import sys; sys.path.insert(0, sys.argv[1]); import run_cost
n, b = run_cost.walk_all(sys.argv[2] + '/*.avi'); print(b // max(n, 1))" "$root/bench" "$dir"
  }

  for source in pattern yuyv; do
    echo
    if [[ $source == pattern ]]; then
      echo "== the test pattern's frames, one every 500 ms: CPU ms per written frame (median of 3)"
      pixfmt=bgr24
    else
      echo "== a YUYV camera's frames, one every 500 ms: CPU ms per written frame (median of 3)"
      pixfmt=yuyv422
    fi
    printf "%-10s %-10s %9s %9s %8s %9s %8s %9s\n" size tool steady whole bytes "quality" "st/us" "whole/us"
    for size in 320x240 640x480 1920x1080; do
      w=${size%x*}; h=${size#*x}
      src="$work/frames.$pixfmt"
      "$station" "$w" "$h" 500 1 --dump-pattern "$work/frames.bgr24" "$frames" 2>/dev/null
      if [[ $source == yuyv ]]; then
        ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgr24 -video_size "$size" -i "$work/frames.bgr24" \
          -f rawvideo -pix_fmt yuyv422 "$src"
        rm -f "$work/frames.bgr24"
      fi
      ours_args=(--folder "$work/rec")
      [[ $source == yuyv ]] && ours_args+=(--yuyv-camera "$src")

      # The peers' quality: the one whose bytes per frame come nearest to the program's.
      rm -rf "$work/rec"
      target=$(run --files "$work/rec/*.AVI" -- "$station" "$w" "$h" 500 3 "${ours_args[@]}" | value bytes_per_frame)
      ffq="" best=""
      for q in 1 2 3 4 5 6 7 8 10 12; do
        d=$(($(calibration_bytes ffmpeg_cmd "$q") - target))
        d=${d#-}
        if [[ -z $best ]] || ((d < best)); then ffq=$q best=$d; fi
      done
      lo=10 hi=100 # jpegenc's bytes grow with its quality: bisect
      while ((hi - lo > 1)); do
        mid=$(((lo + hi) / 2))
        if (($(calibration_bytes gst_cmd "$mid") > target)); then hi=$mid; else lo=$mid; fi
      done
      if (($(calibration_bytes gst_cmd "$hi") - target < target - $(calibration_bytes gst_cmd "$lo"))); then
        gq=$hi
      else
        gq=$lo
      fi

      declare -A steady=() whole=() bytes=()
      for ((round = 1; round <= rounds; ++round)); do
        for tool in lapsecam ffmpeg gstreamer; do
          dir="$work/rec"; rm -rf "$dir"; mkdir -p "$dir"
          case $tool in
          lapsecam)
            line=$(run --files "$dir/*.AVI" --stdout "$work/station.out" -- "${pin[@]}" \
              "$station" "$w" "$h" 500 $((warm + seconds + 1)) "${ours_args[@]}") ;;
          ffmpeg)
            ffmpeg_cmd "$pixfmt" "$ffq" "$dir"
            line=$(run --files "$dir/*.avi" -- "${pin[@]}" "${cmd[@]}") ;;
          gstreamer)
            gst_cmd "$pixfmt" "$gq" "$dir"
            line=$(run --files "$dir/*.avi" -- "${pin[@]}" "${cmd[@]}") ;;
          esac || echo "$tool $size round $round: $line" >&2
          steady[$tool]+="$(echo "$line" | value steady_ms_per_frame) "
          whole[$tool]+="$(echo "$line" | value whole_ms_per_frame) "
          bytes[$tool]+="$(echo "$line" | value bytes_per_frame) "
          if [[ $tool == lapsecam && $source == yuyv ]]; then
            camera_line=$(grep '^camera:' "$work/station.out" || true)
          fi
        done
      done
      # shellcheck disable=SC2086 # the rounds' figures, one word each
      us_steady=$(median ${steady[lapsecam]}); us_whole=$(median ${whole[lapsecam]})
      for tool in lapsecam ffmpeg gstreamer; do
        # shellcheck disable=SC2086
        st=$(median ${steady[$tool]}); wh=$(median ${whole[$tool]}); by=$(median ${bytes[$tool]})
        case $tool in lapsecam) q=85 ;; ffmpeg) q="q:v $ffq" ;; gstreamer) q=$gq ;; esac
        printf "%-10s %-10s %9s %9s %8s %9s %8s %9s\n" "$size" "$tool" "$st" "$wh" "$by" "$q" \
          "$(ratio "$st" "$us_steady")" "$(ratio "$wh" "$us_whole")"
      done
      [[ $source == yuyv ]] && echo "           (the fake camera's own share of the program's figures: ${camera_line#camera: })"
      echo "           (rounds, steady: lapsecam ${steady[lapsecam]}/ ffmpeg ${steady[ffmpeg]}/ gstreamer ${steady[gstreamer]})"
      unset steady whole bytes
      rm -f "$src"
    done
  done
fi

if wanted bare; then
  echo
  echo "== the program at 40 ms against the bare TurboJPEG encode (CPU ms per frame)"
  # The yardstick in the same conditions: station_cost --bare-encode runs the same window and driver
  # and only encodes at the same rate, taking turns with the program, three rounds (medians); the
  # hot loop of bench_single_frame beside it, for reference. Pinned as the headline's runs.
  bare_csv=$("${pin[@]}" "$single" --benchmark_filter='BM_BareTurboJpegEncode/' --benchmark_format=csv 2>/dev/null)
  i=0
  for size in 320x240 640x480 1920x1080; do
    w=${size%x*}; h=${size#*x}
    hot=$(echo "$bare_csv" | grep "BM_BareTurboJpegEncode/$i\"" | cut -d, -f4)
    hot_ms=$(python3 -c "import sys; print('%.3f' % (float(sys.argv[1]) / 1000))" "$hot")
    programs=(); bares=()
    for round in 1 2 3; do
      programs+=("$("${pin[@]}" "$station" "$w" "$h" 40 "$seconds" 2>/dev/null | field "cpu per frame")")
      bares+=("$("${pin[@]}" "$station" "$w" "$h" 40 "$seconds" --bare-encode 2>/dev/null | field "encode cpu per frame")")
    done
    ours=$(median "${programs[@]}"); bare=$(median "${bares[@]}")
    echo "$size: program $ours, bare encode at 40 ms $bare (ratio $(ratio "$ours" "$bare")), in a hot loop $hot_ms (ratio $(ratio "$ours" "$hot_ms"))"
    i=$((i + 1))
  done
fi

if wanted preview; then
  echo
  echo "== the preview at 20 fps, shown under Xvfb (% of a core, recording off)"
  for size in 320x240 1920x1080; do
    w=${size%x*}; h=${size#*x}
    hidden=$("$station" "$w" "$h" 500 "$seconds" --no-recording 2>/dev/null | sed -n 's/.*(\([0-9.]*\) % of a core).*/\1/p')
    shown=$(xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
      "$station" "$w" "$h" 500 "$seconds" --no-recording 2>/dev/null | sed -n 's/.*(\([0-9.]*\) % of a core).*/\1/p')
    echo "$size: shown $shown %, headless $hidden %"
  done
fi

if wanted stall; then
  echo
  echo "== the longest event-loop stall while recording at 500 ms (ms)"
  folder="$work/rec"
  for size in 320x240 1920x1080; do
    w=${size%x*}; h=${size#*x}
    alone=$("$station" "$w" "$h" 500 "$seconds" --probe --folder "$folder" 2>/dev/null)
    # The loop ends the dd it has begun when it is told to end.
    (
      trap '[[ -n ${dd:-} ]] && kill "$dd" 2>/dev/null; exit 0' TERM
      while :; do
        dd if=/dev/zero of="$folder/contention" bs=4M count=256 conv=fsync status=none &
        dd=$!
        wait "$dd" || true
        rm -f "$folder/contention"
      done
    ) &
    writer=$!
    busy=$("$station" "$w" "$h" 500 "$seconds" --probe --folder "$folder" 2>/dev/null)
    kill "$writer"; wait "$writer" 2>/dev/null || true; writer=""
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
fi
