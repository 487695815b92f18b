#!/usr/bin/env bash
# A minute of the sync pattern through the whole program: the simulated camera (camera only) and
# the tone source mark the same instants every two seconds; in nginx's recording each white picture
# and its click lie within 40 ms, from the first pair to the last, without drift; the preview's own
# sync test ("TestAsync") finds each pair within one frame.
#   av_sync_test.sh PROGRAM [SECONDS]
# The level runs at the camera's 30 frames a second, so no white picture is dropped on the way.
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
wp_wait_until "$seconds s of media at nginx" $((seconds * 3)) wp_has_seconds "$stream" "$seconds"
wp_stop_program
wp_check_stopped_first
wp_check_stream "$stream" 640x360
# A mark every two seconds; a machine too loaded to keep real time drops pictures, white ones too,
# so half the marks must be found (all of them are, on a machine that keeps up).
pairs=$((seconds / 4))
python3 "$(dirname "$0")/av_sync.py" --min-pairs "$pairs" --fps 30 "$WP_DIR/nginx/rec/$stream.flv"
python3 "$(dirname "$0")/av_sync.py" --preview-log --min-pairs "$pairs" --fps 30 "$WP_DIR/resources/qt.log"
echo "PASS: sync over $seconds s"
