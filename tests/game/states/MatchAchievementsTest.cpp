// The match achievements in play: during an online match each level frame reads the local
// player's figures from the multiplayer manager (added to the leaderboard's totals), earns the
// rows they reach without upgrade points and opens the first one's pop-up; a match over the
// local network earns none; and a hurt or death in any match feeds no single-player count.
#include "tests/game/states/MpScreensFixture.h"

#include "game/level/CLevel.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/player/CUpgradesManager.h"
#include "game/script/CGameTrophy.h"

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
