#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Several cameras on one small machine: N headless profiles (8 by default) recording the test
# pattern at 640x480 every 500 ms on two cores (taskset -c 0,1) for SECONDS (600 by default),
# after one profile alone for ONE_SECONDS (120) on the same cores. Prints, per process, the
# frames written against the intervals that passed, and its peak RSS (VmHWM) against the one
# profile's; then how long lapsecam status takes, measured 200 times while the profiles record.
# Usage: bench/profiles_cost.sh path/to/lapsecam [N] [SECONDS] [ONE_SECONDS]
set -euo pipefail

program="$(realpath "${1:?usage: $0 path/to/lapsecam [N] [SECONDS] [ONE_SECONDS]}")"
count="${2:-8}"
seconds="${3:-600}"
one_seconds="${4:-120}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/lapsecam/profiles" "$TMPDIR"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# The test pattern at 640x480 in each profile's own settings.
seed() {
  cat >"$XDG_CONFIG_HOME/lapsecam/profiles/$1.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\lapsecam capture service\Test Pattern]
"Width"=dword:00000280
"Height"=dword:000001e0
REG
}

# Runs the named profiles for the given seconds; prints "name frames intervals hwm_kb" each.
record() {
  local span="$1"
  shift
  local name
  pids=()
  for name in "$@"; do
    seed "$name"
    taskset -c 0,1 "$program" --headless --start --profile "$name" >"$work/$name.log" 2>&1 &
    pids+=($!)
  done
  sleep "$span"
  if [[ "${measure_status:-}" == 1 ]]; then
    measure_status_time "$1"
  fi
  local i=0 hwm=()
  for name in "$@"; do
    hwm+=("$(awk '/^VmHWM/ { print $2 }' "/proc/${pids[$i]}/status")")
    i=$((i + 1))
  done
  for pid in "${pids[@]}"; do kill -TERM "$pid"; done
  for pid in "${pids[@]}"; do wait "$pid" || echo "process $pid ended with status $?" >&2; done
  pids=()
  i=0
  for name in "$@"; do
    local started ended frames
    started="$(sed -n 's/^\([0-9-]* [0-9:]*\) .*Recording started into.*/\1/p' "$work/$name.log" | head -n 1)"
    ended="$(sed -n 's/^\([0-9-]* [0-9:]*\) .*Recording stopped.*/\1/p' "$work/$name.log" | tail -n 1)"
    frames=0
    for file in "$HOME/VIDEO/$name/"*.AVI; do
      frames=$((frames + $(ffprobe -v error -count_frames -select_streams v:0 \
        -show_entries stream=nb_read_frames -of csv=p=0 "$file")))
    done
    # Log times are whole seconds: the intervals that passed, within two.
    echo "$name $frames $((($(date -d "$ended" +%s) - $(date -d "$started" +%s)) * 2)) ${hwm[$i]}"
    i=$((i + 1))
  done
}

measure_status_time() {
  local profile="$1" start end worst=0 total=0 n=200 took
  for _ in $(seq "$n"); do
    start="$(date +%s%N)"
    taskset -c 0,1 "$program" status --profile "$profile" >/dev/null || true
    end="$(date +%s%N)"
    took=$(((end - start) / 1000))
    total=$((total + took))
    ((took > worst)) && worst=$took
  done
  echo "status: mean $((total / n / 1000)).$(((total / n) % 1000 / 100)) ms, worst $((worst / 1000)) ms over $n calls" >&2
}

echo "one profile alone, ${one_seconds} s:" >&2
record "$one_seconds" alone | tee "$work/one.txt" >&2
one_hwm="$(awk '{ print $4 }' "$work/one.txt")"
names=()
for i in $(seq "$count"); do names+=("cam$i"); done
echo "$count profiles at once, ${seconds} s:" >&2
measure_status=1 record "$seconds" "${names[@]}" >"$work/many.txt"
awk -v one="$one_hwm" '{
  printf "%s: %d frames in ~%d intervals, peak RSS %d kB (one alone: %d kB)\n", $1, $2, $3, $4, one
}' "$work/many.txt"
