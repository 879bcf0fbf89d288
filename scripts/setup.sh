#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages lapsecam needs (when missing) and builds it in build/.
# Sourced by run.sh and test.sh; "tests" as first argument adds what the suite needs.
set -euo pipefail

LAPSECAM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

build_packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libturbojpeg0-dev libjpeg62-turbo-dev libv4l-dev
)
run_packages=(xvfb xauth fonts-dejavu-core libqt6svg6)
# The players the suite reads recordings with: GStreamer, VLC, mpv and MediaInfo besides
# ffprobe; libfaketime steps the real program's wall clock; GStreamer's RTSP server (from Python)
# with x264 and x265 plays network cameras; rclone ships finished hours to a WebDAV server of its
# own, as the documentation's --on-file-done does; python3 also listens on the service manager's
# socket; time measures the export's benchmark.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev time
  xvfb xauth openbox wmctrl xdotool imagemagick ffmpeg x11-utils
  gstreamer1.0-tools gstreamer1.0-plugins-base-apps gstreamer1.0-plugins-good
  vlc-bin vlc-plugin-base mpv mediainfo libfaketime
  python3 python3-gi gir1.2-gst-rtsp-server-1.0 gstreamer1.0-rtsp gstreamer1.0-plugins-ugly
  gstreamer1.0-plugins-bad rclone)
# Checking what cmake --install puts in place (systemd-analyze verifies the units), and building
# the Debian package.
package_packages=(desktop-file-utils appstream man-db groff-base systemd
  debhelper dpkg-dev fakeroot lintian)
# tests/vm: QEMU, the guest's busybox and its initramfs, vivid's controls, the power-cut disk.
vm_packages=(qemu-system-x86 busybox-static cpio v4l-utils e2fsprogs python3
  xvfb xauth openbox wmctrl xdotool imagemagick ffmpeg x11-utils)
# The hardening stages: clang with its sanitizer and libFuzzer runtimes, llvm-symbolizer for
# readable reports, and tesseract to read the frame count off the window in the kill loop,
# python3 to read each frame's time back there.
hardening_packages=(clang libclang-rt-14-dev llvm tesseract-ocr python3)
# bench/e2e_cost.sh: the peers the whole program is measured against, GStreamer's clock overlay
# (in gstreamer1.0-x), Xvfb for the shown preview, taskset to pin every run to one core.
bench_packages=(ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-x xvfb xauth fonts-dejavu-core util-linux python3)
# The checks of the sources that run before the suite (scripts/check-sources.sh).
check_packages=(clang-format git)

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
  # The program alone builds faster; the suite needs everything. Warnings fail the suite's build;
  # the program's alone (./run.sh) only shows them, also in a tree ./test.sh built before.
  if [[ "$with_tests" == tests ]]; then
    options=(-DLAPSECAM_BUILD_TESTS=ON -DLAPSECAM_WERROR=ON)
  else
    target=(--target lapsecam)
    options=(-DLAPSECAM_WERROR=OFF)
  fi
  cmake -S "$LAPSECAM_ROOT" -B "$LAPSECAM_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
  cmake --build "$LAPSECAM_ROOT/build" -j "$jobs" "${target[@]}"
}

# The second tree of the hardening stages (build-sanitize/): clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, the suites and the fuzz targets, no benchmarks or e2e. It is CI's
# clang build too (ci-sanitize.sh adds the program): warnings fail it, as they fail the suite's.
# Arguments are build targets (all of them when none).
lapsecam_setup_hardening() {
  install_missing "${build_packages[@]}" "${test_packages[@]}" "${hardening_packages[@]}"
  lapsecam_sanitizer_environment
  local targets=()
  for target in "$@"; do
    targets+=(--target "$target")
  done
  # -O1 and line tables only: the sanitizers' usual choice; their reports need no more.
  CC=clang CXX=clang++ cmake -S "$LAPSECAM_ROOT" -B "$LAPSECAM_ROOT/build-sanitize" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DLAPSECAM_BUILD_TESTS=ON -DLAPSECAM_SANITIZE=ON -DLAPSECAM_BUILD_FUZZERS=ON \
    -DLAPSECAM_BUILD_BENCHMARKS=OFF -DLAPSECAM_WERROR=ON >/dev/null
  cmake --build "$LAPSECAM_ROOT/build-sanitize" -j "$(nproc)" "${targets[@]}"
}

# Every fault ends the program at once, leaks included; the build runs the suites to list
# their tests, so this holds there too.
lapsecam_sanitizer_environment() {
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:check_initialization_order=1:strict_init_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$LAPSECAM_ROOT/tests/sanitize/lsan.supp:print_suppressions=0"
  if command -v llvm-symbolizer >/dev/null; then
    ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)"
    export ASAN_SYMBOLIZER_PATH
  fi
}

lapsecam_setup_bench() {
  install_missing "${bench_packages[@]}"
}

lapsecam_setup_checks() {
  install_missing "${check_packages[@]}"
}

# What the install check and the Debian package build need (scripts/ci-install-check.sh,
# scripts/build-deb.sh).
lapsecam_setup_packaging() {
  install_missing "${build_packages[@]}" "${package_packages[@]}"
}
