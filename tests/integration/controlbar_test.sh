#!/usr/bin/env bash
# The control bar in the whole program under Xvfb (1280x720, no window manager), live through the
# go-live hook over the simulated sources, publishing to nginx:
# - the bar fills the bottom 96 rows of the screen;
# - two screenshots a second apart differ in the bar's preview and in its time read-out;
# - a click on the bar's preview opens the big preview window;
# - CAMERA, 2D MIX and SCREEN pressed in turn while live: after each the video nginx receives runs on,
#   in step with the sound;
# - the stop hot key (Shift+Ctrl+S here) gives one stop request, the stream is finished, and the
#   capture region is saved at the program's end.
# Screenshots stay in $WP_DIR/shots while WP_KEEP is set.
set -euo pipefail
PROGRAM=$1
source "$(dirname "$0")/whole_program.sh"

for tool in xwd xwininfo xdotool md5sum; do
  command -v "$tool" >/dev/null || wp_fail "$tool is missing: install the Debian packages x11-apps, x11-utils and xdotool"
done
shift_ctrl=$((0x02000000 | 0x04000000))
wp_setup display_prewiev_result=true display_prewiev_in_win_result=false \
  "SH_STOP=1 $shift_ctrl 1 $shift_ctrl" "SH_ZOOMIN=6 $shift_ctrl 6 $shift_ctrl" \
  captureleft= capturetop= capturewidth= captureheight=
wp_scale_levels
live_scale_level "$WP_DIR/resources" level_normal.xml 640 360
wp_start_program -username= -password= -channel= -Quality=1
wp_wait_streams 1 60
log=$WP_DIR/resources/qt.log
shots=$WP_DIR/shots
mkdir -p "$shots"

# The md5 of a region (w h x y) of a screenshot.
region_md5() {
  ffmpeg -loglevel error -i "$shots/$1.png" -vf "crop=$2:$3:$4:$5" -f rawvideo -pix_fmt rgb24 - | md5sum
}

wp_wait_until "the control bar on screen" 30 viewable "Ostrivane Control Bar"
read -r bx by bw bh < <(geometry_of "Ostrivane Control Bar")
echo "bar: $bx,$by ${bw}x$bh"
[ "$bx $by $bw $bh" = "0 624 1280 96" ] || wp_fail "the bar is at $bx,$by ${bw}x$bh, not the bottom 96 rows"

# 640x360 in the 112x88 box: rows 18 to 80 of the bar. The read-outs change once a second, so
# later shots are taken until both regions differ from the first's.
shot first
preview_changed=0
time_changed=0
for attempt in $(seq 10); do
  sleep 1
  shot later
  [ "$(region_md5 first 112 63 5 642)" != "$(region_md5 later 112 63 5 642)" ] && preview_changed=1
  [ "$(region_md5 first 130 20 148 640)" != "$(region_md5 later 130 20 148 640)" ] && time_changed=1
  [ "$preview_changed$time_changed" = 11 ] && break
done
echo "shots: $attempt s apart"
[ "$preview_changed" = 1 ] || wp_fail "the bar's preview did not change in 10 s"
[ "$time_changed" = 1 ] || wp_fail "the time read-out did not run in 10 s"

viewable "Ostrivane Preview" && wp_fail "the big preview is open before the click"
xdotool mousemove 60 673 click 1
wp_wait_until "the big preview after the click" 10 viewable "Ostrivane Preview"

# The last time stamp of stream kind $1 ("v" or "a") in nginx's recording, in seconds.
stream_end() {
  cp "$WP_DIR/nginx/rec/$stream.flv" "$WP_DIR/probe.flv"
  ffprobe -v error -select_streams "$1:0" -show_entries packet=pts_time -of csv=p=0 "$WP_DIR/probe.flv" |
    tail -n 1
}
video_beyond() {
  awk -v now="$(stream_end v)" -v want="$1" 'BEGIN { exit !(now >= want) }'
}
# Each mode button: its bar x, its name. A layout change that loses a source, or mixed pictures
# stamped on another clock, stops the video or moves it away from the sound.
stream=$(live_published_streams "$WP_DIR/nginx" | head -n 1)
for button in "693 CAMERA" "861 2D MIX" "777 SCREEN"; do
  start=$(stream_end v)
  xdotool mousemove "${button%% *}" 672 click 1
  wp_wait_until "the video to run on 3 s after ${button#* }" 30 video_beyond "$(awk -v t="$start" 'BEGIN { print t + 3 }')"
  video=$(stream_end v)
  audio=$(stream_end a)
  echo "${button#* }: video to $video s, audio to $audio s"
  awk -v v="$video" -v a="$audio" 'BEGIN { d = v - a; exit !(d < 1 && d > -1) }' ||
    wp_fail "after ${button#* } the video ends at $video s and the sound at $audio s"
done

stop_requests() {
  grep -c 'execCommand(StopBroadcastRequestCmd) .* to "GlobalCommander" enter' "$log" || true
}
stream_ends() {
  grep -c "deleteStream" "$WP_DIR/nginx/error.log" || true
}
more_than() {
  [ "$("$1")" -gt "$2" ]
}
requests=$(stop_requests)
ends=$(stream_ends)
xdotool key --clearmodifiers shift+ctrl+s
wp_wait_until "a stop request from the hot key" 30 more_than stop_requests "$requests"
wp_wait_until "the stream's end at nginx" 30 more_than stream_ends "$ends"
sleep 2
[ "$(stop_requests)" -eq $((requests + 1)) ] || wp_fail "$(($(stop_requests) - requests)) stop requests from the hot key"
wp_stop_program
width=$(xmllint --xpath 'string(//capturewidth)' "$WP_DIR/resources/ostrivane_global.xml")
height=$(xmllint --xpath 'string(//captureheight)' "$WP_DIR/resources/ostrivane_global.xml")
[ "$width" = 1280 ] && [ "$height" = 720 ] || wp_fail "saved capture region ${width}x$height, not 1280x720"
echo "PASS: control bar"
