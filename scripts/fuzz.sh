#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) and runs each for the given number
# of seconds (default 5) from a seed corpus written by our own writers.
# The targets come from the sanitizer test build (preset ci-clang, whose libraries carry the
# fuzzers' coverage hooks), so after scripts/test.sh's clang build there is nothing left to
# compile. OV_FUZZ_PRESET=fuzz builds them alone at -O1 instead, for longer runs.
# The targets are one program (fuzz/fuzzers); the build links fuzz/fuzz_<name> to it for each
# target, and the program runs the target it is started as.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-5}"
preset="${OV_FUZZ_PRESET:-ci-clang}"

if ! ls fuzz/fuzz_*.cpp >/dev/null 2>&1; then
    echo "fuzz: no fuzz targets yet"
    exit 0
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" --target fuzz_targets

bin=build/$preset/fuzz
out=build/$preset/fuzz-run
rm -rf "$out" && mkdir -p "$out/corpus"
[ -x "$bin/fuzz_seeds" ] && "$bin/fuzz_seeds" "$out/corpus"

# One fuzz target per core at a time; each writes its own log.
# libFuzzer stops once the whole seconds since its start exceed -max_total_time, so a limit of N
# runs a target for N + 1 seconds: the limit given is one less than the seconds wanted (a limit of
# 0 would mean no limit, so a run of 1 s runs 2).
run_one() {
    local bin=$1 seconds=$2 out=$3
    local name limit
    name=$(basename "$bin")
    limit=$((seconds > 1 ? seconds - 1 : 1))
    mkdir -p "$out/corpus/$name"
    if "$bin" -max_total_time="$limit" -rss_limit_mb=2048 -print_final_stats=0 \
        "$out/corpus/$name" >"$out/$name.log" 2>&1; then
        echo "fuzz: $name passed ($seconds s)"
    else
        echo "fuzz: $name FAILED; its log:"; tail -n 40 "$out/$name.log"
        return 1
    fi
}
export -f run_one

ls "$bin"/fuzz_* | grep -v '/fuzz_seeds$' |
    xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$out"
