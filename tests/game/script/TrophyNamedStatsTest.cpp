// The level statistics by name: which report of the game raises each one (and which look-alike
// reports leave it alone), and where each named statistic sits in the checkpoint block.
#include "game/app/CMemoryStream.h"
#include "game/player/CUpgradesManager.h"
#include "game/script/CGameTrophy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using TrophyReport = std::function<void(CGameTrophy&)>;
using TrophyStat = std::function<std::int32_t(const CGameTrophy&)>;

// Expands to two initialisers, the member's name as text and a lambda that reads it, so the stat
// and value fields must stay next to each other in that order in both case structs below.
#define TROPHY_STAT(name) #name, [](const CGameTrophy& t) { return t.name; }

// One report, or a short series of them, run on fresh achievements. The expected field is the
// named statistic afterwards, and allCounters is the sum over the whole counter array, which
// exposes a second counter moving unasked.
struct SNamedStatCase
{
    const char* what;
    const char* stat;
    TrophyStat value;
    TrophyReport report;
    std::int32_t expected;
    // All statistics together afterwards: a kill also counts as the player's kill.
    std::int32_t allCounters;
};

// Adds in 64 bits, so a stray large 32-bit counter cannot overflow the sum.
std::int64_t TrophyCounterSum(const CGameTrophy& t)
{
    std::int64_t sum = 0;
    for (std::int32_t c : t.m_counters)
        sum += c;
    return sum;
}

} // namespace

