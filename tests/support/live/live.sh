# Shell helpers for whole-program runs: nginx with the rtmp module as the ingest, the service
# stand-in, a private X server, and a resources folder that publishes to them. Sourced by
# scripts/run and the integration scripts; each start records its process id so that live_stop_all
# ends exactly what was started here, in the reverse order. The peers run in sessions of their own,
# so a terminal's Ctrl+C reaches only the script, which then stops them in order (setsid keeps the
# process id in a script without job control, as these are).

LIVE_ROOT=${LIVE_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)}
LIVE_PIDS=()
# The simulated tone source's key among the stored audio sources: the one input there is when no
# audio server answers.
LIVE_TONE_AUDIO_SOURCE="ostrivane-tone|Ostrivane Tone Source"
# The main window's web pages refuse to run as root inside their sandbox (containers, CI).
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1


# A free loopback port; the one given when it is free.
live_free_port() {
  python3 - "${1:-0}" <<'PY'
import socket, sys
def free(port):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
        return s.getsockname()[1]
    except OSError:
        return 0
    finally:
        s.close()
wanted = int(sys.argv[1])
print((wanted and free(wanted)) or free(0))
PY
}

live_port_accepts() {
  python3 -c 'import socket,sys; s=socket.socket(); s.settimeout(0.5); sys.exit(s.connect_ex(("127.0.0.1", int(sys.argv[1]))))' "$1"
}

# Waits (bounded: tries x 50 ms) until the process $1 accepts on port $2; fails if it died.
live_wait_for_port() {
  local pid=$1 port=$2 tries=${3:-200}
  for _ in $(seq "$tries"); do
    live_port_accepts "$port" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# nginx-rtmp in folder $1 on port $2: application "live" records every stream it gets into
# $1/rec/<stream>.flv ($3 "off": it only relays). Sets LIVE_NGINX_PID. nginx's own log is
# $1/error.log.
live_start_nginx() {
  local folder=$1 port=$2 record=${3:-all}
  local module=/usr/lib/nginx/modules/ngx_rtmp_module.so
  if [ ! -x /usr/sbin/nginx ] || [ ! -r "$module" ]; then
    echo "nginx with the rtmp module is missing: install the Debian packages nginx and libnginx-mod-rtmp" >&2
    return 1
  fi
  mkdir -p "$folder/rec"
  cat >"$folder/nginx.conf" <<CONF
load_module $module;
daemon off;
master_process off;
worker_processes 1;
pid $folder/nginx.pid;
error_log $folder/error.log info;
events { worker_connections 64; }
rtmp {
  log_format calls '\$command "\$app" "\$name" "\$tcurl"';
  server {
    listen 127.0.0.1:$port;
    chunk_size 4096;
    access_log $folder/access.log calls;
    application live {
      live on;
      meta copy;
      record $record;
      record_path $folder/rec;
      record_unique off;
      record_append on;
    }
  }
}
CONF
  setsid /usr/sbin/nginx -p "$folder/" -e "$folder/error.log" -c "$folder/nginx.conf" &
  LIVE_NGINX_PID=$!
  LIVE_PIDS+=("$LIVE_NGINX_PID")
  if ! live_wait_for_port "$LIVE_NGINX_PID" "$port"; then
    echo "nginx did not come up on port $port:" >&2
    tail -n 20 "$folder/error.log" >&2 || true
    return 1
  fi
}

# The service stand-in on a free loopback port, its requests in $1/requests.log. It knows one
# account: user name demo, password demo, with one channel. Sets LIVE_STANDIN_PID and LIVE_SERVICE_HOST.
live_start_standin() {
  local folder=$1
  mkdir -p "$folder"
  cat > "$folder/scenario.json" <<'JSON'
{"accounts": {"demo": {"password": "demo", "channels": [
  {"id": 1, "shortName": "demo", "fullName": "Demo channel", "isOwner": "true", "role": "owner", "isPro": "false"}]}}}
JSON
  setsid python3 "$LIVE_ROOT/tests/support/service/service_standin.py" --record "$folder/requests.log" \
    --port-file "$folder/port" --scenario "$folder/scenario.json" --posts "$folder/posts" >/dev/null 2>&1 &
  LIVE_STANDIN_PID=$!
  LIVE_PIDS+=("$LIVE_STANDIN_PID")
  for _ in $(seq 200); do
    [ -s "$folder/port" ] && break
    kill -0 "$LIVE_STANDIN_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$folder/port" ]; then
    echo "the service stand-in did not start" >&2
    return 1
  fi
  LIVE_SERVICE_HOST=http://127.0.0.1:$(cat "$folder/port")
}

