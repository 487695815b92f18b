#!/bin/sh
# Builds the media-type fuzz target with clang's libFuzzer and runs it for a bounded time
# (FUZZ_SECONDS, 60 by default). Exits non-zero when it finds a crash or cannot be built.
# Not part of CI. Usage: tests/capture/fuzz/run.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${1:-$root/build/fuzz-capture}
seconds=${FUZZ_SECONDS:-60}
cxx=${CXX_FUZZ:-clang++-14}

command -v "$cxx" >/dev/null || { echo "$cxx is missing: install the Debian package clang-14" >&2; exit 1; }
mkdir -p "$out/corpus"

flags="-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root/src"
flags="$flags $(pkg-config --cflags Qt6Core pugixml) -fPIC"
libs="$(pkg-config --libs Qt6Core pugixml) -lpthread"
echo "building MediaTypeFuzzer"
# shellcheck disable=SC2086
$cxx $flags "$here/MediaTypeFuzzer.cpp" "$root/src/capture/GenericMediaType.cpp" "$root"/src/utils/*.cpp \
    "$root"/src/settings/*.cpp "$root"/src/Control/*.cpp $libs -o "$out/MediaTypeFuzzer"

printf '%s' ' GenericMediaType:Name=640x480p%2030.00fps:Format=ON2:Width=640:Height=480:TicksPerFrame=1000:TicksPerSec=30000:Interlaced=0:Has3D=0' \
    > "$out/corpus/chunk"
printf '%s' '12147483647' > "$out/corpus/number"
echo "running MediaTypeFuzzer for $seconds s"
(cd "$out" && ./MediaTypeFuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 corpus >"$out/MediaTypeFuzzer.log" 2>&1) || {
    echo "MediaTypeFuzzer found a problem, see $out/MediaTypeFuzzer.log" >&2
    tail -40 "$out/MediaTypeFuzzer.log" >&2
    exit 1
}
grep -E "stat::number_of_executed_units|Done" "$out/MediaTypeFuzzer.log" | head -2