TEST(TrophyNamedStats, EachReportRaisesItsOwnStatistic)
{
    // One headshot kill totals 3: the streak, the headshot kills and the player's kills. In bullet
    // time the bullet-time headshots join them, which gives 4. A body kill totals 1.
    const SNamedStatCase cases[] = {
        {"a mech died", TROPHY_STAT(m_nMechsKilled), [](CGameTrophy& t) { t.OnMechKilled(); }, 1, 1},
        {"tranquilliser hit", TROPHY_STAT(m_nTranquilKills),
         [](CGameTrophy& t) { t.OnPlayerShotHit(7, 100); }, 1, 1},
        {"tranquilliser on the immune kind", TROPHY_STAT(m_nTranquilKills),
         [](CGameTrophy& t) { t.OnPlayerShotHit(7, 15018); }, 0, 0},
        {"other damage type", TROPHY_STAT(m_nTranquilKills), [](CGameTrophy& t) { t.OnPlayerShotHit(6, 100); }, 0, 0},
        {"the protected one died", TROPHY_STAT(m_nProtectedDeaths),
         [](CGameTrophy& t) { t.OnDeath(15028, false, 0, 0); }, 1, 1},
        {"a rocket hit nothing", TROPHY_STAT(m_nRocketMisses), [](CGameTrophy& t) { t.OnProjectileMissed(10011); }, 1, 1},
        {"another projectile hit nothing", TROPHY_STAT(m_nRocketMisses),
         [](CGameTrophy& t) { t.OnProjectileMissed(10012); }, 0, 0},
        {"a car died", TROPHY_STAT(m_nCarsDestroyed), [](CGameTrophy& t) { t.OnDeath(100, true, 0, 0); }, 1, 1},
        {"mines: the best explosion counts", TROPHY_STAT(m_nMineBestKills),
         [](CGameTrophy& t) {
             // Keeps the maximum: 3 followed by 2 stays 3, neither the sum 5 nor the latest value
             // 2.
             t.OnExplosionKills(2035, 3);
             t.OnExplosionKills(2035, 2);
         }, 3, 3},
        {"another explosive", TROPHY_STAT(m_nMineBestKills), [](CGameTrophy& t) { t.OnExplosionKills(2036, 5); }, 0, 0},
        {"red-is-bad failed", TROPHY_STAT(m_nRedIsBadFails),
         [](CGameTrophy& t) { t.AchievementFailByStringId(603); }, 1, 1},
        {"recovered from low health", TROPHY_STAT(m_nLowHealthRecoveries),
         [](CGameTrophy& t) {
             // The edge of low health lies here: 30 of 100 counts as low, and the following 31 of
             // 100 is already the recovery, so the pair counts once.
             t.OnPlayerHealth(30.0f, 100.0f);
             t.OnPlayerHealth(31.0f, 100.0f);
         }, 1, 1},
        {"health 0 is not low health", TROPHY_STAT(m_nLowHealthRecoveries),
         [](CGameTrophy& t) {
             // Rising from 0 to full health is no recovery, although 0 is below the low-health
             // edge.
             t.OnPlayerHealth(0.0f, 100.0f);
             t.OnPlayerHealth(100.0f, 100.0f);
         }, 0, 0},
        {"headshot kill in bullet time", TROPHY_STAT(m_nBulletTimeHeadshots),
         [](CGameTrophy& t) { t.OnPlayerKill(true, true, 3, true); }, 1, 4},
        {"body kill in bullet time", TROPHY_STAT(m_nBulletTimeHeadshots),
         [](CGameTrophy& t) { t.OnPlayerKill(false, true, 3, true); }, 0, 1},
        {"suicidal damage killed", TROPHY_STAT(m_nSuicidalKills), [](CGameTrophy& t) { t.OnDeath(100, false, 0, 8); }, 1, 1},
        {"a mine killed", TROPHY_STAT(m_nMineFrameKills), [](CGameTrophy& t) { t.OnDeath(100, false, 2035, 0); }, 1, 1},
        {"three headshot kills", TROPHY_STAT(m_nHeadshotStreak),
         [](CGameTrophy& t) {
             // Each turn adds one to the streak, the headshot kills and the player's kills, so
             // three turns give a streak of 3 and a total of 3 * 3 = 9.
             for (int i = 0; i < 3; ++i)
                 t.OnPlayerKill(true, false, 3, true);
         }, 3, 9},
        {"never-fall failed", TROPHY_STAT(m_nNeverFallFails), [](CGameTrophy& t) { t.AchievementFailByStringId(627); }, 1, 1},
        {"earth-protector failed", TROPHY_STAT(m_nEarthProtectorFails),
         [](CGameTrophy& t) { t.AchievementFailByStringId(631); }, 1, 1},
        {"a 9042 killed", TROPHY_STAT(m_nDoubleFrameKills), [](CGameTrophy& t) { t.OnDeath(100, false, 9042, 0); }, 1, 1},
        {"the player was hurt", TROPHY_STAT(m_nPlayerHurts), [](CGameTrophy& t) { t.OnHurt(15); }, 1, 1},
        {"someone else was hurt", TROPHY_STAT(m_nPlayerHurts), [](CGameTrophy& t) { t.OnHurt(16); }, 0, 0},
        {"headshot kill", TROPHY_STAT(m_nHeadshotKills), [](CGameTrophy& t) { t.OnPlayerKill(true, false, 3, true); }, 1, 3},
        {"body kill", TROPHY_STAT(m_nPlayerKills), [](CGameTrophy& t) { t.OnPlayerKill(false, false, 3, true); }, 1, 1},
    };
    for (const SNamedStatCase& c : cases) {
        // Declared before the achievements, so it exists during the report and is destroyed after
        // them; nothing below names it.
        CUpgradesManager upgrades;
        CGameTrophy trophy;
        // The level's achievements start disabled, and the statistics tied to them would then stay
        // at 0, as the next test shows.
        trophy.LevelAchievementsSetEnabled(true);
        c.report(trophy);
        EXPECT_EQ(c.expected, c.value(trophy)) << c.what << ": " << c.stat;
        EXPECT_EQ(c.allCounters, TrophyCounterSum(trophy)) << c.what << ": no other statistic moved";
    }
}

