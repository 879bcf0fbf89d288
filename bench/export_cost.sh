#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The export's cost beside its peer, by hand: a day of 640x480 at 500 ms (172,861 frames in 24
# hourly files, recorded by export_day on the simulated clock) into a two-minute H.264 MP4 by
# lapsecam export and by ffmpeg (concat demuxer, every 48th frame selected, the same x264 preset
# and CRF), and copied into MKV by lapsecam export; each on two cores (taskset -c 0,1), the files
# in the page cache, wall time and peak resident memory from /usr/bin/time.
# Usage: export_cost.sh BUILD_DIR [HOURS]
set -euo pipefail
build="$(realpath "${1:?usage: $0 build-dir [hours]}")"
hours="${2:-24}"
work="${EXPORT_COST_DIR:-$build/export-cost}"
day="$work/day"
export TZ=UTC HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
if [[ ! -f "$day/.complete-$hours" ]]; then
  rm -rf "$day"
  "$build/bench/export_day" "$day" "$hours" >/dev/null 2>&1
  touch "$day/.complete-$hours"
fi
frames=0
: >"$work/list.txt"
for f in "$day"/*.AVI; do
  echo "file '$f'" >>"$work/list.txt"
  frames=$((frames + $(ffprobe -v error -show_entries stream=nb_frames -of csv=p=0 "$f")))
done
every=$(((frames + 1800) / 3600)) # 2 minutes at 30 frames a second
echo "$frames frames in $(ls "$day"/*.AVI | wc -l) files, $(du -sh "$day" | cut -f1); every $every"
cat "$day"/*.AVI >/dev/null # in the page cache for each of the runs
from="2027-03-01 00:00"
to="2027-03-02 01:00"

measure() {
  local name="$1"
  shift
  rm -f "$work"/out.*
  /usr/bin/time -f "%e %M" -o "$work/time" taskset -c 0,1 "$@" >/dev/null 2>"$work/$name.log" ||
    { echo "$name failed: $(tail -3 "$work/$name.log")"; return 1; }
  read -r seconds kib <"$work/time"
  local out
  out="$(ls "$work"/out.*)"
  printf '%-34s %8.1f s %8d MiB  %6s frames\n' "$name" "$seconds" $((kib / 1024)) \
    "$(ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$out")"
}

measure "ffmpeg concat, select, x264" ffmpeg -nostdin -y -f concat -safe 0 -i "$work/list.txt" \
  -vf "select='not(mod(n\,$every))',setpts=N/30/TB" -fps_mode passthrough -c:v libx264 -preset medium -crf 23 \
  -pix_fmt yuv420p "$work/out.mp4"
measure "lapsecam export .mp4" "$build/lapsecam" export --folder "$day" --from "$from" --to "$to" \
  --length 2m -o "$work/out.mp4"
measure "lapsecam export .mkv (copy)" "$build/lapsecam" export --folder "$day" --from "$from" \
  --to "$to" --length 2m -o "$work/out.mkv"
# Memory whatever the range: one hour of the same files, every frame.
measure "lapsecam export .mkv, 1 hour, all" "$build/lapsecam" export --folder "$day" \
  --from "2027-03-01 05:00" --to "2027-03-01 06:00" -o "$work/out.mkv"
measure "lapsecam export .mkv, 24 hours, all" "$build/lapsecam" export --folder "$day" \
  --from "$from" --to "$to" -o "$work/out.mkv"
