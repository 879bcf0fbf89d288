#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Several cameras on one machine, one profile each: names that are not safe as file names are
# refused with exit code 2 before anything is made; two headless profiles record at once, each
# into ~/VIDEO/NAME/ with its own interval, every log line naming its profile, each with its own
# settings file after SIGTERM and no user.reg; a profile with a window shows its name in the
# caption (a screenshot goes to e2e-shots/ beside the program).
# Usage: profiles.sh path/to/lapsecam
set -euo pipefail

# shellcheck source=lib/session.bash
source "$(dirname "$0")/lib/session.bash"
e2e_program "$@"
e2e_display "$0" 1024x768
e2e_shots
e2e_home
garage_pid=""
door_pid=""
app_pid=""
e2e_end_on_exit garage_pid KILL
e2e_end_on_exit door_pid KILL
e2e_end_on_exit app_pid KILL
set -m

# --- unsafe names: a clear error, exit code 2, nothing made
long="$(printf 'a%.0s' $(seq 65))"
for name in "" . .. / ../x a/b .hidden -x --start "a b" $'tab\there' $'new\nline' $'esc\e[31m' \
  $'k\xc3\xbcche' 'a%b' '$(id)' "$long"; do
  for command in "--headless --start" status; do
    status=0
    # shellcheck disable=SC2086 # the command's words
    err="$(timeout 10 "$program" $command --profile "$name" 2>&1 >/dev/null)" || status=$?
    shown="$(printf '%q' "$name")"
    ((status == 2)) || fail "$command --profile $shown ended with status $status, expected 2: $err"
    [[ "$err" == "lapsecam: --profile '"*"cannot be used: "* && "$err" == *--help* ]] ||
      fail "$command --profile $shown printed '$err'"
    [[ "$err" != *$'\e'* ]] || fail "--profile $shown put an escape byte on the terminal"
  done
done
made="$(find "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" -mindepth 1)"
[[ -z "$made" ]] || fail "a refused profile made files: $made"

# --- two profiles at once, each with settings of its own
profiles="$XDG_CONFIG_HOME/lapsecam/profiles"
mkdir -p "$profiles"
# door records every 250 ms: its own setting, which garage does not share.
cat >"$profiles/door.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\lapsecam\SOFTWARE\Tavrel\Vistrona]
"EdCap_Text"="250"
REG
"$program" --headless --start --profile garage >"$work/garage.log" 2>&1 &
garage_pid=$!
"$program" --headless --start --profile door >"$work/door.log" 2>&1 &
door_pid=$!
hour="$(date +%Y%m%d_%H)"
for name in garage door; do
  wait_for_frames "$HOME/VIDEO/$name/$hour.AVI" 6 ||
    wait_for_frames "$HOME/VIDEO/$name/$(date +%Y%m%d_%H).AVI" 6 ||
    fail "$name: no frames in $HOME/VIDEO/$name/: $(cat "$work/$name.log")"
done
grep -q "a frame every 500 ms" "$work/garage.log" || fail "garage does not record every 500 ms"
grep -q "a frame every 250 ms" "$work/door.log" || fail "door does not record every 250 ms"
for name in garage door; do
  status=0
  out="$("$program" status --profile "$name")" || status=$?
  ((status == 0)) || fail "status --profile $name: $status: $out"
  [[ "$out" == "lapsecam $name: recording"* && "$out" == *"$HOME/VIDEO/$name/"* ]] ||
    fail "status --profile $name printed: $out"
done
status=0
out="$("$program" status)" || status=$?
((status == 3)) || fail "status without a profile: $status (nothing runs without one): $out"

for name in garage door; do
  pid_name="${name}_pid"
  kill -TERM "${!pid_name}"
  wait_for_exit "${!pid_name}" || fail "$name did not end"
  status=0
  wait "${!pid_name}" || status=$?
  printf -v "$pid_name" '%s' ""
  ((status == 0)) || fail "$name ended with status $status"
  unnamed="$(grep -Ev "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} [A-Za-z+0-9-]+ \[$name\] " "$work/$name.log" || true)"
  [[ -z "$unnamed" ]] || fail "$name: log lines without its name: $unnamed"
  reg="$profiles/$name.reg"
  grep -qF "\"EdFolder_Text\"=\"$HOME/VIDEO/$name/\"" "$reg" ||
    fail "$name: its settings were not saved in $reg: $(cat "$reg" 2>&1)"
  for file in "$HOME/VIDEO/$name/"*.AVI; do
    frames="$(ffprobe_frames "$file")"
    entries="$(idx1_entries "$file")"
    [[ "$frames" =~ ^[0-9]+$ ]] && ((frames > 0)) || fail "$file: '$frames' frames"
    [[ "$entries" == "$frames" ]] || fail "$file: $entries of $frames frames in the index"
    ffmpeg -nostdin -v error -i "$file" -f null - 2>"$work/decode.log" ||
      fail "$file does not decode: $(cat "$work/decode.log")"
  done
done
grep -qF '"EdCap_Text"="250"' "$profiles/door.reg" || fail "door lost its interval"
grep -qF '"EdCap_Text"="500"' "$profiles/garage.reg" || fail "garage took another interval"
[[ ! -e "$XDG_CONFIG_HOME/lapsecam/user.reg" ]] || fail "a profile wrote the settings of no profile"

# --- a profile with a window says which it is
e2e_window_manager
"$program" --profile garage >"$work/window.log" 2>&1 &
app_pid=$!
wait_for_main_window "$work/window.log"
window="$(program_windows | head -n 1)"
wait_until test "$(xdotool getwindowname "$window" 2>/dev/null)" = "garage - Test Pattern" ||
  fail "the caption is '$(xdotool getwindowname "$window")', not 'garage - Test Pattern'"
import -window root "$shots/profiles-caption.png"
close_and_wait "$window"

e2e_finish "$work/garage.log" "profiles: refused names, two profiles at once, the caption"
