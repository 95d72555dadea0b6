// The achievements while a level runs: statistics fed as the game's subsystems report kills,
// deaths and hits, the multi-kill windows and headshot streak, the in-game, end-of-level and
// end-of-game checks with their upgrade points, the online totals, the online reward and the
// order of pop-ups.
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/player/CUpgradesManager.h"
#include "game/script/CGameTrophy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The upgrades manager is not passed to the achievements, yet its points rise as rows are earned,
// so the two meet through shared program state. The member order matters: `upgrades` is built
// before `trophy` and destroyed after it.
struct TrophyStats : ::testing::Test
{
    // With the level's rows not offered, deaths, hurts and failures would not be counted, so every
    // test of this fixture starts with them offered.
    TrophyStats() { trophy.LevelAchievementsSetEnabled(true); }

    bool Done(int row) const { return trophy.m_achievements[row].done != 0; }
    // Updates until the pop-up ends; the number of updates it took.
    int UpdatesWhilePopup(int frameMs)
    {
        int n = 0;
        // The cap stops a pop-up that never closes from hanging the run; the caller's comparison
        // with the expected number then fails instead. With no pop-up showing the result is 0.
        while (trophy.m_popupShowing && n < 10000) {
            trophy.Update(frameMs);
            ++n;
        }
        return n;
    }

    CUpgradesManager upgrades;
    CGameTrophy trophy;
};

// The source id that `OnDeath` and `OnExplosionKills` take for a mine. The neighbouring id 2036 is
// used further down as an explosive that must not count as one.
const int MineId = 2035;
const int DoubleKillId = 9042;

} // namespace

// Kills are collected between two calls of `Update`, which judges the window and then starts a new
// one. So {3, 1} makes four mine kills in all but never four in one window, while {3, 4} earns row
// 13 on its second update.
TEST_F(TrophyStats, MultiKillWindowsCountKillsBetweenTwoUpdates)
{
    struct SWindowCase
    {
        const char* what;
        int row;
        int source;
        // One entry per update: the number of kills reported before that update runs.
        std::vector<int> killsPerUpdate;
        bool earned;
    };
    const SWindowCase cases[] = {
        {"four mine kills in one frame", 13, MineId, {4}, true},
        {"three, then one", 13, MineId, {3, 1}, false},
        {"three, then four", 13, MineId, {3, 4}, true},
        {"two double kills in one frame", 17, DoubleKillId, {2}, true},
        {"one, then one", 17, DoubleKillId, {1, 1}, false},
        {"mine kills do not count as double kills", 17, MineId, {5}, false},
    };
    for (const SWindowCase& c : cases) {
        // A new object for each case, so a row earned by one case can't make the next one pass.
        CGameTrophy t;
        t.LevelAchievementsSetEnabled(true);
        for (int kills : c.killsPerUpdate) {
            // These calls have no victim and must add nothing. If they counted, {3, 1} would open
            // with 3 + 3 = 6 kills and earn row 13, and the case would fail.
            for (int k = 0; k < kills; ++k)
                t.UpdateOnDeath(nullptr, c.source, 0);  // no victim: nothing
            for (int k = 0; k < kills; ++k)
                t.OnDeath(100, false, c.source, 0);
            t.Update(50);
        }
        EXPECT_EQ(c.earned, t.m_achievements[c.row].done != 0) << c.what;
    }
}

