#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window as the desktop has it, at QT_SCALE_FACTOR=2 on a 1600x1000 screen: it comes up
# wholly on the screen (the design's place is 13 logical pixels too far right there), its
# WM_CLASS is the desktop file's StartupWMClass, F1 opens the About box, and a window made larger
# than the screen's remainder comes back on it at the next start.
# Usage: desktop.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
e2e_display "$0" 1600x1000
e2e_home
e2e_shots
app_pid=""
e2e_end_on_exit app_pid KILL
export QT_SCALE_FACTOR=2
e2e_window_manager

# The window manager's frame of the window, as "left top right bottom".
frame_of() {
  local x y w h left right top bottom
  read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF }
    /Absolute upper-left Y/ { y = $NF } /^ *Width/ { w = $NF } /^ *Height/ { h = $NF }
    END { print x, y, w, h }')
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS |
    sed -n 's/.*= *//p' | tr -d ',')
  echo "$((x - ${left:-0})) $((y - ${top:-0})) $((x + w + ${right:-0})) $((y + h + ${bottom:-0}))"
}

expect_on_screen() {
  local what="$1" l t r b
  read -r l t r b < <(frame_of "$window")
  ((l >= 0 && t >= 0 && r <= 1600 && b <= 1000)) ||
    fail "$what: the window's frame $l,$t - $r,$b is not wholly on the 1600x1000 screen"
}

client_size_is() {
  [[ "$(xwininfo -id "$1" | awk '/^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print w "x" h }')" == "$2" ]]
}

# Sets about to the About box's window; false while there is none.
about_listed() {
  about="$(xdotool search --all --pid "$app_pid" --name "About lapsecam" 2>/dev/null | head -n 1)" || true
  [[ -n "$about" ]]
}

start() {
  "$program" >>"$work/program.log" 2>&1 &
  app_pid=$!
  wait_for_main_window "$work/program.log"
  sleep 1
}

start
expect_on_screen "a fresh window"
xprop -id "$window" WM_CLASS | grep -q '"lapsecam"' || fail "WM_CLASS is not lapsecam"
wmctrl -ia "$window"
xdotool key --window "$window" F1
about=""
if wait_until about_listed; then
  sleep 0.5
  import -window root "$shots/desktop-about.png"
  wmctrl -ia "$about" && xdotool key --clearmodifiers Return
else
  fail "F1 opened no About box"
fi
wmctrl -ir "$window" -e 0,400,300,1400,900 # larger than the screen's remainder
wait_until client_size_is "$window" 1400x900 || fail "the window was not resized: $(xwininfo -id "$window")"
close_and_wait "$window"

start
expect_on_screen "a window stored larger than the screen's remainder"
import -window root "$shots/desktop-restored.png"
close_and_wait "$window"

e2e_finish "$work/program.log" "desktop: on the screen at scale 2, before and after a resize; About box on F1"
