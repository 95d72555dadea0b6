#!/usr/bin/env bash
# Runs the online client's tests and the LAN transport's tests under ThreadSanitizer (the `tsan`
# preset: g++, Debug, -fsanitize=thread, tests/tsan.supp through each test's TSAN_OPTIONS).
#
#   scripts/tsan-online.sh            builds and runs test_online, test_game_multiplayer (the LAN
#                                     transport and match server), test_game_states (the LAN
#                                     and online screens on loopback), test_game_onlineclient
#                                     (the online client's runs in the whole game program
#                                     against our test servers in the same process) and
#                                     test_e2e's network share (the LAN and online roads end to
#                                     end through the game's screens; CTest runs the share's
#                                     sample-set writer first)
#   scripts/tsan-online.sh --online   only the online tests: the online client and our test
#                                     servers need no game, so this builds the platform, online,
#                                     engine (the client logs through the engine's log) and sound
#                                     libraries, the test servers and the test files, and links
#                                     them by hand with the TLS library (minutes instead of the
#                                     whole tree)
#
# Any report fails the run: TSan's exit code is 66 when it reported something.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$(pwd -P)"
export CCACHE_NOHASHDIR=1
jobs="${OV_JOBS:-2}"
supp="$(pwd -P)/tests/tsan.supp"

cmake --preset tsan >/dev/null

if [[ "${1:-}" == "--online" ]]; then
    objects=$(ninja -C build/tsan -t targets all | grep -o '^tests/CMakeFiles/test_online.dir/[^:]*\.o')
    ninja -C build/tsan -j "$jobs" libplatform.a libonline.a libvantry.a libauvo.a \
        tools/onlineserver/libonline_test_servers.a $objects
    out=build/tsan/tests/work/online
    mkdir -p "$out"
    (cd build/tsan && g++ -fsanitize=thread -o tests/test_online_only $objects \
        tools/onlineserver/libonline_test_servers.a libonline.a libvantry.a libauvo.a libplatform.a \
        -lgmock -lgtest_main -lgtest -lEGL -lGLESv2 -lX11 -lasound -lpng -lz -lssl -lcrypto -lpthread)
    cd "$out"
    TSAN_OPTIONS="suppressions=$supp" OV_SOURCE_DIR="$OLDPWD" ../../test_online_only
    exit
fi

cmake --build build/tsan -j "$jobs" --target test_online test_game_multiplayer test_game_states \
    test_game_onlineclient test_e2e
ctest --preset tsan -j "$jobs" -R '^(online|game/multiplayer|game/states|game/onlineclient|e2e/network)$'
