#!/usr/bin/env bash
# Builds the receiving-side fuzz target with clang (libFuzzer + AddressSanitizer + UBSan) and runs
# it for a bounded time. Usage: tests/RTMP/fuzz/run_fuzzer.sh [seconds, default 120]
# Exits non-zero when the fuzzer finds a crash, a leak, undefined behaviour or a hang.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz-rtmp}"
FUZZ_SECONDS="${1:-120}"
. "$root/tests/support/fuzz/libfuzzer.sh"
fuzz_build RtmpReceiveFuzzer

# Seeds: a few well-formed server messages.
printf '\x00\x02\x00\x00\x00\x00\x00\x04\x01\x00\x00\x00\x00\x00\x00\x10\x00' > "$out/corpus/chunk_size"
printf '\x00\x03\x00\x00\x00\x00\x00\x14\x14\x00\x00\x00\x00\x02\x00\x07_result\x00\x3f\xf0\x00\x00\x00\x00\x00\x00\x05' \
  > "$out/corpus/result"
# and hostile ones: long messages announced on many chunk streams, control message floods.
cp "$root/tests/RTMP/fuzz/seeds/"* "$out/corpus/"

"$out/RtmpReceiveFuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -close_fd_mask=1 "$out/corpus"
