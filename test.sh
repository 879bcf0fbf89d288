#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up what is missing, builds lapsecam and runs the whole test suite.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
lapsecam_setup tests

cd "$LAPSECAM_ROOT/build"
ctest --output-on-failure -j "$(nproc)" "$@"
