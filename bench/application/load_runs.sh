#!/usr/bin/env bash
# The ci build's tests over and over on a busy machine (never in CI):
#   bench/application/load_runs.sh LOOPS RUNS REGEX [CTEST ARGUMENTS...]
# Puts LOOPS busy loops on each core the script may run on (start it under taskset: on 2 cores,
# `taskset -c 7,8 bench/application/load_runs.sh 2 10 'integration\.AvSync\.'`), then runs
# `ctest --preset ci -R REGEX -j 2 [CTEST ARGUMENTS...]` RUNS times, one after the other, on the build
# as it is (build it first: scripts/build ci; LOAD_BUILD=DIR runs the tests of another build folder
# of the ci preset instead). Prints a table: per test its runs, passes and failures and the first
# message of each failure; with more than LOAD_ROWS tests (30), only the tests that failed. Each
# run's output and JUnit file stay in LOAD_DIR (a new folder under TMPDIR by default).
set -euo pipefail
loops=${1:-}
runs=${2:-}
regex=${3:-}
[[ "$loops" =~ ^[0-9]+$ && "$runs" =~ ^[1-9][0-9]*$ && -n "$regex" ]] ||
  { echo "usage: load_runs.sh LOOPS RUNS REGEX [CTEST ARGUMENTS...]" >&2; exit 2; }
shift 3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/busy_loops.sh"
build=$(cd "$root" && realpath -m "${LOAD_BUILD:-build/ci}")
[ -d "$build" ] || { echo "no $build: run scripts/build ci first" >&2; exit 1; }
tests=(--preset ci)
[ -z "${LOAD_BUILD:-}" ] || tests=(--test-dir "$build" --output-on-failure)
dir=${LOAD_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/ostrivane-load.XXXXXX")}
mkdir -p "$dir"
trap busy_stop EXIT

cores=$(busy_cores | paste -sd,)
commit=$(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- src tests || echo ' (changed)')
busy_start "$loops"
for run in $(seq "$runs"); do
  started=$(date +%s)
  status=0
  (cd "$root" && ctest "${tests[@]}" -R "$regex" -j 2 "$@" --output-junit "$dir/run-$run.xml") \
    >"$dir/run-$run.log" 2>&1 || status=$?
  echo "run $run of $runs: $(tail -n 200 "$dir/run-$run.log" | grep -m1 'tests passed' || echo "ctest status $status"), $(($(date +%s) - started)) s"
done
busy_stop

echo
echo "commit $commit at the start, ${build#"$root"/}, cores $cores, $loops busy loops a core, $runs runs of -R '$regex' $*"
python3 "$here/load_runs.py" --rows "${LOAD_ROWS:-30}" "$dir"/run-*.xml
echo "runs: $dir"
