#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# lapsecam export beside the real program recording headless: with no --folder it takes the
# folder of the settings, reads the hour being recorded up to its last complete frame, claims no
# folder (the recording goes on, and a Start elsewhere is not refused), and writes a video that
# ffprobe reads with the frames of the range; afterwards the whole hour exports every frame the
# file holds, and --length gives the frame count it promises.
# Usage: export.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
unset DISPLAY WAYLAND_DISPLAY
e2e_home
app_pid=""
e2e_end_on_exit app_pid KILL
set -m

folder="$work/recordings/"
mkdir -p "$XDG_CONFIG_HOME/lapsecam" "$work/out"
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\lapsecam\\SOFTWARE\\Tavrel\\Vistrona]\n"EdCap_Text"="100"\n"EdFolder_Text"="%s"\n' \
  "$folder" >"$XDG_CONFIG_HOME/lapsecam/user.reg"

"$program" --headless --start >"$work/recording.log" 2>&1 &
app_pid=$!
file="$folder$(date +%Y%m%d_%H).AVI"
wait_for_frames "$file" 20 || fail "no 20 frames in $file: $(cat "$work/recording.log")"
file="$(ls "$folder"*.AVI | tail -1)"

from="$(date -d '-2 hours' '+%Y-%m-%d %H:00')"
to="$(date -d '+5 minutes' '+%Y-%m-%d %H:%M')"
before="$(ffprobe_frames "$file")"
status=0
"$program" export --from "$from" --to "$to" -o "$work/out/now.mkv" 2>"$work/export.log" || status=$?
after="$(ffprobe_frames "$file")"
((status == 0)) || fail "export beside the recording ended with status $status: $(cat "$work/export.log")"
exported="$(ffprobe_frames "$work/out/now.mkv")"
[[ "$exported" =~ ^[0-9]+$ ]] && ((exported >= before && exported <= after + 1)) ||
  fail "the export holds '$exported' frames, the file held $before before and $after after"
grep -q "Exported $exported frames" "$work/export.log" || fail "no end line: $(cat "$work/export.log")"
[[ "$(ls -A "$work/out")" == now.mkv ]] || fail "left in the output folder: $(ls -A "$work/out")"
# The recording goes on, its claim its own.
wait_for_frames "$file" $((after + 5)) || fail "the recording did not go on after the export"
kill -0 "$app_pid" 2>/dev/null || fail "the recording ended: $(cat "$work/recording.log")"

kill -TERM "$app_pid"
wait_for_exit "$app_pid" || fail "the recording did not end"
wait "$app_pid" || true
app_pid=""

# The recording complete: every frame of it (of both hours, should one have begun meanwhile),
# and --length's count (N = round(frames / (1 s x 5))).
total=0
for recorded in "$folder"*.AVI; do
  total=$((total + $(ffprobe_frames "$recorded")))
done
"$program" export --folder "$folder" --from "$from" --to "$to" -o "$work/out/all.avi" 2>>"$work/export.log" ||
  fail "the whole export failed: $(cat "$work/export.log")"
[[ "$(ffprobe_frames "$work/out/all.avi")" == "$total" ]] ||
  fail "the whole hour exported $(ffprobe_frames "$work/out/all.avi") of $total frames"
"$program" export --folder "$folder" --from "$from" --to "$to" --length 1s --fps 5 \
  -o "$work/out/short.mp4" 2>>"$work/export.log" || fail "--length failed: $(cat "$work/export.log")"
every=$(((total + 2) / 5))
expected=$(((total + every - 1) / every))
[[ "$(ffprobe_frames "$work/out/short.mp4")" == "$expected" ]] ||
  fail "--length 1s at 5 fps gave $(ffprobe_frames "$work/out/short.mp4") frames of $total, not $expected"

# --profile: the folder in that profile's settings file; a name no profile can have refused.
mkdir -p "$XDG_CONFIG_HOME/lapsecam/profiles"
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\lapsecam\\SOFTWARE\\Tavrel\\Vistrona]\n"EdFolder_Text"="%s"\n' \
  "$folder" >"$XDG_CONFIG_HOME/lapsecam/profiles/garage.reg"
"$program" export --profile garage --from "$from" --to "$to" -o "$work/out/garage.mkv" 2>>"$work/export.log" ||
  fail "--profile garage failed: $(cat "$work/export.log")"
[[ "$(ffprobe_frames "$work/out/garage.mkv")" == "$total" ]] ||
  fail "--profile garage exported $(ffprobe_frames "$work/out/garage.mkv") of $total frames"
status=0
err="$("$program" export --profile ../etc --from "$from" --to "$to" -o "$work/out/bad.mkv" 2>&1)" || status=$?
((status == 2)) && [[ "$err" == *"--profile"* ]] || fail "--profile ../etc: status $status, '$err'"

if ((failures > 0)); then
  exit 1
fi
echo "export: all checks passed ($total frames; $exported exported while recording)"
