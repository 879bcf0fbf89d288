#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window asked for where there is no display: one line that says so and points to --headless,
# exit status 2, for no DISPLAY at all, a DISPLAY nobody answers and Qt's xcb platform chosen by
# name. A platform chosen by name that needs no display is still Qt's to use: it records, and
# SIGTERM ends it with 0.
# Usage: no_display.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
e2e_home
app_pid=""
e2e_end_on_exit app_pid KILL
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE

# A display number no X server has.
free_display=90
while [[ -e "/tmp/.X11-unix/X$free_display" || -e "/tmp/.X$free_display-lock" ]]; do
  free_display=$((free_display + 1))
done

# name | environment | what the line must name
cases=(
  "no display at all||DISPLAY and WAYLAND_DISPLAY are not set"
  "a display nobody answers|DISPLAY=:$free_display|DISPLAY \":$free_display\""
  "xcb chosen, no display|QT_QPA_PLATFORM=xcb|DISPLAY and WAYLAND_DISPLAY are not set"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name environment names <<<"$entry"
  status=0
  # shellcheck disable=SC2086 # the environment is one word or none
  env $environment "$program" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  ((status == 2)) || fail "$name: exit status $status, expected 2: $(cat "$work/err.txt")"
  lines="$(wc -l <"$work/err.txt")"
  ((lines == 1)) || fail "$name: $lines lines on stderr, expected one: $(cat "$work/err.txt")"
  grep -q "^lapsecam: .*no display.*--headless" "$work/err.txt" ||
    fail "$name: the line does not say there is no display and point to --headless: $(cat "$work/err.txt")"
  grep -qF "$names" "$work/err.txt" || fail "$name: the line does not name $names: $(cat "$work/err.txt")"
done

# Qt's offscreen platform chosen by name needs no display.
hour_file="$HOME/VIDEO/$(date +%Y%m%d_%H).AVI"
QT_QPA_PLATFORM=offscreen "$program" --start >"$work/offscreen.log" 2>&1 &
app_pid=$!
if ! wait_for_frames "$hour_file" 2; then
  hour_file="$HOME/VIDEO/$(date +%Y%m%d_%H).AVI" # the hour may have turned
  wait_for_frames "$hour_file" 2 || fail "offscreen: no frames: $(cat "$work/offscreen.log")"
fi
kill -TERM "$app_pid"
expect_clean_exit "on SIGTERM" "offscreen: "

e2e_finish "$work/offscreen.log" "no_display: exit 2 with one line, three ways; offscreen by name records"
