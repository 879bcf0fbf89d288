#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package (dpkg-buildpackage -b -us -uc) from a copy of the tree, so that
# nothing is written beside or into the work tree, and runs lintian on it. The .deb goes to
# build/deb/ (or the folder given as the first argument). Tests are not run (nocheck).
set -euo pipefail
source "$(dirname "$0")/setup.sh"
lapsecam_setup_packaging

out="$(realpath -m "${1:-$LAPSECAM_ROOT/build/deb}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lapsecam" "$out"
tar -C "$LAPSECAM_ROOT" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/lapsecam" -xf -

export DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)"
(cd "$work/lapsecam" && dpkg-buildpackage -b -us -uc) >"$work/build.log" 2>&1 || {
  tail -n 60 "$work/build.log" >&2
  echo "FAIL: dpkg-buildpackage" >&2
  exit 1
}
shopt -s nullglob
debs=("$work"/lapsecam_*.deb)
((${#debs[@]} == 1)) || { echo "FAIL: no lapsecam_*.deb: $(ls "$work")" >&2; exit 1; }
rm -f "$out"/lapsecam_*.deb "$out"/lapsecam_*.changes
cp "$work"/lapsecam_*.deb "$work"/lapsecam_*.changes "$out"/

# Errors fail the build; warnings are shown.
if ! lintian --fail-on error --display-info "$work"/lapsecam_*.changes; then
  echo "FAIL: lintian reports errors" >&2
  exit 1
fi
deb="$out/$(basename "${debs[0]}")"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "built $deb"
