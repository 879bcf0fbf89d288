#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs lapsecam with cmake --install into a temporary prefix and checks what lands there: the
# program answers --version, the desktop file, the AppStream metainfo and the man page validate,
# the user unit is in place, nothing of the tests goes along. It installs from build/ when
# ./test.sh has built it there (as in CI), else from a plain configure (no tests) of its own.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
lapsecam_setup_packaging

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
build="$LAPSECAM_ROOT/build"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  build="$work/build"
  cmake -S "$LAPSECAM_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target lapsecam >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_file() {
  [[ -f "$prefix/$1" ]] || fail "cmake --install did not put $1 in place"
}

app_id=org.lapsecam.lapsecam
for file in bin/lapsecam share/applications/$app_id.desktop \
  share/icons/hicolor/scalable/apps/lapsecam.svg share/metainfo/$app_id.metainfo.xml \
  share/man/man1/lapsecam.1 lib/systemd/user/lapsecam.service lib/systemd/user/lapsecam@.service; do
  expect_file "$file"
done
# Nothing of the test suite goes along.
if find "$prefix" -name '*test*' -o -name '*bench*' | grep -q .; then
  fail "test or benchmark files were installed: $(find "$prefix" -name '*test*' -o -name '*bench*')"
fi

"$prefix/bin/lapsecam" --version | grep -q '^lapsecam ' || fail "the installed program does not answer --version"

desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli validate"
# The man page: no warnings from man or groff, and every option is in it.
warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/lapsecam.1" 2>&1 >"$work/man.txt")"
[[ -z "$warnings" ]] || fail "man -l warns: $warnings"
warnings="$(groff -man -ww -z "$prefix/share/man/man1/lapsecam.1" 2>&1)"
[[ -z "$warnings" ]] || fail "groff warns: $warnings"
for option in --help --version --start --device --headless --profile status; do
  grep -q -- "$option" "$work/man.txt" || fail "the man page does not mention $option"
done
grep -q -- --on-file-done "$work/man.txt" || fail "the man page does not mention --on-file-done"
grep -q "ExecStart=$prefix/bin/lapsecam --headless --start$" "$prefix/lib/systemd/user/lapsecam.service" ||
  fail "the user unit does not run the installed program headless"
grep -q "ExecStart=$prefix/bin/lapsecam --headless --start --profile %i$" "$prefix/lib/systemd/user/lapsecam@.service" ||
  fail "the template unit does not run the installed program headless with the instance's profile"
for unit in lapsecam.service lapsecam@.service; do
  grep -q '^Type=notify$' "$prefix/lib/systemd/user/$unit" && grep -q '^WatchdogSec=' "$prefix/lib/systemd/user/$unit" ||
    fail "$unit is not Type=notify with a watchdog"
done
if command -v systemd-analyze >/dev/null; then
  # Checks the units' syntax; the program path is the temporary one. A template is checked as an
  # instance of it, the way systemctl enable lapsecam@garage uses it.
  mkdir -p "$work/units"
  cp "$prefix/lib/systemd/user/lapsecam.service" "$work/units/"
  cp "$prefix/lib/systemd/user/lapsecam@.service" "$work/units/lapsecam@garage.service"
  for unit in lapsecam.service lapsecam@garage.service; do
    MANPATH="$prefix/share/man" systemd-analyze verify "$work/units/$unit" 2>"$work/verify.log" ||
      fail "systemd-analyze verify $unit: $(cat "$work/verify.log")"
    [[ ! -s "$work/verify.log" ]] || fail "systemd-analyze verify $unit warns: $(cat "$work/verify.log")"
  done
else
  fail "systemd-analyze is missing (scripts/setup.sh installs it with the packaging packages)"
fi

if ((failures > 0)); then
  exit 1
fi
echo "install check: program, desktop file, icon, metainfo, man page and user units in place and valid"
