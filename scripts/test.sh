#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a few seconds. Prints CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --test

jobs=$(nproc)
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"

./scripts/fuzz.sh "${OV_FUZZ_SECONDS:-5}"
