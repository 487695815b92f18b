#!/bin/sh
# Builds the card devices' configuration fuzz target (DeckLink card, streaming box, media-library device) with clang's libFuzzer and runs it for a bounded time
# (FUZZ_SECONDS, 60 by default). Exits non-zero when it finds a crash or cannot be built.
# Not part of CI. Usage: tests/CaptureBlackMagic/fuzz/run.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${1:-$root/build/fuzz-cards}
. "$root/tests/support/fuzz/libfuzzer.sh"

flags="$fuzz_flags"
flags="$flags $(pkg-config --cflags Qt6Core Qt6Gui pugixml libavcodec libavutil)"
libs="$(pkg-config --libs Qt6Core Qt6Gui pugixml libavcodec libavutil) -lpthread"
sources="$root/src/CaptureBlackMagic/BlackMagic*.cpp $root/src/CaptureBlackMagic/DeckLinkInputCallback.cpp
  $root/src/CaptureBlackMagic/MMedia*.cpp $root/src/platform/cards/SimulatedMediaLibrary.cpp
  $root/src/platform/cards/CardDriver.cpp $root/src/platform/cards/SimulatedCardDriver.cpp
  $root/src/platform/cards/SimulatedCardScenario.cpp $root/src/platform/cards/SimulatedDeckLink.cpp
  $root/src/platform/cards/SimulatedStreaming.cpp
  $root/src/capture/DeviceCallbackHandler*.cpp $root/src/capture/CardDeviceSource.cpp $root/src/tools/CComPtr.cpp
  $root/src/h264vsofts/H264vSoftsDecoder.cpp $root/src/h264vsofts/AacVsoftDecoder.cpp
  $root/src/platform/codec/H264Decoder.cpp $root/src/platform/codec/AacDecoder.cpp
  $root/src/utils/*.cpp $root/src/settings/*.cpp $root/src/Control/*.cpp"
echo "building CardConfigFuzzer"
# shellcheck disable=SC2086
$cxx $flags "$here/CardConfigFuzzer.cpp" $sources $libs -o "$out/CardConfigFuzzer"

printf '%s' 'BlackMagicDeviceConfig:VideoConnection=HDMI:AudioConnection=Embedded:DisplayMode=HD1080i@25:PixelFormat=UYVY:VideoInputFlags=Default' \
    > "$out/corpus/card"
printf '%s' 'BlackMagicDeviceConfig:DisplayMode=HD%40:VideoInputFlags=3D' > "$out/corpus/escaped"
printf '%s' 'BlackMagicStreaming' > "$out/corpus/box"
printf '%s' 'CaptureDeviceConfig:MediaInputIndex=0:MediaStdIndex=1:AudioSrcIndex=1' > "$out/corpus/media"
printf '%s' 'CaptureDeviceConfig:MediaInputIndex=1:MediaStdIndex=0:AudioSrcIndex=' > "$out/corpus/media-silent"
fuzz_run CardConfigFuzzer corpus 4096 10
