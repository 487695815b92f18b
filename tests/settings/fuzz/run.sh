#!/bin/sh
# Builds the settings fuzz targets with clang's libFuzzer and runs each for a bounded time
# (FUZZ_SECONDS, 60 by default). Exits non-zero when a target finds a crash or cannot be built.
# Not part of CI. Usage: tests/settings/fuzz/run.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${1:-$root/build/fuzz-settings}
seconds=${FUZZ_SECONDS:-60}
cxx=${CXX_FUZZ:-clang++-14}

command -v "$cxx" >/dev/null || { echo "$cxx is missing: install the Debian package clang-14" >&2; exit 1; }
mkdir -p "$out"

flags="-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root/src"
flags="$flags $(pkg-config --cflags Qt6Core pugixml) -fPIC"
libs="$(pkg-config --libs Qt6Core pugixml) -lpthread"
settings_sources="$root/src/settings/*.cpp"
control_sources="$root/src/Control/*.cpp"

build() {
    name=$1
    echo "building $name"
    # shellcheck disable=SC2086
    $cxx $flags "$here/$name.cpp" $settings_sources $control_sources $libs -o "$out/$name"
}

run() {
    name=$1
    mkdir -p "$out/corpus-$name"
    seed=$2
    [ -n "$seed" ] && printf '%s' "$seed" > "$out/corpus-$name/seed"
    echo "running $name for $seconds s"
    (cd "$out" && "./$name" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "corpus-$name" >"$out/$name.log" 2>&1) || {
        echo "$name found a problem, see $out/$name.log" >&2
        tail -40 "$out/$name.log" >&2
        return 1
    }
    grep -E "stat::number_of_executed_units|Done" "$out/$name.log" | head -2
}

build XmlChunkFuzzer
build Base64Fuzzer
build SettingsLoaderFuzzer

status=0
run XmlChunkFuzzer 'GenericMediaType:Width=720:Name=a%3ab%20c' || status=1
run Base64Fuzzer 'YWJjYQ==*-8=' || status=1
run SettingsLoaderFuzzer '<?xml version="1.0"?><settings><version>20.2.39</version><global><a>1</a><cam_settings><cam><id>x</id><config>T:a=1</config></cam></cam_settings></global></settings>' || status=1
exit $status
