# SPDX-License-Identifier: GPL-2.0-or-later
# An HTTP Motion JPEG camera on the loopback for the end-to-end checks (sourced, not run):
# ffmpeg's test picture served by ffmpeg itself, which takes one client at a time, so it is
# started again whenever its client has gone. Needs job control (set -m): the loop and its
# ffmpeg are one process group, ended together.
#
#   camera_server_start 320x240 10   # sets camera_port and camera_url; ended at exit
#   camera_server_stop               # the camera goes away

camera_group="" # minus the loop's pid: kill ends the whole group

# A loopback port nobody listens on now.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# A bare connect would be the one client ffmpeg serves: the kernel's table of listening sockets
# (state 0A) is asked instead.
camera_listening() {
  local port
  port="$(printf '%04X' "$camera_port")"
  awk -v port=":$port" '$2 ~ port "$" && $4 == "0A" { found = 1 } END { exit !found }' /proc/net/tcp
}

camera_server_start() {
  local size="$1" rate="$2"
  camera_port="$(free_port)"
  camera_url="http://127.0.0.1:$camera_port/cam.mjpg"
  e2e_end_on_exit camera_group
  # shellcheck disable=SC2154 # work: e2e_home's
  while :; do
    ffmpeg -nostdin -v error -re -f lavfi -i "testsrc2=size=$size:rate=$rate" -c:v mjpeg \
      -q:v 5 -f mpjpeg -listen 1 "$camera_url" >>"$work/camera.log" 2>&1 || true
  done &
  camera_group="-$!"
  wait_until camera_listening || fail "the camera server does not listen on $camera_port"
}

camera_server_stop() {
  [[ -n "$camera_group" ]] || return 0
  kill -TERM -- "$camera_group" 2>/dev/null || true
  wait "${camera_group#-}" 2>/dev/null || true
  camera_group=""
}