TEST(TrophyNamedStats, DisabledAchievementsCountNothing)
{
    CGameTrophy trophy;  // level achievements start disabled
    // Enabled, this single death would raise four statistics at once: the protected one's death, a
    // destroyed car, a mine kill and a suicidal kill. The 9042 needs a call of its own because it
    // takes the same argument as the mine's 2035.
    trophy.OnDeath(15028, true, 2035, 8);
    trophy.OnDeath(100, false, 9042, 0);
    trophy.OnHurt(15);
    trophy.AchievementFailByStringId(603);
    // One headshot kill splits the two kinds of statistic: the streak stays at 0 while the
    // headshot kills reach 1.
    trophy.OnPlayerKill(true, false, 3, true);
    EXPECT_EQ(0, trophy.m_nProtectedDeaths);
    EXPECT_EQ(0, trophy.m_nCarsDestroyed);
    EXPECT_EQ(0, trophy.m_nSuicidalKills);
    EXPECT_EQ(0, trophy.m_nMineFrameKills);
    EXPECT_EQ(0, trophy.m_nDoubleFrameKills);
    EXPECT_EQ(0, trophy.m_nPlayerHurts);
    EXPECT_EQ(0, trophy.m_nRedIsBadFails);
    EXPECT_EQ(0, trophy.m_nHeadshotStreak);
    EXPECT_EQ(1, trophy.m_nHeadshotKills) << "kills count whatever the level offers";
}

TEST(TrophyNamedStats, EachNameReadsItsWordOfTheCheckpointBlock)
{
    // The 23 counter words of the block, typed in the block's order; word k holds 100 + k.
    struct SWordCase
    {
        const char* stat;
        TrophyStat value;
        // Position of the 32-bit counter in the block, so its bytes start at 4 * word.
        int word;
    };
    // Names 19 of the 23 words. Words 1, 14, 15 and 17 have no entry and are covered by the
    // comparison of the whole block at the end.
    const SWordCase words[] = {
        {TROPHY_STAT(m_nMechsKilled), 0},          {TROPHY_STAT(m_nTranquilKills), 2},
        {TROPHY_STAT(m_nProtectedDeaths), 3},      {TROPHY_STAT(m_nRocketMisses), 4},
        {TROPHY_STAT(m_nCarsDestroyed), 5},        {TROPHY_STAT(m_nMineBestKills), 6},
        {TROPHY_STAT(m_nPowerUpTaken), 7},         {TROPHY_STAT(m_nRedIsBadFails), 8},
        {TROPHY_STAT(m_nLowHealthRecoveries), 9},  {TROPHY_STAT(m_nBulletTimeHeadshots), 10},
        {TROPHY_STAT(m_nSuicidalKills), 11},       {TROPHY_STAT(m_nMineFrameKills), 12},
        {TROPHY_STAT(m_nHeadshotStreak), 13},      {TROPHY_STAT(m_nNeverFallFails), 16},
        {TROPHY_STAT(m_nEarthProtectorFails), 18}, {TROPHY_STAT(m_nDoubleFrameKills), 19},
        {TROPHY_STAT(m_nPlayerHurts), 20},         {TROPHY_STAT(m_nHeadshotKills), 21},
        {TROPHY_STAT(m_nPlayerKills), 22},
    };
    std::vector<std::uint8_t> block;
    // The values 100 to 122 all differ, are nonzero and fit one byte, so a swapped word or one
    // left at its default is noticed. The low byte comes last because the block is big-endian.
    for (int k = 0; k < 23; ++k)
        block.insert(block.end(), {0, 0, 0, std::uint8_t(100 + k)});
    // Three zero words: the pair count, the shots fired and the shots missed. With the 92 bytes of
    // counters the block is 104 bytes long.
    block.insert(block.end(), 12, 0);  // no weapon pairs, no shots
    CMemoryStream in(block.data(), unsigned(block.size()), false);
    CGameTrophy trophy;
    ASSERT_TRUE(trophy.LoadLevelProgressAndStats(&in));
    for (const SWordCase& w : words)
        EXPECT_EQ(100 + w.word, w.value(trophy)) << w.stat;

    // Written back, the named values come out at the same words.
    CMemoryStream out(1024);
    ASSERT_TRUE(trophy.SaveLevelProgressAndStats(&out));
    // Rewinds, so that the read starts at the first byte written and not behind the block.
    out.m_position = 0;
    const unsigned char* written = out.ReadData(int(block.size()));
    // The pointer is used to build a vector on the next line, so a failed read has to end the test
    // here.
    ASSERT_NE(nullptr, written);
    EXPECT_EQ(block, std::vector<std::uint8_t>(written, written + block.size()));
}
