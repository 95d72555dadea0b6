#!/usr/bin/env bash
# Builds the release configuration and runs the program. Until the game itself exists, it runs
# the video driver's test scene through OpenGL ES 2.0 (in a window when a display is set,
# off-screen otherwise) and writes the frame to build/release/gldemo.png.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
# The game reads its data from "app/native/data/" under the working directory; until the sample
# data set is built there, the run draws the video driver's test scene instead.
if [ -x build/release/ovgame ] && [ -f app/native/data/strings.ova ]; then
    exec build/release/ovgame
fi
window=()
[ -n "${DISPLAY:-}" ] && window=(--window)
build/release/tools/gldemo/ovgldemo build/release/gldemo.png "${window[@]}"
echo "Drew the test scene into build/release/gldemo.png"
