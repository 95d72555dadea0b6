// The match achievements in play: during an online match each level frame reads the local
// player's figures from the multiplayer manager (added to the leaderboard's totals), earns the
// rows they reach without upgrade points and opens the first one's pop-up; a match over the
// local network earns none; and a hurt or death in any match feeds no single-player count.
// The totals come from our web test server, which adds up the matches uploaded to it: the
// ranking the login asks for brings them, and the end of a match uploads it and asks again.
#include "tests/game/states/MpScreensFixture.h"

#include "game/level/CLevel.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/player/CUpgradesManager.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_EndMultiplayer.h"
#include "online/COVLive.h"
#include "online/QorvexLeaderBoard.h"
#include "online/QorvexManager.h"
#include "tests/online/OnlineTestSupport.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace mpscreens;

namespace {

constexpr int MatchKillsRow = 23;         // 20 kills
constexpr int MatchThousandKillsRow = 24; // 1000 kills
constexpr int MatchYoungGunRow = 31;      // level 15
constexpr int MatchFlagsRow = 42;         // 10 flags
constexpr int MatchUnfreezesRow = 44;     // 10 unfreezes
constexpr int MatchNoHurtRow = 18;        // single player: never hurt

class MatchAchievements : public MpScreensFixture
{
protected:
    // This player is 1, in a match of the connection type, with its figures so far.
    void Match(int connectionType, int kills, int flags, int unfreezes, int xp)
    {
        MakeComms(connectionType);
        mp->MP_CreatePlayers();
        mp->m_nPlayerIdx = 1;
        mp->MP_AddPlayerDetails("me", 0, 1, 1, 0, 255);
        MpPlayer* own = mp->GetPlayer(1);
        own->m_kills = kills;
        own->m_flagCaptures = flags;
        own->m_unfreezes = unfreezes;
        own->m_xp = xp;
    }
};

} // namespace

TEST_F(MatchAchievements, AnOnlineMatchsFiguresEarnTheirRowsAtTheNextLevelFrame)
{
    // Fifteen levels of 100 XP each: 1500 XP is level 15.
    CComponentMPLevelXPTable levels;
    for (int i = 1; i <= 20; ++i)
        levels.m_levelXp.push_back(100 * i);
    struct SCase { const char* what; int connection; bool earns; };
    const SCase Cases[] = {{"online", Comms::CONNECTION_ONLINE, true}, {"local network", Comms::CONNECTION_LOCAL, false}};
    for (const SCase& c : Cases) {
        SCOPED_TRACE(c.what);
        CGameTrophy* trophy = CGameTrophy::Singleton;  // the application's
        ASSERT_NE(nullptr, trophy);
        for (CGameTrophy::Achievement& a : trophy->m_achievements)
            a.done = a.shown = 0;
        trophy->m_popupShowing = false;
        mp->LoadLevelXPData(&levels);
        Match(c.connection, 20, 10, 10, 1500);
        const int points = CUpgradesManager::Singleton ? CUpgradesManager::Singleton->GetUpgradePoints() : 0;
        {
            CLevel level;
            level.Update(33);
        }
        for (int row : {MatchKillsRow, MatchYoungGunRow, MatchFlagsRow, MatchUnfreezesRow})
            EXPECT_EQ(c.earns, trophy->m_achievements[row].done != 0) << "row " << row;
        EXPECT_FALSE(trophy->m_achievements[MatchThousandKillsRow].done);
        EXPECT_EQ(c.earns, trophy->m_popupShowing);
        if (c.earns) {
            EXPECT_EQ(MatchKillsRow, trophy->m_popupIndex);
        }
        if (CUpgradesManager::Singleton) {
            EXPECT_EQ(points, CUpgradesManager::Singleton->GetUpgradePoints()) << "match rows pay no points";
        }
        EXPECT_TRUE(trophy->m_earnedThisLevel.empty());
        mp->MP_EndCommunication();
    }
}

