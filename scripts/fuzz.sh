#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) and runs each for the given number
# of seconds (default 5) from a seed corpus written by our own writers.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-5}"

if ! ls fuzz/fuzz_*.cpp >/dev/null 2>&1; then
    echo "fuzz: no fuzz targets yet"
    exit 0
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

out=build/fuzz
rm -rf "$out/corpus" && mkdir -p "$out/corpus"
[ -x "$out/fuzz/fuzz_seeds" ] && "$out/fuzz/fuzz_seeds" "$out/corpus"

failed=0
for bin in "$out"/fuzz/fuzz_*; do
    name=$(basename "$bin")
    [ "$name" = fuzz_seeds ] && continue
    mkdir -p "$out/corpus/$name"
    if "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
        "$out/corpus/$name" >"$out/$name.log" 2>&1; then
        echo "fuzz: $name passed ($seconds s)"
    else
        echo "fuzz: $name FAILED; its log:"; tail -n 40 "$out/$name.log"
        failed=1
    fi
done
exit $failed
