#!/usr/bin/env bash
# The GUI stress test in the whole program under Xvfb, publishing to nginx:
#   stress.sh PROGRAM [SECONDS [SEED]]
# The stress test's timer presses go live, stop and the source modes for SECONDS (120) from the
# schedule of SEED (4: in its first 120 ticks it goes live three times, stops twice and presses
# every mode); then the quit hook ends the program. It must end with status 0, every action
# logged, nginx must have seen a publish for each start the root accepted, the log must stay small
# and no process of the run may be left. "stress.sh PROGRAM 600" is the ten-minute run.
set -euo pipefail
PROGRAM=$1
seconds=${2:-120}
seed=${3:-4}
source "$(dirname "$0")/whole_program.sh"

wp_setup
wp_scale_levels
live_scale_level "$WP_DIR/resources" level_normal.xml 640 360
# The main window's go-live press needs a channel in its list: the program signs in to the
# stand-in with its demo account, which lists one channel.
# No go-live hook: the stress test presses the button itself.
WP_ENV=(OSTRIVANE_TEST_GOLIVE_AFTER_MS= "OSTRIVANE_TEST_STRESS_SEED=$seed"
  "OSTRIVANE_TEST_QUIT_AFTER_MS=$((seconds * 1000 + 500))")
wp_start_program -username=demo -password=demo -channel=demo -Quality=1
log=$WP_DIR/resources/qt.log
wp_wait_log "stress: started with seed $seed" 60

status=0
for _ in $(seq $(((seconds + 150) * 10))); do
  kill -0 "$WP_PROGRAM_PID" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$WP_PROGRAM_PID" 2>/dev/null; then
  kill -KILL "$WP_PROGRAM_PID"
  wp_fail "the program did not end within $((seconds + 150)) s"
fi
wait "$WP_PROGRAM_PID" || status=$?
WP_PROGRAM_PID=""
[ "$status" -eq 0 ] || wp_fail "the program ended with status $status"
grep -qF -- "------- PROGRAM END -------" "$log" || wp_fail "no orderly end in the log"
wp_check_no_process_left

presses() { grep -cE "stress: tick [0-9]+ ($1)$" "$log" || true; }
golive=$(presses "go live")
stops=$(presses "stop")
accepted=$(grep -c "Send StartBroadcastCmd command" "$log" || true)
publishes=$(grep -c "publish: name=" "$WP_DIR/nginx/error.log" || true)
size=$(stat -c %s "$log")
echo "stress: $golive go live, $stops stop, modes:$(for mode in camera screen "2d mix" "3d mix"; do
  printf " %s %d," "$mode" "$(presses "$mode")"; done) $(presses wait) waits;" \
  "$accepted starts accepted, $publishes publishes; log $size bytes"
grep "stress: tick" "$log" | sed 's/^.*  stress: /  /' | grep -v " wait$" | head -n 40
# Every tick's action is logged, the waits too.
ticks=$(grep -c "stress: tick [0-9]* " "$log" || true)
[ "$ticks" -ge 1 ] || wp_fail "no action logged"
grep -qF "stress: stopped at quit" "$log" || wp_fail "the stress timer did not stop at the quit"
if [ "$seconds" -ge 120 ] && [ "$seed" = 4 ]; then
  # Seed 4's first 120 ticks, as its dry run gives them.
  [ "$golive" -ge 3 ] || wp_fail "$golive go-live presses, seed 4 makes three in 120 ticks"
  [ "$stops" -ge 2 ] || wp_fail "$stops stop presses, seed 4 makes two in 120 ticks"
  for mode in camera screen "2d mix" "3d mix"; do
    [ "$(presses "$mode")" -ge 1 ] || wp_fail "no \"$mode\" press"
  done
fi
[ "$golive" -ge 1 ] || wp_fail "no go-live press in the log"
[ "$accepted" -ge 1 ] || wp_fail "no start accepted by the root"
[ "$publishes" -ge "$accepted" ] || wp_fail "$accepted starts accepted but nginx saw $publishes publishes"
[ "$size" -le $((8 * 1024 * 1024)) ] || wp_fail "the log grew to $size bytes"
echo "PASS: stress $seconds s, seed $seed"