// The arguments of `OnPlayerKill` are headshot, bullet time, weapon id and whether the weapon is
// the player's own. The totals asserted at the end are the sum of all the calls: 9 + 1 + 9 + 1 =
// 20 kills, of which 19 are headshots.
TEST_F(TrophyStats, TenHeadshotsInARowEarnTheStreak)
{
    for (int i = 0; i < 9; ++i)
        trophy.OnPlayerKill(true, false, 3, true);
    trophy.OnPlayerKill(false, false, 3, true);  // a body shot after nine starts again
    trophy.Update(50);
    EXPECT_EQ(0, trophy.m_counters[CGameTrophy::HEADSHOT_STREAK]);
    // Kills with a weapon that is not the player's still lengthen the streak. These nine and the
    // one that follows make ten, although they are left out of the kills by weapon.
    for (int i = 0; i < 9; ++i)
        trophy.OnPlayerKill(true, true, 4, false);
    trophy.Update(50);
    EXPECT_FALSE(Done(14));
    trophy.OnPlayerKill(true, false, 3, true);
    trophy.Update(50);
    EXPECT_TRUE(Done(14));
    EXPECT_EQ(20, trophy.m_counters[CGameTrophy::PLAYER_KILLS]);
    EXPECT_EQ(19, trophy.m_counters[CGameTrophy::HEADSHOT_KILLS]);
    EXPECT_EQ(9, trophy.m_counters[CGameTrophy::BULLET_TIME_HEADSHOTS]);
    // Nine headshots, the body shot and the last headshot: 9 + 1 + 1 = 11.
    EXPECT_EQ(11, trophy.m_killsByWeapon[3]);  // weapon 4 is not the player's
    EXPECT_EQ(0u, trophy.m_killsByWeapon.count(4));
    EXPECT_TRUE(Done(11));  // six headshots in bullet time
    // The list keeps the order of earning. Row 11 came with the second update, when nine
    // bullet-time headshots were already in, and row 14 with the third.
    EXPECT_EQ((std::vector<std::int32_t>{11, 14}), trophy.m_earnedThisLevel);
    // Two rows at 80 points each.
    EXPECT_EQ(160, upgrades.GetUpgradePoints());
}

// Reports only raise counters; `Update` turns them into earned rows, points and pop-ups. Two mechs
// give row 0 and eleven tranquilliser hits (damage type 7) give row 1.
TEST_F(TrophyStats, InGameChecksEarnWithPointsAndPopUpInOrder)
{
    trophy.OnMechKilled();
    trophy.OnMechKilled();
    for (int i = 0; i < 11; ++i)
        trophy.OnPlayerShotHit(7, 15000);
    trophy.OnPlayerShotHit(7, 15018);  // immune to tranquillisers
    // Damage type 2 is no tranquilliser, so 11 of the 13 reported hits count.
    trophy.OnPlayerShotHit(2, 15000);
    EXPECT_EQ(11, trophy.m_counters[CGameTrophy::TRANQUIL_KILLS]);
    trophy.Update(50);
    EXPECT_TRUE(Done(0));
    EXPECT_TRUE(Done(1));
    EXPECT_EQ(160, upgrades.GetUpgradePoints());
    EXPECT_EQ((std::vector<std::int32_t>{0, 1}), trophy.m_earnedThisLevel);
    // Row 0's pop-up started on that update; row 1's follows once it ended.
    ASSERT_TRUE(trophy.m_popupShowing);
    EXPECT_EQ(0, trophy.m_popupIndex);
    // Two animation steps, 5000 ms at 50 ms a frame, the end of the hold, two closing steps.
    EXPECT_EQ(2 + 100 + 1 + 2, UpdatesWhilePopup(50));
    // The update that ends a pop-up does not start the next one; that takes one more update.
    trophy.Update(50);
    EXPECT_TRUE(trophy.m_popupShowing);
    EXPECT_EQ(1, trophy.m_popupIndex);
    UpdatesWhilePopup(50);
    // Both rows are marked as shown by now, so nothing is left to pop up.
    trophy.Update(50);
    EXPECT_FALSE(trophy.m_popupShowing);
    EXPECT_EQ(160, upgrades.GetUpgradePoints());  // never earned twice
}

