#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The unit and station suites under AddressSanitizer and UndefinedBehaviorSanitizer, leak
# detection on: the first fault fails the run. The fuzz targets' seeds and kept crash inputs run
# as tests of the same tree.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
# The program too, which the tree leaves out of "all": it is CI's clang build, and its warnings
# are errors there as everywhere else.
lapsecam_setup_hardening all lapsecam
cd "$LAPSECAM_ROOT/build-sanitize"
ctest --output-on-failure -j "$(nproc)" "$@"