TEST_F(MatchAchievements, HurtsInAMatchCountForNoSinglePlayerAchievement)
{
    CGameTrophy* trophy = CGameTrophy::Singleton;
    ASSERT_NE(nullptr, trophy);
    trophy->m_achievements[MatchNoHurtRow].enabled = 1;
    trophy->m_counters[CGameTrophy::PLAYER_HURTS] = 0;
    Match(Comms::CONNECTION_ONLINE, 0, 0, 0, 0);
    CGameObject player(1, 15);  // the player's library object
    trophy->UpdateOnHurt(&player, 0, 0);
    trophy->UpdateOnDeath(&player, 0, 0);
    EXPECT_EQ(0, trophy->m_counters[CGameTrophy::PLAYER_HURTS]);
    EXPECT_EQ(0, trophy->m_nPlayerDeaths);
    mp->MP_EndCommunication();
    trophy->UpdateOnHurt(&player, 0, 0);
    EXPECT_EQ(1, trophy->m_counters[CGameTrophy::PLAYER_HURTS]) << "no match: counted";
}

namespace {

// When a row's total is reached: the ranking the login asks for brings totals that reach it
// alone; the local player's figures of the running match add to them up to it; or the match
// ends, its upload raises the service's totals and the ranking asked after it brings them, and
// the next match earns it.
enum EWhen { AT_LOGIN, IN_MATCH, NEXT_MATCH };

struct STotalsCase
{
    int row;
    const char* key;  // the service's total
    int total;        // what it holds before
    EWhen when;
    int matchKills, matchFlags, matchUnfreezes, matchXp;  // the running match's figures
    int mode;         // the match's game mode
    std::vector<int> earnedBefore;  // rows of smaller thresholds of the same total, earned long ago
};

// The played matches of modes 0 to 4 as the leaderboard packs them into "extra" (4 bits each,
// mode 0 the highest), above its three flags.
constexpr int PackedModes(int m0, int m1, int m2, int m3, int m4)
{
    return ((((m0 * 16 + m1) * 16 + m2) * 16 + m3) * 16 + m4) * 8;
}

const STotalsCase TotalsCases[] = {
    {24, "kill", 999, IN_MATCH, 1, 0, 0, 0, 0, {23}},
    {25, "mp", 19, NEXT_MATCH, 0, 0, 0, 0, 0, {}},
    {26, "mp", 999, NEXT_MATCH, 0, 0, 0, 0, 0, {25}},
    {27, "extra", PackedModes(10, 10, 10, 10, 9), NEXT_MATCH, 0, 0, 0, 0, 4, {}},  // a won match of mode 4
    {28, "hs", 100, AT_LOGIN, 0, 0, 0, 0, 0, {}},
    {29, "wins", 9, NEXT_MATCH, 0, 0, 0, 0, 0, {}},
    {30, "wins", 999, NEXT_MATCH, 0, 0, 0, 0, 0, {29}},
    {32, "xp", 7150, IN_MATCH, 0, 0, 0, 50, 0, {31}},  // 7200 XP: level 72
    {33, "kill", 1999, IN_MATCH, 1, 0, 0, 0, 0, {23, 24}},
    {34, "kill", 4999, IN_MATCH, 1, 0, 0, 0, 0, {23, 24, 33}},
    {35, "kill", 9999, IN_MATCH, 1, 0, 0, 0, 0, {23, 24, 33, 34}},
    {36, "hs", 200, AT_LOGIN, 0, 0, 0, 0, 0, {28}},
    {37, "hs", 500, AT_LOGIN, 0, 0, 0, 0, 0, {28, 36}},
    {43, "flag", 49, IN_MATCH, 0, 1, 0, 0, 0, {42}},
    {45, "tu", 49, IN_MATCH, 0, 0, 1, 0, 0, {44}},
};

class MatchTotals : public MatchAchievements
{
protected:
    // An online match of this player, with the case's figures or none (and one death, which
    // keeps the match's zero-deaths row out of it).
    void StartMatch(const STotalsCase& c, bool withFigures)
    {
        mp->MP_ResetPlayersDetails();
        Match(Comms::CONNECTION_ONLINE, withFigures ? c.matchKills : 0, withFigures ? c.matchFlags : 0,
              withFigures ? c.matchUnfreezes : 0, withFigures ? c.matchXp : 0);
        mp->GetPlayer(1)->m_deaths = 1;
        mp->m_gameDetails.gameMode = c.mode;
    }
    static void LevelFrame()
    {
        CLevel level;
        level.Update(33);
    }
    // Frames of the application's online services (and of the state on top) until done holds.
    bool Pump(const std::function<bool()>& done)
    {
        return onlinetestsupport::Pump(
            [this] {
                QorvexManager::Singleton->Update();
                Frame();
            },
            done);
    }
    // The match rows 23 to 47 that are done.
    static std::vector<int> DoneMatchRows()
    {
        std::vector<int> done;
        for (int row = 23; row < CGameTrophy::ACHIEVEMENT_COUNT; ++row)
            if (CGameTrophy::Singleton->m_achievements[row].done)
                done.push_back(row);
        return done;
    }
};

} // namespace

