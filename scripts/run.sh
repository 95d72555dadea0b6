#!/usr/bin/env bash
# Builds the release configuration and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ -x build/release/ovgame ]; then
    exec build/release/ovgame
fi
exec build/release/tools/demo/ovdemo
