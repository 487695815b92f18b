#!/bin/sh
# Builds the service-answer and stored-cookie fuzz targets with clang's libFuzzer and runs each for a
# bounded time (FUZZ_SECONDS, 60 by default). Exits non-zero when it finds a crash or cannot be built.
# Not part of CI. Usage: tests/gui/account/fuzz/run.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
out=${1:-$root/build/fuzz-account}
. "$root/tests/support/fuzz/libfuzzer.sh"

fuzz_build ServiceAnswersFuzzer CookieStreamFuzzer

printf '%s' '<return>true</return>' > "$out/corpus/login"
printf '%s' '<return>&lt;channels totalNumberOfChannels="1"&gt;&lt;channel id="1" shortName="a" fullName="A&amp;B" isOwner="true" role="owner" isPro="false"/&gt;&lt;/channels&gt;</return>' \
    > "$out/corpus/channels"
fuzz_run ServiceAnswersFuzzer corpus 8192 10

mkdir -p "$out/cookie-corpus"
printf '\000\000\000\027\000\000\000\001\000\000\000\003a=b' > "$out/cookie-corpus/one"
fuzz_run CookieStreamFuzzer cookie-corpus 8192 10
