#!/usr/bin/env bash
# The whole program goes live over the simulated sources under Xvfb, publishing to nginx and
# recording in chunks, then stops on SIGINT:
#   golive_test.sh PROGRAM one-profile   level 1, one rendition at 640x360
#   golive_test.sh PROGRAM level7        level 7, three renditions (scaled down to 640x360 at most)
# Each published stream is probed (H.264 at its rendition's size, AAC); each recording's archive
# list plays cleanly and ends the list, its MP4 chunks are finished.
set -euo pipefail
PROGRAM=$1
case=$2
source "$(dirname "$0")/whole_program.sh"

case "$case" in
  one-profile) quality=1; sizes=(640x360) ;;
  level7) quality=4; sizes=(640x360 424x240 320x180) ;;
  *) echo "unknown case $case" >&2; exit 2 ;;
esac

wp_setup
wp_scale_levels
live_scale_level "$WP_DIR/resources" level_normal.xml 640 360
wp_start_program -username= -password= -channel= "-Quality=$quality"
wp_wait_streams "${#sizes[@]}" 60
# A second chunk per rendition: the first was closed, so the lists have a finished segment.
wp_wait_until "a second chunk of each rendition" 90 wp_has_chunks $((2 * ${#sizes[@]}))
wp_stop_program
wp_check_stopped_first

mapfile -t streams < <(live_published_streams "$WP_DIR/nginx")
[ "${#streams[@]}" -eq "${#sizes[@]}" ] || wp_fail "${#streams[@]} streams published: ${streams[*]}"
# nginx lists them in the order the renditions started, the largest first.
for i in "${!streams[@]}"; do
  wp_check_stream "${streams[$i]}" "${sizes[$i]}"
done
wp_check_recordings "${#sizes[@]}"
echo "PASS: $case"
