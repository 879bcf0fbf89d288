#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up what is missing, builds lapsecam and starts it. Without a display it records headless.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
lapsecam_setup

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  # The folder the window would show: the stored one, else the default.
  settings="${XDG_CONFIG_HOME:-$HOME/.config}/lapsecam/user.reg"
  folder=""
  if [[ -f "$settings" ]]; then
    folder="$(sed -n 's/^"EdFolder_Text"="\(.*\)"$/\1/p' "$settings" | sed 's/\\\\/\\/g' | tail -n 1)"
  fi
  echo "No display found: recording without a window (lapsecam --headless --start) into" \
    "${folder:-$HOME/VIDEO/}; press Ctrl+C to stop."
  exec "$LAPSECAM_ROOT/build/lapsecam" --headless --start
fi
exec "$LAPSECAM_ROOT/build/lapsecam"
