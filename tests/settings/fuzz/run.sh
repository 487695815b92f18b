#!/bin/sh
# Builds the settings fuzz targets with clang's libFuzzer and runs each for a bounded time
# (FUZZ_SECONDS, 60 by default). Exits non-zero when a target finds a crash or cannot be built.
# Not part of CI. Usage: tests/settings/fuzz/run.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${1:-$root/build/fuzz-settings}
. "$root/tests/support/fuzz/libfuzzer.sh"

run() {
    mkdir -p "$out/corpus-$1"
    [ -n "$2" ] && printf '%s' "$2" > "$out/corpus-$1/seed"
    fuzz_run "$1" "corpus-$1" 4096 10
}

fuzz_build XmlChunkFuzzer Base64Fuzzer SettingsLoaderFuzzer

status=0
run XmlChunkFuzzer 'GenericMediaType:Width=720:Name=a%3ab%20c' || status=1
run Base64Fuzzer 'YWJjYQ==*-8=' || status=1
run SettingsLoaderFuzzer '<?xml version="1.0"?><settings><version>20.2.39</version><global><a>1</a><cam_settings><cam><id>x</id><config>T:a=1</config></cam></cam_settings></global></settings>' || status=1
exit $status
