#!/bin/sh
# Builds the capture-buffer fuzz target with clang's libFuzzer and runs it for a bounded time
# (FUZZ_SECONDS, 60 by default). Exits non-zero when it finds a crash or cannot be built.
# Not part of CI. Usage: tests/platform/videocapture/fuzz/run.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
out=${1:-$root/build/fuzz-videocapture}
seconds=${FUZZ_SECONDS:-60}
cxx=${CXX_FUZZ:-clang++-14}

command -v "$cxx" >/dev/null || { echo "$cxx is missing: install the Debian package clang-14" >&2; exit 1; }
mkdir -p "$out/corpus"

flags="-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root/src"
flags="$flags $(pkg-config --cflags Qt6Core libavcodec libavutil) -fPIC"
libs="$(pkg-config --libs Qt6Core libavcodec libavutil) -lpthread"
echo "building CaptureBufferFuzzer"
# shellcheck disable=SC2086
$cxx $flags "$here/CaptureBufferFuzzer.cpp" "$root/src/platform/videocapture/V4l2Camera.cpp" \
    "$root/src/platform/videocapture/MjpegDecoder.cpp" "$root"/src/Control/*.cpp $libs -o "$out/CaptureBufferFuzzer"

# Seeds: a YUYV stream of two whole buffers, and a motion-JPEG picture made by ffmpeg.
printf '\001\000\240\000\170\000\000\005\000\000\000\000\000\000\000\000\001\000\003\000\000\000\001\000\000\000\000\000\000\000\000\000\000\000\001\000' \
    > "$out/corpus/yuyv"
if command -v ffmpeg >/dev/null; then
    ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=64x48 -frames:v 1 -c:v mjpeg -f mjpeg "$out/still.jpg"
    { printf '\000\037\060'; cat "$out/still.jpg"; } > "$out/corpus/jpeg"
fi
echo "running CaptureBufferFuzzer for $seconds s"
(cd "$out" && ./CaptureBufferFuzzer -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 corpus >"$out/CaptureBufferFuzzer.log" 2>&1) || {
    echo "CaptureBufferFuzzer found a problem, see $out/CaptureBufferFuzzer.log" >&2
    tail -40 "$out/CaptureBufferFuzzer.log" >&2
    exit 1
}
grep -E "stat::number_of_executed_units|Done" "$out/CaptureBufferFuzzer.log" | head -2
