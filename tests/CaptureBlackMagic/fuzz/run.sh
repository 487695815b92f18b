#!/bin/sh
# Builds the DeckLink card configuration fuzz target with clang's libFuzzer and runs it for a bounded time
# (FUZZ_SECONDS, 60 by default). Exits non-zero when it finds a crash or cannot be built.
# Not part of CI. Usage: tests/CaptureBlackMagic/fuzz/run.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${1:-$root/build/fuzz-cards}
seconds=${FUZZ_SECONDS:-60}
cxx=${CXX_FUZZ:-clang++-14}

command -v "$cxx" >/dev/null || { echo "$cxx is missing: install the Debian package clang-14" >&2; exit 1; }
mkdir -p "$out/corpus"

flags="-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root/src"
flags="$flags $(pkg-config --cflags Qt6Core Qt6Gui pugixml libavcodec libavutil) -fPIC"
libs="$(pkg-config --libs Qt6Core Qt6Gui pugixml libavcodec libavutil) -lpthread"
sources="$root/src/CaptureBlackMagic/BlackMagic*.cpp $root/src/CaptureBlackMagic/DeckLinkInputCallback.cpp
  $root/src/platform/cards/CardDriver.cpp $root/src/platform/cards/SimulatedCardDriver.cpp
  $root/src/platform/cards/SimulatedCardScenario.cpp $root/src/platform/cards/SimulatedDeckLink.cpp
  $root/src/platform/cards/SimulatedStreaming.cpp
  $root/src/capture/DeviceCallbackHandler*.cpp $root/src/tools/CComPtr.cpp
  $root/src/h264vsofts/H264vSoftsDecoder.cpp $root/src/h264vsofts/AacVsoftDecoder.cpp
  $root/src/platform/codec/H264Decoder.cpp $root/src/platform/codec/AacDecoder.cpp
  $root/src/utils/*.cpp $root/src/settings/*.cpp $root/src/Control/*.cpp"
echo "building CardConfigFuzzer"
# shellcheck disable=SC2086
$cxx $flags "$here/CardConfigFuzzer.cpp" $sources $libs -o "$out/CardConfigFuzzer"

printf '%s' 'BlackMagicDeviceConfig:VideoConnection=HDMI:AudioConnection=Embedded:DisplayMode=HD1080i@25:PixelFormat=UYVY:VideoInputFlags=Default' \
    > "$out/corpus/card"
printf '%s' 'BlackMagicDeviceConfig:DisplayMode=HD%40:VideoInputFlags=3D' > "$out/corpus/escaped"
echo "running CardConfigFuzzer for $seconds s"
(cd "$out" && ./CardConfigFuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 corpus >"$out/CardConfigFuzzer.log" 2>&1) || {
    echo "CardConfigFuzzer found a problem, see $out/CardConfigFuzzer.log" >&2
    tail -40 "$out/CardConfigFuzzer.log" >&2
    exit 1
}
grep -E "stat::number_of_executed_units|Done" "$out/CardConfigFuzzer.log" | head -2
