# SPDX-License-Identifier: GPL-2.0-or-later
# What every end-to-end check does first (sourced, not run): the program's path, an X display
# with a window manager, a fresh home, failures counted, and whatever it started ended on exit.
#
#   source "$(dirname "$0")/lib/session.bash"
#   e2e_program "$@"                 # sets program; the usage when it is missing
#   e2e_display "$0" 1024x768        # runs the script again under Xvfb (once)
#   e2e_home                         # sets work; HOME, XDG_CONFIG_HOME, TMPDIR, XDG_RUNTIME_DIR inside it
#   e2e_end_on_exit app_pid KILL     # the pid in app_pid gets SIGKILL at exit, if still set
#   e2e_window_manager               # openbox, ended at exit
#   ...
#   e2e_finish "$work/program.log" "name: what was seen"

# shellcheck source=recordings.bash
source "$(dirname "${BASH_SOURCE[0]}")/recordings.bash"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

e2e_program() {
  program="$(realpath "${1:?usage: $0 path/to/lapsecam}")"
}

# Runs the script again inside xvfb-run with a screen of the given size, unless it runs there.
e2e_display() {
  local script="$1" size="$2"
  if [[ -z "${LAPSECAM_E2E_DISPLAY:-}" ]]; then
    export LAPSECAM_E2E_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 ${size}x24" "$(realpath "$script")" "$program"
  fi
  export QT_QPA_PLATFORM=xcb
}

# Screenshots go to e2e-shots/ beside the program.
e2e_shots() {
  shots="$(dirname "$program")/e2e-shots"
  mkdir -p "$shots"
}

# Variables holding pids to end at exit, each with its signal ("name:signal").
e2e_to_end=()
e2e_end_on_exit() {
  e2e_to_end+=("$1:${2:-TERM}")
}

e2e_cleanup() {
  local entry name pid
  for entry in "${e2e_to_end[@]}"; do
    name="${entry%%:*}"
    pid="${!name:-}"
    [[ -n "$pid" ]] && kill "-${entry##*:}" "$pid" 2>/dev/null || true
  done
  [[ -n "${work:-}" ]] && rm -rf "$work"
  return 0
}

# A fresh home in a temporary folder, removed at exit.
e2e_home() {
  work="$(mktemp -d)"
  trap e2e_cleanup EXIT
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
  # The state files and locks of the check's own copies, never those of a copy the user runs.
  export XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
}

# How long a state a check waits for may take to come: counted in seconds, not tries, since on a
# loaded two-core machine each look (wmctrl, xprop, ffprobe) takes a while itself.
E2E_WAIT_SECONDS=30

# Runs the command until it succeeds; false when it has not within E2E_WAIT_SECONDS. Checks wait
# for a state this way, never by a sleep of a guessed length.
wait_until() {
  local deadline=$((SECONDS + E2E_WAIT_SECONDS))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# wmctrl -l says "Cannot get client list properties" until the window manager has set up the
# root window, a while after it answers wmctrl -m.
window_manager_ready() {
  wmctrl -m >/dev/null 2>&1 && wmctrl -l >/dev/null 2>&1
}

wm_pid=""
e2e_window_manager() {
  e2e_end_on_exit wm_pid
  openbox >"$work/openbox.log" 2>&1 &
  # shellcheck disable=SC2034 # read by its name at exit
  wm_pid=$!
  if ! wait_until window_manager_ready; then
    echo "FAIL: the window manager did not come up within $E2E_WAIT_SECONDS s" >&2
    cat "$work/openbox.log" >&2
    exit 1
  fi
}

# The managed windows of the process, iconified ones included.
windows_of() {
  # The window manager may not list clients yet right after it started.
  { wmctrl -lp 2>/dev/null || true; } | awk -v pid="$1" '$3 == pid { print $1 }'
}

program_windows() { windows_of "$app_pid"; }

# How long a program's first window may take.
E2E_WINDOW_SECONDS=$E2E_WAIT_SECONDS

# Sets window to the program's first window; false while there is none.
main_window_listed() {
  window="$(program_windows | head -n 1)"
  [[ -n "$window" ]]
}

# Waits for the program's first window and sets window; ends the check when none comes up.
wait_for_main_window() {
  local log="$1"
  if ! wait_until main_window_listed; then
    echo "FAIL: the main window did not appear within $E2E_WAIT_SECONDS s" >&2
    cat "$log" >&2
    exit 1
  fi
}

# The main window's outer size as designed (TMainForm's bounds), which a fresh home shows.
E2E_DESIGN_SIZE=535x335

# Once the window manager has framed the window, the program gives its client area way to the
# frame so that the outer size is the designed one. Until then a click at the design's
# coordinates misses its button.
frame_fitted() {
  local left="" right="" top="" bottom="" width="" height=""
  IFS=', ' read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null |
    sed -n 's/.* = //p')
  [[ -n "$bottom" ]] || return 1
  read -r width height < <(xwininfo -id "$1" 2>/dev/null |
    awk '/^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print w, h }')
  [[ "$((width + left + right))x$((height + top + bottom))" == "$E2E_DESIGN_SIZE" ]]
}

