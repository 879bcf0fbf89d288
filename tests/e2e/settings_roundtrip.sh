#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program under Xvfb keeps its settings and window placement from one run to the next:
# the folder, file name, interval and files to keep typed into the window, the window moved and
# resized, maximized, minimized; each run closed through the window manager, the next started.
# Usage: settings_roundtrip.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
e2e_display "$0" 1280x1024
e2e_home
app_pid=""
e2e_end_on_exit app_pid
registry="$XDG_CONFIG_HOME/lapsecam/user.reg"
key='[HKEY_CURRENT_USER\Software\lapsecam\SOFTWARE\Tavrel\Vistrona]'

# The settings key's value as the registry file holds it ("name"="text").
stored() {
  awk -v key="$key" -v name="\"$1\"" '
    $0 == key { inside = 1; next }
    /^\[/ { inside = 0 }
    inside && index($0, name "=") == 1 { v = substr($0, length(name) + 2); gsub(/^"|"$/, "", v); print v }
  ' "$registry"
}

expect_stored() {
  local name="$1" expected="$2" actual
  actual="$(stored "$name")"
  [[ "$actual" == "$expected" ]] || fail "$name is '$actual', expected '$expected'"
}

is_dialog() {
  xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG
}

# Starts the program, answers the boxes it opens on the way (an error box of the start-up is
# answered with OK) and sets window to the main window's id.
start_program() {
  "$program" >>"$work/program.log" 2>&1 &
  app_pid=$!
  local main="" candidate deadline=$((SECONDS + E2E_WAIT_SECONDS))
  while ((SECONDS < deadline)); do
    main=""
    for candidate in $(program_windows); do
      if is_dialog "$candidate"; then
        echo "start-up box: $(xdotool getwindowname "$candidate")" >>"$work/program.log"
        wmctrl -ia "$candidate" && xdotool key --clearmodifiers Return
        main=""
        break
      fi
      main="$candidate"
    done
    if [[ -n "$main" ]]; then
      window="$main"
      return 0
    fi
    sleep 0.1
  done
  echo "FAIL: the main window did not appear" >&2
  cat "$work/program.log" >&2
  exit 1
}

# Closes the window as the window manager does and waits for the program to end.
close_program() {
  wmctrl -ic "$1"
  if wait_until program_ended; then
    wait "$app_pid" || true
    app_pid=""
    return 0
  fi
  fail "the program did not end within $E2E_WAIT_SECONDS s after closing its window"
  kill "$app_pid"
  app_pid=""
}

program_ended() {
  ! kill -0 "$app_pid" 2>/dev/null
}

geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print x "," y " " w "x" h }'
}

net_state() {
  xprop -id "$1" _NET_WM_STATE
}

placed_at() {
  [[ "$(geometry "$1")" == "$2" ]]
}

# Waits until the window manager has placed the window as wanted; a failure names where it is.
wait_for_placement() {
  local window="$1" wanted="$2" what="$3"
  wait_until placed_at "$window" "$wanted" || fail "$what: placement $(geometry "$window"), expected $wanted"
}

# Waits until the window is in the state (a _NET_WM_STATE atom).
wait_for_state() {
  local window="$1" state="$2" what="$3"
  wait_until has_state "$window" "$state" || fail "$what: $(net_state "$window")"
}

# The time of the last key or click the program saw, which it writes on its window.
user_time() {
  xprop -id "$1" _NET_WM_USER_TIME 2>/dev/null | sed -n 's/.* = //p'
}

user_time_changed() {
  [[ "$(user_time "$1")" != "$2" ]]
}

# The window's client area has the size (WxH).
resized() {
  [[ "$(geometry "$1")" == *" $2" ]]
}

# Clicks into a control at client coordinates of the window and replaces its text.
type_into() {
  local window="$1" x="$2" y="$3" text="$4"
  xdotool mousemove --window "$window" "$x" "$y" click 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$text"
}

e2e_window_manager

