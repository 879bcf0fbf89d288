#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The display going away (the X server ends, as at logout) while recording ends the program as
# closing its window does: exit 0, the file completed with its index, the settings saved.
# Usage: display_loss.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
e2e_home
xvfb_pid=""
app_pid=""
e2e_end_on_exit app_pid KILL
e2e_end_on_exit xvfb_pid

# An X server of our own, so that the test can end it.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 -u "$display_fd" display_number || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number" QT_QPA_PLATFORM=xcb

hour_file="$HOME/VIDEO/$(date +%Y%m%d_%H).AVI"
"$program" --start >"$work/program.log" 2>&1 &
app_pid=$!
if ! wait_for_frames "$hour_file" 4; then
  hour_file="$HOME/VIDEO/$(date +%Y%m%d_%H).AVI" # the hour may have turned
  wait_for_frames "$hour_file" 4 || fail "no frames in $hour_file: $(cat "$work/program.log")"
fi

kill -TERM "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
expect_clean_exit "when the display went away"

frames="$(ffprobe_frames "$hour_file")"
entries="$(idx1_entries "$hour_file")"
[[ "$frames" =~ ^[0-9]+$ ]] && ((frames >= 4)) || fail "$hour_file holds '$frames' frames"
[[ "$entries" == "$frames" ]] || fail "the index lists '$entries' of $frames frames"
grep -qF "\"EdFolder_Text\"=\"$HOME/VIDEO/\"" "$XDG_CONFIG_HOME/lapsecam/user.reg" 2>/dev/null ||
  fail "the settings were not saved"
grep -q "display went away" "$work/program.log" || fail "the log does not say why it ended"

e2e_finish "$work/program.log" "display_loss: $frames frames, all in the index"
