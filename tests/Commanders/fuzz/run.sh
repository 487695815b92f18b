#!/usr/bin/env bash
# Builds the rescaler fuzz target with clang (libFuzzer + AddressSanitizer + UBSan) and runs it for
# a bounded time. Usage: tests/Commanders/fuzz/run.sh [seconds, default 60]
# Exits non-zero when the fuzzer finds a crash, a leak, undefined behaviour or a hang.
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz}/Commanders"
mkdir -p "$out/corpus"

command -v clang++ >/dev/null || { echo "run.sh: clang++ is missing: install the Debian package clang"; exit 2; }

files=("$root/src/Commanders/RescalerCommander.cpp" "$root/src/Commanders/StageFrames.cpp")
files+=("$root"/src/Control/*.cpp "$root"/src/ImageProcessing/*.cpp "$root"/src/settings/*.cpp)

# shellcheck disable=SC2046
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" $(pkg-config --cflags Qt6Core pugixml) -fPIC \
  "$root/tests/Commanders/fuzz/RescalerFuzzer.cpp" "${files[@]}" \
  $(pkg-config --libs Qt6Core pugixml) -lpthread -o "$out/RescalerFuzzer"

# Seed: a 640 x 480 RGB32 camera frame into 640 x 360 with automatic crop.
printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x80\x02\x68\x01\x01\x01\x80\x02\xe0\x01\x02\x00\x00\x00' \
  > "$out/corpus/camera"

"$out/RescalerFuzzer" -max_total_time="$seconds" -max_len=256 -timeout=20 -rss_limit_mb=2048 \
  -close_fd_mask=1 "$out/corpus"
