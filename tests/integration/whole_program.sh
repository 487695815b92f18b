# The whole program against real peers, for the integration scripts: nginx-rtmp, the service
# stand-in and a private Xvfb, a resources folder publishing to them with chunked recording, the
# program going live through its test hook. Sourced; the caller sets PROGRAM (the program built with
# the test hooks) and calls wp_setup first. Every wait is bounded.

source "$(dirname "${BASH_SOURCE[0]}")/../support/live/live.sh"
WP_ENV=()
# As CTest gives them, for runs by hand.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$LIVE_ROOT/tests/lsan.supp:print_suppressions=0}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=1:detect_leaks=0}
# The main window's web views are torn down at quit with a delete of the wrong size inside the web
# engine's own library (as every web view test notes).
export ASAN_OPTIONS=$ASAN_OPTIONS:new_delete_type_mismatch=0

wp_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${WP_DIR:-}" ]; then
    echo "--- the program's log (tail): $WP_DIR/resources/qt.log" >&2
    tail -n 40 "$WP_DIR/resources/qt.log" >&2 2>/dev/null || true
    echo "--- nginx (tail)" >&2
    tail -n 10 "$WP_DIR/nginx/error.log" >&2 2>/dev/null || true
  fi
  exit 1
}

wp_cleanup() {
  [ -n "${WP_PROGRAM_PID:-}" ] && live_stop "$WP_PROGRAM_PID" KILL 5
  live_stop_all
  if [ -n "${WP_DIR:-}" ] && [ -z "${WP_KEEP:-}" ]; then rm -rf "$WP_DIR"; fi
}

# A fresh folder, nginx on a free port, the stand-in and Xvfb; the resources publish to nginx and
# record into $WP_DIR/recordings. Further settings as KEY=VALUE arguments.
wp_setup() {
  [ -x "${PROGRAM:-}" ] || wp_fail "no program at \"${PROGRAM:-}\""
  for tool in ffprobe ffmpeg python3; do
    command -v "$tool" >/dev/null || wp_fail "$tool is missing: install the Debian packages ffmpeg and python3"
  done
  WP_DIR=$(mktemp -d "${TMPDIR:-/tmp}/ostrivane-whole.XXXXXX")
  trap wp_cleanup EXIT
  WP_PORT=$(live_free_port 0)
  live_start_nginx "$WP_DIR/nginx" "$WP_PORT" || wp_fail "nginx did not start"
  live_start_standin "$WP_DIR/standin" || wp_fail "the service stand-in did not start"
  live_start_xvfb "$WP_DIR/x" || wp_fail "Xvfb did not start"
  WP_URL="rtmp://127.0.0.1:$WP_PORT/live?"
  live_prepare_resources "$WP_DIR/resources" "$WP_URL" "$WP_DIR/recordings" "$LIVE_SERVICE_HOST" \
    enableMp4Convert=true NoAudioWarning=true "--audio-source=$LIVE_TONE_AUDIO_SOURCE" "$@"
}

# Level files at sizes a two-core machine encodes in real time under the sanitizers: the largest
# rendition 640x360.
wp_scale_levels() {
  live_scale_level "$WP_DIR/resources" level_hd_med_mob.xml 640 360
  live_scale_level "$WP_DIR/resources" level_hd.xml 640 360
  live_scale_level "$WP_DIR/resources" level_medium.xml 424 240
  live_scale_level "$WP_DIR/resources" level_mobile.xml 320 180
}

# Starts the program going live after a second (WP_GOLIVE_AFTER_MS, empty: the user goes live from
# the window), with the given arguments; its output goes to $WP_DIR/program.log. No audio server
# answers, so the tone source stands in, unless WP_ENV (an array of NAME=VALUE, the extra
# environment) names one.
wp_start_program() {
  local golive=()
  [ -z "${WP_GOLIVE_AFTER_MS-1000}" ] || golive=("OSTRIVANE_TEST_GOLIVE_AFTER_MS=${WP_GOLIVE_AFTER_MS-1000}")
  env OSTRIVANE_RESOURCES="$WP_DIR/resources" OSTRIVANE_SERVICE_HOST="$LIVE_SERVICE_HOST" \
    "${golive[@]}" PULSE_SERVER=unix:/nonexistent "${WP_ENV[@]}" \
    "$PROGRAM" "$@" </dev/null >"$WP_DIR/program.log" 2>&1 &
  WP_PROGRAM_PID=$!
}

