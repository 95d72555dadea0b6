#!/usr/bin/env bash
# Builds the game, its data tools and the sample data set (release configuration) and runs the
# game in its run folder, build/release/run (data in app/native/data/, saves in data/).
#   With a display: a window; mouse clicks are touches; closing the window ends the game.
#   Without one (or with OV_SCRIPT set): headless, following a script of timed touches, keys,
#   screenshots and exit.
#   By default that script is scripts/tour.txt: on a stepped clock (33 ms a frame, so every run
#   writes the same pictures) it dismisses the splash, opens the options screen and goes back,
#   presses PLAY, walks down the mission's rooms, clears the control room of its drone and its
#   two soldiers (FIRE held and dragged to aim), takes the rounds and the health pack, walks
#   to the car, taps its USE button, sits through its cinematic, drives the car through the gate and
#   leaves the end-of-level screen for the main menu. It plays as a new player: from a save
#   folder of its own (build/release/tour/data, emptied first), so the run folder's saves are
#   left as they are; its screenshots go to build/release/run/shots/.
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
if [ -n "${OV_SCRIPT:-}" ]; then
    ../ovgame
    echo "The script's screenshots are in the folders it names (relative ones in build/release/run/)"
    exit 0
fi
# The tour: in a scratch folder beside the run folder, sharing its data, with no saves.
rm -rf ../tour
mkdir -p ../tour/shots ../tour/data
ln -s ../run/app ../tour/app
cd ../tour
OV_SCRIPT="$root/scripts/tour.txt" ../ovgame
rm -f ../run/shots/*.png
cp shots/*.png ../run/shots/
echo "Screenshots of the tour are in build/release/run/shots/"
