// Seeds of the lobby fuzz target, framed by our own lobby test server's writers: a session from
// connect to launch as a stream with the screen actions that ask for it, and the replies and
// notifications as callback records.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"

#include <string>

namespace {

using S = onlinetest::LobbyTestServer;

std::string LobbySeedPlayer(const std::string& name, int status)
{
    return S::Str(name) + S::Str("s" + name) + S::U8(status) + S::Str("par");
}

const ov::fuzz::SSeedWriter LobbySeeds("fuzz_lobby", [](ov::fuzz::SeedSink& sink) {
    // Stream: connect, login, create (action 0), ready (5), launch (6), notifications 44 and 50.
    const std::string actions = std::string{0, 5, 6};
    const std::string stream =
        S::Frame(2, "") + S::Frame(6, S::I32(0) + S::Str("fuzzer") + S::Str("sfuzzer")) +
        S::Frame(12, S::I32(0) + S::I32(101)) + S::Frame(40, S::I32(0)) + S::Frame(43, S::I32(0)) +
        S::Frame(17, LobbySeedPlayer("guest", 2)) + S::Frame(44, "") +
        S::Frame(50, S::Str("127.0.0.1") + S::I16(1) + S::I16(7891) + S::I32(101));
    for (int chunk : {0, 2, 7})
        sink.add("session_" + std::to_string(chunk), std::string(1, char(chunk << 1)) +
                                                         std::string(1, char(actions.size())) + actions + stream);
    // A list and a join after a search (action 1, then 3).
    const std::string rooms = S::I32(0) + S::I32(1) + S::I32(7) + S::Str("h") + S::Str("h2") + S::U8(4) + S::U8(0) +
                              S::U8(1) + S::U8(0) + S::I32(1) + S::I32(0) + S::Str("game");
    sink.add("search", std::string{0, 2, 1, 3} + S::Frame(2, "") +
                           S::Frame(6, S::I32(0) + S::Str("me") + S::Str("me2")) + S::Frame(97, rooms) +
                           S::Frame(16, S::I32(0) + S::I32(2) + LobbySeedPlayer("h", 2) + LobbySeedPlayer("me", 2)));
    // Records: login reply in LOBBY_LOGIN, a join in LOBBY_JOIN_ROOM, a rejoin, notification 50.
    auto record = [](int state, int which, const std::string& body) {
        return std::string{char(state), char(which), char(body.size())} + body;
    };
    sink.add("records", std::string(1, 1) + record(1, 0, S::Str("me") + S::Str("me2")) +
                            record(12, 3, S::I32(1) + LobbySeedPlayer("me", 3)) +
                            record(21, 5, S::Str("h") + S::U8(1) + S::U8(0) + S::U8(4) + S::Str("g") + S::U8(1) +
                                              S::Str("127.0.0.1") + S::I16(1) + S::I16(7891) + S::I32(0)) +
                            record(19, 8, std::string(1, 9) + S::Str("127.0.0.1") + S::I16(1) + S::I16(7891) +
                                              S::I32(-1)));
});

} // namespace
