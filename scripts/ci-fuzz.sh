#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs each libFuzzer target from its seeds in tests/fuzz/corpus/<name>/ for a bounded time
# (FUZZ_SECONDS, 50 by default) with the sanitizers on, as many at once as there are cores.
# A crash fails the run; its input is copied into the target's corpus folder, to be committed
# there as a regression case, and printed in base64 for a run whose folder is thrown away.
# Usage: ci-fuzz.sh [target...]   (all of them when none)
set -euo pipefail
source "$(dirname "$0")/setup.sh"
all=(conversions ini regedit avi v4l2 network)
targets=("$@")
((${#targets[@]} > 0)) || targets=("${all[@]}")
lapsecam_setup_hardening "${targets[@]/#/fuzz_}"

seconds="${FUZZ_SECONDS:-50}"
out="$LAPSECAM_ROOT/build-sanitize/fuzz-runs"
rm -rf "$out"
mkdir -p "$out"

# The readers that take a file name get it in memory where there is a tmpfs: the registry
# file's sync on every write would otherwise set the pace.
scratch="$out"
if [[ -d /dev/shm && -w /dev/shm ]]; then
  scratch="$(mktemp -d /dev/shm/lapsecam-fuzz.XXXXXX)"
  trap 'rm -rf "$scratch"' EXIT
fi

fuzz_one() {
  local name="$1" dir="$out/$1"
  mkdir -p "$dir/corpus" "$scratch/$name"
  # New inputs go to the working corpus; the seeds stay as they are.
  TMPDIR="$scratch/$name" "$LAPSECAM_ROOT/build-sanitize/tests/fuzz/fuzz_$name" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/" "$dir/corpus" "$LAPSECAM_ROOT/tests/fuzz/corpus/$name" \
    >"$dir/log" 2>&1 && echo 0 >"$dir/status" || echo $? >"$dir/status"
}

for name in "${targets[@]}"; do
  fuzz_one "$name" &
  # One target per core.
  while (($(jobs -rp | wc -l) >= $(nproc))); do
    wait -n || true
  done
done
wait

failed=0
printf '%-12s %10s %8s %8s %8s %s\n' target executions exec/s coverage corpus result
for name in "${targets[@]}"; do
  dir="$out/$name"
  status="$(cat "$dir/status")"
  executions="$(awk '/stat::number_of_executed_units/ { print $2 }' "$dir/log")"
  speed="$(awk '/stat::average_exec_per_sec/ { print $2 }' "$dir/log")"
  last="$(grep -E '^#[0-9]+' "$dir/log" | tail -n 1 || true)"
  coverage="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  corpus="$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")"
  result=clean
  if ((status != 0)); then
    result="FAILED (exit $status)"
    failed=1
  fi
  printf '%-12s %10s %8s %8s %8s %s\n' "$name" "${executions:-?}" "${speed:-?}" \
    "${coverage:-?}" "${corpus:-?}" "$result"
  if ((status != 0)); then
    echo "--- fuzz_$name output (end)" >&2
    tail -n 60 "$dir/log" >&2
    for artifact in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*; do
      [[ -e "$artifact" ]] || continue
      kept="$LAPSECAM_ROOT/tests/fuzz/corpus/$name/$(basename "$artifact")"
      cp "$artifact" "$kept"
      echo "--- input kept as $kept (commit it); base64:" >&2
      base64 -w 76 "$artifact" >&2
    done
  fi
done
exit "$failed"
