#!/usr/bin/env bash
# Builds the rescaler fuzz target with clang (libFuzzer + AddressSanitizer + UBSan) and runs it for
# a bounded time. Usage: tests/Commanders/fuzz/run.sh [seconds, default 60]
# Exits non-zero when the fuzzer finds a crash, a leak, undefined behaviour or a hang.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz-commanders}"
FUZZ_SECONDS="${1:-60}"
. "$root/tests/support/fuzz/libfuzzer.sh"
fuzz_build RescalerFuzzer

printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x80\x02\x68\x01\x01\x01\x80\x02\xe0\x01\x02\x00\x00\x00' \
  > "$out/corpus/camera"

"$out/RescalerFuzzer" -max_total_time="$seconds" -max_len=256 -timeout=20 -rss_limit_mb=2048 \
  -close_fd_mask=1 "$out/corpus"
