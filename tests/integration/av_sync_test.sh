#!/usr/bin/env bash
# A minute of the sync pattern through the whole program: the simulated camera (camera only) and
# the tone source mark the same instants every two seconds; in nginx's recording each white picture
# and its click lie within 40 ms, from the first pair to the last.
#   av_sync_test.sh PROGRAM [SECONDS]
set -euo pipefail
PROGRAM=$1
seconds=${2:-60}
source "$(dirname "$0")/whole_program.sh"

wp_setup effect_mode=2
live_scale_level "$WP_DIR/resources" level_normal.xml 640 360
wp_start_program -username= -password= -channel= -Quality=1
wp_wait_streams 1 60
stream=$(live_published_streams "$WP_DIR/nginx" | head -n 1)
wp_wait_until "$seconds s of media at nginx" $((seconds * 3)) wp_has_seconds "$stream" "$seconds"
wp_stop_program
wp_check_stopped_first
wp_check_stream "$stream" 640x360
python3 "$(dirname "$0")/av_sync.py" --min-pairs $((seconds / 2 - 2)) "$WP_DIR/nginx/rec/$stream.flv"
echo "PASS: sync over $seconds s"
