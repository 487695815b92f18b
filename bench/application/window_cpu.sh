#!/usr/bin/env bash
# What the main window costs while live (never in CI):
#   bench/application/window_cpu.sh [SECONDS] [ROUNDS]   (45 and 2 by default)
# Each run signs in through the login window as a user does (demo / demo on the service stand-in),
# presses GO LIVE at level 6 ("High + Medium + Mobile", three renditions from the simulated camera
# and the tone source) and counts the CPU seconds of the program and every process it started (the
# web pages' own processes) per second live. "shown": the main window stays on screen on its chat
# page (page 2, a stand-in page); "hidden": "minimizeOnStart" is set, so the window is hidden while
# live. Same build, sources and nginx; the two alternate. Prints each run, the medians and their
# ratio (target: shown at most 1.05 times hidden), and beside it the time from Return in the login
# window to the main window on screen. With BENCH_SHOTS set to a folder, each run leaves a
# screenshot of the screen while live there.
set -euo pipefail
seconds=${1:-45}
rounds=${2:-2}
source "$(dirname "$0")/whole_program.sh"
source "$root/tests/support/live/windows.sh"
for tool in xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: install xdotool and x11-utils" >&2; exit 1; }
done
bench_setup
# The web pages do not start their sandbox as root.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
login=396x276
main=396x519

# Polls the command $3... every $2 seconds until it succeeds, at most $1 seconds.
poll() {
  local bound=$1 step=$2 start=$SECONDS
  shift 2
  until "$@"; do
    [ $((SECONDS - start)) -lt "$bound" ] || { echo "gave up after $bound s: $*" >&2; return 1; }
    sleep "$step"
  done
}
# How many streams nginx has seen published (none yet is no error).
streams_seen() {
  live_published_streams "$BENCH_DIR/nginx" | wc -l || true
}
more_streams_than() {
  [ "$(streams_seen)" -ge $(($1 + 3)) ]
}
# The page area of the main window $1 (its web view at 28,139, 340x350) shows the page's text: at
# least 100 light pixels on the dark page.
page_drawn() {
  local x y
  read -r x y < <(live_window_origin "$1")
  xwd -root -silent -out "$BENCH_DIR/page.xwd" || return 1
  ffmpeg -loglevel error -i "$BENCH_DIR/page.xwd" -vf "crop=340:350:$((x + 28)):$((y + 139))" \
    -f rawvideo -pix_fmt gray - | python3 -c 'import sys; sys.exit(sum(b > 150 for b in sys.stdin.buffer.read()) < 100)'
}
requested() {
  grep -qF -- "$1" "$BENCH_DIR/standin/requests.log"
}
# User + system CPU seconds of process $1 and of every process below it.
tree_cpu_seconds() {
  local pid total=0
  for pid in "$1" $(live_descendants "$1"); do
    total=$(awk -v t="$total" -v s="$(bench_cpu_seconds "$pid" 2>/dev/null || echo 0)" 'BEGIN { print t + s }')
  done
  echo "$total"
}

