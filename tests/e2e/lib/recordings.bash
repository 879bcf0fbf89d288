# SPDX-License-Identifier: GPL-2.0-or-later
# Helpers for the end-to-end checks that read recordings back (sourced, not run).

# Frames in an AVI file as ffprobe decodes them, or nothing when it cannot read it.
ffprobe_frames() {
  ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=nb_read_frames -of csv=p=0 "$1" 2>/dev/null || true
}

# Entries of the file's idx1 index (16 bytes each), found by walking the chunks of the first
# RIFF list; nothing when the file has no idx1, as after a kill.
idx1_entries() {
  local file="$1" size offset=12 id length
  size="$(stat -c %s "$file")"
  while ((offset + 8 <= size)); do
    id="$(dd if="$file" bs=1 skip="$offset" count=4 status=none)"
    length="$(od -An -tu4 -j "$((offset + 4))" -N4 "$file" | tr -d ' ')"
    if [[ "$id" == idx1 ]]; then
      echo $((length / 16))
      return 0
    fi
    [[ "$id" == RIFF ]] && return 0 # the next RIFF list: the first one has ended
    offset=$((offset + 8 + length + (length & 1)))
  done
}

# Waits until the file holds at least N frames; false after about 60 s.
wait_for_frames() {
  local file="$1" wanted="$2" frames
  for _ in $(seq 120); do
    if [[ -f "$file" ]]; then
      frames="$(ffprobe_frames "$file")"
      [[ "$frames" =~ ^[0-9]+$ ]] && ((frames >= wanted)) && return 0
    fi
    sleep 0.5
  done
  return 1
}

# Waits until the process has ended; false after E2E_WAIT_SECONDS.
wait_for_exit() {
  wait_until process_gone "$1"
}

process_gone() {
  ! kill -0 "$1" 2>/dev/null
}

# The MD5 of the file's first decoded frame: the same as long as the file's start is kept.
first_frame_md5() {
  ffmpeg -nostdin -v error -i "$1" -frames:v 1 -f md5 - 2>/dev/null || true
}
