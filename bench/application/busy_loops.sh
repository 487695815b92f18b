# Busy loops for the benchmarks run on a loaded machine. Sourced; the caller runs under taskset.
#   busy_cores             the cores this shell may run on, one a line
#   busy_start LOOPS       LOOPS loops (`while :; do :; done`) pinned to each of those cores
#   busy_stop              ends the loops busy_start started (safe to call twice)
BUSY_PIDS=()

busy_cores() {
  taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
    awk -F- '{ if (NF == 2) for (c = $1; c <= $2; ++c) print c; else print $1 }'
}

busy_start() {
  local core
  for core in $(busy_cores); do
    for _ in $(seq "$1"); do
      taskset -c "$core" sh -c 'while :; do :; done' &
      BUSY_PIDS+=("$!")
    done
  done
}

busy_stop() {
  local pid
  for pid in "${BUSY_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${BUSY_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  BUSY_PIDS=()
}