wait_for_fitted() {
  wait_until frame_fitted "$1" ||
    fail "window $1 did not take its designed size $E2E_DESIGN_SIZE in its frame: client" \
      "$(xwininfo -id "$1" | awk '/^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print w "x" h }')," \
      "$(xprop -id "$1" _NET_FRAME_EXTENTS)"
}

# Waits for the main window of a fresh home, fitted to its frame, and gives it the keyboard: then
# clicks at the design's coordinates land where they should.
wait_for_designed_window() {
  wait_for_main_window "$1"
  wait_for_fitted "$window"
  activate "$window"
}

# The window has the keyboard (wmctrl names windows in hex, xdotool in decimal).
is_active() {
  [[ "$(xdotool getactivewindow 2>/dev/null)" == "$(($1))" ]]
}

# Raises the window and gives it the keyboard, as a click on its title would.
activate() {
  wmctrl -ia "$1"
  wait_until is_active "$1" || fail "window $1 did not become active: $(wmctrl -l)"
}

# The window's _NET_WM_STATE holds the state (_NET_WM_STATE_HIDDEN, ..._MAXIMIZED_VERT, ...).
has_state() {
  xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q "$2"
}

# The log holds the text (a fixed string) at least N times (once when not given).
logged() {
  local count
  count="$(grep -cF -- "$2" "$1" 2>/dev/null || true)"
  ((${count:-0} >= ${3:-1}))
}

# Waits until the program has logged the text (N times); a failure names what was awaited.
wait_for_log() {
  local log="$1" text="$2" times="${3:-1}"
  wait_until logged "$log" "$text" "$times" ||
    fail "no '$text' (${times} times) in the log within $E2E_WAIT_SECONDS s"
}

client_height() {
  xwininfo -id "$1" | awk '/^ *Height/ { print $NF }'
}

# Start and Stop are the last two buttons of the row aligned to the client area's bottom.
click_button() {
  local window="$1" x="$2" row
  row=$(($(client_height "$window") - 46 + 11 + 12))
  xdotool mousemove --window "$window" "$x" "$row" click 1
}
click_start() { click_button "$1" $((359 + 38)); }
click_stop() { click_button "$1" $((438 + 38)); }

# Waits for the program to end, which $1 says should end it ("after closing its window"), and
# checks that it ended with status 0. $2, when given, goes before every failure's text.
expect_clean_exit() {
  local cause="$1" prefix="${2:-}"
  if ! wait_for_exit "$app_pid"; then
    fail "${prefix}the program did not end $cause"
    return 0
  fi
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  ((status == 0)) || fail "${prefix}the program ended with status $status"
}

# Closes the window through the window manager; the program must end with status 0.
close_and_wait() {
  wmctrl -ic "$1"
  expect_clean_exit "after closing its window"
}

# Ends the check: the log shown and status 1 after any failure, else the summary.
e2e_finish() {
  local log="$1" summary="$2"
  if ((failures > 0)); then
    echo "--- program output" >&2
    cat "$log" >&2
    exit 1
  fi
  echo "$summary"
}
