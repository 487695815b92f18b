#!/bin/sh
# Builds the service-answer fuzz target with clang's libFuzzer and runs it for a bounded time
# (FUZZ_SECONDS, 60 by default). Exits non-zero when it finds a crash or cannot be built.
# Not part of CI. Usage: tests/gui/account/fuzz/run.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
out=${1:-$root/build/fuzz-account}
. "$root/tests/support/fuzz/libfuzzer.sh"

flags="$fuzz_flags"
flags="$flags $(pkg-config --cflags Qt6Core pugixml)"
libs="$(pkg-config --libs Qt6Core pugixml) -lpthread"
echo "building ServiceAnswersFuzzer"
# shellcheck disable=SC2086
$cxx $flags "$here/ServiceAnswersFuzzer.cpp" "$root/src/gui/account/service/ServiceAnswers.cpp" \
    "$root"/src/Control/*.cpp $libs -o "$out/ServiceAnswersFuzzer"

printf '%s' '<return>true</return>' > "$out/corpus/login"
printf '%s' '<return>&lt;channels totalNumberOfChannels="1"&gt;&lt;channel id="1" shortName="a" fullName="A&amp;B" isOwner="true" role="owner" isPro="false"/&gt;&lt;/channels&gt;</return>' \
    > "$out/corpus/channels"
fuzz_run ServiceAnswersFuzzer corpus 8192 10
