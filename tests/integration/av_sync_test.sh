#!/usr/bin/env bash
# A minute of the sync pattern through the whole program: the simulated camera (camera only) and
# the tone source mark the same instants every two seconds; in nginx's recording each white picture
# and its click lie within 40 ms, from the first pair to the last, without drift; the preview's own
# sync test ("TestAsync") finds each pair within one frame.
#   av_sync_test.sh PROGRAM [SECONDS]
# The level runs at the camera's 30 frames a second, so no white picture is dropped on the way by a
# machine that keeps up; one too loaded to keep real time lowers the rate and drops white pictures
# too, so the broadcast then runs on until a quarter of SECONDS pairs are found, at most three times
# as long.
set -euo pipefail
PROGRAM=$1
seconds=${2:-60}
source "$(dirname "$0")/whole_program.sh"

wp_setup effect_mode=2 async_test_detect=true
live_scale_level "$WP_DIR/resources" level_normal.xml 640 360
python3 "$LIVE_ROOT/tests/support/live/set_items.py" "$WP_DIR/resources/level_normal.xml" \
  general.frames_per_second=30000 general.keyFramesEvery=60
wp_start_program -username= -password= -channel= -Quality=1
wp_wait_streams 1 60
stream=$(live_published_streams "$WP_DIR/nginx" | head -n 1)
# A mark every two seconds: half of them, in the recording and in the preview's own test.
pairs=$((seconds / 4))
recorded_pairs() {
  cp "$WP_DIR/nginx/rec/$stream.flv" "$WP_DIR/count.flv"
  python3 "$(dirname "$0")/av_sync.py" --count-pairs "$WP_DIR/count.flv" 2>/dev/null || echo 0
}
previewed_pairs() {
  grep -c "Async From" "$WP_DIR/resources/qt.log" || true
}
media=$seconds
while :; do
  wp_wait_until "$media s of media at nginx" $((seconds * 3)) wp_has_seconds "$stream" "$media"
  [ "$(recorded_pairs)" -ge "$pairs" ] && [ "$(previewed_pairs)" -ge "$pairs" ] && break
  [ "$media" -lt $((seconds * 3)) ] ||
    wp_fail "$(recorded_pairs) pairs recorded, $(previewed_pairs) in the preview after $media s, expected $pairs"
  media=$((media + 10))
done
wp_stop_program
wp_check_stopped_first
wp_check_stream "$stream" 640x360
python3 "$(dirname "$0")/av_sync.py" --min-pairs "$pairs" --fps 30 "$WP_DIR/nginx/rec/$stream.flv"
python3 "$(dirname "$0")/av_sync.py" --preview-log --min-pairs "$pairs" --fps 30 "$WP_DIR/resources/qt.log"
echo "PASS: sync over $media s"
