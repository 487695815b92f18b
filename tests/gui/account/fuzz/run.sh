#!/bin/sh
# Builds the service-answer and stored-cookie fuzz targets with clang's libFuzzer and runs it for a bounded time
# (FUZZ_SECONDS, 60 by default). Exits non-zero when it finds a crash or cannot be built.
# Not part of CI. Usage: tests/gui/account/fuzz/run.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
out=${1:-$root/build/fuzz-account}
seconds=${FUZZ_SECONDS:-60}
cxx=${CXX_FUZZ:-clang++-14}

command -v "$cxx" >/dev/null || { echo "$cxx is missing: install the Debian package clang-14" >&2; exit 1; }
mkdir -p "$out/corpus"

flags="-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root/src"
flags="$flags $(pkg-config --cflags Qt6Core pugixml) -fPIC"
libs="$(pkg-config --libs Qt6Core pugixml) -lpthread"
echo "building ServiceAnswersFuzzer"
# shellcheck disable=SC2086
$cxx $flags "$here/ServiceAnswersFuzzer.cpp" "$root/src/gui/account/service/ServiceAnswers.cpp" \
    "$root"/src/Control/*.cpp $libs -o "$out/ServiceAnswersFuzzer"

printf '%s' '<return>true</return>' > "$out/corpus/login"
printf '%s' '<return>&lt;channels totalNumberOfChannels="1"&gt;&lt;channel id="1" shortName="a" fullName="A&amp;B" isOwner="true" role="owner" isPro="false"/&gt;&lt;/channels&gt;</return>' \
    > "$out/corpus/channels"
echo "running ServiceAnswersFuzzer for $seconds s"
(cd "$out" && ./ServiceAnswersFuzzer -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 corpus >"$out/ServiceAnswersFuzzer.log" 2>&1) || {
    echo "ServiceAnswersFuzzer found a problem, see $out/ServiceAnswersFuzzer.log" >&2
    tail -40 "$out/ServiceAnswersFuzzer.log" >&2
    exit 1
}
grep -E "stat::number_of_executed_units|Done" "$out/ServiceAnswersFuzzer.log" | head -2

flags="$flags $(pkg-config --cflags Qt6Network)"
libs="$(pkg-config --libs Qt6Network) $libs"
echo "building CookieStreamFuzzer"
# shellcheck disable=SC2086
$cxx $flags "$here/CookieStreamFuzzer.cpp" "$root/src/gui/account/CookieStream.cpp" \
    "$root"/src/Control/*.cpp $libs -o "$out/CookieStreamFuzzer"
mkdir -p "$out/cookie-corpus"
printf '\000\000\000\027\000\000\000\001\000\000\000\003a=b' > "$out/cookie-corpus/one"
echo "running CookieStreamFuzzer for $seconds s"
(cd "$out" && ./CookieStreamFuzzer -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 cookie-corpus >"$out/CookieStreamFuzzer.log" 2>&1) || {
    echo "CookieStreamFuzzer found a problem, see $out/CookieStreamFuzzer.log" >&2
    tail -40 "$out/CookieStreamFuzzer.log" >&2
    exit 1
}
grep -E "stat::number_of_executed_units|Done" "$out/CookieStreamFuzzer.log" | head -2
