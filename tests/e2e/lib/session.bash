# SPDX-License-Identifier: GPL-2.0-or-later
# What every end-to-end check does first (sourced, not run): the program's path, an X display
# with a window manager, a fresh home, failures counted, and whatever it started ended on exit.
#
#   source "$(dirname "$0")/lib/session.bash"
#   e2e_program "$@"                 # sets program; the usage when it is missing
#   e2e_display "$0" 1024x768        # runs the script again under Xvfb (once)
#   e2e_home                         # sets work; HOME, XDG_CONFIG_HOME, TMPDIR inside it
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
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR"
}

wm_pid=""
e2e_window_manager() {
  e2e_end_on_exit wm_pid
  openbox >"$work/openbox.log" 2>&1 &
  # shellcheck disable=SC2034 # read by its name at exit
  wm_pid=$!
  for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
}

# The managed windows of the process, iconified ones included.
windows_of() {
  # The window manager may not list clients yet right after it started.
  { wmctrl -lp 2>/dev/null || true; } | awk -v pid="$1" '$3 == pid { print $1 }'
}

program_windows() { windows_of "$app_pid"; }

# How long a program's first window may take: counted in seconds, not tries, since on a loaded
# two-core machine each look at the window list takes a while itself.
E2E_WINDOW_SECONDS=30

# Waits for the program's first window and sets window; ends the check when none comes up.
wait_for_main_window() {
  local log="$1" deadline=$((SECONDS + E2E_WINDOW_SECONDS))
  window=""
  while ((SECONDS < deadline)); do
    window="$(program_windows | head -n 1)"
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  if [[ -z "$window" ]]; then
    echo "FAIL: the main window did not appear" >&2
    cat "$log" >&2
    exit 1
  fi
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
