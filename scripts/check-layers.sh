#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Fails when an include in src/ points upwards or sideways across the layers of
# docs/ARCHITECTURE.md: station -> capture, fileutil, rx -> avicap -> vcl -> win; and, inside
# the capture service (platform/avicap), across its folders.
#   scripts/check-layers.sh [SRC]   (SRC: the tree to check, src/ of this checkout by default)
set -euo pipefail
cd "${1:-$(dirname "$0")/../src}"

# What each layer may include besides itself.
declare -A allowed=(
  [platform/win]=""
  [platform/vcl]="platform/win"
  [platform/rx]="platform/vcl platform/win"
  [platform/avicap]="platform/vcl platform/win"
  [capture]="platform/avicap platform/vcl platform/win"
  [fileutil]="platform/vcl platform/win"
  [station]="capture fileutil platform/rx platform/vcl platform/win"
)

# What each folder of platform/avicap may include besides itself: folders, or single headers
# where a folder would let in more than is needed. Bottom to top.
declare -A room_allowed=(
  # Result, Frame, AviStreamFormat: the shapes every part shares.
  [base]=""
  # Conversions (libswscale, TurboJPEG, FFmpeg's handles) and the date-and-time stamp.
  [picture]="base"
  # Drivers are peers: each knows of drivers/ only the interface, never another driver, never
  # the writer, the dialogs or the window.
  [drivers/v4l2]="base picture drivers/CaptureDriver.h drivers/CameraKey.h"
  [drivers/testpattern]="base picture drivers/CaptureDriver.h"
  [drivers/network]="base picture drivers/CaptureDriver.h drivers/CameraKey.h"
  # The interface and the list, which makes each driver.
  [drivers]="base drivers/v4l2 drivers/testpattern drivers/network"
  [encode]="base picture"
  # The OpenDML file, its bytes, its syncs, and reading a recording back.
  [avi]="base picture"
  # The writer stamps, encodes and appends; it includes no driver.
  [writer]="base picture encode avi"
  [settings]="base encode drivers/CaptureDriver.h"
  [preview]="base picture drivers/CaptureDriver.h"
  # The dialogs sit above the drivers: they reach them through the interface only.
  [dialogs]="base picture encode settings drivers/CaptureDriver.h"
  # The window procedure and its parts, over everything; of a driver only the fourcc's text,
  # for the log of what a recording is made from.
  [window]="base picture drivers drivers/v4l2/V4l2Formats.h encode avi writer settings preview
            dialogs"
)

# The layer of a path below src/, in REPLY (no subshell: this runs for every include).
layer_of() {
  if [[ "$1" == platform/* ]]; then
    local rest="${1#platform/}"
    REPLY="platform/${rest%%/*}"
  else
    REPLY="${1%%/*}"
  fi
}

# The folder of a path below platform/avicap/ ("drivers/v4l2", "window"), in REPLY; empty at
# its top.
room_of() {
  local rest="${1#platform/avicap/}"
  REPLY=""
  [[ "$rest" == */* ]] && REPLY="${rest%/*}"
  return 0
}

# Whether a file of the folder from (of platform/avicap) may include target (a header of it).
room_allows() {
  local from="$1" target="$2" entry
  room_of "$target"
  [[ "$REPLY" == "$from" ]] && return 0
  for entry in ${room_allowed[$from]}; do
    [[ "$entry" == "$REPLY" || "platform/avicap/$entry" == "$target" ]] && return 0
  done
  return 1
}

status=0
declare -A known=() # files in a known layer (and folder), by path
while IFS= read -r file; do
  layer_of "$file"
  if [[ -z "${allowed[$REPLY]+set}" ]]; then
    echo "$file: not in a known layer"
    status=1
    continue
  fi
  if [[ "$REPLY" == platform/avicap ]]; then
    room_of "$file"
    if [[ -z "$REPLY" || -z "${room_allowed[$REPLY]+set}" ]]; then
      echo "$file: not in a known folder of platform/avicap (see room_allowed in $0)"
      status=1
      continue
    fi
  fi
  known[$file]=1
done < <(find . \( -name '*.cpp' -o -name '*.h' \) | sed 's|^\./||' | sort)

while IFS=: read -r file line target; do
  [[ -n "${known[$file]+set}" ]] || continue
  layer_of "$file"
  from="$REPLY"
  layer_of "$target"
  to="$REPLY"
  if [[ "$to" == "$from" ]]; then
    if [[ "$from" == platform/avicap ]]; then
      room_of "$file"
      if ! room_allows "$REPLY" "$target"; then
        room_of "$file"
        echo "$file:$line: avicap/$REPLY must not include $target"
        status=1
      fi
    fi
    continue
  fi
  if [[ -z "${allowed[$to]+set}" ]]; then
    continue # a system or library header written with quotes
  fi
  ok=0
  for layer in ${allowed[$from]}; do
    [[ "$layer" == "$to" ]] && ok=1
  done
  # The program reaches the capture service only through its binding.
  if [[ "$from" == capture && "$to" == platform/avicap && "$file" != capture/vfw.* ]]; then
    ok=0
  fi
  if ((ok == 0)); then
    echo "$file:$line: $from must not include $target"
    status=1
  fi
done < <(grep -rnoE --include='*.cpp' --include='*.h' '^#include "[^"]+"' . |
  sed -E 's|^\./||; s/^([^:]+):([0-9]+):#include "([^"]+)"/\1:\2:\3/' | sort -t: -k1,1 -k2,2n)

if ((status == 0)); then
  echo "Layers: every include points downwards."
fi
exit $status
