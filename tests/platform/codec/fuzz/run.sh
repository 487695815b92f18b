#!/bin/sh
# Builds the encoder-file reader's fuzz target with clang's libFuzzer and runs it for a bounded time
# (FUZZ_SECONDS, 60 by default). Exits non-zero when it finds a problem or cannot be built.
# Not part of CI. Usage: tests/platform/codec/fuzz/run.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
out=${1:-$root/build/fuzz-codec}
seconds=${FUZZ_SECONDS:-60}
cxx=${CXX_FUZZ:-clang++-14}

command -v "$cxx" >/dev/null || { echo "$cxx is missing: install the Debian package clang-14" >&2; exit 1; }
mkdir -p "$out/corpus"

# shellcheck disable=SC2046
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root/src" \
    $(pkg-config --cflags Qt6Core) -fPIC "$here/EncoderSettingsFuzzer.cpp" "$root/src/platform/codec/EncoderSettings.cpp" \
    "$root/src/Control/DebugArg.cpp" "$root/src/Control/DebugLog.cpp" "$root/src/Control/MsgHandler.cpp" \
    "$root/src/Control/GuiThread.cpp" "$root/src/Control/Mutex.cpp" "$root/src/Control/SystemUtils.cpp" \
    $(pkg-config --libs Qt6Core) -lpthread -o "$out/EncoderSettingsFuzzer"

cp "$root"/resources/v4enc_*.cfg "$out/corpus/"
printf 'svc.layer[2].kbps = 300\n-rc.kbps 99999999999\n;x\nspeed.p=-4 // c\n' > "$out/corpus/edges"
echo "running EncoderSettingsFuzzer for $seconds s"
(cd "$out" && ./EncoderSettingsFuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=1 -print_final_stats=1 corpus >"$out/EncoderSettingsFuzzer.log" 2>&1) || {
    echo "EncoderSettingsFuzzer found a problem, see $out/EncoderSettingsFuzzer.log" >&2
    tail -40 "$out/EncoderSettingsFuzzer.log" >&2
    exit 1
}
grep -E "stat::number_of_executed_units|Done" "$out/EncoderSettingsFuzzer.log" | head -2
