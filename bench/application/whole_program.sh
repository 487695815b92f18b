# Shared by the whole-program benchmarks: the live build of the program (the release build with
# the test hooks, as scripts/run --live uses), nginx on a free port, a resources folder.
# Sourced; sets BENCH_DIR, BENCH_PORT and PROGRAM.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/support/live/live.sh"

bench_setup() {
  (cd "$root" && cmake --preset live >/dev/null &&
    cmake --build --preset live -j "${OSTRIVANE_JOBS:-$(nproc)}" --target ostrivane mp4_merge >/dev/null)
  PROGRAM=$root/build/live/src/application/ostrivane
  BENCH_DIR=$(mktemp -d "${TMPDIR:-/tmp}/ostrivane-bench.XXXXXX")
  trap 'live_stop_all; rm -rf "$BENCH_DIR"' EXIT
  BENCH_PORT=$(live_free_port 0)
  # Recording off on both sides unless asked for: nginx only relays.
  live_start_nginx "$BENCH_DIR/nginx" "$BENCH_PORT" "${BENCH_NGINX_RECORD:-off}"
  live_start_standin "$BENCH_DIR/standin"
  [ -n "${DISPLAY:-}" ] || live_start_xvfb "$BENCH_DIR/x"
}

# User + system CPU seconds of process $1 so far.
bench_cpu_seconds() {
  awk -v tick="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / tick }' "/proc/$1/stat"
}

# Resident set size (KiB) and open descriptors of process $1.
bench_rss_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }
bench_fds() { ls "/proc/$1/fd" | wc -l; }