# Waits until nginx has seen $1 streams published, at most $2 seconds.
wp_wait_streams() {
  local count=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do
    [ "$(live_published_streams "$WP_DIR/nginx" | wc -l)" -ge "$count" ] && return 0
    kill -0 "$WP_PROGRAM_PID" 2>/dev/null || wp_fail "the program ended before publishing $count streams"
    sleep 0.1
  done
  wp_fail "nginx saw $(live_published_streams "$WP_DIR/nginx" | wc -l) of $count streams after $seconds s"
}

# The broadcast was stopped before the program quit.
wp_check_stopped_first() {
  grep -qF "QuitOnSignal:: the broadcast stopped, quitting" "$WP_DIR/resources/qt.log" ||
    wp_fail "the broadcast was not stopped before the quit"
}

# Waits until the program's log holds the text $1, at most $2 seconds.
wp_wait_log() {
  local text=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do
    grep -qF -- "$text" "$WP_DIR/resources/qt.log" 2>/dev/null && return 0
    kill -0 "$WP_PROGRAM_PID" 2>/dev/null || wp_fail "the program ended before logging \"$text\""
    sleep 0.1
  done
  wp_fail "no \"$text\" in the program's log after $seconds s"
}

# Waits until the command $3... succeeds, at most $2 seconds; $1 says what is awaited.
wp_wait_until() {
  local what=$1 seconds=$2
  shift 2
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    kill -0 "$WP_PROGRAM_PID" 2>/dev/null || wp_fail "the program ended before $what"
    sleep 0.1
  done
  wp_fail "waited $seconds s for $what"
}

# At least $1 MP4 chunks in the recordings.
wp_has_chunks() {
  [ "$(find "$WP_DIR/recordings" -name '*.mp4' | wc -l)" -ge "$1" ]
}

# nginx's recording of stream $1 holds at least $2 seconds of media.
wp_has_seconds() {
  local file=$WP_DIR/nginx/rec/$1.flv
  [ -s "$file" ] || return 1
  python3 "$(dirname "${BASH_SOURCE[0]}")/av_sync.py" --seconds "$file" |
    awk -v want="$2" '{ exit !($1 >= want) }'
}

# SIGINT, as Ctrl+C: the program stops a broadcast it runs, quits and must end with status 0 within
# $1 seconds (90).
wp_stop_program() {
  local seconds=${1:-90} status=0
  kill -INT "$WP_PROGRAM_PID"
  for _ in $(seq $((seconds * 10))); do
    kill -0 "$WP_PROGRAM_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$WP_PROGRAM_PID" 2>/dev/null; then
    kill -KILL "$WP_PROGRAM_PID"
    wp_fail "the program did not end within $seconds s of SIGINT"
  fi
  wait "$WP_PROGRAM_PID" || status=$?
  WP_PROGRAM_PID=""
  if [ "$status" -ne 0 ]; then
    tail -n 30 "$WP_DIR/program.log" >&2
    wp_fail "the program ended with status $status"
  fi
  grep -qF -- "------- PROGRAM END -------" "$WP_DIR/resources/qt.log" || wp_fail "no orderly end in the log"
}

