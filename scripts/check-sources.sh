#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks of the sources that need no build: the C++ files follow .clang-format, every include
# in src/ points downwards through the layers (and the layer check refuses planted ones), and
# every source file and script carries its licence line. Run by .ci/run before the suite.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
lapsecam_setup_checks
cd "$LAPSECAM_ROOT"
status=0

mapfile -t cxx < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run -Werror "${cxx[@]}"; then
  echo "Formatting: run clang-format -i on the files above."
  status=1
else
  echo "Formatting: every C++ file follows .clang-format."
fi

scripts/check-layers.sh || status=1
scripts/check-layers-selftest.sh || status=1

tag='SPDX-License-Identifier: GPL-2.0-or-later'
missing=0
while IFS= read -r file; do
  # The first line, or the second after a #! line.
  if ! head -n 2 "$file" | grep -q "$tag"; then
    echo "$file: no \"$tag\" line at its top"
    missing=1
  fi
done < <(git ls-files '*.cpp' '*.h' '*.sh' '*.bash' '*.py' 'CMakeLists.txt' '*/CMakeLists.txt' .ci/run)
if ((missing)); then
  status=1
else
  echo "Licence: every source file and script carries its SPDX line."
fi
exit $status
