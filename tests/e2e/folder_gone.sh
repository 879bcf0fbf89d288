#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program, headless, recording into a folder on a tmpfs of its own: the folder removed
# under it (rm -rf), then the file system detached (umount -l). Each time stderr says within
# about a second that the file is lost, without calling it complete, and frames go on into the
# hour's file made again by its path. Where nothing can be mounted, only the removal is checked.
# Usage: folder_gone.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
unset DISPLAY WAYLAND_DISPLAY
e2e_home
app_pid=""
e2e_end_on_exit app_pid KILL
folder="$HOME/VIDEO/"
log="$work/program.log"

mounted=0
if mount -t tmpfs -o size=32m,mode=0755 tmpfs "$HOME" 2>/dev/null; then
  mounted=1
  trap '((mounted == 0)) || umount -l "$HOME" 2>/dev/null || true; e2e_cleanup' EXIT
fi

hour_file() { echo "$folder$(date +%Y%m%d_%H).AVI"; }
count() { grep -c "$1" "$log" || true; }

"$program" --headless --start >"$log" 2>&1 &
app_pid=$!
wait_for_frames "$(hour_file)" 3 || fail "no frames in $(hour_file): $(cat "$log")"

# Waits up to 5 s for a second, third ... "Opened new file" line; prints the seconds it took.
wait_for_reopen() {
  local before="$1" started="$EPOCHREALTIME"
  for _ in $(seq 50); do
    if (($(count "Opened new file") > before)); then
      echo "$started $EPOCHREALTIME" | awk '{ printf "%.1f", $2 - $1 }'
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Loses the folder with the given command; checks the log and the frames that follow.
lose() {
  local what="$1" cause="$2"
  shift 2
  local opened file took
  opened="$(count "Opened new file")"
  file="$(hour_file)"
  "$@"
  if ! took="$(wait_for_reopen "$opened")"; then
    fail "$what: the hour's file was not made again: $(cat "$log")"
    return 0
  fi
  grep -qF "lapsecam.recording: Lost $file: $cause" "$log" ||
    fail "$what: no line says the file is lost ($cause)"
  grep -qF "Completed $file" "$log" && fail "$what: the lost file was called complete"
  wait_for_frames "$(hour_file)" 3 || fail "$what: no frames after the loss: $(cat "$log")"
  echo "$what: the file was made again after $took s" >&2
  summary+=" $what: $took s;"
}

summary=""
lose "rm -rf" "its folder $folder is gone" rm -rf "$HOME/VIDEO"
if ((mounted)); then
  lose "umount -l" "its folder $folder is gone" umount -l "$HOME"
  mounted=0
else
  echo "folder_gone: nothing can be mounted here: umount -l not checked" >&2
fi

kill -TERM "$app_pid"
expect_clean_exit "after SIGTERM"
file="$(hour_file)"
frames="$(ffprobe_frames "$file")"
[[ "$frames" =~ ^[0-9]+$ ]] && ((frames >= 3)) || fail "$file holds '$frames' frames"
(($(count "Completed $file") == 1)) || fail "Completed is said $(count "Completed") times, expected once at the end"

e2e_finish "$log" "folder_gone:$summary $frames frames in the last file"
