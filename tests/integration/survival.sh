#!/usr/bin/env bash
# The whole program meets trouble mid-broadcast and lives through it; each case is a fresh run at
# one rendition (640x360) that ends on SIGINT with exit status 0 and no process of its own left:
#   survival.sh PROGRAM nginx-restart   nginx killed and started again: each stream reconnects in
#                                       place under its first name with 0001 for 0000, a key frame
#                                       first (SURVIVAL_LEVEL7=1: level 7's three renditions)
#   survival.sh PROGRAM nginx-absent    nothing listens: 1935, 80 and RTMPT are tried, then the
#                                       connection error is reported
#   survival.sh PROGRAM restart-absent  nothing listens, restarts on: three countdowns, each
#                                       followed by a new attempt, then the program gives up
#   survival.sh PROGRAM disk-full       the recordings' disk fills: reported, the stream goes on
#   survival.sh PROGRAM camera-unplug   the simulated camera pulled out and plugged back in: Lost
#                                       Signal pictures meanwhile, then the camera again
#   survival.sh PROGRAM audio-killed    the audio server dies: silence, then its error ends the
#                                       broadcast, no hang
#   survival.sh PROGRAM x-killed        the X server dies: the GUI toolkit ends the program at
#                                       once with status 1 after its "X11 connection broke" line
#                                       (an exit, not a crash), the finished chunks intact
#   survival.sh PROGRAM                 every case in turn
set -euo pipefail
PROGRAM=$1
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 2 ]; then
  for each in nginx-restart nginx-absent restart-absent disk-full camera-unplug audio-killed x-killed; do
    bash "$here/survival.sh" "$PROGRAM" "$each"
  done
  exit 0
fi
case=$2
source "$here/whole_program.sh"

# SURVIVAL_LEVEL7=1: level 7's three renditions (scaled down to 640x360 at most) in place of one.
renditions=1
[ "${SURVIVAL_LEVEL7:-0}" = 1 ] && renditions=3
go_live() {
  [ "$renditions" = 1 ] || wp_scale_levels
  live_scale_level "$WP_DIR/resources" level_normal.xml 640 360
  wp_start_program -username= -password= -channel= "-Quality=$([ "$renditions" = 1 ] && echo 1 || echo 4)"
}

# Ctrl+C; unless the broadcast already ended ("idle"), it is stopped before the quit.
finish() {
  wp_stop_program
  [ "${1:-}" = idle ] || wp_check_stopped_first
  wp_check_no_process_left
  echo "PASS: $case"
}

recording_above() { [ "$(stat -c %s "$WP_DIR/nginx/rec/$1.flv")" -gt "$2" ]; }

# nginx's recording of stream $1 grows by 200 kB more from now; $2 says what that shows.
stream_goes_on() {
  local size
  size=$(stat -c %s "$WP_DIR/nginx/rec/$1.flv")
  wp_wait_until "$2" 60 recording_above "$1" $((size + 200000))
}

# The first video packet of a recorded stream is a key frame.
first_video_is_key() {
  local flags
  flags=$(ffprobe -v error -select_streams v:0 -show_entries packet=flags -read_intervals "%+#1" \
    -of csv=p=0 "$1" | head -n 1)
  [[ "$flags" == K* ]] || wp_fail "the first video packet of $1 is not a key frame (flags \"$flags\")"
}

