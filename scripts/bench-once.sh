#!/usr/bin/env bash
# Runs every benchmark of the release build once, briefly, so that a benchmark that no longer
# runs (one whose level changed under it, one that skips with an error) fails the run instead of
# rotting unseen. The figures of so short a run mean nothing; scripts/test.sh runs this after the
# release build's tests. Exits non-zero when the program fails or any benchmark reports an error.
#   OV_BENCH_PROGRAM: the program (default build/release/bench/bench_all).
set -euo pipefail
cd "$(dirname "$0")/.."
program="${OV_BENCH_PROGRAM:-build/release/bench/bench_all}"
out="$(dirname "$program")/bench-once.json"

if [ ! -x "$program" ]; then
    echo "bench-once: $program is not built" >&2
    exit 1
fi
# A minimum time this short stops each benchmark after its first run; the ones that fix their
# own count of iterations run that count.
log="$(dirname "$program")/bench-once.log"
if ! "$program" --benchmark_min_time=0.000001 --benchmark_out="$out" --benchmark_out_format=json \
    --benchmark_format=console >"$log" 2>&1; then
    cat "$log" >&2
    echo "bench-once: $program failed" >&2
    exit 1
fi
failed=$(grep -c '"error_occurred": true' "$out" || true)
ran=$(grep -c '"run_name":' "$out" || true)
if [ "$failed" -ne 0 ]; then
    echo "bench-once: $failed of $ran benchmarks reported an error:" >&2
    # Each failed entry's name and message.
    grep -B12 -A1 '"error_occurred": true' "$out" | grep -E '"name"|"error_message"' >&2
    exit 1
fi
echo "bench-once: $ran benchmarks ran once, none reported an error"
