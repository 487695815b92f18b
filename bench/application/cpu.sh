#!/usr/bin/env bash
# Whole-program CPU per media second against ffmpeg doing the same work (never in CI):
#   bench/application/cpu.sh [SECONDS]   (60 by default)
# Both sides take 1080p30 pictures and publish to the same nginx (recording off), with the same
# libx264 preset (veryfast), tune (zerolatency), bit rates and key interval and AAC audio:
#   one rendition   the HD level (1920x1080, 4500 kb/s)
#   three renditions level 7 (HD, Medium 854x480 1200 kb/s, Mobile 424x240 15 fps 250 kb/s)
# Ten seconds of raw 1080p YUYV pictures are written once to a tmpfs: the program's simulated
# camera replays them at 1080p30, ffmpeg reads them in real time, both looped. Both run at once and
# are measured over the same seconds (start it under taskset for fixed cores). Prints CPU seconds
# per media second for each and their ratio (target: the program at most 1.1 times ffmpeg).
set -euo pipefail
seconds=${1:-60}
source "$(dirname "$0")/whole_program.sh"
bench_setup
shm=$(mktemp -d /dev/shm/ostrivane-bench.XXXXXX)
trap 'live_stop_all; rm -rf "$BENCH_DIR" "$shm"' EXIT

# Ten seconds of raw pictures, looped by ffmpeg for as long as the run lasts.
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30" -t 10 -pix_fmt yuyv422 -f rawvideo "$shm/raw.yuv"

# Starts the program at level $1 and waits until it publishes its replayed pictures; sets PROGRAM_PID.
program_start() {
  local level=$1 resources=$BENCH_DIR/resources-$1
  live_prepare_resources "$resources" "rtmp://127.0.0.1:$BENCH_PORT/live?" "$BENCH_DIR/rec-$1" \
    "$LIVE_SERVICE_HOST" NoAudioWarning=true savetofile=false effect_mode=2 \
    simulated_camera=true "settings_level=$level" "--audio-source=$LIVE_TONE_AUDIO_SOURCE"
  env OSTRIVANE_RESOURCES="$resources" OSTRIVANE_TEST_GOLIVE_AFTER_MS=1000 PULSE_SERVER=unix:/nonexistent \
    OSTRIVANE_TEST_CAMERA_FRAMES="1920x1080:$shm/raw.yuv" \
    "$PROGRAM" -username= -password= -channel= </dev/null >"$BENCH_DIR/program-$level.log" 2>&1 &
  PROGRAM_PID=$!
  for _ in $(seq 600); do
    grep -q "RTMPWriterCommander::Connect successful" "$resources/qt.log" 2>/dev/null && break
    sleep 0.1
  done
  grep -q "test hook: the simulated camera replays" "$resources/qt.log" ||
    { echo "FAIL: the simulated camera does not replay $shm/raw.yuv" >&2; exit 1; }
}

# Starts ffmpeg doing the same work for $1 renditions; sets FFMPEG_PID.
ffmpeg_start() {
  local renditions=$1 url=rtmp://127.0.0.1:$BENCH_PORT/live
  local x264=(-c:v libx264 -preset veryfast -tune zerolatency -bf 0 -g 60 -profile:v high)
  local args=(-v error -re -stream_loop -1 -f rawvideo -pix_fmt yuyv422 -s 1920x1080 -r 30 -i "$shm/raw.yuv"
    -re -f lavfi -i "sine=frequency=440:sample_rate=44100")
  if [ "$renditions" -eq 1 ]; then
    args+=(-map 0:v -map 1:a -vf format=yuv420p "${x264[@]}" -b:v 4500k -maxrate 5850k -bufsize 4500k
      -c:a aac -b:a 160k -ac 2 -f flv "$url/ffmpeg1")
  else
    args+=(-filter_complex "[0:v]split=3[a][b][c];[a]format=yuv420p[hd];[b]scale=854:480,format=yuv420p[med];[c]scale=424:240,fps=15,format=yuv420p[mob]"
      -map "[hd]" -map 1:a "${x264[@]}" -b:v 4500k -c:a aac -b:a 160k -ac 2 -f flv "$url/ffmpeg3hd"
      -map "[med]" -map 1:a "${x264[@]}" -profile:v main -b:v 1200k -c:a aac -b:a 96k -ac 2 -f flv "$url/ffmpeg3med"
      -map "[mob]" -map 1:a "${x264[@]}" -profile:v baseline -g 30 -b:v 250k -c:a aac -b:a 64k -ac 2 -f flv "$url/ffmpeg3mob")
  fi
  ffmpeg "${args[@]}" </dev/null >"$BENCH_DIR/ffmpeg-$renditions.log" 2>&1 &
  FFMPEG_PID=$!
}

# Both sides run at once and are measured over the same seconds, so that what else the machine
# does at the time weighs on both alike (run one after the other, either side's figure moved by
# about 12 % from run to run).
printf "%-16s %14s %14s %8s\n" renditions "program cpu/s" "ffmpeg cpu/s" ratio
for pair in "1 4" "3 7"; do
  set -- $pair
  program_start "$2"
  ffmpeg_start "$1"
  sleep 4 # past both starts' one-off work
  program_before=$(bench_cpu_seconds "$PROGRAM_PID")
  ffmpeg_before=$(bench_cpu_seconds "$FFMPEG_PID")
  sleep "$seconds"
  program_after=$(bench_cpu_seconds "$PROGRAM_PID")
  ffmpeg_after=$(bench_cpu_seconds "$FFMPEG_PID")
  live_stop "$FFMPEG_PID" INT 20
  live_stop "$PROGRAM_PID" INT 90
  program=$(awk -v a="$program_before" -v b="$program_after" -v s="$seconds" 'BEGIN { printf "%.3f", (b - a) / s }')
  yardstick=$(awk -v a="$ffmpeg_before" -v b="$ffmpeg_after" -v s="$seconds" 'BEGIN { printf "%.3f", (b - a) / s }')
  printf "%-16s %14s %14s %8s\n" "$1" "$program" "$yardstick" \
    "$(awk -v p="$program" -v f="$yardstick" 'BEGIN { printf "%.2fx", (f > 0 ? p / f : 0) }')"
done
