#!/usr/bin/env bash
# The main window end to end, under Xvfb with a system tray (trayer), the service stand-in (account
# demo / demo with the channels a and b) and nginx, over the simulated sources, with "autorecord" on:
#   1. the login window gets demo, demo and Return from the keyboard; the stand-in signs in and lists
#      the channels;
#   2. channel b and "High + Medium + Mobile" are chosen with the keyboard and stored;
#   3. GO LIVE is clicked: nginx receives the three renditions (H.264 at each size, AAC);
#   4. the control bar's STOP is clicked; the save dialog gets "Evening show" and Return;
#   5. the stand-in records the recording request, and the local MP4 carries the name;
#   6. SIGN OUT shows the login window; its close button ends the program with status 0.
# Screenshots at login, live, the save dialog and after sign-out stay in $WP_DIR/shots while WP_KEEP
# is set.
set -euo pipefail
PROGRAM=$1
source "$(dirname "$0")/whole_program.sh"
source "$LIVE_ROOT/tests/support/live/windows.sh"

for tool in xwd xwininfo xdotool xmllint trayer; do
  command -v "$tool" >/dev/null ||
    wp_fail "$tool is missing: install the Debian packages x11-apps, x11-utils, xdotool, libxml2-utils and trayer"
done
wp_setup autorecord=true savetofile=true enableMP4chunks=false
wp_scale_levels
live_scale_level "$WP_DIR/resources" level_high.xml 640 360
cat >"$WP_DIR/standin/scenario.json" <<'JSON'
{"accounts": {"demo": {"password": "demo", "channels": [
  {"id": 1, "shortName": "a", "fullName": "Channel a", "isOwner": "true", "role": "owner", "isPro": "false"},
  {"id": 2, "shortName": "b", "fullName": "Channel b", "isOwner": "true", "role": "owner", "isPro": "false"}]}}}
JSON
log=$WP_DIR/resources/qt.log
global=$WP_DIR/resources/ostrivane_global.xml
requests=$WP_DIR/standin/requests.log
shots=$WP_DIR/shots
mkdir -p "$shots"

setsid trayer --edge top --align right --widthtype pixel --width 120 >/dev/null 2>&1 &
LIVE_PIDS+=("$!")

# The program with its windows: no sign-in arguments, no go-live hook.
WP_GOLIVE_AFTER_MS=
wp_start_program

# Clicks at (x, y) inside the shown window $1 (of size $4, when given).
click_in() {
  local id x y
  id=$(live_window_of "$1" "${4:-}")
  [ -n "$id" ] || wp_fail "no window \"$1\" on screen to click in"
  read -r x y < <(live_window_origin "$id")
  xdotool mousemove $((x + $2)) $((y + $3)) click 1
}
# No window manager runs: the keyboard focus goes to the shown window $1 as a window manager would
# give it to a window it maps (of size $2, when given).
focus_on() {
  local id
  id=$(live_window_of "$1" "${2:-}")
  [ -n "$id" ] || wp_fail "no window \"$1\" on screen to focus"
  xdotool windowfocus "$id"
  wp_wait_until "the keyboard focus on \"$1\"" 10 live_has_focus "$id"
}
more_windows_than() {
  [ "$(live_windows_on_screen)" -gt "$1" ]
}
# Opens the drop-down list at (x, y) of the main window with a click and waits for its popup.
open_list() {
  local before
  before=$(live_windows_on_screen)
  click_in "Marendowle Ostrivane" "$1" "$2"
  wp_wait_until "the list at $1,$2 open" 30 more_windows_than "$before"
}
has_request() {
  grep -qF -- "$1" "$requests"
}
stored() {
  xmllint --xpath "string(//$1)" "$global"
}
# Asked again at each try of a wait, unlike a "$(stored ...)" in the wait's own arguments.
stored_is() {
  [ "$(stored "$1")" = "$2" ]
}

