#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs inside the virtual machine (tests/vm/init starts it): guest.sh MODE SEED
#   checks    the real program under Xvfb against vivid, one line per check in /results/checks.log
#   powercut  reads back what the last cut left on the recording disk, then records until killed
set -uo pipefail

mode="$1"
seed="${2:-0}"
only="${3:-all}"
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
# The host's build, or another program the host put into the results folder.
program="$(sed -n 's/.*lapsecam\.program=\([^ ]*\).*/\1/p' /proc/cmdline)"
program="${program:-$repo/build/lapsecam}"
results=/results
log="$results/checks.log"
vivid=/kmod/vivid.ko
export PATH=/usr/local/bin:/usr/bin:/usr/sbin
export LANG=C.UTF-8 QT_QPA_PLATFORM=xcb DISPLAY=:7 XDG_RUNTIME_DIR=/run/user
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The host has no module tools of its own; the initramfs brings busybox's.
insmod() { /bb/busybox insmod "$@"; }
rmmod() { /bb/busybox rmmod "$@"; }

echo "VM: up after $(cut -d' ' -f1 /proc/uptime) s, mode $mode"
if grep -q 'lapsecam\.trace=1' /proc/cmdline; then
  exec 2>>"$results/trace.log"
  PS4='+ $(cut -d" " -f1 /proc/uptime) '
  set -x
fi

check_started="$(date +%s)"
took() { echo "$(($(date +%s) - check_started)) s"; }
pass() { echo "PASS $1 ($(took))${2:+: $2}" | tee -a "$log"; check_started="$(date +%s)"; }
fail() { echo "FAIL $1 ($(took)): $2" | tee -a "$log"; check_started="$(date +%s)"; }

# Waits up to $1 seconds for the command that follows to succeed. Counted in seconds, not
# tries: under emulation each try may take a second itself.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  while ((SECONDS < deadline)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  "$@" >/dev/null 2>&1
}

start_display() {
  Xvfb :7 -screen 0 1280x1024x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
  wait_for 60 xdpyinfo || { fail display "Xvfb did not start: $(cat /tmp/xvfb.log)"; exit 1; }
  openbox >/tmp/openbox.log 2>&1 &
  wait_for 60 wmctrl -m || { fail display "openbox did not start"; exit 1; }
}

# Which processes hold a video node open or mapped.
held_nodes() {
  local pid
  for pid in /proc/[0-9]*; do
    if ls -l "$pid/fd" 2>/dev/null | grep -q '/dev/video\|/dev/media\|/dev/v4l' ||
      grep -q '/dev/video' "$pid/maps" 2>/dev/null; then
      echo -n "$(cat "$pid/comm") (${pid#/proc/}: $(ls -l "$pid/fd" 2>/dev/null | grep -c /dev/video) fds, $(grep -c /dev/video "$pid/maps") maps) "
    fi
  done
}

# Whether the program has let go of every video node (no descriptor, no mapping).
not_held() {
  ! ls -l "/proc/$app_pid/fd" 2>/dev/null | grep -q /dev/video &&
    ! grep -q /dev/video "/proc/$app_pid/maps" 2>/dev/null
}

load_vivid() {
  # Nodes may still be held by a program that has not noticed the unplug yet.
  if grep -q '^vivid ' /proc/modules; then
    if ! wait_for 60 /bb/busybox rmmod vivid; then
      fail vivid "cannot unload vivid ($(grep '^vivid ' /proc/modules)), held by: $(held_nodes)"
      return 1
    fi
  fi
  insmod "$vivid" "$@" || { fail vivid "cannot load vivid $*"; return 1; }
  wait_for 20 test -c /dev/video0 || { fail vivid "no /dev/video0 after loading vivid $*"; return 1; }
  # 5 frames a second rather than 30 leave the emulated machine time for the program
  # (v4l2-ctl sets it on single-planar nodes only).
  v4l2-ctl -d /dev/video0 -p 5 >/dev/null 2>&1 || true
}

