#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Shows that scripts/check-layers.sh refuses what it must: includes planted into a copy of src/
# (a driver including the writer, the writer a driver, one driver another, a dialog a driver's
# own header, a file outside the service's folders, a layer including one above it), each
# refused by name; and that the copy without them, and with an include that points downwards,
# passes. Run by scripts/check-sources.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp -r "$root/src" "$scratch/src"
status=0

# plant FILE INCLUDE: a new FILE (below src/) that includes INCLUDE.
plant() {
  mkdir -p "$(dirname "$scratch/src/$1")"
  printf '// SPDX-License-Identifier: GPL-2.0-or-later\n#include "%s"\n' "$2" >"$scratch/src/$1"
}

unplant() {
  rm "$scratch/src/$1"
  rmdir --ignore-fail-on-non-empty "$(dirname "$scratch/src/$1")"
}

# expect_refused FILE INCLUDE MESSAGE: FILE including INCLUDE is refused, saying MESSAGE.
expect_refused() {
  local file="$1" include="$2" message="$3" out
  plant "$file" "$include"
  if out="$("$root/scripts/check-layers.sh" "$scratch/src")"; then
    echo "check-layers passed $file including $include"
    status=1
  elif ! grep -qF "$message" <<<"$out"; then
    echo "check-layers refused $file including $include, but not with \"$message\":"
    echo "$out"
    status=1
  else
    echo "refused: $message"
  fi
  unplant "$file"
}

expect_passed() {
  local out
  if ! out="$("$root/scripts/check-layers.sh" "$scratch/src")"; then
    echo "check-layers refused $1:"
    echo "$out"
    status=1
  fi
}

expect_passed "the tree as it is"

expect_refused platform/avicap/drivers/v4l2/Planted.cpp platform/avicap/writer/AviWriter.h \
  "drivers/v4l2/Planted.cpp:2: avicap/drivers/v4l2 must not include platform/avicap/writer/AviWriter.h"
expect_refused platform/avicap/drivers/testpattern/Planted.cpp platform/avicap/avi/OpenDmlFile.h \
  "avicap/drivers/testpattern must not include platform/avicap/avi/OpenDmlFile.h"
expect_refused platform/avicap/writer/Planted.cpp platform/avicap/drivers/v4l2/V4l2Driver.h \
  "writer/Planted.cpp:2: avicap/writer must not include platform/avicap/drivers/v4l2/V4l2Driver.h"
expect_refused platform/avicap/writer/Planted.cpp platform/avicap/drivers/CaptureDriver.h \
  "avicap/writer must not include platform/avicap/drivers/CaptureDriver.h"
expect_refused platform/avicap/drivers/v4l2/Planted.cpp platform/avicap/drivers/testpattern/TestPatternDriver.h \
  "avicap/drivers/v4l2 must not include platform/avicap/drivers/testpattern/TestPatternDriver.h"
expect_refused platform/avicap/drivers/v4l2/Planted.cpp platform/avicap/drivers/DriverList.h \
  "avicap/drivers/v4l2 must not include platform/avicap/drivers/DriverList.h"
expect_refused platform/avicap/drivers/Planted.cpp platform/avicap/dialogs/DriverDialogs.h \
  "avicap/drivers must not include platform/avicap/dialogs/DriverDialogs.h"
expect_refused platform/avicap/dialogs/Planted.cpp platform/avicap/drivers/v4l2/V4l2Driver.h \
  "avicap/dialogs must not include platform/avicap/drivers/v4l2/V4l2Driver.h"
expect_refused platform/avicap/base/Planted.cpp platform/avicap/picture/PixelConverter.h \
  "avicap/base must not include platform/avicap/picture/PixelConverter.h"
expect_refused platform/avicap/Planted.cpp platform/avicap/base/Result.h \
  "platform/avicap/Planted.cpp: not in a known folder of platform/avicap"
expect_refused platform/avicap/elsewhere/Planted.cpp platform/avicap/base/Result.h \
  "platform/avicap/elsewhere/Planted.cpp: not in a known folder of platform/avicap"
expect_refused platform/vcl/Planted.cpp platform/avicap/base/Result.h \
  "platform/vcl/Planted.cpp:2: platform/vcl must not include platform/avicap/base/Result.h"
expect_refused platform/win/services/Planted.cpp platform/vcl/Exception.h \
  "platform/win must not include platform/vcl/Exception.h"
expect_refused capture/Planted.cpp platform/avicap/writer/AviWriter.h \
  "capture/Planted.cpp:2: capture must not include platform/avicap/writer/AviWriter.h"

plant platform/avicap/window/Planted.cpp platform/avicap/writer/AviWriter.h
expect_passed "the window including the writer"
unplant platform/avicap/window/Planted.cpp

if ((status == 0)); then
  echo "Layers self-test: every planted include was refused."
fi
exit $status