# 1. Sign in from the keyboard.
login=396x276
wp_wait_until "the login window" 60 live_window_shown "Ostrivane" $login
shot login
# The user name edit has the focus when the window gets it.
focus_on "Ostrivane" $login
xdotool type --delay 50 demo
xdotool key Tab
xdotool type --delay 50 demo
xdotool key Return
wp_wait_until "the main window" 60 live_window_shown "Marendowle Ostrivane"
posts=$(cat "$WP_DIR"/standin/posts/* 2>/dev/null)
for operation in authenticateUser listChannels; do
  grep -qE "<ns1:$operation .*>demo</username><password[^>]*>demo</password>" <<<"$posts" ||
    wp_fail "no $operation request for demo / demo"
done
echo "signed in: $(find "$WP_DIR/standin/posts" -type f | wc -l) requests to the sign-in service"

# 2. The account's two channels are listed and the first one, a, is chosen (its pages load); channel
#    b and "High + Medium + Mobile" are then chosen with the keyboard: each list opened with a click,
#    the row chosen with the arrow keys and Return.
focus_on "Marendowle Ostrivane"
wp_wait_log "Channels received number: 2" 30
wp_wait_until "channel a's page" 30 has_request "GET /ostrivane/modules/promo?channel=a&userName=demo&"
open_list 160 86
xdotool key Down Return
# The channel's change is taken in whole (stored, its pages asked for) before the quality list opens:
# on a busy machine keys sent sooner can reach a list that is still being filled again.
wp_wait_until "channel b stored" 30 stored_is rtmp_quorvin_channel b
wp_wait_until "channel b's page" 30 has_request "GET /ostrivane/modules/promo?channel=b&userName=demo&"
# Seven rows, "High + Medium + Mobile" the fourth.
open_list 140 410
xdotool key Up Up Up Up Up Up Up Down Down Down Return
wp_wait_until "level 6 stored" 30 stored_is settings_level 6
echo "stored: channel $(stored rtmp_quorvin_channel), level $(stored settings_level)"

# 3. GO LIVE: the three renditions reach nginx, and the control bar shows.
click_in "Marendowle Ostrivane" 198 240
wp_wait_streams 3 90
wp_wait_until "the control bar on screen" 30 live_window_shown "Ostrivane Control Bar"
mapfile -t streams < <(live_published_streams "$WP_DIR/nginx")
for stream in "${streams[@]}"; do
  wp_wait_until "2 s of $stream at nginx" 60 wp_has_seconds "$stream" 2
done
shot live

# 4. STOP on the control bar; the save dialog takes the keyboard focus itself and its name edit has
#    it.
# A machine too slow for the encoders ends the broadcast itself (its queues outgrow the memory guard).
if error=$(grep -m 1 "GlobalCommander:: broadcast error" "$log"); then
  wp_fail "the broadcast ended on its own before STOP: ${error##*  }"
fi
click_in "Ostrivane Control Bar" 267 46
dialog=415x218
wp_wait_until "the save dialog" 120 live_window_shown "ostrivane" $dialog
wp_wait_until "the keyboard focus on the save dialog" 30 live_has_focus "$(live_window_of "ostrivane" $dialog)"
shot save
xdotool type --delay 50 "Evening show"
xdotool key Return

# 5. The recording request (the program's Base64 ends its alphabet with "*" and "-"; every value is
#    percent-encoded) and the renamed local copies, one per rendition.
password=$(printf demo | base64 | tr '+/' '*-' | python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.stdin.read().strip(), safe=""))')
wp_wait_until "the recording request" 30 has_request \
  "GET /recordingService?channel=b&username=demo&password=$password&action=add&title=Evening%20show"
grep "GET /recordingService" "$requests"
for stream in "${streams[@]}"; do
  wp_check_stream "$stream" "$(size_of "$stream")"
done
mapfile -t named < <(find "$WP_DIR/recordings" -name 'Evening show-*.mp4' | sort)
[ "${#named[@]}" -eq 3 ] ||
  wp_fail "${#named[@]} recordings named \"Evening show\": $(find "$WP_DIR/recordings" -name '*.mp4')"
for mp4 in "${named[@]}"; do
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$mp4") || wp_fail "$mp4 does not read"
  echo "recording: $(basename "$mp4"), $duration s"
done

# 6. Sign out: the login window again, the account forgotten but "Remember me" kept; then its close
#    button ends the program and everything it started.
wp_wait_until "the main window back" 30 live_window_shown "Marendowle Ostrivane"
click_in "Marendowle Ostrivane" 324 86
wp_wait_until "the login window after sign-out" 30 live_window_shown "Ostrivane" $login
shot signed-out
[ "$(stored remember_user)" = true ] || wp_fail "remember_user is \"$(stored remember_user)\" after sign-out"
for item in user_name password rtmp_quorvin_channel; do
  [ -z "$(stored $item)" ] || wp_fail "$item is still stored after sign-out"
done
mapfile -t children < <(live_descendants "$WP_PROGRAM_PID")
click_in "Ostrivane" 349 44 $login
for _ in $(seq 600); do
  kill -0 "$WP_PROGRAM_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$WP_PROGRAM_PID" 2>/dev/null && wp_fail "the program still runs 60 s after the close button"
status=0
wait "$WP_PROGRAM_PID" || status=$?
WP_PROGRAM_PID=""
[ "$status" -eq 0 ] || wp_fail "the program ended with status $status"
grep -qF -- "------- PROGRAM END -------" "$log" || wp_fail "no orderly end in the log"
left() {
  local pid
  for pid in "${children[@]}"; do kill -0 "$pid" 2>/dev/null && return 0; done
  return 1
}
for _ in $(seq 100); do
  left || break
  sleep 0.1
done
left && wp_fail "processes the program started still run: $(ps -o pid=,comm= -p "${children[*]// /,}")"
echo "ended: status 0, none of its ${#children[@]} child processes left"
echo "PASS: session"
