#!/usr/bin/env bash
# A level-7 broadcast (three renditions, chunked recording) on a busy machine (never in CI):
#   bench/application/busy.sh [LOOPS] [SECONDS]   (0 loops, 60 s by default)
# Puts LOOPS busy loops on each core the script may run on (start it under taskset: on 2 cores,
# `taskset -c 13,14 bench/application/busy.sh 2`), then runs the live build as scripts/run --live
# does, over the simulated camera and tone source with their sync pattern (a white picture and a
# click every two seconds). After SECONDS of media at nginx it presses SCREEN on the control bar,
# then the stop hot key, then quits; a second broadcast (BUSY_QUITS of them, 1 by default) is ended
# by SIGINT while live. Prints per stream: pictures delivered per second and the camera pictures
# repeated, skipped or sent after a newer one (before SCREEN); the skew of each white picture and
# its click at nginx and in the program's recording (pairs, p50, p99 and max of |click - picture|);
# the time from SCREEN to the first screen picture at nginx and from STOP to the stream's close
# there; then the times from SIGINT to the program's exit. BUSY_KEEP=1 keeps the run's folder.
set -euo pipefail
loops=${1:-0}
seconds=${2:-60}
quits=${BUSY_QUITS:-1}
for number in "$loops" "$seconds" "$quits"; do
  [[ "$number" =~ ^[0-9]+$ ]] || { echo "usage: busy.sh [LOOPS per core] [SECONDS]; BUSY_QUITS=N" >&2; exit 2; }
done
here=$(cd "$(dirname "$0")" && pwd)
source "$here/whole_program.sh"
source "$here/busy_loops.sh"
for tool in xdotool xwininfo ffmpeg ffprobe taskset; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

# A private X server, so that the hot key and the screen picture are this run's own.
unset DISPLAY
BENCH_NGINX_RECORD=all
bench_setup
run=$BENCH_DIR
watcher=""
program_pid=""
finish() {
  [ -z "$program_pid" ] || live_stop "$program_pid" KILL 1
  [ -z "$watcher" ] || live_stop "$watcher" TERM 2
  busy_stop
  live_stop_all
  if [ -n "${BUSY_KEEP:-}" ]; then echo "run folder: $run"; else rm -rf "$run"; fi
}
trap finish EXIT

now_ms() { date +%s%3N; }
mark() { echo "$1 $(now_ms)" >>"$run/marks"; }
fail() {
  echo "FAIL: $*" >&2
  tail -n 20 "$run/resources/qt.log" >&2 2>/dev/null || true
  exit 1
}
# Waits until the command $4... succeeds, at most $2 seconds, trying every $3 seconds; $1 says what
# for. Returns 1 then.
wait_for() {
  local what=$1 seconds=$2 step=$3 deadline
  shift 3
  deadline=$(($(now_ms) + seconds * 1000))
  while ! "$@"; do
    if [ "$(now_ms)" -ge "$deadline" ]; then
      echo "note: waited $seconds s for $what" >&2
      return 1
    fi
    sleep "$step"
  done
}
published() { [ "$(grep -c '^publish ' "$run/events" 2>/dev/null || true)" -ge "$1" ]; }
closed() { [ "$(grep -c '^close ' "$run/events" 2>/dev/null || true)" -ge "$1" ]; }
# Every stream published since the $1-th publish holds video up to $2 ms of its own time or more.
videos_reach() {
  awk -v from="$1" -v want="$2" '
    $1 == "publish" { if (++n > from) streams[$3] = 0 }
    $1 == "video" && ($3 in streams) && $4 > streams[$3] { streams[$3] = $4 }
    END { if (!length(streams)) exit 1; for (s in streams) if (streams[s] < want) exit 1 }' "$run/events"
}
# The least of the streams' last video times so far, in ms.
video_end() {
  awk '$1 == "video" && $4 > last[$3] { last[$3] = $4 }
    END { least = -1; for (s in last) if (least < 0 || last[s] < least) least = last[s]; print least }' "$run/events"
}
running() { kill -0 "$program_pid" 2>/dev/null; }
bar_shown() { xwininfo -name "Ostrivane Control Bar" 2>/dev/null | grep -q "Map State: IsViewable"; }

# Starts a broadcast of level 7 with resources folder $1, recording into $2; sets program_pid.
start_program() {
  local resources=$1 recordings=$2 shift_ctrl=$((0x02000000 | 0x04000000))
  live_prepare_resources "$resources" "rtmp://127.0.0.1:$BENCH_PORT/live?" "$recordings" \
    "$LIVE_SERVICE_HOST" enableMp4Convert=true NoAudioWarning=true simulated_camera=true effect_mode=2 \
    display_prewiev_result=true display_prewiev_in_win_result=false "SH_STOP=1 $shift_ctrl 1 $shift_ctrl" \
    captureleft= capturetop= capturewidth= captureheight= "--audio-source=$LIVE_TONE_AUDIO_SOURCE"
  env OSTRIVANE_RESOURCES="$resources" OSTRIVANE_SERVICE_HOST="$LIVE_SERVICE_HOST" \
    OSTRIVANE_TEST_GOLIVE_AFTER_MS=1000 PULSE_SERVER=unix:/nonexistent \
    "$PROGRAM" -username= -password= -channel= -Quality=4 </dev/null >"$resources.log" 2>&1 &
  program_pid=$!
}

# SIGINT; records how long the program took to end under the name $1 and checks its status.
quit_program() {
  local started status=0
  started=$(now_ms)
  kill -INT "$program_pid"
  wait_for "the program's end after SIGINT" 90 0.05 eval '! running' || kill -KILL "$program_pid"
  echo "$1 $(($(now_ms) - started))" >>"$run/marks"
  wait "$program_pid" || status=$?
  program_pid=""
  [ "$status" -eq 0 ] || echo "note: the program ended with status $status" >&2
}

python3 "$here/busy.py" watch "$run/nginx" "$run/events" &
watcher=$!
echo "cores: $(busy_cores | paste -sd,), $loops busy loops each"
busy_start "$loops"

# The first broadcast: the camera for SECONDS, then SCREEN, then STOP.
start_program "$run/resources" "$run/recordings"
wait_for "three streams at nginx" 180 0.5 published 3 || fail "nginx saw no three streams"
wait_for "$seconds s of video in every stream" $((seconds * 3)) 1 videos_reach 0 $((seconds * 1000)) || true
wait_for "the control bar" 60 0.5 bar_shown || fail "no control bar on screen"
read -r bar_x bar_y < <(xwininfo -name "Ostrivane Control Bar" |
  awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')
pressed_at=$(video_end)
mark screen
xdotool mousemove $((bar_x + 777)) $((bar_y + 48)) click 1
wait_for "10 s of video after SCREEN" 60 1 videos_reach 0 $((pressed_at + 10000)) || true
mark stop
xdotool key --clearmodifiers shift+ctrl+s
wait_for "the streams' close at nginx" 90 0.5 closed 3 || true
quit_program quit-after-stop

# The broadcasts ended by SIGINT while live, ten seconds into their media.
for i in $(seq "$quits"); do
  start_program "$run/resources-quit-$i" "$run/recordings-quit-$i"
  wait_for "three more streams at nginx" 180 0.5 published $((3 + 3 * i)) || fail "nginx saw no three new streams"
  wait_for "10 s of video" 60 1 videos_reach $((3 * i)) 10000 || true
  quit_program quit-live
done

busy_stop
live_stop "$watcher" TERM 2
watcher=""
echo "level 7, $loops busy loops on each of $(busy_cores | wc -l) cores, $seconds s of camera"
python3 "$here/busy.py" report "$run"
