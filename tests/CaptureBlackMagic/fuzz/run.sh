#!/bin/sh
# Builds the card devices' configuration fuzz target (DeckLink card, streaming box, media-library device) with clang's libFuzzer and runs it for a bounded time
# (FUZZ_SECONDS, 60 by default). Exits non-zero when it finds a crash or cannot be built.
# Not part of CI. Usage: tests/CaptureBlackMagic/fuzz/run.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${1:-$root/build/fuzz-cards}
. "$root/tests/support/fuzz/libfuzzer.sh"

fuzz_build CardConfigFuzzer

printf '%s' 'BlackMagicDeviceConfig:VideoConnection=HDMI:AudioConnection=Embedded:DisplayMode=HD1080i@25:PixelFormat=UYVY:VideoInputFlags=Default' \
    > "$out/corpus/card"
printf '%s' 'BlackMagicDeviceConfig:DisplayMode=HD%40:VideoInputFlags=3D' > "$out/corpus/escaped"
printf '%s' 'BlackMagicStreaming' > "$out/corpus/box"
printf '%s' 'CaptureDeviceConfig:MediaInputIndex=0:MediaStdIndex=1:AudioSrcIndex=1' > "$out/corpus/media"
printf '%s' 'CaptureDeviceConfig:MediaInputIndex=1:MediaStdIndex=0:AudioSrcIndex=' > "$out/corpus/media-silent"
fuzz_run CardConfigFuzzer corpus 4096 10