TEST_F(MatchTotals, TheLeaderboardsTotalsOfUploadedMatchesEarnTheirRows)
{
    onlinetestsupport::ConfiguredService service;
    ASSERT_TRUE(service.configured);
    delete QorvexManager::Singleton;
    new QorvexManager();  // the application's quit deletes it
    ASSERT_TRUE(Pump([] { return QorvexManager::Singleton->GetLive() != nullptr; }));
    CComponentMPLevelXPTable levels;  // level n at 100 n XP, up to 80
    for (int i = 1; i <= 80; ++i)
        levels.m_levelXp.push_back(100 * i);
    mp->LoadLevelXPData(&levels);
    app->m_targetFrameTime = 1;  // the end-of-match countdown outlasts the exchanges
    CGameTrophy* trophy = CGameTrophy::Singleton;
    ASSERT_NE(nullptr, trophy);
    ASSERT_NE(nullptr, CUpgradesManager::Singleton);

    int uid = 100;
    for (const STotalsCase& c : TotalsCases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        ++uid;
        service.server.AddUser("player" + std::to_string(uid), "pw", uid);
        service.server.SetScore(uid, c.key, c.total);
        QorvexManager::Singleton->SetOnline(std::unique_ptr<COnline>(new COnline(std::to_string(uid).c_str(), 4711)));
        QorvexLeaderBoard* board = QorvexManager::Singleton->GetOnline()->GetLeaderBoard();
        for (int row = 23; row < CGameTrophy::ACHIEVEMENT_COUNT; ++row) {
            const bool before = std::count(c.earnedBefore.begin(), c.earnedBefore.end(), row) != 0;
            trophy->m_achievements[row].done = trophy->m_achievements[row].shown = before ? 1 : 0;
        }
        trophy->m_popupShowing = false;
        const int points = CUpgradesManager::Singleton->GetUpgradePoints();
        std::vector<int> earned = c.earnedBefore;
        earned.push_back(c.row);

        // Before the service's totals arrive, the match's figures alone earn nothing.
        StartMatch(c, true);
        LevelFrame();
        EXPECT_EQ(c.earnedBefore, DoneMatchRows()) << "no totals yet";

        // The login's ranking request and its reply.
        board->SendGetRankingTop(1, 0);
        ASSERT_TRUE(Pump([&] { return board->getLeaderboardState() == QorvexLeaderBoard::STATE_TOP; }));
        LevelFrame();
        EXPECT_EQ(c.when != NEXT_MATCH ? earned : c.earnedBefore, DoneMatchRows()) << "the first match";

        if (c.when == NEXT_MATCH) {
            // The match ends won: its upload, then the ranking asked after it.
            auto* end = new GS_EndMultiplayer();
            ASSERT_TRUE(app->PushState(end));
            ASSERT_TRUE(end->m_uploaded);
            ASSERT_TRUE(Pump([&] { return end->m_rankingReceived; }));
            app->ClearStateStack();
            StartMatch(c, false);
            LevelFrame();
            EXPECT_EQ(earned, DoneMatchRows()) << "the next match";
        }
        EXPECT_TRUE(trophy->m_popupShowing);
        EXPECT_EQ(c.row, trophy->m_popupIndex);
        EXPECT_EQ(points, CUpgradesManager::Singleton->GetUpgradePoints()) << "match rows pay no points";
        EXPECT_TRUE(trophy->m_earnedThisLevel.empty());
        mp->MP_EndCommunication();
    }
    QorvexManager::Singleton->SetOnline(nullptr);
}
