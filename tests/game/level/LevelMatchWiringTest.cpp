// A one-process match played in a level: the level hands its player to the match and takes it
// back when it goes, shows the match's messages in its event feed, finds the match's spawn
// points among its zones, and runs the match's power-up respawns and freeze rescues in its
// frame.
#include "game/level/CLevel.h"
#include "game/level/CLevelMatchPresenter.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessageTypes.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "tests/game/multiplayer/CommsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using vantry::core::vector3df;

// A host with four players (teams 1, 2, 1, 2) in the given game type, the local player 0.
struct SLevelMatchHost
{
    explicit SLevelMatchHost(int gameType)
    {
        std::unique_ptr<lantest::CCapturingComms> c(new lantest::CCapturingComms(&mp));
        comms = c.get();
        comms->StartServer_BT();
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 0;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        for (int id = 0; id < 4; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
            mp.GetPlayer(id)->m_team = 1 + id % 2;
        }
        mp.m_gameDetails.gameMode = gameType;
        mp.MP_UpdateGameDetails();
        mp.MP_ResetClientsReadyToStart();
        mp.m_matchStartTime = clock.Ms();
    }
    lantest::SFakeClock clock;
    MpManager mp;
    lantest::CCapturingComms* comms = nullptr;
};

struct SMatchLevel
{
    explicit SMatchLevel(MpManager& mp)
    {
        level->SetPlayer(&player);
        level->StartMatch(&mp);
    }
    ~SMatchLevel()
    {
        level.reset();
    }
    CGameObject player{1};
    std::unique_ptr<CLevel> level = std::make_unique<CLevel>();
};

TEST(LevelMatch, LevelHandsItsPlayerAndPresenterToTheMatchAndTakesThemBack)
{
    SLevelMatchHost host(1);
    IMpMatchPresenter* silent = &host.mp.Presenter();
    {
        SMatchLevel m(host.mp);
        EXPECT_EQ(&m.player, host.mp.GetPlayer(0)->GetObject());
        EXPECT_EQ(&host.mp, m.level->GetMatchManager());
        EXPECT_NE(nullptr, dynamic_cast<CLevelMatchPresenter*>(&host.mp.Presenter()));
        // A second start changes nothing.
        IMpMatchPresenter* installed = &host.mp.Presenter();
        m.level->StartMatch(&host.mp);
        EXPECT_EQ(installed, &host.mp.Presenter());
    }
    EXPECT_EQ(nullptr, host.mp.GetPlayer(0)->GetObject()) << "the record forgets the object before it goes";
    EXPECT_EQ(silent, &host.mp.Presenter());
}

TEST(LevelMatch, MatchMessagesReachTheLevelsFeed)
{
    CLevel level;
    CLevelMatchPresenter presenter(level);
    struct SCase
    {
        int a, b, kind, ms;
        float scale;
        int type;
    };
    // A flag taken by player 3, a team win (a whole side), player 2 frozen by player 4.
    const SCase cases[] = {{3, 700, 1, 2000, 8.0f, 2}, {10, 10, 2, 2000, 8.0f, 2}, {4, 2, 1, 2000, 1.0f, 1}};
    for (const SCase& c : cases) {
        presenter.ShowMessageMp(c.a, c.b, c.kind, c.ms, c.scale);
        EXPECT_EQ(c.a, level.m_mpMsgPlayerA);
        EXPECT_EQ(c.b, level.m_mpMsgPlayerB);
        EXPECT_EQ(c.kind, level.m_mpMsgParam);
        EXPECT_EQ(c.type, level.m_mpMsgType);
        EXPECT_EQ(c.ms, level.m_mpMessage.time);
    }
    // No sound manager: voices and sounds are skipped, nothing plays.
    presenter.PlayVoice("vfx_mp_flag_score.wav");
    presenter.PlaySound("pickup.wav", nullptr, 0.0f);
    EXPECT_FALSE(presenter.IsSoundPlaying("pickup.wav"));
    // No spawn point of that id in the level.
    vector3df position, rotation;
    EXPECT_FALSE(presenter.GetSpawnPoint(42, 1, position, rotation));
}

TEST(LevelMatch, LevelFrameBringsBackConsumedPowerUpsOnTheHost)
{
    SLevelMatchHost host(0);
    SMatchLevel m(host.mp);
    CGameObject powerUp(700);
    powerUp.Enable(false);
    host.mp.GetMatchObjects().Register(&powerUp);
    host.mp.GetMatchObjects().AddRespawn(700, host.clock.Ms(), 2);
    m.level->Update(50);
    EXPECT_FALSE(powerUp.IsEnabled());
    host.clock.Advance(2001);
    m.level->Update(50);
    EXPECT_TRUE(powerUp.IsEnabled());
    EXPECT_EQ(0, host.mp.GetMatchObjects().GetPendingRespawns());
    host.mp.GetMatchObjects().Unregister(&powerUp);
}

TEST(LevelMatch, LevelFrameRescuesFrozenPlayersInAFreezeMatchOnly)
{
    for (int gameType : {1, 3}) {
        SLevelMatchHost host(gameType);
        SMatchLevel m(host.mp);
        // Player 2 (team 1) is frozen; the local player 0, its teammate, stands 100 units away.
        MpPlayer& frozen = *host.mp.GetPlayer(2);
        frozen.m_frozen = true;
        frozen.m_objectPosition = vector3df(0.0f, 0.0f, 0.0f);
        m.player.SetPosition(vector3df(100.0f, 0.0f, 0.0f));
        host.mp.GetPlayer(0)->m_objectPosition = vector3df(100.0f, 0.0f, 0.0f);
        host.mp.GetPlayer(1)->m_objectPosition = vector3df(5000.0f, 0.0f, 0.0f);
        host.mp.GetPlayer(3)->m_objectPosition = vector3df(5000.0f, 0.0f, 0.0f);
        m.level->Update(50);
        host.clock.Advance(3001);
        m.level->Update(50);
        if (gameType == 3)
            EXPECT_FALSE(frozen.m_frozen) << "freed by the teammate after more than 3 s";
        else
            EXPECT_TRUE(frozen.m_frozen) << "no rescues outside a freeze match";
    }
}

} // namespace
