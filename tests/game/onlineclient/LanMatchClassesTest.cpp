// The match's own component classes at work, in the whole game program, headless: not a player's
// road. The host is built by the test: the game's host code (the LAN test server) runs in this
// process, hosts a capture-the-flag match on the Yard (the menus host free-for-all matches only)
// and is stepped with the program's frames, and its player's body is a game object the test makes
// and hands to the host's manager. The program joins that match (from the main menu through the
// host list, by touch), loads the level and plays it for two seconds. The body that shows the
// host's player and the weapon it holds, the players' perks, the two flags, their home bases and
// the objects that stand only in some modes all run their updates there; the run's record of the
// component classes it met (printed, kept in the run folder and, with OV_LANMATCH_SHOTS set,
// beside the pictures) says so. The transport's ports are the game's fixed ones: the test moves
// into a network namespace of its own first, with a link of its own that the program's discovery
// probes, and is skipped without one. The end-to-end runs in tests/e2e/LanMatchTest.cpp play the
// LAN road as people do, each player a game process of its own.
#include "game/level/CLevel.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "platform/DeviceServices.h"
#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/LanNetwork.h"
#include "tests/e2e/LanSupport.h"
#include "tests/e2e/NetworkFixture.h"
#include "tests/e2e/ProvingSupport.h"
#include "tools/lanserver/lib/LanTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class LanMatchClassesTest : public e2e::CRunFolderTest
{
};

TEST_F(LanMatchClassesTest, ACaptureTheFlagMatchRunsTheMatchsOwnComponents)
{
    e2e::COwnNetwork network;
    if (!network.Enter())
        GTEST_SKIP() << "no network namespace of the test's own for the transport's fixed ports";
    // A link of the namespace's own, whose network the program's discovery probes.
    if (!e2e::MakeLanNetwork())
        GTEST_SKIP() << "no link of the test's own in its network namespace";

    // The host: the Yard, capture the flag, room for this player, no limit that ends the match.
    lantest::LanTestServer host;
    lantest::LanTestServer::SOptions match;
    match.level = 0;
    match.gameType = 2;
    match.playerLimit = 2;
    match.scoreLimit = 0;
    match.bindAddress = e2e::LanNetworkAddress;  // on the link, where the discovery probes
    ASSERT_TRUE(host.Start(match));
    // The host's own player: a body that stands where it was made, whose place the host sends
    // with every positions packet (the player sees it once its samples come). Nothing moves it:
    // the host is the stand-in this match needs (the menus host free-for-all matches only).
    CGameObject hostBody(900);
    host.Manager().SetPlayerObject(0, &hostBody);

    std::vector<std::string> tops;
    std::bitset<128> updated;
    e2e::CLanRecord road(m_root + "/road.txt");
    e2e::SLanMenuRoad menuRoad;
    int splashFrames = 0, inGameFrames = 0;
    bool flagGame = false, hostShown = false;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        e2e::RealMicros() += 33000;
        host.Step();
        const std::string top = e2e::NetworkTopName();
        if (tops.empty() || tops.back() != top)
            tops.push_back(top);
        if (top == "splash" && ++splashFrames == 3)
            ShotThenTap("splash.png", 512, 300);
        // By touch: LOCAL GAME, JOIN A MATCH, the host's row once the discovery lists it, JOIN.
        if ((top == "menu" || top == "host-list") && inGameFrames == 0)
            menuRoad.Step(false, top, frame, std::int64_t(e2e::RealMicros() / 1000), road);
        if (top == "in-game") {
            CLevel* level = CLevel::GetLevel();
            MpManager* mp = MpManager::Singleton;
            if (level != nullptr)
                updated = level->GetUpdatedComponentTypes();
            if (mp != nullptr) {
                flagGame = mp->m_flagGame;
                const MpPlayer* shown = mp->GetPlayer(0);
                hostShown = shown != nullptr && shown->GetRemoteComponent() != nullptr && mp->MP_IsPlayerAssigned(0);
            }
            if (++inGameFrames == 60)
                platform::ScriptExit();
        }
        if (frame > 3000)
            platform::ScriptExit();
        // The host's socket and the program's share this thread: a little real time lets the
        // datagrams of one frame arrive before the next.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::string out;
    EXPECT_EQ(0, PlayGame(options, out));
    host.Manager().SetPlayerObject(0, nullptr);
    host.Stop();

    ASSERT_EQ(60, inGameFrames) << "the match was not played: " << ::testing::PrintToString(tops) << "\n" << out;
    EXPECT_TRUE(flagGame) << "the host's capture-the-flag mode reached the player";
    EXPECT_TRUE(hostShown) << "the host's player is shown by a remote player's body";

    std::vector<std::string> ran;
    const std::string record = e2e::ComponentRecord(updated, ran);
    std::ofstream(m_root + "/lan-match-components.txt") << record;
    if (const char* keep = std::getenv("OV_LANMATCH_SHOTS"))
        std::ofstream(std::string(keep) + "/lan-match-components.txt") << record;
    std::printf("%s", record.c_str());
    // The classes only a match runs: the proving levels' runs leave out the same list.
    for (const char* name : e2e::MatchOnlyComponentClasses)
        EXPECT_NE(ran.end(), std::find(ran.begin(), ran.end(), std::string(name))) << name << " never ran in the match";
}

} // namespace