# The same for the part the window can change: the GUI thread (the main thread) and the processes
# below the program (the web pages).
window_cpu_seconds() {
  local pid total
  total=$(awk -v tick="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / tick }' "/proc/$1/task/$1/stat")
  for pid in $(live_descendants "$1"); do
    total=$(awk -v t="$total" -v s="$(bench_cpu_seconds "$pid" 2>/dev/null || echo 0)" 'BEGIN { print t + s }')
  done
  echo "$total"
}

# One run in mode $1 (shown or hidden), number $2: prints "CPU-per-second sign-in-ms
# GUI-and-pages-CPU-per-second".
run_once() {
  local mode=$1 resources=$BENCH_DIR/resources-$1-$2 minimize=false
  [ "$mode" = shown ] || minimize=true
  live_prepare_resources "$resources" "rtmp://127.0.0.1:$BENCH_PORT/live?" "$BENCH_DIR/rec-$mode-$2" \
    "$LIVE_SERVICE_HOST" NoAudioWarning=true savetofile=false autorecord=false effect_mode=2 \
    simulated_camera=true settings_level=6 "minimizeOnStart=$minimize" "--audio-source=$LIVE_TONE_AUDIO_SOURCE"
  env OSTRIVANE_RESOURCES="$resources" OSTRIVANE_SERVICE_HOST="$LIVE_SERVICE_HOST" PULSE_SERVER=unix:/nonexistent \
    "$PROGRAM" </dev/null >"$BENCH_DIR/program-$mode-$2.log" 2>&1 &
  local pid=$! id streams before after gui_before gui_after start end x y
  LIVE_PIDS+=("$pid")
  poll 120 0.1 live_window_shown Ostrivane $login
  id=$(live_window_of Ostrivane $login)
  xdotool windowfocus "$id"
  poll 10 0.05 live_has_focus "$id"
  xdotool type --delay 20 demo
  xdotool key Tab
  xdotool type --delay 20 demo
  start=$(date +%s%N)
  xdotool key Return
  poll 60 0.01 live_window_shown "Marendowle Ostrivane" $main
  end=$(date +%s%N)
  # The user waits for the window's page, then goes live.
  poll 60 0.1 requested "GET /ostrivane/modules/promo?channel=demo&userName=demo"
  streams=$(streams_seen)
  read -r x y < <(live_window_origin "$(live_window_of "Marendowle Ostrivane" $main)")
  xdotool mousemove $((x + 198)) $((y + 240)) click 1
  poll 90 0.1 more_streams_than "$streams"
  sleep 5 # past the start's one-off work and the chat page's load
  if [ "$mode" = shown ]; then
    id=$(live_window_of "Ostrivane Main Panel" $main)
    [ -n "$id" ] || { echo "the main window is not shown while live" >&2; return 1; }
    # The window turns to its chat page (page 2) when the broadcast starts, but its web view stays
    # blank there until the tab is pressed: the user presses CHAT and waits for the page.
    read -r x y < <(live_window_origin "$id")
    xdotool mousemove $((x + 154)) $((y + 122)) click 1
    poll 60 0.5 page_drawn "$id"
  else
    ! live_window_shown "Ostrivane Main Panel" $main || { echo "the main window is shown while live" >&2; return 1; }
  fi
  if [ -n "${BENCH_SHOTS:-}" ]; then
    mkdir -p "$BENCH_SHOTS"
    xwd -root -silent -out "$BENCH_DIR/shot.xwd" &&
      ffmpeg -loglevel error -y -i "$BENCH_DIR/shot.xwd" "$BENCH_SHOTS/$mode-$2.png" || echo "no screenshot" >&2
  fi
  before=$(tree_cpu_seconds "$pid")
  gui_before=$(window_cpu_seconds "$pid")
  sleep "$seconds"
  after=$(tree_cpu_seconds "$pid")
  gui_after=$(window_cpu_seconds "$pid")
  kill -0 "$pid" 2>/dev/null || { echo "the program ended during the run" >&2; return 1; }
  if grep -q "GlobalCommander:: broadcast error" "$resources/qt.log"; then
    echo "the broadcast ended by itself: $(grep -m 1 'broadcast error' "$resources/qt.log")" >&2
    return 1
  fi
  live_stop "$pid" INT 60
  awk -v a="$before" -v b="$after" -v s="$seconds" -v ms="$(((end - start) / 1000000))" \
    -v ga="$gui_before" -v gb="$gui_after" 'BEGIN { printf "%.3f %d %.4f\n", (b - a) / s, ms, (gb - ga) / s }'
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf "%-8s %6s %12s %16s %22s\n" mode run "cpu s / s" "Return->main ms" "GUI thread+pages s / s"
shown=() hidden=() signin=() gui_shown=() gui_hidden=()
for round in $(seq "$rounds"); do
  for mode in shown hidden; do
    read -r cpu ms gui < <(run_once "$mode" "$round") || true
    [ -n "${cpu:-}" ] || { echo "the $mode run $round failed (its log: $BENCH_DIR/program-$mode-$round.log)" >&2; exit 1; }
    printf "%-8s %6s %12s %16s %22s\n" "$mode" "$round" "$cpu" "$ms" "$gui"
    signin+=("$ms")
    if [ "$mode" = shown ]; then shown+=("$cpu") gui_shown+=("$gui"); else hidden+=("$cpu") gui_hidden+=("$gui"); fi
  done
done
s=$(printf "%s\n" "${shown[@]}" | median)
h=$(printf "%s\n" "${hidden[@]}" | median)
echo "median cpu s / s: shown $s, hidden $h, shown / hidden $(awk -v s="$s" -v h="$h" 'BEGIN { printf "%.3f", s / h }')x (target <= 1.05x)"
echo "median GUI thread + pages cpu s / s: shown $(printf "%s\n" "${gui_shown[@]}" | median), hidden $(printf "%s\n" "${gui_hidden[@]}" | median)"
echo "median Return -> main window shown: $(printf "%s\n" "${signin[@]}" | median | cut -d. -f1) ms"
