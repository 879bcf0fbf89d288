#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program on a machine without any display, as a service runs it: --version and --help
# print and end at once; an unknown option is an error with exit code 2; --headless --start
# records the test pattern into a fresh home, and SIGTERM, SIGINT or SIGHUP end it as closing the
# window does: exit 0, the file completed with its index, the settings saved. A second run keeps
# the earlier recording (the first-Start question answered No) and appends to it.
# Usage: headless.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
unset DISPLAY WAYLAND_DISPLAY
unset XDG_RUNTIME_DIR # as under su or cron: Qt says so while it starts, and that line is logged too
export QT_QPA_PLATFORM=xcb # what a desktop session would have: --headless must win over it

# --- options that print and end, with no display
for option in --version -v; do
  out="$(timeout 10 "$program" "$option" 2>&1)" || fail "$option ended with status $?"
  [[ "$out" =~ ^lapsecam\ [0-9]+\.[0-9]+ ]] || fail "$option printed '$out'"
done
for option in --help -h; do
  out="$(timeout 10 "$program" "$option" 2>&1)" || fail "$option ended with status $?"
  for word in "Usage: lapsecam" --start --device --headless --version; do
    [[ "$out" == *"$word"* ]] || fail "$option does not mention $word: $out"
  done
done
for bad in --bogus "--device 10" stray --device; do
  status=0
  # shellcheck disable=SC2086
  err="$(timeout 10 "$program" $bad 2>&1 >/dev/null)" || status=$?
  ((status == 2)) || fail "'$bad' ended with status $status, expected 2"
  [[ "$err" == lapsecam:* && "$err" == *--help* ]] || fail "'$bad' printed '$err'"
done

# A name no driver has is known to be wrong only once the drivers are listed.
status=0
err="$(timeout 20 "$program" --headless --device x 2>&1 >/dev/null)" || status=$?
((status == 2)) || fail "'--headless --device x' ended with status $status, expected 2"
[[ "$err" == *'lapsecam: --device: no capture driver is named "x"'* && "$err" == *--help* ]] ||
  fail "'--headless --device x' printed '$err'"

# --- recording without a display, ended by a signal
e2e_home
app_pid=""
e2e_end_on_exit app_pid KILL
# Job control: a background job of a script would have SIGINT ignored, and it stays ignored.
set -m

# Runs --headless --start until the current hour's file holds `wanted` frames, then sends the
# signal; prints the frames in the file afterwards.
record_until_signal() {
  local signal="$1" wanted="$2" log="$work/$1.log"
  "$program" --headless --start >"$log" 2>&1 &
  app_pid=$!
  local file
  file="$HOME/VIDEO/$(date +%Y%m%d_%H).AVI"
  if ! wait_for_frames "$file" "$wanted"; then
    # The hour may have turned right then.
    file="$HOME/VIDEO/$(date +%Y%m%d_%H).AVI"
    wait_for_frames "$file" "$wanted" || fail "$signal: no $wanted frames in $file: $(cat "$log")"
  fi
  kill -s "$signal" "$app_pid"
  if ! wait_for_exit "$app_pid"; then
    fail "$signal: the program did not end: $(cat "$log")"
    return
  fi
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  ((status == 0)) || fail "$signal: exit status $status: $(cat "$log")"
  grep -q "SIG$signal received" "$log" || fail "$signal: the log does not say why it ended: $(cat "$log")"
  # Qt's own lines of the start (XDG_RUNTIME_DIR not set) included.
  local unstamped
  unstamped="$(grep -Ev '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [A-Za-z+0-9-]+ ' "$log" || true)"
  [[ -z "$unstamped" ]] || fail "$signal: log lines without the time and its zone: $unstamped"
  local frames entries
  frames="$(ffprobe_frames "$file")"
  entries="$(idx1_entries "$file")"
  [[ "$frames" =~ ^[0-9]+$ ]] && ((frames >= wanted)) || fail "$signal: $file holds '$frames' frames"
  [[ "$entries" == "$frames" ]] || fail "$signal: the index lists '$entries' of $frames frames"
  local reg="$XDG_CONFIG_HOME/lapsecam/user.reg"
  grep -qF "\"EdFolder_Text\"=\"$HOME/VIDEO/\"" "$reg" 2>/dev/null ||
    fail "$signal: the settings were not saved: $(cat "$reg" 2>&1)"
  echo "$signal: $frames frames, $entries in the index" >&2
  last_frames="$frames"
  last_file="$file"
}

for signal in TERM INT HUP; do
  rm -rf "$HOME/VIDEO" "$XDG_CONFIG_HOME/lapsecam"
  record_until_signal "$signal" 4
done

# --- a second run finds the earlier recording: kept, and the new frames follow it
before="$last_frames"
before_file="$last_file"
before_first="$(first_frame_md5 "$before_file")"
record_until_signal TERM $((before + 4))
# Unless the hour turned in between, the same file goes on.
if [[ "$last_file" == "$before_file" ]]; then
  grep -q "answers No" "$work/TERM.log" || fail "the first-Start question was not answered No"
  [[ -n "$before_first" && "$(first_frame_md5 "$last_file")" == "$before_first" ]] ||
    fail "the earlier frames of $last_file are gone"
fi

if ((failures > 0)); then
  exit 1
fi
echo "headless: all checks passed"
