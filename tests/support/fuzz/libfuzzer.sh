# Shared steps of the libFuzzer run scripts; sourced, not run. The sourcing script sets `root`
# (the repository) and `out` (its working folder: corpora, logs) first. Gives `seconds`
# (FUZZ_SECONDS, 60 by default) and makes "$out/corpus".
#
# The targets are built by CMake with the fuzz preset (clang 14, libFuzzer, AddressSanitizer and
# UBSan) into build/fuzz, linked with the same libraries as the program, so a file a library
# gains is always there.

seconds=${FUZZ_SECONDS:-60}
command -v clang++-14 >/dev/null || { echo "clang++-14 is missing: install the Debian package clang-14" >&2; exit 1; }
mkdir -p "$out/corpus"

# fuzz_build NAME...: builds the named fuzz targets and links each into "$out".
fuzz_build() {
    echo "building $*"
    (cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target "$@" >"$out/build.log" 2>&1) || {
        echo "the fuzz targets $* did not build, see $out/build.log" >&2
        tail -40 "$out/build.log" >&2
        return 1
    }
    for name in "$@"; do
        ln -sf "$(find "$root/build/fuzz/tests" -type f -name "$name" -perm -u+x | head -1)" "$out/$name"
    done
}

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
