#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# lapsecam status against the real program, without a display: 3 while nothing runs, 4 while
# the window is stopped, 0 while recording, 1 while the program is frozen (SIGSTOP) and 0 again
# after SIGCONT, 5 while its folder cannot be made (a file in its place) and 0 once it can, 3
# again after SIGTERM.
# Usage: status.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
unset DISPLAY WAYLAND_DISPLAY
e2e_home
app_pid=""
e2e_end_on_exit app_pid KILL

last_status=""
last_output=""
status_is() {
  last_status=0
  last_output="$("$program" status --profile cam 2>&1)" || last_status=$?
  ((last_status == $1))
}
# Waits until status exits with the code; a failure says what it printed instead.
expect_status() {
  local code="$1" what="$2"
  wait_until status_is "$code" ||
    fail "$what: status exits $last_status, not $code: $last_output"
}

end_program() {
  kill -CONT "$app_pid" 2>/dev/null || true
  kill -TERM "$app_pid"
  wait_for_exit "$app_pid" || fail "the program did not end"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  ((status == 0)) || fail "the program ended with status $status"
}

expect_status 3 "nothing runs"
[[ "$last_output" == "lapsecam cam: not running" ]] || fail "not running printed: $last_output"

# --- running, Start not pressed
"$program" --headless --profile cam >"$work/stopped.log" 2>&1 &
app_pid=$!
expect_status 4 "the window stopped"
[[ "$last_output" == "lapsecam cam: stopped: Start has not been pressed"* ]] ||
  fail "stopped printed: $last_output"
end_program
expect_status 3 "after SIGTERM"

# --- recording
"$program" --headless --start --profile cam >"$work/program.log" 2>&1 &
app_pid=$!
expect_status 0 "recording"
for field in "lapsecam cam: recording" "Process:          $app_pid" "File:             $HOME/VIDEO/cam/" \
  "Interval:         500 ms" "Frames this hour: " "Last frame:       " "Last failure:     none"; do
  [[ "$last_output" == *"$field"* ]] || fail "recording: no '$field' in: $last_output"
done
state="$XDG_RUNTIME_DIR/lapsecam/cam.status"
[[ "$(stat -c %a "$state")" == 600 ]] || fail "the state file has mode $(stat -c %a "$state")"
[[ "$(stat -c %a "$XDG_RUNTIME_DIR/lapsecam")" == 700 ]] || fail "the state folder is open to others"

# --- frozen: the state is not rewritten, no frame comes
kill -STOP "$app_pid"
expect_status 1 "frozen"
[[ "$last_output" == *"not answering"* || "$last_output" == *"stale"* ]] ||
  fail "frozen printed: $last_output"
kill -CONT "$app_pid"
expect_status 0 "after SIGCONT"

# --- the folder cannot be made: a file stands in its place
folder="$HOME/VIDEO/cam"
mv "$folder" "$work/kept"
touch "$folder"
expect_status 5 "the folder replaced by a file"
[[ "$last_output" == *"the folder cannot be used"* ]] || fail "folder unusable printed: $last_output"
[[ "$last_output" != *"Last failure:     none"* ]] || fail "the failure is not shown: $last_output"
rm "$folder"
expect_status 0 "the folder can be made again"

end_program
expect_status 3 "after SIGTERM"
[[ ! -e "$state" ]] || fail "the state file outlived the program"

e2e_finish "$work/program.log" "status: not running, stopped, recording, frozen, folder unusable"