# No process of this run's program is left once it ended: its children (the MP4 converter, the
# web engine's helpers) outlive it under another parent, so they are found by the environment they
# inherited. A helper that notices its parent's end by itself is given up to $1 seconds (10).
wp_check_no_process_left() {
  local seconds=${1:-10} entry left=()
  for _ in $(seq $((seconds * 10))); do
    left=()
    for entry in /proc/[0-9]*/environ; do
      grep -qzxF "OSTRIVANE_RESOURCES=$WP_DIR/resources" "$entry" 2>/dev/null || continue
      entry=${entry#/proc/}
      left+=("${entry%/environ} ($(tr '\0' ' ' <"/proc/${entry%/environ}/cmdline" 2>/dev/null))")
    done
    [ "${#left[@]}" -eq 0 ] && return 0
    sleep 0.1
  done
  wp_fail "processes of the program are left $seconds s after its end: ${left[*]}"
}

# The codec, width and height of the first stream of kind $2 ("v" or "a") in file $1.
wp_probe() {
  ffprobe -v error -select_streams "$2:0" -show_entries stream=codec_name,width,height \
    -of csv=p=0 "$1" 2>/dev/null | head -n 1
}

# nginx's recording of stream $1 holds H.264 at $2 (WIDTHxHEIGHT) and AAC.
wp_check_stream() {
  local file=$WP_DIR/nginx/rec/$1.flv
  [ -s "$file" ] || wp_fail "nginx recorded nothing of $1"
  local video audio
  video=$(wp_probe "$file" v)
  audio=$(wp_probe "$file" a)
  echo "stream $1: video $video, audio $audio"
  [ "$video" = "h264,${2/x/,}" ] || wp_fail "stream $1: video \"$video\", expected h264 at $2"
  [ "${audio%%,*}" = "aac" ] || wp_fail "stream $1: audio \"$audio\", expected aac"
}

# Every recording folder under $WP_DIR/recordings: finished MP4 chunks, and an archive list that
# ends with "#EXT-X-ENDLIST" and plays without an error.
wp_check_recordings() {
  local expected=$1 folders=0 list
  while IFS= read -r list; do
    # A multi-quality broadcast's variant list names the renditions' lists; it has no end mark.
    grep -q '^#EXT-X-STREAM-INF' "$list" && continue
    folders=$((folders + 1))
    local folder errors
    folder=$(dirname "$list")
    tail -n 1 "$list" | grep -qx "#EXT-X-ENDLIST" || wp_fail "$list does not end with #EXT-X-ENDLIST"
    # The segments' addresses are relative to the folder the lists are served from (a recording's
    # own folder lies below it): the list is played from a copy there.
    local first base=$folder
    first=$(grep -v '^#' "$list" | head -n 1)
    [ -n "$first" ] || wp_fail "$list names no segment"
    while [ ! -f "$base/$first" ] && [ "$base" != "$WP_DIR" ]; do base=$(dirname "$base"); done
    [ -f "$base/$first" ] || wp_fail "$list: no folder holds its first segment $first"
    cp "$list" "$base/.played.m3u8"
    errors=$(cd "$base" && ffmpeg -nostdin -v error -i .played.m3u8 -c copy -f null - 2>&1) || true
    rm -f "$base/.played.m3u8"
    [ -z "$errors" ] || wp_fail "$list does not play cleanly: $errors"
    local mp4 count=0
    while IFS= read -r mp4; do
      count=$((count + 1))
      ffprobe -v error -show_entries format=duration -of csv=p=0 "$mp4" </dev/null >/dev/null 2>&1 ||
        wp_fail "$mp4 is not a finished MP4"
    done < <(find "$folder" -name '*.mp4')
    [ "$count" -gt 0 ] || wp_fail "no MP4 chunk in $folder"
    echo "recording $(basename "$folder"): $count MP4 chunks, $(grep -c '^#EXTINF' "$list") segments listed"
  done < <(find "$WP_DIR/recordings" -name archive.m3u8 | sort)
  [ "$folders" -eq "$expected" ] || wp_fail "$folders recordings with an archive list, expected $expected"
}

# At the scaled levels (wp_scale_levels), a rendition's picture size by its stream name's suffix
# (none at a one-profile level).
size_of() {
  case "$1" in
    *-hd_*) echo 640x360 ;;
    *-medium_*) echo 424x240 ;;
    *-mobile_*) echo 320x180 ;;
    *) echo 640x360 ;;
  esac
}

# The window's geometry as xwininfo gives it: x y width height.
geometry_of() {
  xwininfo -name "$1" 2>/dev/null | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { if (w) print x, y, w, h }'
}
viewable() {
  xwininfo -name "$1" 2>/dev/null | grep -q "Map State: IsViewable"
}
# The whole screen as $shots/$1.png.
shot() {
  xwd -root -silent -out "$shots/$1.xwd" && ffmpeg -loglevel error -y -i "$shots/$1.xwd" "$shots/$1.png"
}
