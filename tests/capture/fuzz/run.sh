#!/bin/sh
# Builds the media-type fuzz target with clang's libFuzzer and runs it for a bounded time
# (FUZZ_SECONDS, 60 by default). Exits non-zero when it finds a crash or cannot be built.
# Not part of CI. Usage: tests/capture/fuzz/run.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${1:-$root/build/fuzz-capture}
. "$root/tests/support/fuzz/libfuzzer.sh"

fuzz_build MediaTypeFuzzer

printf '%s' ' GenericMediaType:Name=640x480p%2030.00fps:Format=ON2:Width=640:Height=480:TicksPerFrame=1000:TicksPerSec=30000:Interlaced=0:Has3D=0' \
    > "$out/corpus/chunk"
printf '%s' '12147483647' > "$out/corpus/number"
fuzz_run MediaTypeFuzzer corpus 4096 10