# A fresh home for one run of the program, with the camera's stored settings ("name"=value lines).
fresh_home() {
  local root="${HOME_ROOT:-/tmp/case}"
  rm -rf "$root"
  export HOME="$root/home" XDG_CONFIG_HOME="$root/config" TMPDIR="$root/tmp"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/lapsecam" "$TMPDIR"
  {
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\lapsecam capture service\\vivid]\n'
    printf '"Stamp"=dword:00000000\n'
    local line
    for line in "$@"; do printf '%s\n' "$line"; done
  } >"$XDG_CONFIG_HOME/lapsecam/user.reg"
}

# Stored format lines for user.reg: stored_format FOURCC WIDTH HEIGHT
stored_format() {
  printf '"Width"=dword:%08x\n"Height"=dword:%08x\n"PixelFormat"="%s"\n' "$2" "$3" "$1"
}

app_pid=""
window=""
start_app() {
  "$program" >"$HOME/program.log" 2>&1 &
  app_pid=$!
  window=""
  local deadline=$((SECONDS + 90))
  while ((SECONDS < deadline)); do
    window="$({ wmctrl -lp 2>/dev/null || true; } | awk -v pid="$app_pid" '$3 == pid { print $1; exit }')"
    [[ -n "$window" ]] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n "$window" ]]
}

caption() { xdotool getwindowname "$window" 2>/dev/null; }

# A double-click on the picture (right of the edit boxes) starts and stops recording.
toggle_recording() {
  wmctrl -ia "$window"
  xdotool mousemove --window "$window" 300 150 click --repeat 2 --delay 80 1
}

gone() { ! kill -0 "$1" 2>/dev/null; }

close_app() {
  [[ -n "$app_pid" ]] || return 0
  wmctrl -ic "$window" 2>/dev/null
  if ! wait_for 60 gone "$app_pid"; then
    kill "$app_pid" 2>/dev/null
  fi
  wait "$app_pid" 2>/dev/null
  app_pid=""
}

newest_avi() { ls -t "$HOME"/VIDEO/*.AVI 2>/dev/null | head -n 1; }

frames_of() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$1" 2>/dev/null
}

# The frames the writer has put into a file so far, from its header (avih.dwTotalFrames, which
# it patches after every frame): far cheaper than ffprobe under emulation.
header_frames() {
  od -An -tu4 -j48 -N4 "$1" 2>/dev/null | tr -d ' '
}

has_frames() {
  local file count
  file="$(newest_avi)"
  [[ -n "$file" ]] || return 1
  count="$(header_frames "$file")"
  [[ "$count" =~ ^[0-9]+$ ]] && ((count >= $1))
}

# record NAME WIDTH HEIGHT PATTERN: starts the program, records at least 3 frames, stops, closes,
# and checks the newest file. Stored settings must already be in place (fresh_home).
record() {
  local name="$1" width="$2" height="$3" pattern="$4"
  if ! start_app; then
    fail "$name" "the main window did not appear: $(tail -n 5 "$HOME/program.log")"
    close_app
    return 1
  fi
  mkdir -p "$results/files"
  import -window root "$results/files/$name.png" 2>/dev/null
  toggle_recording
  if ! wait_for 90 has_frames 3; then
    import -window root "$results/$name.png" 2>/dev/null
    fail "$name" "no 3 frames within 90 s (caption '$(caption)', files: $(ls "$HOME/VIDEO" 2>&1 | tr '\n' ' ')): $(tail -n 3 "$HOME/program.log" | tr '\n' ' ')"
    close_app
    return 1
  fi
  toggle_recording
  close_app
  keep_output "$name"
  mkdir -p "$results/files"
  cp "$HOME/program.log" "$results/files/$name.log"
  check_file "$name" "$(newest_avi)" "$width" "$height" "$pattern"
}

# What the program wrote on stdout and stderr, for the check of libv4l2's noise at the end.
keep_output() {
  sed "s/^/$1: /" "$HOME/program.log" >>/tmp/all-output.log
}

# The file goes to the host, which reads it back (ffprobe, ffmpeg) at its own speed after the
# machine has stopped: NAME FILE WIDTH HEIGHT PATTERN, as frames.py takes them.
check_file() {
  local name="$1" file="$2"
  mkdir -p "$results/files"
  if [[ ! -f "$file" ]]; then
    fail "$name" "no file was recorded"
    return 1
  fi
  cp "$file" "$results/files/$name.AVI"
  echo "$name $3 $4 $5" >>"$results/files/expected.txt"
}

# The raw formats the program reads (V4l2FrameCopier) that vivid offers, at 640x480.
check_formats() {
  local fourcc offered
  offered="$(v4l2-ctl -d /dev/video0 --list-formats | sed -n "s/.*\]: '\(....\)'.*/\1/p")"
  for fourcc in YUYV UYVY YVYU 422P YU12 YV12 NV12 NV21 GREY RGBP RGB3 BGR3; do
    if ! grep -qx "$fourcc" <<<"$offered"; then
      fail "format-$fourcc-640x480" "vivid does not offer it"
      continue
    fi
    local pattern=bars
    [[ "$fourcc" == GREY ]] && pattern=luma
    fresh_home "$(stored_format "$fourcc" 640 480)"
    record "format-$fourcc-640x480" 640 480 "$pattern"
  done
}

