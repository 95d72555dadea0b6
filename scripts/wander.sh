#!/usr/bin/env bash
# Wanders a single-player road with one seed for a while, headless on the real program (the
# end-to-end program's wanderer, tests/e2e/Wanderer.h):
#   scripts/wander.sh ROAD SEED MINUTES [FOLDER]
# ROAD is mission, proving, range, pit, track, armoury, yard (the host alone in a LAN match) or
# lan (a LAN match with a host and a client, each a program of its own); MINUTES counts the
# stepped clock's time (33 ms a frame, so a seed plays the same every run; on the lan road, whose
# programs run on the real clock, it stretches each stretch of the match, 1 being the end-to-end
# tests' length); FOLDER, when given, receives a picture every second and one of the frame a
# check failed on. The frame cost's bound is 250 ms of the program's
# time (OV_WANDER_FRAME_MS changes it, 0 turns it off). Prints what the run met, or the failure
# with its seed and frame; the exit status is the test program's.
set -euo pipefail
if [ $# -lt 3 ]; then
    echo "usage: scripts/wander.sh ROAD SEED MINUTES [FOLDER]" >&2
    exit 2
fi
cd "$(dirname "$0")/.."
root=$PWD
road=$1 seed=$2 minutes=$3 shots=${4:-}
if [ -n "$shots" ]; then
    mkdir -p "$shots"
    shots=$(cd "$shots" && pwd -P)
fi
./scripts/setup.sh
export CCACHE_BASEDIR="$(pwd -P)" CCACHE_NOHASHDIR=1
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target test_e2e
# The runs write their sample set and scratch folders in a folder of their own.
work=build/release/wander
mkdir -p "$work"
cd "$work"
OV_SOURCE_DIR="$root" OV_WANDER_ROAD="$road" OV_WANDER_SEED="$seed" OV_WANDER_MINUTES="$minutes" \
    OV_WANDER_SHOTS="$shots" OV_WANDER_FRAME_MS="${OV_WANDER_FRAME_MS:-250}" \
    ../tests/test_e2e --gtest_filter=Wander.FromTheEnvironment:WanderMatch.FromTheEnvironment
