#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The hour's file is there but damaged, as the real program finds it on a real file system:
# zeros a power cut left, and then a recording of ours with its first index chunk's header
# damaged. --headless --start keeps the zeros aside under a name of their own and records the
# hour anew; the damaged recording is recorded on into, every frame of it kept. Nothing of the
# video libraries is logged line by line.
# Usage: damaged_hour.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
unset DISPLAY WAYLAND_DISPLAY
e2e_home
app_pid=""
e2e_end_on_exit app_pid KILL

# Both runs must fall in one hour.
((10#$(date +%M) < 59)) || sleep 65
hour_file="$HOME/VIDEO/$(date +%Y%m%d_%H).AVI"
mkdir -p "$HOME/VIDEO"

# Runs the program until the hour's file holds $1 frames, then ends it with SIGTERM.
record_until() {
  "$program" --headless --start >"$work/$2.log" 2>&1 &
  app_pid=$!
  wait_for_frames "$hour_file" "$1" || fail "$2: the hour's file never held $1 frames"
  kill -TERM "$app_pid"
  expect_clean_exit "on SIGTERM" "$2: "
}

# --- zeros in place of the hour's file
head -c 400000 /dev/zero >"$hour_file"
record_until 3 zeros
kept=("$HOME"/VIDEO/*.kept-*.AVI)
[[ -f "${kept[0]}" ]] || fail "zeros: nothing was kept aside: $(ls "$HOME/VIDEO")"
cmp -s "${kept[0]}" <(head -c 400000 /dev/zero) || fail "zeros: the file kept aside is not the one found"
grep -q "Kept $hour_file aside as ${kept[0]}" "$work/zeros.log" || fail "zeros: the log does not say it was kept aside"

# --- the recording of the first run, its first ix00 header damaged
before="$(ffprobe_frames "$hour_file")"
at="$(grep -obUa ix00 "$hour_file" | sed -n "1s/:.*//p")"
printf 'iX00\xff' | dd of="$hour_file" bs=1 seek="$at" conv=notrunc status=none
record_until $((before + 3)) damaged
grep -q "The recording in $hour_file is damaged" "$work/damaged.log" ||
  fail "damaged: the log does not say what was mended"
grep -q "Resumed $hour_file with $before frames" "$work/damaged.log" ||
  fail "damaged: not resumed with its $before frames"
after="$(ffprobe_frames "$hour_file")"
((after >= before + 3)) || fail "damaged: $after frames after $before and 3 more"
kept=("$HOME"/VIDEO/*.kept-*.AVI)
((${#kept[@]} == 1)) || fail "damaged: ${#kept[@]} files kept aside"

if grep -q "lapsecam.libav" "$work"/*.log; then
  fail "the video libraries logged: $(grep -h lapsecam.libav "$work"/*.log | head -n 3)"
fi
cat "$work/zeros.log" >"$work/program.log"
cat "$work/damaged.log" >>"$work/program.log"
e2e_finish "$work/program.log" "damaged_hour: zeros kept aside, $before frames taken up past a damaged index header, $after now"
