#!/usr/bin/env bash
# Installs the Debian packages lapsecam needs (when missing) and builds it in build/.
# Sourced by run.sh and test.sh; "tests" as first argument adds what the suite needs.
set -euo pipefail

LAPSECAM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

build_packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libturbojpeg0-dev libv4l-dev
)
run_packages=(xvfb xauth fonts-dejavu-core)
# The players the suite reads recordings with: GStreamer, VLC and mpv besides ffprobe.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox wmctrl xdotool imagemagick ffmpeg x11-utils
  gstreamer1.0-tools gstreamer1.0-plugins-base-apps gstreamer1.0-plugins-good
  vlc-bin vlc-plugin-base mpv)
# Checking what cmake --install puts in place, and building the Debian package.
package_packages=(desktop-file-utils appstream man-db groff-base
  debhelper dpkg-dev fakeroot lintian)
# tests/vm: QEMU, the guest's busybox and its initramfs, vivid's controls, the power-cut disk.
vm_packages=(qemu-system-x86 busybox-static cpio v4l-utils e2fsprogs python3
  xvfb xauth openbox wmctrl xdotool imagemagick ffmpeg x11-utils)

install_missing() {
  local missing=()
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

lapsecam_setup() {
  local with_tests="${1:-}"
  local pkgs=("${build_packages[@]}" "${run_packages[@]}")
  if [[ "$with_tests" == tests ]]; then
    pkgs+=("${test_packages[@]}")
  fi
  install_missing "${pkgs[@]}"

  local jobs target=() options=()
  jobs="$(nproc)"
  # The program alone builds faster; the suite needs everything.
  if [[ "$with_tests" == tests ]]; then
    options=(-DLAPSECAM_BUILD_TESTS=ON)
  else
    target=(--target lapsecam)
  fi
  cmake -S "$LAPSECAM_ROOT" -B "$LAPSECAM_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
  cmake --build "$LAPSECAM_ROOT/build" -j "$jobs" "${target[@]}"
}

# What the install check and the Debian package build need (scripts/ci-install-check.sh,
# scripts/build-deb.sh).
lapsecam_setup_packaging() {
  install_missing "${build_packages[@]}" "${package_packages[@]}"
}
