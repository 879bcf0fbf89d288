#!/usr/bin/env bash
# Sets up what is missing, builds lapsecam and starts it.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
lapsecam_setup

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting lapsecam on a virtual X display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$LAPSECAM_ROOT/build/lapsecam"
fi
exec "$LAPSECAM_ROOT/build/lapsecam"