TEST_F(TrophyStats, FedCountersFollowTheirRules)
{
    trophy.OnProjectileLaunched();
    trophy.OnProjectileLaunched();
    // Both misses go into the shots missed, but only projectile 10011 counts as a rocket.
    trophy.OnProjectileMissed(10011);
    trophy.OnProjectileMissed(10012);
    // The counter holds the best single explosion, not a sum: 3 and then 1 leave 3. The nine kills
    // of 2036 are ignored because it is no mine.
    trophy.OnExplosionKills(MineId, 3);
    trophy.OnExplosionKills(MineId, 1);
    trophy.OnExplosionKills(2036, 9);
    trophy.OnPowerUpTaken(4108);
    trophy.OnPowerUpTaken(4109);
    trophy.OnCarCreated(true);
    trophy.OnCarCreated(false);
    // Only the call with false counts the car; the one with true leaves the count alone.
    trophy.OnObjectEnabledByScript(4001, false);
    trophy.OnObjectEnabledByScript(4001, true);
    // Of a maximum of 100, 30 is still low and 31 is not. The step 25 to 31 is the first recovery
    // and 10 to 50 the second; 0 does not count as low, and the repeated 50 adds nothing.
    const float health[] = {100, 30, 25, 31, 0, 10, 50, 50};  // two recoveries
    for (float h : health)
        trophy.OnPlayerHealth(h, 100);
    EXPECT_EQ(2, trophy.m_nShotsFired);
    EXPECT_EQ(2, trophy.m_nShotsMissed);
    EXPECT_EQ(1, trophy.m_counters[CGameTrophy::ROCKET_MISSES]);
    EXPECT_EQ(3, trophy.m_counters[CGameTrophy::MINE_BEST_KILLS]);
    EXPECT_EQ(1, trophy.m_nPowerUpTaken);
    EXPECT_EQ(1, trophy.m_nCarsCreated);
    EXPECT_EQ(1, trophy.m_nCarsEnabled);
    EXPECT_EQ(2, trophy.m_counters[CGameTrophy::LOW_HEALTH_RECOVERIES]);
    // A multiplayer game feeds no deaths or hurts.
    trophy.m_match.multiplayer = true;
    // Id 15 is the player and true marks a car, so in a single-player game this one call would
    // raise both deaths and cars destroyed.
    trophy.OnDeath(15, true, MineId, 8);
    trophy.OnHurt(15);
    trophy.m_match.multiplayer = false;
    EXPECT_EQ(0, trophy.m_nPlayerDeaths);
    EXPECT_EQ(0, trophy.m_counters[CGameTrophy::PLAYER_HURTS]);
    EXPECT_EQ(0, trophy.m_counters[CGameTrophy::CARS_DESTROYED]);
}

TEST_F(TrophyStats, EndOfLevelTable)
{
    // A level in which the player died once (then went on from a checkpoint), destroyed both
    // of its cars, missed no rocket and took 28 power-ups; hurt once; failed "never fall".
    trophy.OnCarCreated(true);
    // One car created and one enabled by script make two cars, which the two car deaths below
    // match; that is what row 5 asks for.
    trophy.OnObjectEnabledByScript(4001, false);
    trophy.OnDeath(15, false, 0, 0);
    trophy.OnDeath(900, true, 0, 0);
    trophy.OnDeath(901, true, 0, 0);
    trophy.OnHurt(15);
    for (int i = 0; i < 28; ++i)
        trophy.OnPowerUpTaken(4108);
    trophy.AchievementFailByStringId(627);
    CMemoryStream checkpoint(1024);
    ASSERT_TRUE(trophy.SaveLevelProgressAndStats(&checkpoint));
    // Saving leaves the stream's position behind the block, so it has to go back to the start
    // before the same stream is read.
    checkpoint.m_position = 0;
    ASSERT_TRUE(trophy.LoadLevelProgressAndStats(&checkpoint));

    trophy.CheckEndLevelTrophy();
    struct SEndCase
    {
        int row;
        bool earned;
    };
    const SEndCase cases[] = {{2, true}, {3, false}, {4, true}, {5, true}, {7, true},
                              {8, true}, {15, false}, {16, true}, {18, false}};
    for (const SEndCase& c : cases) {
        EXPECT_EQ(c.earned, Done(c.row)) << "row " << c.row;
        // The end-of-level check sets `shown` together with `done`, and this is what keeps the
        // later `Update` from starting a pop-up.
        EXPECT_EQ(c.earned, trophy.m_achievements[c.row].shown != 0) << "row " << c.row;
    }
    EXPECT_EQ((std::vector<std::int32_t>{2, 4, 5, 7, 8, 16}), trophy.m_earnedThisLevel);
    EXPECT_EQ(6 * 80, upgrades.GetUpgradePoints());
    // Shown by the end-of-level list: no pop-up follows.
    trophy.Update(50);
    EXPECT_FALSE(trophy.m_popupShowing);
}

// The difficulty reaches the check through the settings object, which is not handed over.
// Difficulty 1 earns row 20 and 2 earns row 21; 0 and 3, on either side, earn neither and are
// written as row -1.
TEST_F(TrophyStats, LastLevelEarnsTheDifficultysRow)
{
    CGameSettings settings;
    const struct
    {
        int difficulty;
        int row;
    } cases[] = {{0, -1}, {1, 20}, {2, 21}, {3, -1}};
    for (const auto& c : cases) {
        CGameTrophy t;
        // Row 20 is switched off first, to show that the check earns it even when it is not
        // enabled.
        t.m_achievements[20].enabled = 0;
        settings.m_difficulty = c.difficulty;
        t.CheckEndGameTrophy();
        for (int row : {20, 21})
            EXPECT_EQ(row == c.row, t.m_achievements[row].done != 0) << c.difficulty << " row " << row;
        EXPECT_EQ(c.row < 0 ? 0u : 1u, t.m_earnedThisLevel.size()) << c.difficulty;
    }
}

