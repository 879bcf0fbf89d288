#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A logout signals the program and ends the X server at the same moment. Every order of the two
# (the signal first, the display first, both at once) ends the program as closing its window
# does, with status 0 and the settings saved. The cases: nothing open; the Format dialog open;
# the first-Start question open (answered No: the earlier recording kept); recording (the file
# completed, every frame in its index); the error box of a wrong CAPTURE.INI open while the window
# comes up (nothing to save yet). Each case runs three times, with SIGTERM, SIGINT and SIGHUP, the
# three side by side on X servers of their own. Screenshots of what is open go to e2e-shots/.
# Usage: ending_orders.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
e2e_shots
e2e_home

# An X server and a window manager of the run's own, so that the run can end them.
start_display() {
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp -noreset >"$run/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 30 -u "$display_fd" display_number || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
  exec {display_fd}<&-
  export DISPLAY=":$display_number" QT_QPA_PLATFORM=xcb
  openbox >"$run/openbox.log" 2>&1 &
  wm_pid=$!
  wait_until window_manager_ready || fail "the window manager did not come up: $(cat "$run/openbox.log")"
}

# The logout: the window manager and the X server end.
end_display() {
  kill -TERM "$wm_pid" "$xvfb_pid" 2>/dev/null || true
}

# The program's windows on the screen, found by the X server's view rather than the window
# manager's: on a loaded machine openbox may take its time to manage a new window.
shown_windows() {
  xdotool search --all --onlyvisible --pid "$app_pid" --name '.' 2>/dev/null || true
}

# Waits until the program shows `wanted` windows and sets window to the first; false after
# E2E_WINDOW_SECONDS.
wait_for_windows() {
  local wanted="$1" deadline=$((SECONDS + E2E_WINDOW_SECONDS))
  while ((SECONDS < deadline)); do
    if (($(shown_windows | wc -l) >= wanted)); then
      window="$(shown_windows | sed -n 1p)" # sed reads to the end: no SIGPIPE under pipefail
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# One run, in a subshell of its own: the case opens what it names, then the signal and the
# display end in the given order. Its status says whether everything held.
run_case() {
  local case="$1" order="$2" signal="$3" first="$4"
  local name="$case, $order, SIG$signal: "
  run="$work/$case-$order-$signal"
  mkdir -p "$run"
  app_pid=""
  wm_pid=""
  xvfb_pid=""
  trap 'kill -KILL $app_pid 2>/dev/null || true; kill $wm_pid $xvfb_pid 2>/dev/null || true' EXIT
  # Job control: a background job of a script would have SIGINT ignored, and it stays ignored.
  set -m
  export HOME="$run/home" XDG_CONFIG_HOME="$run/config" TMPDIR="$run/tmp"
  mkdir -p "$HOME/VIDEO" "$XDG_CONFIG_HOME" "$TMPDIR"
  # An earlier recording of ours (empty, which is enough for the first-Start question).
  local earlier="$HOME/VIDEO/20000101_00.AVI"
  [[ "$case" == question ]] && : >"$earlier"
  local hour_file
  hour_file="$HOME/VIDEO/$(date +%Y%m%d_%H).AVI"

  start_display
  local command="$program"
  [[ "$case" == creation-box ]] && command="$work/bin/lapsecam"
  "$command" >"$run/program.log" 2>&1 &
  app_pid=$!
  wait_for_windows 1 || fail "${name}the window did not come up: $(cat "$run/program.log")"
  ((failures == 0)) || exit 1
  # Clicks at the design's coordinates land once the window is fitted to its frame; the
  # creation box is no window of the design.
  [[ "$case" == creation-box ]] || wait_for_fitted "$window"
  case "$case" in
    format) click_button "$window" $((188 + 34)) ;;
    question | recording) click_start "$window" ;;
  esac
  case "$case" in
    format | question)
      wait_for_windows 2 || fail "${name}the $case box did not come up: $(cat "$run/program.log")"
      sleep 0.2 # mapped and drawn
      ;;
    recording)
      wait_for_frames "$hour_file" 2 || {
        hour_file="$HOME/VIDEO/$(date +%Y%m%d_%H).AVI" # the hour may have turned
        wait_for_frames "$hour_file" 2 || fail "${name}no frames: $(cat "$run/program.log")"
      }
      ;;
  esac
  [[ "$first" == yes && "$case" != none ]] && import -window root "$shots/ending-$case.png"

  case "$order" in
    signal-first)
      kill -s "$signal" "$app_pid"
      sleep 0.1
      end_display
      ;;
    display-first)
      end_display
      sleep 0.1
      kill -s "$signal" "$app_pid" 2>/dev/null || true # it may have ended already
      ;;
    together)
      kill -s "$signal" "$app_pid"
      end_display
      ;;
  esac
  expect_clean_exit "after SIG$signal and the display's end" "$name"
  [[ "$order" != signal-first ]] || grep -q "SIG$signal received" "$run/program.log" ||
    fail "${name}the signal was not seen"
  wait "$xvfb_pid" 2>/dev/null || true
  wait "$wm_pid" 2>/dev/null || true
  xvfb_pid=""
  wm_pid=""

  # A window that never came up has nothing to save.
  [[ "$case" == creation-box ]] ||
    grep -qF "\"EdFolder_Text\"=\"$HOME/VIDEO/\"" "$XDG_CONFIG_HOME/lapsecam/user.reg" 2>/dev/null ||
    fail "${name}the settings were not saved"
  [[ "$case" != question || -f "$earlier" ]] || fail "${name}the earlier recording was deleted"
  if [[ "$case" == recording ]]; then
    local frames entries
    frames="$(ffprobe_frames "$hour_file")"
    entries="$(idx1_entries "$hour_file")"
    [[ "$frames" =~ ^[0-9]+$ ]] && ((frames >= 2)) || fail "${name}$hour_file holds '$frames' frames"
    [[ "$entries" == "$frames" ]] || fail "${name}the index lists '$entries' of $frames frames"
  fi
  if ((failures > 0)); then
    echo "--- $run/program.log" >&2
    cat "$run/program.log" >&2
    exit 1
  fi
}

cases=(none format question recording)
# CAPTURE.INI is read beside the program when /etc has none.
if [[ ! -e /etc/CAPTURE.INI ]]; then
  mkdir -p "$work/bin"
  cp "$program" "$work/bin/lapsecam"
  printf '[Settings]\nDefaultDeviceNumber=first\n' >"$work/bin/CAPTURE.INI"
  cases+=(creation-box)
fi

runs=0
for case in "${cases[@]}"; do
  first=yes
  for order in signal-first display-first together; do
    pids=()
    for signal in TERM INT HUP; do
      run_case "$case" "$order" "$signal" "$first" >"$work/$case-$order-$signal.out" 2>&1 &
      pids+=($!)
      first=no
    done
    for pid in "${pids[@]}"; do
      wait "$pid" || failures=$((failures + 1))
      runs=$((runs + 1))
    done
  done
done
if ((failures > 0)); then
  cat "$work"/*.out >&2
  exit 1
fi
echo "ending_orders: $runs runs, each ended with status 0, settings saved, files complete"
