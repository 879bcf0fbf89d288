#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Host side of the virtual machine: fetches Debian's kernel into a cache outside the repo, makes a
# small initramfs of our own and boots it with QEMU, with the host's /usr and /etc, the repo and a
# results folder shared through 9p. Sourced by run.sh.
set -euo pipefail

VM_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
VM_REPO="$(cd "$VM_DIR/../.." && pwd)"
VM_CACHE="${LAPSECAM_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lapsecam-vm}"

# Modules the guest loads, in this order, each after what it depends on.
VM_MODULES=(virtio_pci 9pnet_virtio 9p virtio_blk crc32c_generic ext4 loop vivid)

vm_die() {
  echo "VM: $*" >&2
  exit 2
}

# Unpacks linux-image-amd64 (never installed on the host) into the cache; sets VM_KERNEL and
# VM_MODDIR.
vm_fetch_kernel() {
  mkdir -p "$VM_CACHE"
  local version
  kernel_version() {
    apt-cache depends linux-image-amd64 2>/dev/null |
      awk '/Depends: linux-image-[0-9]/ { sub("linux-image-", "", $2); print $2; exit }'
  }
  version="$(kernel_version)"
  if [[ -z "$version" ]]; then
    apt-get update -q >/dev/null
    version="$(kernel_version)"
  fi
  [[ -n "$version" ]] || vm_die "apt knows no linux-image-amd64"
  local tree="$VM_CACHE/kernel-$version"
  if [[ ! -f "$tree/.complete" ]]; then
    echo "VM: fetching linux-image-$version"
    local tmp
    tmp="$(mktemp -d "$VM_CACHE/fetch.XXXXXX")"
    (cd "$tmp" && apt-get download -q "linux-image-$version" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
    local deb
    deb="$(ls "$tmp"/linux-image-*.deb 2>/dev/null | head -n 1)"
    [[ -n "$deb" ]] || vm_die "apt-get download linux-image-$version fetched nothing"
    rm -rf "$tree"
    mkdir -p "$tree"
    dpkg-deb -x "$deb" "$tree"
    busybox depmod -b "$tree" "$version"
    rm -rf "$tmp"
    touch "$tree/.complete"
  fi
  VM_TREE="$tree"
  VM_KERNEL="$tree/boot/vmlinuz-$version"
  VM_MODDIR="$tree/lib/modules/$version"
  [[ -f "$VM_KERNEL" ]] || vm_die "no kernel in $tree"
}

# Lists the module files to load for VM_MODULES, dependencies first, each once.
vm_module_closure() {
  local dep="$VM_MODDIR/modules.dep"
  declare -A seen=()
  visit() {
    local name="$1" line path
    line="$(grep -E "/${name//[-_]/[-_]}\.ko(\.[a-z]+)?:" "$dep" | head -n 1)" || true
    [[ -n "$line" ]] || vm_die "module $name is not in $dep"
    path="${line%%:*}"
    [[ -n "${seen[$path]:-}" ]] && return 0
    local each
    for each in ${line#*:}; do
      each="$(basename "$each")"
      visit "${each%%.ko*}"
    done
    seen[$path]=1
    echo "$path"
  }
  local module
  for module in "${VM_MODULES[@]}"; do visit "$module"; done
}

# Builds the initramfs (busybox, the modules, our init) when missing; sets VM_INITRD.
vm_make_initrd() {
  local stamp
  stamp="$(cat "$VM_DIR/init" "${BASH_SOURCE[0]}" "$(command -v busybox)" | md5sum | cut -c1-12)"
  VM_INITRD="$VM_TREE/initrd-$stamp.cpio.gz"
  [[ -f "$VM_INITRD" ]] && return 0
  local root
  root="$(mktemp -d)"
  mkdir -p "$root"/{bb,kmod,proc,sys,dev,usr,etc,tmp,run,var,root,results,disk,mnt}
  cp "$(command -v busybox)" "$root/bb/busybox"
  ln -s busybox "$root/bb/sh"
  local link
  for link in bin sbin lib lib64; do ln -s "usr/$link" "$root/$link"; done
  local path list=()
  while read -r path; do
    cp "$VM_MODDIR/$path" "$root/kmod/"
    list+=("$(basename "$path")")
  done < <(vm_module_closure)
  printf '%s\n' "${list[@]}" >"$root/kmod/order"
  cp "$VM_DIR/init" "$root/init"
  chmod 755 "$root/init"
  (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$VM_INITRD.tmp"
  mv "$VM_INITRD.tmp" "$VM_INITRD"
  rm -rf "$root"
}

vm_prepare() {
  command -v qemu-system-x86_64 >/dev/null || vm_die "qemu-system-x86_64 is missing (scripts/setup.sh vm)"
  command -v busybox >/dev/null || vm_die "busybox is missing (scripts/setup.sh vm)"
  vm_fetch_kernel
  vm_make_initrd
  # Shared with the guest; fontconfig makes it, but a machine may not have it yet.
  mkdir -p /var/cache/fontconfig 2>/dev/null || true
  VM_ACCEL="${LAPSECAM_VM_ACCEL:-tcg}"
}

# Boots the guest to run "tests/vm/guest.sh MODE" and waits for it to power off.
# vm_boot MODE RESULTS_DIR [DISK_IMAGE] [extra QEMU arguments...]
# The console goes to RESULTS_DIR/console.log; the QEMU process id to RESULTS_DIR/qemu.pid.
vm_boot_start() {
  local mode="$1" results="$2" disk="${3:-}"
  shift 3 || shift $#
  local drive=()
  if [[ -n "$disk" ]]; then
    drive=(-drive "file=$disk,format=raw,if=virtio,cache=writeback,aio=threads")
  fi
  local memory="${LAPSECAM_VM_MEMORY:-1536}"
  # In a subshell whose notice of the killed QEMU (by its pid file) goes nowhere.
  (qemu-system-x86_64 \
    -machine "pc,accel=$VM_ACCEL" -cpu max -smp 2 -m "$memory" \
    -nodefaults -no-user-config -display none -vga none -no-reboot \
    -serial "file:$results/console.log" \
    -kernel "$VM_KERNEL" -initrd "$VM_INITRD" \
    -append "console=ttyS0 quiet panic=-1 lapsecam.mode=$mode lapsecam.repo=$VM_REPO lapsecam.seed=${VM_SEED:-0} lapsecam.only=${VM_ONLY:-all}${VM_PROGRAM:+ lapsecam.program=$VM_PROGRAM}${LAPSECAM_VM_TRACE:+ lapsecam.trace=1}" \
    -fsdev "local,id=usr,path=/usr,security_model=none,readonly=on" -device virtio-9p-pci,fsdev=usr,mount_tag=usr \
    -fsdev "local,id=etc,path=/etc,security_model=none,readonly=on" -device virtio-9p-pci,fsdev=etc,mount_tag=etc \
    -fsdev "local,id=fonts,path=/var/cache/fontconfig,security_model=none,readonly=on" -device virtio-9p-pci,fsdev=fonts,mount_tag=fonts \
    -fsdev "local,id=repo,path=$VM_REPO,security_model=none,readonly=on" -device virtio-9p-pci,fsdev=repo,mount_tag=repo \
    -fsdev "local,id=results,path=$results,security_model=none" -device virtio-9p-pci,fsdev=results,mount_tag=results \
    "${drive[@]}" "$@" \
    -pidfile "$results/qemu.pid" </dev/null >"$results/qemu.log" 2>&1 || true) 2>/dev/null &
  VM_QEMU_PID=$!
  VM_QEMU_PIDFILE="$results/qemu.pid"
}

# Ends the machine at once, as a power cut does: SIGKILL to QEMU, no shutdown.
vm_kill() {
  local qemu
  qemu="$(cat "$VM_QEMU_PIDFILE" 2>/dev/null)" || true
  for _ in $(seq 50); do
    [[ -n "$qemu" ]] && break
    sleep 0.1
    qemu="$(cat "$VM_QEMU_PIDFILE" 2>/dev/null)" || true
  done
  [[ -n "$qemu" ]] && kill -9 "$qemu" 2>/dev/null
  wait "$VM_QEMU_PID" 2>/dev/null || true
}
