#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The virtual-machine stage: the real program against the kernel's vivid camera driver, then real
# power cuts. One line per check; exits non-zero when any check fails or the machine cannot run.
# Usage: tests/vm/run.sh [checks] [powercut]      (both by default)
# LAPSECAM_VM_CUTS (20), LAPSECAM_VM_SEED (random), LAPSECAM_VM_ACCEL (auto, kvm or tcg),
# LAPSECAM_VM_ONLY (the check groups of guest.sh: formats sizes inputs control unplug multiplanar
# pulled profiles stderr) narrows a run; LAPSECAM_VM_PROGRAM runs another build of the program in the checks;
# LAPSECAM_VM_TRACE=1 traces the guest's script into trace.log of the kept folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/setup.sh"
install_missing "${vm_packages[@]}"
source "$(dirname "${BASH_SOURCE[0]}")/vm.sh"

stages=("$@")
((${#stages[@]} > 0)) || stages=(checks powercut)
[[ -x "$VM_REPO/build/lapsecam" ]] || vm_die "no program at $VM_REPO/build/lapsecam (run ./test.sh first)"
vm_prepare
VM_ONLY="${LAPSECAM_VM_ONLY:-all}"
VM_ONLY="${VM_ONLY// /,}"

work="$(mktemp -d "${TMPDIR:-/tmp}/lapsecam-vm.XXXXXX")"
keep_work=0
cleanup() {
  if [[ -n "${VM_QEMU_PID:-}" ]] && kill -0 "$VM_QEMU_PID" 2>/dev/null; then
    vm_kill
  fi
  ((keep_work)) || rm -rf "$work"
}
trap cleanup EXIT

# Boots MODE and waits at most SECONDS for the guest to power off; 1 on a time-out.
boot_and_wait() {
  local mode="$1" results="$2" seconds="$3" disk="${4:-}"
  vm_boot_start "$mode" "$results" "$disk"
  local deadline=$((SECONDS + seconds))
  while kill -0 "$VM_QEMU_PID" 2>/dev/null; do
    if ((SECONDS >= deadline)); then
      vm_kill
      return 1
    fi
    sleep 0.2
  done
  wait "$VM_QEMU_PID" 2>/dev/null || true
  return 0
}

# KVM only where a guest actually comes up quickly with it.
choose_accel() {
  local wanted="${LAPSECAM_VM_ACCEL:-auto}"
  if [[ "$wanted" == auto ]]; then
    wanted=tcg
    if [[ -r /dev/kvm && -w /dev/kvm ]]; then
      local probe="$work/probe"
      mkdir -p "$probe"
      VM_ACCEL=kvm
      if boot_and_wait hello "$probe" 15 && grep -q 'VM: up after' "$probe/console.log"; then
        wanted=kvm
      fi
    fi
  fi
  VM_ACCEL="$wanted"
  echo "VM: $(basename "$VM_KERNEL"), accelerator $VM_ACCEL, 2 virtual CPUs"
}

failures=0
checks=0
report_log() {
  local line
  while IFS= read -r line; do
    echo "$line"
    checks=$((checks + 1))
    [[ "$line" == PASS* ]] || failures=$((failures + 1))
  done <"$1"
}

run_checks() {
  local results="$work/checks"
  mkdir -p "$results"
  # Another build of the program (an older one, to see a check fail before its fix).
  if [[ -n "${LAPSECAM_VM_PROGRAM:-}" ]]; then
    cp "$LAPSECAM_VM_PROGRAM" "$results/lapsecam"
    VM_PROGRAM=/results/lapsecam
  fi
  local started=$SECONDS
  if ! boot_and_wait checks "$results" "${LAPSECAM_VM_TIMEOUT:-900}"; then
    echo "FAIL vm-checks: the machine did not finish within ${LAPSECAM_VM_TIMEOUT:-900} s"
    failures=$((failures + 1))
  fi
  local name width height pattern out
  if [[ -f "$results/files/expected.txt" ]]; then
    while read -r name width height pattern; do
      # ffmpeg reads standard input: not the list.
      if out="$(python3 "$VM_DIR/frames.py" "$results/files/$name.AVI" "$width" "$height" "$pattern" 2>&1 </dev/null)"; then
        echo "PASS $name: $(echo "$out" | tr '\n' ' ')" >>"$results/checks.log"
      else
        echo "FAIL $name: $(echo "$out" | tr '\n' ' ')" >>"$results/checks.log"
      fi
    done <"$results/files/expected.txt"
  fi
  if [[ ! -s "$results/checks.log" ]]; then
    echo "FAIL vm-checks: the guest ran no check; its console said:"
    tail -n 30 "$results/console.log" | sed 's/^/  /'
    sed 's/^/  qemu: /' "$results/qemu.log"
    failures=$((failures + 1))
    return
  fi
  report_log "$results/checks.log"
  echo "VM: vivid checks took $((SECONDS - started)) s"
}

for stage in "${stages[@]}"; do
  case "$stage" in
    checks) choose_accel; run_checks ;;
    powercut) [[ -n "${VM_ACCEL_CHOSEN:-}" ]] || choose_accel; source "$VM_DIR/powercut-host.sh"; run_powercuts ;;
    *) vm_die "unknown stage $stage" ;;
  esac
  VM_ACCEL_CHOSEN=1
done

if ((failures > 0)); then
  keep_work=1
  echo "VM: $failures of $checks checks failed (kept $work)"
  echo "vm: $((checks - failures)) passed, $failures failed"
  exit 1
fi
echo "vm: $checks passed, 0 failed"
