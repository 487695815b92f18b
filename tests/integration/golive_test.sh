#!/usr/bin/env bash
# The whole program goes live over the simulated sources under Xvfb, publishing to nginx and
# recording in chunks, then stops on SIGINT:
#   golive_test.sh PROGRAM one-profile   level 1, one rendition; before going live the preferences
#                                        save the output size 480x272 (the program's SAVE while idle)
#   golive_test.sh PROGRAM level7        level 7, three renditions (scaled down to 640x360 at most)
# A player reads the live stream's onMetaData from nginx; each published stream is probed (H.264
# at its rendition's size, AAC); each recording's archive list plays cleanly and ends the list,
# its MP4 chunks are finished.
#   golive_test.sh PROGRAM cut-level     level 1 started from the command line as a user would
#                                        (user, password, channel, quality) with another level's
#                                        file cut short: the notice of its reset does not hold the
#                                        start, and the program goes live with nobody answering it
#   golive_test.sh PROGRAM cut-level-quit the same start, ended by SIGINT as soon as the notice shows:
#                                        the program ends within 5 s, as after any SIGINT
set -euo pipefail
PROGRAM=$1
case=$2
source "$(dirname "$0")/whole_program.sh"

case "$case" in
  one-profile)
    quality=1; renditions=1; WP_ENV=(OSTRIVANE_TEST_SAVE_OUTPUT_SIZE=480x272) ;;
  level7) quality=4; renditions=3 ;;
  # The notice stays up for the whole run: the start must not wait for it to fade.
  cut-level | cut-level-quit) quality=1; renditions=1; WP_ENV=(OSTRIVANE_TEST_NOTICE_FADE_MS=600000) ;;
  *) echo "unknown case $case" >&2; exit 2 ;;
esac

# The one-profile case's single rendition has the output size its preferences saved.
if [ "$case" = one-profile ]; then size_of() { echo 480x272; }; fi

wp_setup
wp_scale_levels
live_scale_level "$WP_DIR/resources" level_normal.xml 640 360
if [ "${case%-quit}" = cut-level ]; then
  truncate -s 400 "$WP_DIR/resources/level_hd.xml"
  wp_start_program -username=demo -password=demo -channel=demo "-Quality=$quality"
else
  wp_start_program -username= -password= -channel= "-Quality=$quality"
fi
if [ "$case" = cut-level-quit ]; then
  # The notice as the X server shows it, so a box held modally during the start counts too; whatever
  # the start is doing under it (the sign-in, going live), the quit ends it.
  command -v xwininfo >/dev/null || wp_fail "xwininfo is missing: install the Debian package x11-utils"
  notice_on_screen() { xwininfo -name Ostrivane 2>/dev/null | grep -qF IsViewable; }
  wp_wait_until "the reset notice on the screen" 60 notice_on_screen
  wp_stop_program 5
  grep -qF "QuitOnSignal:: signal 2 received" "$WP_DIR/resources/qt.log" || wp_fail "the signal was not taken"
  echo "PASS: $case"
  exit 0
fi
if [ "$case" = one-profile ]; then
  wp_wait_log "test hook: the preferences are saved and closed" 30
fi
wp_wait_streams "$renditions" 60
if [ "$case" = cut-level ]; then
  grep -qF "the settings of HD Quality were reset to their defaults" "$WP_DIR/resources/qt.log" ||
    wp_fail "the reset of the cut level file was not told"
  grep -qF "MessageBoxCommander:: notice shown" "$WP_DIR/resources/qt.log" || wp_fail "the notice was not shown"
  ! grep -qF "MessageBoxCommander:: notice closed" "$WP_DIR/resources/qt.log" ||
    wp_fail "the notice closed before the broadcast went live"
fi
# The stream's onMetaData as a player reads it from nginx while the broadcast runs.
live_stream=$(live_published_streams "$WP_DIR/nginx" | head -n 1)
metadata=$(timeout 60 ffprobe -v error -show_entries format_tags:stream=codec_name,width,height \
  -of default=nw=1 "rtmp://127.0.0.1:$WP_PORT/live/$live_stream" 2>&1) || wp_fail "ffprobe could not read the live stream: $metadata"
echo "live onMetaData of $live_stream: $(grep -E 'title|broadcasting_app|videokeyframe_frequency|audiochannels' <<<"$metadata" | tr '\n' ' ')"
size=$(size_of "$live_stream")
for tag in "TAG:title=Ostrivane stream" "TAG:broadcasting_app=Ostrivane " "TAG:audiochannels=" \
  "TAG:presetname=Custom" "width=${size%x*}" "height=${size#*x}"; do
  grep -qF -- "$tag" <<<"$metadata" || wp_fail "the live stream's metadata has no \"$tag\": $metadata"
done
# A second chunk per rendition: the first was closed, so the lists have a finished segment.
wp_wait_until "a second chunk of each rendition" 90 wp_has_chunks $((2 * renditions))
wp_stop_program
wp_check_stopped_first

mapfile -t streams < <(live_published_streams "$WP_DIR/nginx")
[ "${#streams[@]}" -eq "$renditions" ] || wp_fail "${#streams[@]} streams published: ${streams[*]}"
for stream in "${streams[@]}"; do
  wp_check_stream "$stream" "$(size_of "$stream")"
done
wp_check_recordings "$renditions"
echo "PASS: $case"
