#!/bin/sh
# Builds the capture-buffer fuzz target with clang's libFuzzer and runs it for a bounded time
# (FUZZ_SECONDS, 60 by default). Exits non-zero when it finds a crash or cannot be built.
# Not part of CI. Usage: tests/platform/videocapture/fuzz/run.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
out=${1:-$root/build/fuzz-videocapture}
. "$root/tests/support/fuzz/libfuzzer.sh"

fuzz_build CaptureBufferFuzzer

printf '\001\000\240\000\170\000\000\005\000\000\000\000\000\000\000\000\001\000\003\000\000\000\001\000\000\000\000\000\000\000\000\000\000\000\001\000' \
    > "$out/corpus/yuyv"
if command -v ffmpeg >/dev/null; then
    ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=64x48 -frames:v 1 -c:v mjpeg -f mjpeg "$out/still.jpg"
    { printf '\000\037\060'; cat "$out/still.jpg"; } > "$out/corpus/jpeg"
fi
fuzz_run CaptureBufferFuzzer corpus 65536 20
