#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests built by g++, then again built by clang
# under AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target for a few seconds
# (the fuzz targets are linked in the clang build, from the same libraries). Prints CTest's
# summaries and what each build cost (scripts/build-cost.sh). docs/test-cost.md has the figures.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh --test

# The compiler cache serves every checkout on this machine: paths below the checkout are hashed
# relative to the build folder, and the build folder itself is left out of the hash, so a fresh
# clone in another folder reuses what a developer's build of the same sources stored.
export CCACHE_BASEDIR="$(pwd -P)"
export CCACHE_NOHASHDIR=1

# The leak checker runs as a test program exits: it stops the program's threads and scans their
# memory from a thread of its own. Once in a long while that scanning thread itself crashes
# ("Tracer caught signal") after every test of the program passed: the checker failed, not the
# program. When each failed program failed that way, and only then, those programs run once
# more (the checker with them) and must pass.
rerun_after_checker_crash() {
    local testing="build/$1/Testing/Temporary"
    local failed crashed traced
    failed=$(grep -c . "$testing/LastTestsFailed.log" 2>/dev/null || true)
    crashed=$(grep -c "LeakSanitizer has encountered a fatal error" "$testing/LastTest.log" 2>/dev/null || true)
    traced=$(grep -c "Tracer caught signal" "$testing/LastTest.log" 2>/dev/null || true)
    if [ "${failed:-0}" -eq 0 ] || [ "$failed" -ne "${crashed:-0}" ] || [ "$failed" -ne "${traced:-0}" ]; then
        return 1
    fi
    echo "== $1: the leak checker's own thread crashed in $failed program(s) whose tests passed; running them once more"
    ctest --preset "$1" -j "$jobs" --rerun-failed --output-on-failure
}

jobs=$(nproc)
for preset in ci-gcc ci-clang; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    # The step log then holds this run's compiles and links only.
    rm -f "build/$preset/step-cpu.log"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs" || rerun_after_checker_crash "$preset"
done

./scripts/fuzz.sh "${OV_FUZZ_SECONDS:-5}"
./scripts/build-cost.sh --top 5 build/ci-gcc build/ci-clang
