#!/usr/bin/env bash
# Builds the game, its data tools and the sample data set (release configuration) and runs the
# game in its run folder, build/release/run (data in app/native/data/, saves in data/).
#   With a display: a window; mouse clicks are touches; closing the window ends the game.
#   Without one (or with OV_SCRIPT set): headless, following a script of timed touches, keys,
#   screenshots and exit; by default scripts/tour.txt, which dismisses the splash, opens the
#   options screen and goes back, presses PLAY and starts the mission, writing its screenshots
#   into build/release/run/shots/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target ovgame sample_data
cd build/release/run
if [ -n "${DISPLAY:-}" ] && [ -z "${OV_SCRIPT:-}" ]; then
    exec ../ovgame
fi
mkdir -p shots
export OV_SCRIPT="${OV_SCRIPT:-$root/scripts/tour.txt}"
../ovgame
echo "Screenshots of the tour are in build/release/run/shots/"