check_sizes() {
  local size
  for size in 320x180 1280x720 1920x1080; do
    fresh_home "$(stored_format YUYV "${size%x*}" "${size#*x}")"
    record "size-YUYV-$size" "${size%x*}" "${size#*x}" bars
  done
}

# Each input with a stored size of its own; the stored input must be set before the format. The TV
# input starts at PAL: its stored 720x480 needs a 525-line standard set (NTSC).
check_inputs() {
  local entry
  # HDMI at 1280x720 reports Rec. 709 YCbCr (the others Rec. 601): its bars are held closer, so
  # that read as 601 (green about 31 off) they fail.
  for entry in 0:YUYV:640x480:bars 1:YUYV:720x576:bars 1:YUYV:720x480:bars 2:UYVY:720x576:bars 3:YUYV:1280x720:bars:12; do
    local input fourcc size pattern
    IFS=: read -r input fourcc size pattern <<<"$entry"
    fresh_home "$(stored_format "$fourcc" "${size%x*}" "${size#*x}")" "$(printf '"Input"=dword:%08x' "$input")"
    record "input-$input-$size" "${size%x*}" "${size#*x}" "$pattern"
  done
  local said
  said="$(grep -c 'Set the TV standard NTSC of input 1' "$results/files/input-1-720x480.log" 2>/dev/null)"
  if [[ "$said" == 1 ]]; then
    pass input-1-720x480-standard-logged "$(grep -m1 'TV standard' "$results/files/input-1-720x480.log")"
  else
    fail input-1-720x480-standard-logged "said ${said:-0} times: $(grep -i 'standard\|stored' "$results/files/input-1-720x480.log" | tr '\n' ' ')"
  fi
}

# A control of the source dialog, as it stores it: saturation 0 turns the bars grey.
check_control() {
  fresh_home "$(stored_format YUYV 640 480)" "$(printf '"Control 00980902"=dword:00000000')"
  record control-saturation-0 640 480 grey
}

# Every run of the program above: nothing from libv4l2 on stderr (it prints each failed DQBUF).
check_stderr() {
  local noise runs
  noise="$(grep -E 'libv4l|dequeuing|error (de)?queu' /tmp/all-output.log)"
  runs="$(cut -d: -f1 /tmp/all-output.log | sort -u | wc -l)"
  if [[ -n "$noise" ]]; then
    fail stderr-free-of-libv4l2 "$(wc -l <<<"$noise") lines in $(cut -d: -f1 <<<"$noise" | sort -u | wc -l) runs, as: $(head -n 1 <<<"$noise")"
  else
    pass stderr-free-of-libv4l2 "$(wc -l </tmp/all-output.log) lines of output from the runs, none from libv4l2"
  fi
}

current_size() {
  v4l2-ctl -d /dev/video0 -V 2>/dev/null | awk -F'[ :/]+' '/Width\/Height/ { print $3 "x" $4 }'
}

# Unplug while recording (vivid's Disconnect control, then the module reloaded), the camera back:
# the same file goes on, frames before and after, and the device in the size it had, which was
# set before the program started (no stored format).
check_unplug() {
  local name=unplug-replug-while-recording
  load_vivid || return 1
  v4l2-ctl -d /dev/video0 -v width=1280,height=720,pixelformat=YUYV
  v4l2-ctl -d /dev/video0 -p 5 >/dev/null
  fresh_home
  if ! start_app; then
    fail "$name" "the main window did not appear"
    return 1
  fi
  toggle_recording
  wait_for 90 has_frames 3 || { fail "$name" "no frames before the unplug"; close_app; return 1; }
  local file before after
  file="$(newest_avi)"
  before="$(header_frames "$file")"
  # vivid plugs itself back in when its last user closes: this shell holds the node meanwhile.
  exec 9<>/dev/video0
  v4l2-ctl -d /dev/video0 -c disconnect=1 >/dev/null 2>&1
  # The node stays, but every call on it fails: the program must let go of it by itself.
  if ! wait_for 60 not_held; then
    fail "$name" "the program still holds the node: $(held_nodes)"
    exec 9<&-
    close_app
    return 1
  fi
  import -window root "$results/unplugged.png" 2>/dev/null
  # Replugged as a new device with its defaults: the module reloaded before the program opens
  # the node again. Closing our descriptor plugs vivid back in at once, and under emulation the
  # program's next try could take that node before the unload; it is held still meanwhile.
  kill -STOP "$app_pid"
  exec 9<&-
  /bb/busybox rmmod vivid 2>/dev/null
  kill -CONT "$app_pid"
  load_vivid || { close_app; return 1; }
  if ! wait_for 90 has_frames $((before + 6)); then
    fail "$name" "no new frames within 90 s after replug (caption '$(caption)', $(header_frames "$file") frames)"
    close_app
    return 1
  fi
  local size
  size="$(current_size)"
  toggle_recording
  close_app
  keep_output "$name"
  after="$(header_frames "$file")"
  if [[ "$(newest_avi)" != "$file" ]]; then
    fail "$name" "recording went on in $(newest_avi), not $file"
  elif [[ "$size" != 1280x720 ]]; then
    fail "$name" "the camera came back at $size, not at the 1280x720 in use before"
  else
    pass "$name" "$before frames before, $after in all, camera back at $size"
    check_file "$name-file" "$file" 1280 720 bars
  fi
}

# A USB disk pulled while recording (FS_IOC_SHUTDOWN without a log flush: every call on the
# file system fails with EIO), then a good disk mounted at the same path: the program says why
# it does not record, and records into the good disk's hour file by itself, with no click.
check_pulled() {
  local name=pulled-disk-then-a-good-one disks=/tmp/disks
  fresh_home "$(stored_format YUYV 320 180)"
  mkdir -p "$disks"
  truncate -s 64M "$disks/usb.img" "$disks/good.img"
  if ! mkfs.ext4 -q -F "$disks/usb.img" || ! mkfs.ext4 -q -F "$disks/good.img" ||
    ! mount -o loop "$disks/usb.img" "$HOME"; then
    fail "$name" "cannot make or mount the disks"
    return 1
  fi
  local out before
  out="$(dirname "$HOME")/pulled.log"
  "$program" --headless --start >"$out" 2>&1 &
  app_pid=$!
  if ! wait_for 90 has_frames 3; then
    fail "$name" "no frames before the pull: $(tail -n 3 "$out" | tr '\n' ' ')"
  else
    before="$(header_frames "$(newest_avi)")"
    python3 -c 'import fcntl, os, struct, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.ioctl(fd, 0x8004587D, struct.pack("I", 2))  # FS_IOC_SHUTDOWN, EXT4_GOING_FLAGS_NOLOGFLUSH' "$HOME"
    if ! wait_for 30 grep -q "Not recording into .*Input/output error" "$out"; then
      fail "$name" "no line says why frames fail: $(tail -n 3 "$out" | tr '\n' ' ')"
    elif ! mount -o loop "$disks/good.img" "$HOME" || ! wait_for 60 has_frames 3; then
      fail "$name" "no frames on the good disk: $(tail -n 3 "$out" | tr '\n' ' ')"
    else
      pass "$name" "$before frames before the pull, $(header_frames "$(newest_avi)") on the good disk"
    fi
  fi
  kill -TERM "$app_pid" 2>/dev/null
  wait_for 60 gone "$app_pid" || kill -KILL "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
  mkdir -p "$results/files"
  cp "$out" "$results/files/$name.log"
  [[ -n "$(newest_avi)" ]] && check_file "$name-file" "$(newest_avi)" 320 180 bars
  umount -l "$HOME" 2>/dev/null
  umount -l "$HOME" 2>/dev/null
  rm -rf "$disks"
}

# Two profiles that name one camera: the first records, the second is refused with the first's
# name and process (no broken frames in either), and lapsecam status tells them apart. No
# XDG_RUNTIME_DIR here: both find the claims in the same fallback folder.
check_profiles() {
  local name=two-profiles-one-camera front_pid back_pid before
  fresh_home "$(stored_format YUYV 320 180)"
  unset XDG_RUNTIME_DIR
  mkdir -p "$XDG_CONFIG_HOME/lapsecam/profiles"
  cp "$XDG_CONFIG_HOME/lapsecam/user.reg" "$XDG_CONFIG_HOME/lapsecam/profiles/front.reg"
  cp "$XDG_CONFIG_HOME/lapsecam/user.reg" "$XDG_CONFIG_HOME/lapsecam/profiles/back.reg"
  "$program" --headless --start --profile front >"$HOME/front.log" 2>&1 &
  front_pid=$!
  local front_file="$HOME/VIDEO/front/$(date +%Y%m%d_%H).AVI"
  if ! wait_for 90 test -s "$front_file" || ! wait_for 60 eval '(($(header_frames "$front_file") >= 3))'; then
    fail "$name" "the first profile records nothing: $(tail -n 3 "$HOME/front.log" | tr '\n' ' ')"
  else
    "$program" --headless --start --profile back >"$HOME/back.log" 2>&1 &
    back_pid=$!
    if ! wait_for 60 grep -q "the camera is being recorded by lapsecam, process $front_pid, profile front" "$HOME/back.log"; then
      fail "$name" "the second profile was not refused: $(tail -n 5 "$HOME/back.log" | tr '\n' ' ')"
    else
      before="$(header_frames "$front_file")"
      if ! wait_for 30 eval '(($(header_frames "$front_file") >= before + 4))'; then
        fail "$name" "the first profile stopped recording after the second came"
      elif "$program" status --profile back >"$HOME/back-status.txt" ||
        ! "$program" status --profile front >"$HOME/front-status.txt"; then
        fail "$name" "status: front $(head -n 1 "$HOME/front-status.txt"), back $(head -n 1 "$HOME/back-status.txt")"
      else
        pass "$name" "back refused; front $(header_frames "$front_file") frames; back: $(head -n 1 "$HOME/back-status.txt")"
      fi
    fi
  fi
  local pid
  for pid in $front_pid ${back_pid:-}; do
    kill -TERM "$pid" 2>/dev/null
    wait_for 60 gone "$pid" || kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  mkdir -p "$results/files"
  cp "$HOME/front.log" "$results/files/$name-front.log"
  cp "$HOME/back.log" "$results/files/$name-back.log" 2>/dev/null || true
  [[ -s "$front_file" ]] && check_file "$name-file" "$front_file" 320 180 bars
}

check_multiplanar() {
  load_vivid multiplanar=2 || return 1
  if ! v4l2-ctl -d /dev/video0 -D | grep -q 'Video Capture Multiplanar'; then
    fail multiplanar "vivid multiplanar=2 gave no multi-planar node"
    return 1
  fi
  fresh_home "$(stored_format YUYV 640 480)"
  record multiplanar-YUYV-640x480 640 480 bars
  fresh_home "$(stored_format NV12 1280 720)"
  record multiplanar-NV12-1280x720 1280 720 bars
}

run_checks() {
  : >"$log"
  rm -rf "$results/files"
  start_display
  load_vivid || exit 1
  : >/tmp/all-output.log
  local groups="formats sizes inputs control unplug multiplanar pulled profiles stderr" each
  [[ "$only" == all ]] || groups="${only//,/ }"
  for each in $groups; do
    load_vivid || continue
    "check_$each"
  done
}

case "$mode" in
  checks) run_checks ;;
  powercut) source "$here/powercut.sh"; run_powercut ;;
  *) echo "VM: unknown mode $mode" ;;
esac
