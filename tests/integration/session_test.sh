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

# Clicks at (x, y) inside the window named $1.
click_in() {
  local x y w h
  read -r x y w h < <(geometry_of "$1")
  [ -n "$x" ] || wp_fail "no window \"$1\" to click in"
  xdotool mousemove $((x + $2)) $((y + $3)) click 1
}
has_request() {
  grep -qF -- "$1" "$requests"
}
stored() {
  xmllint --xpath "string(//$1)" "$global"
}

# 1. Sign in from the keyboard.
wp_wait_until "the login window" 60 viewable "Ostrivane"
shot login
# No window manager: the window takes the focus itself; the user name edit has it.
xdotool search --sync --name "^Ostrivane$" windowfocus --sync 2>/dev/null || true
xdotool type --delay 50 demo
xdotool key Tab
xdotool type --delay 50 demo
xdotool key Return
wp_wait_until "the main window" 60 viewable "Marendowle Ostrivane"
grep -c "^POST " "$requests" >/dev/null || wp_fail "the stand-in saw no sign-in"
posts=$(cat "$WP_DIR"/standin/posts/* 2>/dev/null)
grep -q "authenticateUser" <<<"$posts" || wp_fail "no authenticateUser request"
grep -q "listChannels" <<<"$posts" || wp_fail "no listChannels request"

# 2. Channel b and "High + Medium + Mobile" with the keyboard: each list opened with a click, the
#    row chosen with the arrow keys and Return.
click_in "Marendowle Ostrivane" 160 86
xdotool key Down Return
click_in "Marendowle Ostrivane" 140 410
for _ in 1 2 3 4 5 6 7; do xdotool key Up; done
xdotool key Down Down Down Return
wp_wait_until "channel b stored" 10 test "$(stored rtmp_quorvin_channel)" = b
wp_wait_until "level 6 stored" 10 test "$(stored settings_level)" = 6
echo "stored: channel $(stored rtmp_quorvin_channel), level $(stored settings_level)"

# 3. GO LIVE; while live the main window's title is "Ostrivane Main Panel".
click_in "Marendowle Ostrivane" 198 240
wp_wait_streams 3 90
shot live
wp_wait_until "the control bar on screen" 30 viewable "Ostrivane Control Bar"
mapfile -t streams < <(live_published_streams "$WP_DIR/nginx")
for stream in "${streams[@]}"; do
  wp_wait_until "2 s of $stream at nginx" 60 wp_has_seconds "$stream" 2
done

# 4. STOP on the control bar, then the save dialog, whose name edit has the focus.
click_in "Ostrivane Control Bar" 380 47
wp_wait_log "execCommand(SaveRecordingWindowCmd)" 60
sleep 1
shot save
xdotool type --delay 50 "Evening show"
xdotool key Return

# 5. The recording request and the renamed local copy.
wp_wait_until "the recording request" 30 has_request \
  "GET /recordingService?channel=b&username=demo&password=ZGVtbw%3D%3D&action=add&title=Evening%20show"
for stream in "${streams[@]}"; do
  wp_check_stream "$stream" "$(size_of "$stream")"
done
mp4=$(find "$WP_DIR/recordings" -name 'Evening show-*.mp4' | head -n 1)
[ -n "$mp4" ] || wp_fail "no recording named \"Evening show\": $(find "$WP_DIR/recordings" -name '*.mp4')"
ffprobe -v error -show_entries format=duration -of csv=p=0 "$mp4" >/dev/null || wp_fail "$mp4 does not read"
echo "recording: $(basename "$mp4")"

# 6. Sign out, then close.
wp_wait_until "the main window back" 30 viewable "Marendowle Ostrivane"
click_in "Marendowle Ostrivane" 324 86
wp_wait_until "the login window after sign-out" 30 viewable "Ostrivane"
shot signed-out
[ "$(stored remember_user)" = true ] || wp_fail "remember_user is \"$(stored remember_user)\" after sign-out"
[ -z "$(stored rtmp_quorvin_channel)" ] || wp_fail "a channel is still stored after sign-out"
click_in "Ostrivane" 349 44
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
echo "PASS: session"
