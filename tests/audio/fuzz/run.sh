#!/usr/bin/env bash
# Builds the frame convertor fuzz target with clang (libFuzzer + AddressSanitizer + UBSan) and runs
# it for a bounded time. Usage: tests/audio/fuzz/run.sh [seconds, default 60]
# Exits non-zero when the fuzzer finds a crash, a leak, undefined behaviour or a hang.
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz}/audio"
mkdir -p "$out/corpus"

command -v clang++ >/dev/null || { echo "run.sh: clang++ is missing: install the Debian package clang"; exit 2; }

audio_sources=(AudioConvertChannels AudioConvertChannelsSse2 AudioConvertContext AudioConvertDither AudioConvertRate
  AudioConvertSampleFormat AudioConvertSampleFormatSse2 AudioConvertUvMeter AudioConvertUvMeterSse2
  AudioConvertVolume AudioConvertVolumeSse2 AudioFormat AudioFrameConvertor)
control_sources=(AudioFrame DebugArg DebugLog GuiThread MsgHandler Mutex Packet PacketMemoryAllocator RateLimitedLog
  SystemTime SystemUtils)
files=("$root/src/ImageProcessing/CpuFeatures.cpp")
for s in "${audio_sources[@]}"; do files+=("$root/src/audio/$s.cpp"); done
for s in "${control_sources[@]}"; do files+=("$root/src/Control/$s.cpp"); done

# shellcheck disable=SC2046
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" $(pkg-config --cflags Qt6Core) -fPIC \
  "$root/tests/audio/fuzz/AudioFrameConvertorFuzzer.cpp" "${files[@]}" \
  $(pkg-config --libs Qt6Core) -lpthread -o "$out/AudioFrameConvertorFuzzer"

# Seeds: a 16-bit stereo frame into a 16-bit stereo convertor, and 5.1 float into mono.
printf '\x02\x03\x01\x00\x01\x02\x00\x00\x00\x02\x00\x00\x00\x44\xac\x00\x00\x00\x00\x00\x00\x00\x00\xf0\x3f\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x08\x00\x01\x00\x02\x00\x03\x00\x04\x00' \
  > "$out/corpus/stereo"
printf '\x02\x04\x00\x01\x01\x08\x00\x00\x00\x06\x00\x00\x00\x80\xbb\x00\x00\x00\x00\x00\x00\x00\x00\xe0\x3f\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x18\x00\x00\x00\x80\x3f\x00\x00\x80\xbf\x00\x00\xc0\x7f\x00\x00\x80\x7f\x00\x00\x00\x00\x00\x00\x00\x3f' \
  > "$out/corpus/surround"

"$out/AudioFrameConvertorFuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -close_fd_mask=1 "$out/corpus"

# The stored audio source list reader.
settings_sources=(Base64 StringScrambler)
list_files=("$root/src/audio/StoredAudioSourceList.cpp")
for s in "${settings_sources[@]}"; do list_files+=("$root/src/settings/$s.cpp"); done
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root/src" \
  "$root/tests/audio/fuzz/StoredAudioSourceListFuzzer.cpp" "${list_files[@]}" -o "$out/StoredAudioSourceListFuzzer"
mkdir -p "$out/list-corpus"
printf '\x01\x00\x00\x00\x15\x00\x00\x00\x00\x01\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf0\x3f\x03\x00\x00\x00102' \
  > "$out/list-corpus/one"
"$out/StoredAudioSourceListFuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 "$out/list-corpus"