# A private X server (screen $2, 1280x720x24 when not given); exports DISPLAY. Sets LIVE_XVFB_PID.
live_start_xvfb() {
  local folder=$1 screen=${2:-1280x720x24}
  if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is missing: install the Debian package xvfb" >&2
    return 1
  fi
  mkdir -p "$folder"
  local fifo=$folder/display
  rm -f "$fifo"
  mkfifo "$fifo"
  setsid Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fifo" 2>"$folder/xvfb.log" &
  LIVE_XVFB_PID=$!
  LIVE_PIDS+=("$LIVE_XVFB_PID")
  local number=""
  # Xvfb tries the display numbers one by one until it finds a free one; beside many other servers
  # on a loaded machine that has taken over 20 s.
  read -r -t 60 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    cat "$folder/xvfb.log" >&2 || true
    return 1
  fi
  export DISPLAY=:$number
}

# A resources folder $1 for a run that publishes to $2 (an "rtmp://host:port/live?" URL), records
# into $3 in chunks and reports to the service host $4. Further settings follow as KEY=VALUE.
live_prepare_resources() {
  local resources=$1 url=$2 recordings=$3 service=$4
  shift 4
  mkdir -p "$resources" "$recordings"
  chmod 700 "$resources"
  [ -f "$resources/ostrivane_global.xml" ] || cp "$LIVE_ROOT/resources/ostrivane_global.xml" "$resources/"
  python3 "$LIVE_ROOT/tests/support/live/set_items.py" "$resources/ostrivane_global.xml" \
    "rtmp_server_url=$url" "rtmp_server_debug_url=$url" "rtmp_server_local_url=$url" \
    "service_host=$service" savetofile=true enableMP4chunks=true "$@" \
    --base64 "video_save_folder=$recordings"
}

# Copies level file $2 into resources folder $1 with its picture size set to $3 x $4.
live_scale_level() {
  local resources=$1 level=$2 width=$3 height=$4
  [ -f "$resources/$level" ] || cp "$LIVE_ROOT/resources/$level" "$resources/"
  python3 "$LIVE_ROOT/tests/support/live/set_items.py" "$resources/$level" \
    "general.widget_width=$width" "general.widget_height=$height"
}

# The stream names published to the nginx in folder $1, in the order nginx saw them.
live_published_streams() {
  grep -o "publish: name='[^']*'" "$1/error.log" 2>/dev/null | sed "s/publish: name='\(.*\)'/\1/" | awk '!seen[$0]++'
}

# Ends process $1 with signal $2 (TERM) and waits for it, at most $3 seconds (10), then kills it.
live_stop() {
  local pid=$1 signal=${2:-TERM} seconds=${3:-10}
  kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
  kill -s "$signal" "$pid" 2>/dev/null || true
  for _ in $(seq $((seconds * 20))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
}

# Every process below process $1, children first.
live_descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    live_descendants "$child"
  done
}

# Ends every process started here, the last started first (nginx takes QUIT for a graceful end).
live_stop_all() {
  local i pid
  for ((i = ${#LIVE_PIDS[@]} - 1; i >= 0; --i)); do
    pid=${LIVE_PIDS[$i]}
    if [ "$pid" = "${LIVE_NGINX_PID:-}" ]; then live_stop "$pid" QUIT; else live_stop "$pid"; fi
  done
  LIVE_PIDS=()
}
