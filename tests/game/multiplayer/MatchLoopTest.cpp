// The match as the game's states run it: the menu's host starts a whole local match (player 0,
// the menu's choices, reserved slots, a real socket on 127.0.0.1), and the named steps answer
// their checks, mark started clients and pass the end of the match round once.
#include "tests/game/multiplayer/CommsTestSupport.h"

#include "game/app/CGameSettings.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMatchLoop.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/states/MatchFrameSteps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace lantest;

TEST(MpMatchLoop, TheMenusHostIsPlayerZeroOfAWholeLocalMatch)
{
    SFakeClock clock;
    MpManager mp;
    MpMatchLoop::SHostChoices choices;
    choices.level = 0;
    choices.gameMode = 1;  // team deathmatch
    choices.timeLimit = 10;
    choices.scoreLimit = 5;
    choices.maxPlayers = 3;
    choices.friendlyFire = true;
    choices.aimAssist = true;
    choices.name = "yard host";
    std::unique_ptr<CGameSettings> ownSettings(CGameSettings::Singleton ? nullptr : new CGameSettings());
    CGameSettings::Singleton->m_mpAimAssist = false;
    mp.m_defaultSkin = 7;  // the skin the match starts with unless the player picks another
    if (!MpMatchLoop::StartLocalHost(mp, choices))
        GTEST_SKIP() << "port " << Comms::LOCAL_PORT << " is taken on the shared loopback";
    ASSERT_NE(nullptr, mp.GetComms());
    EXPECT_TRUE(mp.IsServer());
    EXPECT_TRUE(mp.IsLocal());
    EXPECT_EQ(Comms::STATE_IN_GAME, mp.GetComms()->GetState());
    EXPECT_EQ(0, mp.m_nPlayerIdx);
    EXPECT_TRUE(mp.m_teamGame);
    EXPECT_EQ(5, mp.m_gameDetails.fragLimit);
    EXPECT_EQ(10, mp.m_gameDetails.timeLimit);
    EXPECT_TRUE(mp.m_gameDetails.friendlyFire);
    EXPECT_TRUE(mp.m_gameDetails.aimAssist);
    EXPECT_TRUE(CGameSettings::Singleton->m_mpAimAssist) << "the host plays with the aim assist it offers";
    const MpManager::SPlayerDetails* own = mp.MP_GetPlayerDetailsForPlayerId(0);
    ASSERT_NE(nullptr, own);
    EXPECT_STREQ("yard host", own->name);
    EXPECT_EQ(0, own->device);
    EXPECT_EQ(1, own->team) << "the first team of a team game";
    EXPECT_EQ(1, mp.GetPlayer(0)->m_team);
    EXPECT_EQ(2, own->skin) << "team 1's skin, whatever the player chose";
    EXPECT_EQ(2, mp.GetPlayer(0)->m_skin);
    EXPECT_EQ(7, mp.m_skinChoice) << "the choice is kept for the next match";
    // The other ids wait, reserved, for joining players.
    for (int id = 1; id < MpManager::MAX_PLAYERS; ++id) {
        const MpManager::SPlayerDetails* slot = mp.MP_GetPlayerDetailsForPlayerId(id);
        ASSERT_NE(nullptr, slot) << id;
        EXPECT_EQ(255, slot->device) << id;
    }
    // What the host list of a client shows: level, players now and at most, mode.
    const std::uint8_t* details = mp.GetComms()->GetGameDetails();
    EXPECT_EQ(0, details[0]);
    EXPECT_EQ(1, details[1]);
    EXPECT_EQ(3, details[2]);
    EXPECT_EQ(1, details[6]);
    mp.MP_EndCommunication();
}

TEST(MpMatchLoop, AFreeForAllHostPlaysInTheSkinItChose)
{
    SFakeClock clock;
    MpManager mp;
    MpMatchLoop::SHostChoices choices;
    choices.gameMode = 0;  // deathmatch
    choices.maxPlayers = 2;
    mp.m_defaultSkin = 7;  // the skin the match starts with unless the player picks another
    if (!MpMatchLoop::StartLocalHost(mp, choices))
        GTEST_SKIP() << "port " << Comms::LOCAL_PORT << " is taken on the shared loopback";
    const MpManager::SPlayerDetails* own = mp.MP_GetPlayerDetailsForPlayerId(0);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(0, own->team);
    EXPECT_EQ(7, own->skin);
    EXPECT_EQ(7, mp.GetPlayer(0)->m_skin);
    mp.MP_EndCommunication();
}

namespace {

// A Bluetooth host over a capturing transport with ten reserved players and two connected
// client slots.
struct SMatchLoopHost
{
    SMatchLoopHost()
    {
        comms = StartCapturingHost(mp);
        mp.m_matchStartTime = clock.Ms();
        slotA = comms->AddConnected("a", 40001);
        slotB = comms->AddConnected("b", 40002);
    }
    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = nullptr;
    int slotA = -1, slotB = -1;
};

} // namespace

TEST(MpMatchLoop, StepsAnswerTheChecksAndMarkTheClientsThatStarted)
{
    SMatchLoopHost h;
    // Only a client that finished its clock sync and is connected takes the match's commands.
    h.mp.m_readyToStart[h.slotA] = true;
    EXPECT_FALSE(MatchFrameSteps::Run("MP_ServerSyncPlayers"));
    EXPECT_TRUE(h.mp.m_inGame[h.slotA]);
    EXPECT_FALSE(h.mp.m_inGame[h.slotB]);

    struct SCase
    {
        int ownId;
        const char* step;
        bool answer;
    };
    const SCase cases[] = {
        {-1, "OwnIdUnassigned", true}, {0, "OwnIdUnassigned", false}, {0, "MP_ClientSync", true},
        {0, "ConnectionTypeIs2", true}, {0, "no such step", false},    {0, "MP_CheckEndGame", false},
    };
    for (const SCase& c : cases) {
        h.mp.m_nPlayerIdx = c.ownId;
        EXPECT_EQ(c.answer, MatchFrameSteps::Run(c.step)) << c.step << " as player " << c.ownId;
    }
    EXPECT_FALSE(MatchFrameSteps::Run(nullptr));

    // A kill reaches the score limit of one: the host's check says so.
    h.mp.m_nPlayerIdx = 0;
    h.mp.m_gameDetails.fragLimit = 1;
    h.mp.GetPlayer(0)->m_kills = 1;
    EXPECT_TRUE(MatchFrameSteps::Run("MP_CheckEndGame"));
}

TEST(MpMatchLoop, TheEndOfTheMatchIsShownOnceItIsSetOrHeard)
{
    SMatchLoopHost h;
    EXPECT_FALSE(MatchFrameSteps::Run("EndOfMatchFlag"));
    MatchFrameSteps::Run("SetEndOfMatch");
    EXPECT_TRUE(MatchFrameSteps::Run("EndOfMatchFlag"));
    MatchFrameSteps::Run("ShowMatchResults");
    EXPECT_FALSE(MatchFrameSteps::Run("EndOfMatchFlag")) << "shown once";
    // A client hears the host's end message; without a transport the flag still answers.
    h.mp.m_endGameReceived = true;
    h.mp.MP_EndCommunication();
    EXPECT_TRUE(MatchFrameSteps::Run("EndOfMatchFlag"));
    EXPECT_FALSE(MatchFrameSteps::Run("MP_HandleIncomingMessages"));
}
