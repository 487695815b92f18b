#!/usr/bin/env bash
# Builds the receiving-side fuzz target with clang (libFuzzer + AddressSanitizer + UBSan) and runs
# it for a bounded time. Usage: tests/RTMP/fuzz/run_fuzzer.sh [seconds, default 120]
# Exits non-zero when the fuzzer finds a crash, a leak, undefined behaviour or a hang.
set -euo pipefail
seconds="${1:-120}"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz}"
mkdir -p "$out/corpus"

command -v clang++ >/dev/null || { echo "run_fuzzer: clang++ is missing: install the Debian package clang"; exit 2; }

rtmp_sources=(FlashField FlashFieldArrayField FlashFieldArrayNamedField FlashFieldBoolean FlashFieldECMAarray
  FlashFieldNamedField FlashFieldNumber FlashFieldString FlashStrictArrayField RtmpArrayPacket RtmpChunkReader
  RtmpIoStream RtmpPacketObject RtmpPacketObjectAcknowledgement RtmpPacketObjectAcknowledgementWindowSize
  RtmpPacketObjectChunkSize RtmpPacketObjectObjects RtmpPacketObjectRaw RtmpPacketSharedObjects)
control_sources=(DebugArg DebugLog MsgHandler GuiThread Mutex SystemUtils)
files=()
for s in "${rtmp_sources[@]}"; do files+=("$root/src/RTMP/$s.cpp"); done
for s in "${control_sources[@]}"; do files+=("$root/src/Control/$s.cpp"); done

# shellcheck disable=SC2046
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" $(pkg-config --cflags Qt6Core) -fPIC \
  "$root/tests/RTMP/fuzz/RtmpReceiveFuzzer.cpp" "${files[@]}" \
  $(pkg-config --libs Qt6Core) -lpthread -o "$out/RtmpReceiveFuzzer"

# Seeds: a few well-formed server messages.
printf '\x00\x02\x00\x00\x00\x00\x00\x04\x01\x00\x00\x00\x00\x00\x00\x10\x00' > "$out/corpus/chunk_size"
printf '\x00\x03\x00\x00\x00\x00\x00\x14\x14\x00\x00\x00\x00\x02\x00\x07_result\x00\x3f\xf0\x00\x00\x00\x00\x00\x00\x05' \
  > "$out/corpus/result"
# and hostile ones: long messages announced on many chunk streams, control message floods.
cp "$root/tests/RTMP/fuzz/seeds/"* "$out/corpus/"

"$out/RtmpReceiveFuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -close_fd_mask=1 "$out/corpus"
