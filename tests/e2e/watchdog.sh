#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program under a service manager of the check's own (a datagram socket as
# NOTIFY_SOCKET, as systemd gives a Type=notify unit): READY=1 once recording has started, then
# WATCHDOG=1 every second; none while the program is frozen (SIGSTOP), again after SIGCONT;
# STOPPING=1 at SIGTERM, exit 0, the recording complete.
# Usage: watchdog.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
unset DISPLAY WAYLAND_DISPLAY
e2e_home
app_pid=""
listener_pid=""
e2e_end_on_exit app_pid KILL
e2e_end_on_exit listener_pid

heard="$work/heard"
: >"$heard"
python3 "$(dirname "$0")/lib/notify_listener.py" "$work/notify" "$heard" &
listener_pid=$!
wait_until test -S "$work/notify" || fail "the listener did not bind its socket"

count() { grep -c -- "$1" "$heard" || true; }
more_than() { (($(count "$1") > $2)); }

NOTIFY_SOCKET="$work/notify" WATCHDOG_USEC=10000000 \
  "$program" --headless --start --profile wd >"$work/program.log" 2>&1 &
app_pid=$!
wait_until more_than "READY=1" 0 || fail "no READY=1: $(cat "$heard")"
grep -q "Recording started into" "$work/program.log" || fail "READY=1 came before recording started"
ready_line="$(grep -n "READY=1" "$heard" | head -n 1 | cut -d: -f1)"
wait_until more_than "WATCHDOG=1" 2 || fail "no WATCHDOG=1 after READY: $(cat "$heard")"
(($(grep -n "WATCHDOG=1" "$heard" | tail -n 1 | cut -d: -f1) >= ready_line)) ||
  fail "no WATCHDOG=1 after READY=1"
grep -q "STATUS=Recording into $HOME/VIDEO/wd/" "$heard" || fail "no STATUS line: $(cat "$heard")"
(($(count "READY=1") == 1)) || fail "READY=1 more than once"

# Frozen: the frame loop stands still, and so does the watchdog. The span to see nothing come in
# is three times the rate it comes at.
kill -STOP "$app_pid"
sleep 0.5 # a datagram under way
before="$(count "WATCHDOG=1")"
sleep 3
after="$(count "WATCHDOG=1")"
((after == before)) || fail "WATCHDOG=1 went on while the program was stopped ($before, then $after)"
kill -CONT "$app_pid"
wait_until more_than "WATCHDOG=1" "$after" || fail "no WATCHDOG=1 after SIGCONT"

kill -TERM "$app_pid"
wait_for_exit "$app_pid" || fail "the program did not end"
status=0
wait "$app_pid" || status=$?
app_pid=""
((status == 0)) || fail "the program ended with status $status"
grep -q "STOPPING=1" "$heard" || fail "no STOPPING=1 at SIGTERM: $(tail -n 3 "$heard")"
for file in "$HOME/VIDEO/wd/"*.AVI; do
  frames="$(ffprobe_frames "$file")"
  [[ "$(idx1_entries "$file")" == "$frames" ]] || fail "$file is not complete"
done

e2e_finish "$work/program.log" "watchdog: READY, WATCHDOG while recording, none while frozen, STOPPING"
