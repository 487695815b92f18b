#!/usr/bin/env bash
# By hand, not in CI: how the whole program meets an ingest that stops answering, at level 7 (three
# renditions, scaled down to 640x360 at most). Prints the times it measures.
#   frozen_ingest.sh PROGRAM frozen   nginx frozen with SIGSTOP mid-broadcast: the time until the
#                                     writers report the loss; nginx resumed: the time until they
#                                     publish again; frozen once more: the time a stop (SIGINT) takes
#   frozen_ingest.sh PROGRAM silent   a server that accepts and never answers the handshake: the
#                                     time a stop takes while the writers wait on it
set -euo pipefail
PROGRAM=$1
case=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../integration/whole_program.sh"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
log_count() {
  local n
  n=$(grep -cF -- "$1" "$WP_DIR/resources/qt.log" 2>/dev/null) || true
  echo "${n:-0}"
}
# Waits until the log holds text $1 more than $2 times, at most $3 seconds.
wait_count() {
  for _ in $(seq $(($3 * 10))); do
    [ "$(log_count "$1")" -gt "$2" ] && return 0
    sleep 0.1
  done
  wp_fail "waited $3 s for \"$1\""
}
# SIGINT and the time until the program has ended.
timed_stop() {
  local start
  start=$(now)
  wp_stop_program 120
  echo "$1: the stop took $(since "$start") s"
}

go_live() {
  wp_scale_levels
  live_scale_level "$WP_DIR/resources" level_normal.xml 640 360
  wp_start_program -username= -password= -channel= -Quality=4
}

case "$case" in
  frozen)
    wp_setup
    go_live
    wp_wait_streams 3 90
    sleep 10
    lost=$(log_count "RTMPWriterCommander: Connection lost [")
    frozen=$(now)
    kill -STOP "$LIVE_NGINX_PID"
    echo "nginx frozen"
    wait_count "RTMPWriterCommander: Connection lost [" "$lost" 120
    echo "frozen: the first writer reported the loss after $(since "$frozen") s"
    wait_count "RTMPWriterCommander: Connection lost [" $((lost + 2)) 60
    echo "frozen: all three writers reported the loss after $(since "$frozen") s"
    grep -F "acknowledged nothing" "$WP_DIR/resources/qt.log" | head -n 3
    sleep 15
    back=$(log_count "NotifyConnectionLostReconnectSuccessfullCmd")
    resumed=$(now)
    kill -CONT "$LIVE_NGINX_PID"
    echo "nginx resumed"
    wait_count "NotifyConnectionLostReconnectSuccessfullCmd" "$back" 180
    echo "resumed: the first writer published again after $(since "$resumed") s"
    wp_wait_streams 6 120
    echo "resumed: nginx saw all three streams again after $(since "$resumed") s:"
    live_published_streams "$WP_DIR/nginx" | sed 's/^/  /'
    sleep 10
    lost=$(log_count "RTMPWriterCommander: Connection lost [")
    kill -STOP "$LIVE_NGINX_PID"
    echo "nginx frozen again"
    # Long enough for the sockets' queues to fill, so the writers wait in their sends.
    sleep 15
    timed_stop "frozen, before the loss is noticed"
    kill -CONT "$LIVE_NGINX_PID"
    ;;
  silent)
    wp_setup
    live_stop "$LIVE_NGINX_PID" KILL
    python3 -c '
import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(16)
held = []
while True:
    c, _ = s.accept(); held.append(c)
' "$WP_PORT" &
    LIVE_PIDS+=("$!")
    go_live
    wait_count "RtmpStream: TCP/HTTP Connect Successful" 0 60
    sleep 3
    echo "the writers wait on the silent server's handshake"
    timed_stop "silent server"
    ;;
  *)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac
grep -E "stop asked while connecting|Connection Aborted|ended while stopping" "$WP_DIR/resources/qt.log" | head -n 6 || true
echo "DONE: $case"
