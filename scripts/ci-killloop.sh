#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The kill loop of tests/killloop/ on the program of build/.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_missing "${test_packages[@]}" tesseract-ocr
# The tree of ./test.sh, as it is: in CI nothing is built again.
lapsecam_setup tests
"$LAPSECAM_ROOT/tests/killloop/killloop.sh" "$LAPSECAM_ROOT/build/lapsecam"
