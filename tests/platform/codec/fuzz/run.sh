#!/bin/sh
# Builds the encoder-file reader's fuzz target with clang's libFuzzer and runs it for a bounded time
# (FUZZ_SECONDS, 60 by default). Exits non-zero when it finds a problem or cannot be built.
# Not part of CI. Usage: tests/platform/codec/fuzz/run.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
out=${1:-$root/build/fuzz-codec}
. "$root/tests/support/fuzz/libfuzzer.sh"

# shellcheck disable=SC2046,SC2086
fuzz_build EncoderSettingsFuzzer

cp "$root"/resources/v4enc_*.cfg "$out/corpus/"
printf 'svc.layer[2].kbps = 300\n-rc.kbps 99999999999\n;x\nspeed.p=-4 // c\n' > "$out/corpus/edges"
fuzz_run EncoderSettingsFuzzer corpus 4096 10 -close_fd_mask=1
