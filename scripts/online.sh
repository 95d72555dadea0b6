#!/usr/bin/env bash
# Plays the game's online screens against our own servers, on this machine alone: our web and
# configuration service and our lobby (tools/onlineserver), an online match server
# (tools/lanserver) and one game window per player (OV_PLAYERS, 1 or 2; default 1). All of them
# run in a network namespace of the user's own (unshare: loopback only), where the game's fixed
# service ports 80 and 443 may be taken without privileges and nothing reaches another machine.
#   The configuration is plain HTTP on port 80; the web service, which carries the passwords,
#   speaks TLS on 443 with a certificate the server makes as it starts, its own test authority
#   (written to build/<preset>/online/service-authority.pem). Only the games started here trust
#   it, through their setting OV_TRUSTED_AUTHORITIES; a game started otherwise trusts the
#   system's authorities alone.
#   Accounts: "player1" with password "one" and "player2" with "two"; OV_ONLINE_USERS
#   ("name:password ...") gives others.
#   Each player runs in a folder of its own, build/<preset>/online/p<n> (the run folder's data
#   by links, plus "oconf.bar", which names the game and its lobby parameters; saves in data/),
#   so the normal run folder is left as it is. The servers' output goes to build/<preset>/online/.
#   Without a display, OV_SCRIPT (a script of timed touches, as for scripts/run.sh) is needed.
#   OV_PRESET picks the build (default release), which goes to build/<preset>/ in this
#   checkout (it says so as it starts). The match server hosts one level, OV_MATCH_LEVEL
#   (default 0, the sample data set's one match level); a room made for another map is told so.
#   It plays each match to OV_MATCH_SCORE_LIMIT kills (default 10) or for OV_MATCH_TIME_LIMIT
#   minutes (default 0: none), whichever comes first (0 and 0: until the players leave).
#   The match server is the game itself run headless in a folder of its own,
#   build/<preset>/online/server, like the players'.
#   Needs unprivileged user namespaces (unshare --user --net), and a local display (":0"): a
#   display reached over the network (ssh's "localhost:10") is not reachable from inside the
#   namespace. The players' windows open side by side, the first at the screen's top-left
#   corner and the second to its right (OV_WINDOW_POSITION, which the game reads).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
preset=${OV_PRESET:-release}
players=${OV_PLAYERS:-1}
users=${OV_ONLINE_USERS:-"player1:one player2:two"}
if [ "$players" != 1 ] && [ "$players" != 2 ]; then
    echo "OV_PLAYERS is 1 or 2" >&2
    exit 2
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${OV_SCRIPT:-}" ]; then
    echo "No display: set OV_SCRIPT to a script of touches (see scripts/tour.txt)" >&2
    exit 2
fi
PATH=$PATH:/usr/sbin:/sbin
for tool in unshare ip; do
    if ! command -v "$tool" >/dev/null; then
        echo "online.sh needs $tool (Debian packages util-linux and iproute2)" >&2
        exit 2
    fi
done
case "${OV_SCRIPT:+script}${DISPLAY:-}" in
    script* | "" | :* | unix:*) ;;
    *)
        echo "DISPLAY=$DISPLAY is reached over the network, which the players' namespace cannot reach;" >&2
        echo "run online.sh on a local display (or set OV_SCRIPT and unset DISPLAY)" >&2
        exit 2
        ;;
esac
if ! unshare --user --map-root-user --net true 2>/dev/null; then
    echo "online.sh needs unprivileged user namespaces (unshare --user --net failed): on Debian," >&2
    echo "  sudo sysctl kernel.unprivileged_userns_clone=1   (and, where AppArmor restricts them," >&2
    echo "  sudo sysctl kernel.apparmor_restrict_unprivileged_userns=0)" >&2
    exit 2
fi
level=${OV_MATCH_LEVEL:-0}
score_limit=${OV_MATCH_SCORE_LIMIT:-10}
time_limit=${OV_MATCH_TIME_LIMIT:-0}
./scripts/setup.sh
echo "online.sh: building the $preset build in $root/build/$preset (players' folders and logs in $root/build/$preset/online/)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" --target ovgame sample_data onlineserver lanserver
build=$root/build/$preset
base=$build/online
rm -rf "$base"
data=$build/run/app/native/data
for p in $(seq 1 "$players") server; do
    folder=$base/p$p
    [ "$p" = server ] && folder=$base/server
    mkdir -p "$folder/app/native/data" "$folder/data" "$folder/shots"
    for f in "$data"/*; do
        ln -s "$f" "$folder/app/native/data/"
    done
    printf 'OGI: 4711\nGAME_PARAM_COUNT: 3\nGAME_PARAM_TYPE: 1|2|0\n' >"$folder/app/native/data/oconf.bar"
done
accounts=()
for u in $users; do
    accounts+=(--user "$u")
done
# Inside the namespace: loopback up, the servers in the background, the players' games; the
# servers stop when the last game ends.
exec unshare --user --map-root-user --net bash -c '
    set -euo pipefail
    build=$1 players=$2 level=$3 score_limit=$4 time_limit=$5
    shift 5
    ip link set lo up
    cd "$build/online"
    "$build/tools/onlineserver/onlineserver" --authority "$build/online/service-authority.pem" "$@" 80 9000 \
        >onlineserver.log 2>&1 &
    servers=$!
    (cd server && exec "$build/tools/lanserver/lanserver" online data "$level" \
        --score-limit "$score_limit" --time-limit "$time_limit") >lanserver.log 2>&1 &
    match=$!
    trap "kill $servers $match 2>/dev/null || true" EXIT
    # The players start once the match server has its level up (it says so) or has ended.
    while ! grep -q "lanserver: hosting" lanserver.log && kill -0 $match 2>/dev/null; do
        sleep 0.2
    done
    if ! kill -0 $match 2>/dev/null; then
        echo "online.sh: the match server ended:" >&2
        tail -n 20 lanserver.log >&2
        exit 1
    fi
    # The games start once the web service listens, its authority written.
    for _ in $(seq 1 100); do
        grep -q "onlineserver: web on" onlineserver.log && break
        kill -0 "$servers" 2>/dev/null || break
        sleep 0.1
    done
    if ! grep -q "onlineserver: web on" onlineserver.log; then
        echo "online.sh: the web service did not start:" >&2
        cat onlineserver.log >&2
        exit 1
    fi
    export OV_TRUSTED_AUTHORITIES=$build/online/service-authority.pem
    games=()
    for p in $(seq 1 "$players"); do
        # Side by side: each window 1024 pixels wide, 10 between them.
        (cd "p$p" && OV_WINDOW_POSITION=$(((p - 1) * 1034)),0 exec "$build/ovgame") >"game$p.log" 2>&1 &
        games+=($!)
    done
    status=0
    for g in "${games[@]}"; do
        wait "$g" || status=$?
    done
    exit $status
' online "$build" "$players" "$level" "$score_limit" "$time_limit" "${accounts[@]}"
