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

bin=$PWD/build/$preset/fuzz
out=$PWD/build/$preset/fuzz-run
rm -rf "$out" && mkdir -p "$out/corpus"
[ -x "$bin/fuzz_seeds" ] && "$bin/fuzz_seeds" "$out/corpus"

# One fuzz target per core at a time; each writes its own log.
# libFuzzer stops once the whole seconds since its start exceed -max_total_time, so a limit of N
# runs a target for N + 1 seconds: the limit given is one less than the seconds wanted (a limit of
# 0 would mean no limit, so a run of 1 s runs 2).
# Each target runs from an empty folder of its own, with an empty temporary folder of its own
# (TMPDIR, where the targets' scratch folders go), and must leave both empty: a target that writes
# files where it runs, or leaves scratch files behind, fails. New names with the fuzzer's process
# id in the system's temporary folders fail too (a path built by hand instead of the scratch
# folder).
run_one() {
    local bin=$1 seconds=$2 out=$3
    local name limit pid status left before
    name=$(basename "$bin")
    limit=$((seconds > 1 ? seconds - 1 : 1))
    mkdir -p "$out/corpus/$name" "$out/work/$name" "$out/tmp/$name"
    before=$(ls -A /tmp /dev/shm 2>/dev/null | sort)
    (cd "$out/work/$name" && TMPDIR="$out/tmp/$name" exec "$bin" -max_total_time="$limit" \
        -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$out/$name-" \
        "$out/corpus/$name" >"$out/$name.log" 2>&1) &
    pid=$!
    status=0
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "fuzz: $name FAILED; its log:"; tail -n 40 "$out/$name.log"
        return 1
    fi
    left=$(ls -A "$out/work/$name"; ls -A "$out/tmp/$name";
        ls -A /tmp /dev/shm 2>/dev/null | sort | comm -13 <(echo "$before") - |
            grep -E "(^|[^0-9])$pid([^0-9]|$)" || true)
    if [ -n "$left" ]; then
        echo "fuzz: $name FAILED: it left files behind:"; echo "$left"
        return 1
    fi
    echo "fuzz: $name passed ($seconds s)"
}
export -f run_one

ls "$bin"/fuzz_* | grep -v '/fuzz_seeds$' |
    xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$out"
