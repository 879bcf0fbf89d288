#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The unit and station suites under AddressSanitizer and UndefinedBehaviorSanitizer, leak
# detection on: the first fault fails the run. The fuzz targets' seeds and kept crash inputs run
# as tests of the same tree.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
lapsecam_setup_hardening
cd "$LAPSECAM_ROOT/build-sanitize"
ctest --output-on-failure -j "$(nproc)" "$@"
