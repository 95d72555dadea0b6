#!/usr/bin/env bash
# Builds everything and runs every test, on the roads a user takes:
#   1. the release build, as the run command builds it (g++, -O2, every source compiled on its own,
#      no unity batches): every target, then every test program, then every benchmark once,
#      briefly, failing on any that reports an error (scripts/bench-once.sh, about 20 s), then the
#      run command's headless tour, whose pictures must be the README's (scripts/tour-pictures.sh);
#   2. the clang build under AddressSanitizer and UndefinedBehaviorSanitizer (unity batches), then
#      every test program again but the end-to-end one (whose roads the release build played) and
#      each fuzz target for a few seconds from its seeds.
# Prints CTest's summaries and what each build cost (scripts/build-cost.sh). docs/test-cost.md
# has the figures.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh --test

# The compiler cache serves every checkout on this machine: paths below the checkout are hashed
# relative to the build folder, and the build folder itself is left out of the hash, so a fresh
# clone in another folder reuses what a developer's build of the same sources stored.
export CCACHE_BASEDIR="$(pwd -P)"
export CCACHE_NOHASHDIR=1

# Both build trees take about 5 GB together (2.0 release, 2.8 under the sanitizers). A disk that
# fills half way through fails a link with an I/O error that names no cause, so the shortfall is
# said before anything is built. What the trees already hold counts as space they have.
built_mb=$(du -sm build 2>/dev/null | cut -f1 || true)
need_mb=$(( ${OV_TEST_DISK_MB:-5500} - ${built_mb:-0} ))
free_mb=$(df -Pm . | awk 'NR == 2 { print $4 }')
if [ "$free_mb" -lt "$need_mb" ]; then
    echo "test.sh: the build trees need about ${need_mb} MB more and only ${free_mb} MB are free" \
        "on the disk of $(pwd -P); free some space and run again" >&2
    exit 1
fi

jobs=$(nproc)
build() {
    local preset=$1
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    # The step log then holds this run's compiles and links only.
    rm -f "build/$preset/step-cpu.log"
    cmake --build --preset "$preset" -j "$jobs"
}

build release
ctest --preset release -j "$jobs"
echo "== every benchmark once"
./scripts/bench-once.sh
echo "== the run command's tour"
env -u DISPLAY -u OV_SCRIPT ./scripts/run.sh
./scripts/tour-pictures.sh

build ci-clang
ctest --preset ci-clang -j "$jobs"

./scripts/fuzz.sh "${OV_FUZZ_SECONDS:-5}"
./scripts/build-cost.sh --top 5 build/release build/ci-clang