// Leaderboard totals and the running match are added before they are compared with a row's goal.
// The sum must not wrap: 2147483647 + 5 as a 32-bit number would be negative and lose the kill
// rows. Rows earned here bring no upgrade points and stay out of the level's list.
TEST_F(TrophyStats, OnlineTotalsAddTheMatchAndEarnQuietly)
{
    struct SOnlineCase
    {
        const char* what;
        CGameTrophy::SOnlineTotals board;
        CGameTrophy::SMatch match;
        std::vector<int> done;
    };
    CGameTrophy::SMatch online;
    online.multiplayer = true;
    CGameTrophy::SMatch fiveKills = online;
    fiveKills.kills = 5;
    CGameTrophy::SMatch headshots = online;
    headshots.headshots = 150;
    headshots.flags = 10;
    headshots.unfreezes = 49;
    CGameTrophy::SMatch local = fiveKills;
    local.localNetwork = true;
    const SOnlineCase cases[] = {
        {"kills: leaderboard plus match", {20, 15, 0, 9, 0, 0, 0, {10, 10, 10, 10, 9}}, fiveKills, {23, 25}},
        {"every mode ten times", {0, 0, 0, 10, 0, 0, 0, {10, 10, 10, 10, 10}}, online, {27, 29}},
        {"headshots, flags, unfreezes", {0, 0, 0, 0, 60, 0, 1, {}}, headshots, {28, 36, 42, 44, 45}},
        {"unset values of the service", {-666666, -666666, 0, 0, 0, 0, 0, {}}, fiveKills, {}},
        {"large totals", {2147483647, 2147483647, 0, 1000, 0, 0, 0, {}}, fiveKills,
         {23, 24, 25, 26, 29, 30, 33, 34, 35}},
        {"local network: no checks", {1000, 1000, 0, 0, 0, 0, 0, {}}, local, {}},
    };
    for (const SOnlineCase& c : cases) {
        CGameTrophy t;
        t.m_match = c.match;
        // A local network game goes through `Update`, as it does in play, and must earn nothing
        // although its match has kills.
        if (c.match.localNetwork)
            t.Update(50);
        else
            t.CheckOnlineTrophy(c.board);
        std::vector<int> done;
        for (int i = 23; i < CGameTrophy::ACHIEVEMENT_COUNT; ++i)
            if (t.m_achievements[i].done)
                done.push_back(i);
        EXPECT_EQ(c.done, done) << c.what;
        EXPECT_TRUE(t.m_earnedThisLevel.empty()) << c.what;
    }
    EXPECT_EQ(0, upgrades.GetUpgradePoints());
}

// Leaderboard and match XP are added before the table is asked. 100 alone gives level 15 and row
// 31; 1000 + 100 = 1100 gives level 72 and row 32, which neither part reaches alone.
TEST_F(TrophyStats, MatchLevelComesFromTheXPTable)
{
    trophy.m_match.multiplayer = true;
    trophy.m_match.xp = 100;
    trophy.m_levelOfXP = [](int xp) { return xp >= 1100 ? 72 : xp >= 100 ? 15 : 0; };
    trophy.CheckOnlineTrophy(CGameTrophy::SOnlineTotals());
    EXPECT_TRUE(Done(31));
    EXPECT_FALSE(Done(32));
    CGameTrophy::SOnlineTotals board;
    board.xp = 1000;
    trophy.CheckOnlineTrophy(board);
    EXPECT_TRUE(Done(32));
}

TEST_F(TrophyStats, MatchPopUpsOnlyInOnlineMatches)
{
    trophy.m_achievements[23].done = 1;
    trophy.m_achievements[23].enabled = 0;  // a match row earned elsewhere, not yet shown
    trophy.m_achievements[40].enabled = 1;
    trophy.m_achievements[40].done = 1;
    trophy.Update(50);
    EXPECT_FALSE(trophy.m_popupShowing) << "single player";
    trophy.m_match.multiplayer = true;
    trophy.m_match.localNetwork = true;
    trophy.Update(50);
    EXPECT_FALSE(trophy.m_popupShowing) << "local network";
    trophy.m_match.localNetwork = false;
    trophy.Update(50);
    // Row 23 was done but not enabled: only row 40 shows.
    ASSERT_TRUE(trophy.m_popupShowing);
    EXPECT_EQ(40, trophy.m_popupIndex);
    EXPECT_TRUE(trophy.m_achievements[40].shown);
    EXPECT_FALSE(trophy.m_achievements[23].shown);
}

