# Shared steps of the libFuzzer run scripts; sourced, not run. The sourcing script sets `root`
# (the repository) and `out` (its build folder) first. Gives `seconds` (FUZZ_SECONDS, 60 by
# default), `cxx` (CXX_FUZZ, clang++-14 by default) and `fuzz_flags` (the sanitizer flags with the
# source folder on the include path), and makes "$out/corpus".

seconds=${FUZZ_SECONDS:-60}
cxx=${CXX_FUZZ:-clang++-14}
command -v "$cxx" >/dev/null || { echo "$cxx is missing: install the Debian package clang-14" >&2; exit 1; }
mkdir -p "$out/corpus"
fuzz_flags="-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root/src -fPIC"

# fuzz_run NAME CORPUS MAX_LEN TIMEOUT [more libFuzzer flags]: runs "$out/NAME" for `seconds` over
# "$out/CORPUS", its log in "$out/NAME.log". Returns non-zero, with the log's tail, on a finding.
fuzz_run() {
    name=$1
    corpus=$2
    max_len=$3
    timeout=$4
    shift 4
    echo "running $name for $seconds s"
    (cd "$out" && "./$name" -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" -rss_limit_mb=2048 \
        -print_final_stats=1 "$@" "$corpus" >"$out/$name.log" 2>&1) || {
        echo "$name found a problem, see $out/$name.log" >&2
        tail -40 "$out/$name.log" >&2
        return 1
    }
    grep -E "stat::number_of_executed_units|Done" "$out/$name.log" | head -2
}