# Run 1: the design; then settings typed and the window moved and resized.
start_program
activate "$window"
type_into "$window" 90 159 "  /srv/video/night/  "   # EdFolder, blanks around it
type_into "$window" 90 119 "night.avi"                 # EdFile
type_into "$window" 30 37 "250"                        # EdCap
type_into "$window" 30 78 "48"                         # MaxFiles
xdotool key Tab                                        # leaving corrects the spin edit
wmctrl -ir "$window" -e 0,120,90,700,480
wait_until resized "$window" 700x480 || fail "the window was not resized to 700x480: $(geometry "$window")"
placed="$(geometry "$window")"
close_program "$window"
normal="$(stored NormPos)"
expect_stored EdFolder_Text "/srv/video/night/"
expect_stored EdFile_Text "night.avi"
expect_stored EdCap_Text "250"
expect_stored MaxFiles_Value "48"
expect_stored ShowCmd "1"
expect_stored Visible "0"

# Run 2: everything back; closing unchanged saves the same values.
start_program
wait_for_placement "$window" "$placed" "run 2"
close_program "$window"
expect_stored EdFolder_Text "/srv/video/night/"
expect_stored EdFile_Text "night.avi"
expect_stored EdCap_Text "250"
expect_stored MaxFiles_Value "48"

# Run 3: maximized on closing.
start_program
# Maximized only once the program has restored its placement, which would undo it.
wait_for_placement "$window" "$placed" "run 3"
wmctrl -ir "$window" -b add,maximized_vert,maximized_horz
wait_for_state "$window" _NET_WM_STATE_MAXIMIZED_HORZ "run 3 was not maximized"
close_program "$window"
expect_stored ShowCmd "3"

# Run 4: comes up maximized; restored to normal it has its old place. Then 5 typed into the
# spin edit and the window minimized and closed with the focus still there.
start_program
wait_for_state "$window" _NET_WM_STATE_MAXIMIZED_VERT "run 4 did not come up maximized"
wmctrl -ir "$window" -b remove,maximized_vert,maximized_horz
wait_for_placement "$window" "$placed" "run 4 after maximized"
type_into "$window" 30 78 "5"
xdotool windowminimize "$window"
wait_for_state "$window" _NET_WM_STATE_HIDDEN "run 4 was not minimized"
close_program "$window"
expect_stored ShowCmd "2"
expect_stored MaxFiles_Value "5"

# Run 5: comes up minimized, and the spin edit shows 24.
start_program
wait_for_state "$window" _NET_WM_STATE_HIDDEN "run 5 did not come up minimized"
close_program "$window"
expect_stored MaxFiles_Value "24"
expect_stored EdFolder_Text "/srv/video/night/"

# Run 6: comes up maximized again, and the window manager says the window is no longer maximized
# before it frames it anew, as openbox does when it is slow: the frame Qt reports then is still the
# maximized one. Openbox is held while the state is announced; a key's time written on the window
# shows that the program has read the announcement.
sed -i 's/^"ShowCmd"="2"$/"ShowCmd"="3"/' "$registry"
start_program
wait_for_state "$window" _NET_WM_STATE_MAXIMIZED_VERT "run 6 did not come up maximized"
seen="$(user_time "$window")"
kill -STOP "$wm_pid"
xprop -id "$window" -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_FOCUSED || true
xdotool key shift || true
wait_until user_time_changed "$window" "$seen" || fail "run 6: the program saw no key"
kill -CONT "$wm_pid"
wmctrl -ir "$window" -b remove,maximized_vert,maximized_horz
wait_for_placement "$window" "$placed" "run 6 after the state came before the frame"
close_program "$window"
expect_stored ShowCmd "1"
expect_stored NormPos "$normal"

if ((failures > 0)); then
  echo "--- registry file" >&2
  cat "$registry" >&2
fi
e2e_finish "$work/program.log" "settings round trip: all runs restored what the previous one saved"
