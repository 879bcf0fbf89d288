# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by run.sh: real power cuts. The recording folder lies on a virtual disk of its own; the
# machine is killed (SIGKILL to QEMU, no shutdown) at random moments while the program records and
# restarts, booted again, and everything on the disk read back. LAPSECAM_VM_CUTS cuts (20),
# moments from LAPSECAM_VM_SEED (printed, random by default).

run_powercuts() {
  local cuts="${LAPSECAM_VM_CUTS:-20}"
  local seed="${LAPSECAM_VM_SEED:-$((RANDOM * 32768 + RANDOM))}"
  echo "VM: $cuts power cuts, seed $seed (LAPSECAM_VM_SEED=$seed repeats them)"
  RANDOM="$seed"
  local results="$work/powercut" disk="$work/powercut/disk.img"
  mkdir -p "$results"
  truncate -s 512M "$disk"
  mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$disk"
  : >"$results/powercut.log"
  : >"$results/checks.log"
  local started=$SECONDS cut
  for ((cut = 0; cut <= cuts; cut++)); do
    local lines logged
    lines="$(wc -l <"$results/checks.log")"
    logged="$(wc -l <"$results/powercut.log")"
    VM_SEED="$cut"
    vm_boot_start powercut "$results" "$disk"
    # The moment: 0 to 8 s after the program first records in this boot, which covers frames
    # being written, Stop, the settings written on closing, and the next start.
    local delay=$((RANDOM % 80)) deadline=$((SECONDS + 240)) recording=0
    while kill -0 "$VM_QEMU_PID" 2>/dev/null && ((SECONDS < deadline)); do
      if ((cut < cuts)) && tail -n "+$((logged + 1))" "$results/powercut.log" | grep -q recording; then
        recording=1
        break
      fi
      ((cut == cuts)) && tail -n "+$((logged + 1))" "$results/powercut.log" | grep -q ready && break
      sleep 0.2
    done
    if ((cut < cuts)) && ((recording)); then
      sleep "$((delay / 10)).$((delay % 10))"
    fi
    vm_kill
    echo "cut $cut" >>"$results/powercut.log"
    if (($(wc -l <"$results/checks.log") == lines)); then
      echo "FAIL powercut-$cut: the machine read nothing back; its console said:"
      tail -n 15 "$results/console.log" | sed 's/^/  /'
      failures=$((failures + 1))
      checks=$((checks + 1))
      return
    fi
    if ((cut < cuts)) && ((!recording)); then
      echo "FAIL powercut-$cut: the program did not record within 240 s"
      tail -n 15 "$results/console.log" | sed 's/^/  /'
      failures=$((failures + 1))
      checks=$((checks + 1))
      return
    fi
    [[ "$cut" -lt "$cuts" ]] && echo "VM: cut $cut at $((delay / 10)).$((delay % 10)) s into recording" >>"$results/moments.log"
  done
  report_log "$results/checks.log"
  echo "VM: $cuts power cuts took $((SECONDS - started)) s"
}
