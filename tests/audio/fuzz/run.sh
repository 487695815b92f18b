#!/usr/bin/env bash
# Builds the frame convertor fuzz target with clang (libFuzzer + AddressSanitizer + UBSan) and runs
# it for a bounded time. Usage: tests/audio/fuzz/run.sh [seconds, default 60]
# Exits non-zero when the fuzzer finds a crash, a leak, undefined behaviour or a hang.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz-audio}"
FUZZ_SECONDS="${1:-60}"
. "$root/tests/support/fuzz/libfuzzer.sh"
fuzz_build AudioFrameConvertorFuzzer StoredAudioSourceListFuzzer

printf '\x02\x03\x01\x00\x01\x02\x00\x00\x00\x02\x00\x00\x00\x44\xac\x00\x00\x00\x00\x00\x00\x00\x00\xf0\x3f\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x08\x00\x01\x00\x02\x00\x03\x00\x04\x00' \
  > "$out/corpus/stereo"
printf '\x02\x04\x00\x01\x01\x08\x00\x00\x00\x06\x00\x00\x00\x80\xbb\x00\x00\x00\x00\x00\x00\x00\x00\xe0\x3f\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x18\x00\x00\x00\x80\x3f\x00\x00\x80\xbf\x00\x00\xc0\x7f\x00\x00\x80\x7f\x00\x00\x00\x00\x00\x00\x00\x3f' \
  > "$out/corpus/surround"

"$out/AudioFrameConvertorFuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -close_fd_mask=1 "$out/corpus"

# The stored audio source list reader.
mkdir -p "$out/list-corpus"
printf '\x01\x00\x00\x00\x15\x00\x00\x00\x00\x01\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf0\x3f\x03\x00\x00\x00102' \
  > "$out/list-corpus/one"
"$out/StoredAudioSourceListFuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 "$out/list-corpus"
