# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by guest.sh in a power-cut boot: reads back what the last cut left on the recording
# disk (/dev/vda), then records on it, stopping, closing and starting the program again in turn,
# until the host kills the machine. Lines for the host go to /results/powercut.log.

cut_log="$results/powercut.log"
note() { echo "$*" >>"$cut_log"; sync "$cut_log" 2>/dev/null; }

# Every line of a registry file is whole: a header, a [key], a "name"=value, or blank.
registry_whole() {
  python3 - "$1" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
if not data.endswith(b"\n") or not data.startswith(b"REGEDIT4\n"):
    sys.exit("it does not begin with REGEDIT4 or does not end in a line break")
line = re.compile(rb'^(REGEDIT4|\[[^\]]+\]|"[^"]+"=(dword:[0-9a-f]{8}|"[^"]*"|hex(\([0-9a-f]+\))?:[0-9a-f,]*)|)\r?$')
for n, text in enumerate(data.split(b"\n")[:-1], 1):
    if not line.match(text):
        sys.exit(f"line {n} is broken: {text[:60]!r}")
PY
}

# Every frame of a recording has its time right ahead of it, and the times never go back.
frame_times_whole() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pos, last, junk, frames = 12, None, None, 0
while pos + 8 <= len(data):
    tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
    if tag in (b"RIFF", b"LIST"):
        pos += 12
        continue
    if pos + 8 + size > len(data):
        break
    if tag == b"JUNK" and size == 16 and data[pos + 8:pos + 12] == b"LCtm":
        junk = (pos + 24, struct.unpack_from("<q", data, pos + 12)[0])
    elif tag in (b"00dc", b"00db"):
        frames += 1
        if not junk or junk[0] != pos:
            sys.exit(f"frame {frames} has no time")
        if last is not None and junk[1] < last:
            sys.exit(f"frame {frames}'s time goes back")
        last = junk[1]
    pos += 8 + size + (size & 1)
PY
}

read_back() {
  local name="powercut-$1"
  if ! mount -t ext4 /dev/vda /disk 2>/tmp/mount.err; then
    fail "$name" "the recording disk does not mount: $(cat /tmp/mount.err)"
    return 1
  fi
  if [[ ! -d /disk/case ]]; then
    pass powercut-disk "a fresh ext4 disk of its own for the recording folder"
    return 0
  fi
  local file frames total=0 problems=""
  shopt -s nullglob
  for file in /disk/case/home/VIDEO/*.AVI; do
    frames="$(frames_of "$file")"
    if [[ ! "$frames" =~ ^[0-9]+$ ]] || ! ffprobe -v error "$file" >/dev/null 2>&1; then
      problems+=" $(basename "$file") unreadable ($(ffprobe -v error "$file" 2>&1 | head -c 120));"
      continue
    fi
    total=$((total + frames))
    if ! out="$(frame_times_whole "$file" 2>&1)"; then
      problems+=" $(basename "$file"): $out;"
    fi
  done
  # What an earlier boot read back, and what was seen written before the cut.
  local verified seen
  verified="$(awk '$1 == "verified" { v = $2 } END { print v + 0 }' "$cut_log")"
  seen="$(awk '$1 == "seen" { v = $2 } $1 == "verified" { v = 0 } END { print v + 0 }' "$cut_log")"
  # Synced once a second at a frame every 500 ms: at most the frames of the last 1.5 s go.
  ((total >= verified)) || problems+=" $total frames, fewer than the $verified read back before;"
  ((total >= seen - 3)) || problems+=" $total frames, but $seen were written before the cut;"
  local reg=/disk/case/config/lapsecam/user.reg which=none
  if [[ -f "$reg" ]]; then
    local sum
    sum="$(md5sum <"$reg" | cut -c1-32)"
    if grep -q "^registry $sum\$" "$cut_log"; then
      which=old
    elif out="$(registry_whole "$reg" 2>&1)"; then
      which=new
    else
      problems+=" user.reg is half written: $out;"
    fi
  fi
  note "verified $total"
  if [[ -n "$problems" ]]; then
    fail "$name" "${problems% ;}"
  else
    pass "$name" "$total frames read back, each with its time (at least $verified before, $seen seen written), user.reg $which"
  fi
}

record_until_cut() {
  export HOME_ROOT=/disk/case
  if [[ ! -d /disk/case ]]; then
    fresh_home "$(stored_format YUYV 640 480)"
  else
    export HOME=/disk/case/home XDG_CONFIG_HOME=/disk/case/config TMPDIR=/disk/case/tmp
  fi
  start_display
  local file count
  for ((round = 0; ; round++)); do
    start_app || { note "no window"; return 1; }
    # The first Start of a run asks whether to delete the folder's files: No (Escape) keeps them,
    # and Start goes on.
    toggle_recording
    local deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)); do
      sleep 0.3
      local box
      box="$({ wmctrl -lp 2>/dev/null || true; } | awk -v pid="$app_pid" -v w="$window" '$3 == pid && $1 != w { print $1; exit }')"
      if [[ -n "$box" ]]; then
        wmctrl -ia "$box"
        xdotool key --clearmodifiers Escape
      fi
      file="$(newest_avi)"
      [[ -n "$file" ]] && break
    done
    note "recording"
    for _ in $(seq $((4 + round % 3))); do
      sleep 0.5
      count="$(header_frames "$file")"
      [[ "$count" =~ ^[0-9]+$ ]] && note "seen $count"
    done
    toggle_recording
    close_app
    note "registry $(md5sum <"$XDG_CONFIG_HOME/lapsecam/user.reg" | cut -c1-32)"
  done
}

run_powercut() {
  mkdir -p /disk
  read_back "$seed" || return 1
  note "ready"
  record_until_cut
}