case "$case" in
  nginx-restart)
    wp_setup
    go_live
    wp_wait_streams "$renditions" 60
    first=$(live_published_streams "$WP_DIR/nginx" | head -n 1)
    wp_wait_until "media at nginx" 60 test -s "$WP_DIR/nginx/rec/$first.flv"
    before=$(live_published_streams "$WP_DIR/nginx")
    live_stop "$LIVE_NGINX_PID" KILL
    wp_wait_log "NotifyConnectionLostCmd" 60
    live_start_nginx "$WP_DIR/nginx" "$WP_PORT" || wp_fail "nginx did not start again"
    wp_wait_streams $((2 * renditions)) 90
    after=$(live_published_streams "$WP_DIR/nginx" | tail -n +$((renditions + 1)))
    # Each stream comes back under its whole first name with 0001 for 0000: the same start stamp,
    # suffix and bit rate.
    for name in $before; do
      echo "stream: $name, then 0001${name#0000}"
      [[ "$name" == 0000* ]] || wp_fail "the first stream is named $name, not 0000..."
      grep -qxF "0001${name#0000}" <<<"$after" || wp_fail "no stream 0001${name#0000} after the restart, nginx saw: $after"
    done
    second="0001${first#0000}"
    wp_wait_until "media of the reconnected stream" 60 test -s "$WP_DIR/nginx/rec/$second.flv"
    # A header alone is not media: the stream must carry pictures before it is checked.
    stream_goes_on "$second" "the reconnected stream carries media"
    wp_wait_until "a second chunk" 60 wp_has_chunks 2
    finish
    first_video_is_key "$WP_DIR/nginx/rec/$second.flv"
    if [ "$renditions" = 1 ]; then wp_check_stream "$second" 640x360; fi
    ;;
  nginx-absent)
    wp_setup
    live_stop "$LIVE_NGINX_PID" QUIT
    go_live
    wp_wait_log "RTMPWriterCommander: RTMP Connect Fail" 60
    wp_wait_log "RTMPWriterCommander: RTMP Connecting through port 80 " 60
    wp_wait_log "RTMPWriterCommander: RTMP Connecting through HTTP port 80 " 90
    wp_wait_log "Error connecting to server" 120
    finish idle
    ;;
  restart-absent)
    # Restarts after an error, three at most, against an ingest that never comes.
    wp_setup automatic_restart_on_error=true reconnect_count=3
    live_stop "$LIVE_NGINX_PID" QUIT
    # The countdown's ten steps at 100 ms instead of a second each, and no pause before each new
    # attempt publishes (nothing listens that could still hold the stream's name).
    WP_ENV=(OSTRIVANE_TEST_RECONNECT_TICK_MS=100 OSTRIVANE_TEST_PUBLISH_DELAY_MS=0)
    go_live
    for attempt in 1 2 3; do
      wp_wait_log "Connection failed. Try to reconnect ($attempt of 3) after 10..." 90
      echo "countdown $attempt of 3"
    done
    wp_wait_log "ReconnectCommander:: count reconnect 4 > max 3" 90
    [ "$(grep -c "RTMPWriterCommander: RTMP Connect Fail" "$WP_DIR/resources/qt.log")" -ge 4 ] ||
      wp_fail "fewer than four connection attempts"
    finish idle
    ;;
  disk-full)
    wp_setup
    # A small disk of its own for the recordings; where mounting is not allowed, a file size limit
    # (its signal ignored, so writes fail with EFBIG as on a full disk) does the same.
    disk=$WP_DIR/recordings
    if mount -t tmpfs -o size=500k tmpfs "$disk" 2>/dev/null; then
      trap 'umount "$disk" 2>/dev/null || true; wp_cleanup' EXIT
      echo "recordings on a 500 kB tmpfs"
    else
      trap '' XFSZ
      WP_ENV=(prlimit "--fsize=$((500 * 1024))")
      echo "recordings under a 500 kB file size limit"
    fi
    go_live
    wp_wait_streams 1 60
    wp_wait_until "a write error of the recording" 120 \
      grep -qE "No space left on device|File too large" "$WP_DIR/resources/qt.log"
    stream=$(live_published_streams "$WP_DIR/nginx" | head -n 1)
    stream_goes_on "$stream" "the stream going on after the disk filled"
    finish
    wp_check_stream "$stream" 640x360
    ;;
  camera-unplug)
    # Camera only (effect mode 2), so the camera's pictures are what nginx receives.
    wp_setup effect_mode=2
    # Counted from the camera's first stream.
    WP_ENV=(OSTRIVANE_TEST_UNPLUG_CAMERA_AFTER_MS=6000 OSTRIVANE_TEST_REPLUG_CAMERA_AFTER_MS=12000)
    go_live
    wp_wait_streams 1 60
    wp_wait_log "test hook: unplugging the simulated camera" 60
    # The capture finds the camera gone from a failed dequeue, or, when the unplug falls between two
    # waits for a picture, from the wait itself ("stopped delivering, taken as unplugged"); on a busy
    # machine the device's remove event may come first and stop the stream before it fails.
    wp_wait_until "the capture to take the camera as unplugged" 30 \
      grep -qE "was unplugged|taken as unplugged|device unplugged or its media is changed or lost" "$WP_DIR/resources/qt.log"
    wp_wait_log "test hook: plugging in the simulated camera" 30
    wp_wait_log "camera is available again" 30
    # nginx's recording shows the camera again after its Lost Signal pictures (read from a copy, as
    # the file grows; up to 60 tries a second apart). On a busy machine the stream at nginx runs
    # seconds behind the program, so a wait for more media after the log line can end before it.
    stream=$(live_published_streams "$WP_DIR/nginx" | head -n 1)
    camera_back_at_nginx() {
      cp "$WP_DIR/nginx/rec/$stream.flv" "$WP_DIR/so-far.flv"
      python3 "$here/av_sync.py" --lost-signal "$WP_DIR/so-far.flv" >/dev/null 2>&1 || { sleep 1; return 1; }
    }
    wp_wait_until "the camera's pictures after the Lost Signal ones at nginx" 6 camera_back_at_nginx
    wp_wait_until "a second chunk" 60 wp_has_chunks 2
    finish
    wp_check_stream "$stream" 640x360
    python3 "$here/av_sync.py" --lost-signal "$WP_DIR/nginx/rec/$stream.flv"
    ;;
  audio-killed)
    command -v pulseaudio >/dev/null || wp_fail "pulseaudio is missing: install the Debian package pulseaudio"
    wp_setup
    pulse=$WP_DIR/pulse
    mkdir -p "$pulse"
    PULSE_RUNTIME_PATH=$pulse HOME=$pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 \
      --disallow-exit --use-pid-file=no --system=false -L "module-native-protocol-unix socket=$pulse/native" \
      -L "module-null-sink sink_name=silent" -L "module-sine-source source_name=sine rate=48000" \
      >"$pulse/log" 2>&1 &
    pulse_pid=$!
    LIVE_PIDS+=("$pulse_pid")
    for _ in $(seq 100); do [ -S "$pulse/native" ] && break; sleep 0.05; done
    [ -S "$pulse/native" ] || wp_fail "the private PulseAudio server did not start"
    WP_ENV=("PULSE_SERVER=unix:$pulse/native")
    # The sine source is the stored audio source, keyed by its name and description.
    sine=$(env "${WP_ENV[@]}" pactl list sources | awk '/^\tName: /{name=$2} /^\tDescription: /{if (name=="sine") {sub(/^\tDescription: /, ""); print; exit}}')
    [ -n "$sine" ] || wp_fail "the private PulseAudio server lists no sine source"
    python3 "$LIVE_ROOT/tests/support/live/set_items.py" "$WP_DIR/resources/ostrivane_global.xml" "--audio-source=sine|$sine"
    go_live
    wp_wait_streams 1 60
    stream=$(live_published_streams "$WP_DIR/nginx" | head -n 1)
    wp_wait_until "4 s of media" 60 wp_has_seconds "$stream" 4
    live_stop "$pulse_pid" KILL
    # A still desktop makes little data: the media's length tells that the stream goes on.
    wp_wait_until "the stream going on without the audio server" 60 wp_has_seconds "$stream" 9
    # Silence stands in until the absence counts as lasting: then the error ends the broadcast.
    wp_wait_log "reporting error 6: " 60
    finish idle
    wp_check_stream "$stream" 640x360
    ;;
  x-killed)
    wp_setup
    go_live
    wp_wait_streams 1 60
    wp_wait_until "two chunks" 60 wp_has_chunks 2
    live_stop "$LIVE_XVFB_PID" KILL
    for _ in $(seq 600); do kill -0 "$WP_PROGRAM_PID" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$WP_PROGRAM_PID" 2>/dev/null && wp_fail "the program still runs 60 s after the X server died"
    status=0
    wait "$WP_PROGRAM_PID" || status=$?
    WP_PROGRAM_PID=""
    # The sanitizers' reports also end the program with status 1: their absence tells the two apart.
    if grep -E "ERROR: AddressSanitizer|runtime error:|pure virtual method called" "$WP_DIR/program.log"; then
      wp_fail "the program broke down as it ended"
    fi
    [ "$status" -eq 1 ] || wp_fail "the program ended with status $status, expected the toolkit's 1"
    grep -qF "The X11 connection broke" "$WP_DIR/resources/qt.log" || wp_fail "the log does not say the X server went away"
    # Chunks closed before the end are whole; the one being written keeps its index for recovery.
    finished=0
    while IFS= read -r mp4; do
      compgen -G "${mp4}_*.hdr_tmp" >/dev/null && continue
      ffprobe -v error -show_entries format=duration -of csv=p=0 "$mp4" </dev/null >/dev/null 2>&1 ||
        wp_fail "$mp4 is not a finished MP4"
      finished=$((finished + 1))
    done < <(find "$WP_DIR/recordings" -name '*.mp4')
    [ "$finished" -ge 1 ] || wp_fail "no finished MP4 chunk in the recordings"
    echo "status $status, $finished finished chunks"
    wp_check_no_process_left
    echo "PASS: $case"
    ;;
  *)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac
