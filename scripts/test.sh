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

jobs=$(nproc)
for preset in ci-gcc ci-clang; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    # The step log then holds this run's compiles and links only.
    rm -f "build/$preset/step-cpu.log"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

./scripts/fuzz.sh "${OV_FUZZ_SECONDS:-5}"
./scripts/build-cost.sh --top 5 build/ci-gcc build/ci-clang
