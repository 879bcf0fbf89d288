#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Fails when an include in src/ points upwards or sideways across the layers of
# docs/ARCHITECTURE.md: station -> capture, fileutil, rx -> avicap -> vcl -> win.
set -euo pipefail
cd "$(dirname "$0")/../src"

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

layer_of() {
  case "$1" in
    platform/*) echo "${1%%/*}/$(cut -d/ -f2 <<<"$1")" ;;
    *) echo "${1%%/*}" ;;
  esac
}

status=0
while IFS= read -r file; do
  from="$(layer_of "$file")"
  if [[ -z "${allowed[$from]+set}" ]]; then
    echo "$file: not in a known layer"
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    to="$(layer_of "$target")"
    [[ "$to" == "$from" ]] && continue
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
  done < <(grep -noE '^#include "[^"]+"' "$file" | sed -E 's/^([0-9]+):#include "([^"]+)"/\1:\2/')
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)

if ((status == 0)); then
  echo "Layers: every include points downwards."
fi
exit $status
