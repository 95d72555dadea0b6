#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests built by g++, then again built by clang
# under AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target for a few seconds.
# Prints CTest's summaries.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --test

jobs=$(nproc)
for preset in ci-gcc ci-clang; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

./scripts/fuzz.sh "${OV_FUZZ_SECONDS:-5}"