TEST_F(TrophyStats, OnlineRewardIsDoneAndSaved)
{
    // A file left by an earlier run could otherwise be the one that loads below.
    std::remove(CGameTrophy::FILE_NAME);
    // The reward has to enable its row as well as mark it done.
    trophy.m_achievements[22].enabled = 0;
    EXPECT_TRUE(trophy.GiveOnlineReward());
    EXPECT_TRUE(Done(22));
    EXPECT_EQ(0, upgrades.GetUpgradePoints());
    // A second object knows nothing of the first, so what it holds after `Load` can only have come
    // from the file.
    CGameTrophy loaded;
    ASSERT_TRUE(loaded.Load());
    EXPECT_TRUE(loaded.m_achievements[22].done);
    EXPECT_TRUE(loaded.m_achievements[22].enabled);
    EXPECT_TRUE(loaded.Delete());
}

// Five kills within 10,000 ms, limit included, earn row 46 and ten earn row 47. The five may stand
// anywhere among the last ten: in the "late in the list" case 40000 to 44000 spans 4,000 ms.
TEST_F(TrophyStats, InstagibKillWindows)
{
    struct SKillCase
    {
        const char* what;
        std::vector<std::int32_t> times;
        bool five;
        bool ten;
    };
    const SKillCase cases[] = {
        {"five within 10 s", {0, 2000, 4000, 6000, 10000}, true, false},
        {"five spanning 10.001 s", {0, 2000, 4000, 6000, 10001}, false, false},
        {"four only", {0, 1, 2, 3}, false, false},
        {"five late in the list", {0, 20000, 40000, 41000, 42000, 43000, 44000}, true, false},
        {"ten within 10 s", {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9999}, true, true},
        {"ten spanning 12 s", {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 12000}, true, false},
        // Only the last ten count.
        {"eleven: the first is dropped", {-50000, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true, true},
        {"times from far apart", {-2147483647 - 1, 0, 2147483647, 2147483647, 2147483647}, false, false},
    };
    for (const SKillCase& c : cases) {
        CGameTrophy t;
        t.CheckInstagibKillTimes(c.times.data(), int(c.times.size()));
        EXPECT_EQ(c.five, t.m_achievements[46].done != 0) << c.what;
        EXPECT_EQ(c.ten, t.m_achievements[47].done != 0) << c.what;
        EXPECT_TRUE(t.m_earnedThisLevel.empty()) << c.what;
    }
    // A null list is refused even when its count says five.
    trophy.CheckInstagibKillTimes(nullptr, 5);
    EXPECT_FALSE(Done(46));
}

// A loaded checkpoint can hold any value, so one more report on a full counter must leave it full
// and not wrap to a negative number.
TEST_F(TrophyStats, CountersFromACheckpointStopAtTheLargestValue)
{
    const std::int32_t top = 2147483647;
    trophy.m_counters[CGameTrophy::ROCKET_MISSES] = top;
    trophy.m_counters[CGameTrophy::PLAYER_KILLS] = top;
    trophy.m_nShotsMissed = top;
    trophy.m_killsByWeapon[2] = top;
    trophy.m_nCarsCreated = top;
    trophy.m_nCarsEnabled = top;
    trophy.OnProjectileMissed(10011);
    trophy.OnPlayerKill(false, false, 2, true);
    trophy.OnCarCreated(true);
    trophy.OnObjectEnabledByScript(4001, false);
    EXPECT_EQ(top, trophy.m_counters[CGameTrophy::ROCKET_MISSES]);
    EXPECT_EQ(top, trophy.m_counters[CGameTrophy::PLAYER_KILLS]);
    EXPECT_EQ(top, trophy.m_nShotsMissed);
    EXPECT_EQ(top, trophy.m_killsByWeapon[2]);
    // Cars created and enabled add up past the counter's range: no car hater for 0 destroyed.
    trophy.CheckEndLevelTrophy();
    // As a 32-bit number the sum of the two full counts would be -2, a goal that 0 destroyed cars
    // would already pass.
    EXPECT_FALSE(Done(5));
}
