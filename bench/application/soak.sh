#!/usr/bin/env bash
# A long broadcast at level 7 (three renditions) with chunked recording (never in CI):
#   bench/application/soak.sh [MINUTES]   (30 by default)
# Samples the program's resident memory and open descriptors every 10 s and prints them; after a
# two-minute warm-up both must stay flat: memory within 10 % of its level over the warm-up's last
# minute, descriptors within 8. Ends with SIGINT; the program must stop cleanly with status 0.
set -euo pipefail
minutes=${1:-30}
source "$(dirname "$0")/whole_program.sh"
BENCH_NGINX_RECORD=off
bench_setup
resources=$BENCH_DIR/resources
live_prepare_resources "$resources" "rtmp://127.0.0.1:$BENCH_PORT/live?" "$BENCH_DIR/recordings" \
  "$LIVE_SERVICE_HOST" enableMp4Convert=true NoAudioWarning=true "--audio-source=$LIVE_TONE_AUDIO_SOURCE"
env OSTRIVANE_RESOURCES="$resources" OSTRIVANE_TEST_GOLIVE_AFTER_MS=1000 PULSE_SERVER=unix:/nonexistent \
  "$PROGRAM" -username= -password= -channel= -Quality=4 </dev/null >"$BENCH_DIR/program.log" 2>&1 &
pid=$!
LIVE_PIDS+=("$pid")

samples=$((minutes * 6))
warm=12
base_rss=0
base_fds=0
worst_rss=0
worst_fds=0
printf "%6s %10s %5s\n" "s" "rss KiB" fds
for i in $(seq "$samples"); do
  sleep 10
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: the program ended after $((i * 10)) s"; exit 1; }
  rss=$(bench_rss_kib "$pid")
  fds=$(bench_fds "$pid")
  printf "%6d %10d %5d\n" $((i * 10)) "$rss" "$fds"
  # The level: the most of the warm-up's last minute (chunk files and the converter come and go).
  if [ "$i" -gt $((warm - 6)) ] && [ "$i" -le "$warm" ]; then
    [ "$rss" -gt "$base_rss" ] && base_rss=$rss
    [ "$fds" -gt "$base_fds" ] && base_fds=$fds
  fi
  if [ "$i" -gt "$warm" ]; then
    [ "$rss" -gt "$worst_rss" ] && worst_rss=$rss
    [ "$fds" -gt "$worst_fds" ] && worst_fds=$fds
  fi
done
status=0
kill -INT "$pid"
wait "$pid" || status=$?
echo "program exit status $status; recordings: $(find "$BENCH_DIR/recordings" -name '*.mp4' | wc -l) MP4 chunks"
echo "after warm-up: rss $base_rss -> at most $worst_rss KiB, descriptors $base_fds -> at most $worst_fds"
[ "$status" -eq 0 ] || exit 1
[ "$worst_rss" -le $((base_rss * 11 / 10)) ] || { echo "FAIL: memory grew"; exit 1; }
[ "$worst_fds" -le $((base_fds + 8)) ] || { echo "FAIL: descriptors grew"; exit 1; }
echo "PASS: flat over $minutes min"
