/*
 * Checks the achievements from stored bytes up to drawn pixels: the records in the trophy file,
 * the statistics in the checkpoint block, the reports that raise them, the checks that turn them
 * into earned rows, and the pop-up and lists on screen. Reports move counters; a later `Update` or
 * end-of-level check reads them, marks rows done and hands out points, and a following `Update`
 * shows the pop-ups. Bytes typed by hand prove the file writers first, and the writers then build
 * the damaged inputs. The tests share the trophy file in the working directory and program-wide
 * objects such as `CGameTrophy::Singleton`, so those that touch them clean up or put them back.
 */
#include "ScriptFixture.h"

#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/menus/CharacterMaps.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CUpgradesManager.h"
#include "game/script/CGameTrophy.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CombatEvents.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tools/fontfile/lib/FontFileWriter.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"
#include "tools/trophyfile/lib/TrophyFileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vantry;

// The achievements' records in "trophy.dat" and their statistics in the checkpoint stream: what
// a damaged file or stream does, and which statistics a new level clears.
namespace {

// Saves into a stream of its own and copies `m_size` bytes, which is what was written, not the
// 1024 the stream was made with.
std::vector<std::uint8_t> Written(const CGameTrophy& trophy)
{
    CMemoryStream out(1024);
    EXPECT_TRUE(trophy.SaveLevelProgressAndStats(&out));
    return std::vector<std::uint8_t>(out.m_buffer, out.m_buffer + out.m_size);
}

} // namespace

// A refused image must leave the records as they were. The bad records 5 and 47 come after the
// good record 3, so the whole image has to be checked before any record is taken over.
TEST(GameTrophy, TrophyFileImagesThatAreRefused)
{
    CGameTrophy source;
    source.m_achievements[3].enabled = 1;
    source.m_achievements[3].done = 1;
    source.m_achievements[40].shown = 1;
    const std::vector<std::uint8_t> good = source.Serialize();
    ASSERT_EQ(std::size_t(CGameTrophy::FILE_SIZE), good.size());
    // 4 bytes of version and 48 records of 8 bytes: 4 + 384 = 388.
    EXPECT_EQ(388u, good.size());
    EXPECT_EQ(9, good[0]);  // the version, little-endian
    // A record is enabled, done, shown, one reserved byte and a four-byte index. Byte 4 + 24 + 1 =
    // 29 is therefore the done flag of record 3.
    EXPECT_EQ(1, good[4 + 8 * 3 + 1]);
    EXPECT_EQ(3, good[4 + 8 * 3 + 4]);  // the stored index of record 3

    struct SImageCase
    {
        const char* what;
        std::size_t offset;  // byte changed, or the size for a cut image
        int value;           // -1: cut the image to `offset` bytes
    };
    // Each case spoils one thing in an otherwise good image. In the last one the second byte of
    // record 47's index becomes 1, so the index reads 47 + 256 = 303.
    static const SImageCase Cases[] = {
        {"version 8", 0, 8},
        {"one byte short", 387, -1},
        {"empty", 0, -1},
        {"a flag of 2", 4 + 8 * 5 + 1, 2},
        {"record 5 naming row 7", 4 + 8 * 5 + 4, 7},
        {"record 47 naming row 303", 4 + 8 * 47 + 5, 1},
    };
    for (const SImageCase& c : Cases) {
        std::vector<std::uint8_t> image = good;
        if (c.value < 0)
            image.resize(c.offset);
        else
            image[c.offset] = std::uint8_t(c.value);
        CGameTrophy target;
        // Row 9 is done here but not in the image, and row 3 the other way round. Together they
        // show that nothing was overwritten and nothing was taken.
        target.m_achievements[9].done = 1;
        EXPECT_FALSE(target.Deserialize(image.data(), image.size())) << c.what;
        EXPECT_TRUE(target.m_achievements[9].done) << c.what << ": the records keep their state";
        EXPECT_FALSE(target.m_achievements[3].done) << c.what;
    }
    // The unspoiled image loads, so the refusals above come from the changed byte or size alone.
    CGameTrophy target;
    ASSERT_TRUE(target.Deserialize(good.data(), good.size()));
    EXPECT_TRUE(target.m_achievements[3].done);
    EXPECT_TRUE(target.m_achievements[40].shown);
}

// A file with another version can't be used, so `Load` fails and removes it.
TEST(GameTrophy, AFileOfAnotherVersionIsDeleted)
{
    CGameTrophy trophy;
    std::vector<std::uint8_t> image = trophy.Serialize();
    image[0] = 8;
    FILE* f = std::fopen(CGameTrophy::FILE_NAME, "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    EXPECT_FALSE(trophy.Load());
    EXPECT_EQ(nullptr, std::fopen(CGameTrophy::FILE_NAME, "rb"));
    // With the file already gone, `Delete` has nothing to remove and says so.
    EXPECT_FALSE(trophy.Delete());
}

TEST(GameTrophy, CheckpointStatisticsRoundTripAndBadCounts)
{
    CGameTrophy source;
    source.m_counters[CGameTrophy::MECHS_KILLED] = 2;
    source.m_counters[CGameTrophy::PLAYER_KILLS] = 41;
    source.m_nPowerUpTaken = 12;
    source.m_killsByWeapon = {{3, 5}, {9, 1}};
    source.m_nShotsFired = 100;
    source.m_nShotsMissed = 60;
    const std::vector<std::uint8_t> bytes = Written(source);
    // 23 counters, the number of pairs, two pairs of two words and the two shot counts: 30 words,
    // 120 bytes.
    ASSERT_EQ(4u * (23 + 1 + 2 * 2 + 2), bytes.size());

    CGameTrophy target;
    // Weapon 9 is in the stream as well and weapon 4 is not, which tells replacing from clearing:
    // loading overwrites the first and leaves the second.
    target.m_killsByWeapon = {{9, 7}, {4, 2}};
    CMemoryStream in(bytes.data(), unsigned(bytes.size()), false);
    ASSERT_TRUE(target.LoadLevelProgressAndStats(&in));
    EXPECT_EQ(2, target.m_counters[CGameTrophy::MECHS_KILLED]);
    EXPECT_EQ(41, target.m_counters[CGameTrophy::PLAYER_KILLS]);
    EXPECT_EQ(12, target.m_nPowerUpTaken) << "power-ups taken travel in their counter's place";
    EXPECT_EQ(1, target.m_killsByWeapon[9]) << "a read pair replaces its weapon's kills";
    EXPECT_EQ(2, target.m_killsByWeapon[4]);
    EXPECT_EQ(60, target.m_nShotsMissed);

    // A weapon count past the bytes left, a negative one and a cut stream change nothing.
    struct SStreamCase
    {
        const char* what;
        int count;        // the weapon count written at its place
        std::size_t cut;  // bytes kept (0: all)
    };
    // The last two cases cut at different places. 100 bytes are 25 words, which end after the
    // first pair's weapon id; 4 * 29 = 116 bytes lack only the final word.
    static const SStreamCase Cases[] = {
        {"count past the end", 1000000, 0},
        {"negative count", -1, 0},
        {"cut in the pairs", 2, 100},
        {"cut before the shots missed", 2, 4 * (23 + 1 + 4 + 1)},
    };
    for (const SStreamCase& c : Cases) {
        std::vector<std::uint8_t> bad = bytes;
        // The weapon count follows the 23 counters, at byte 92.
        const std::size_t at = 4 * 23;
        // The block is big-endian, so the highest byte goes first: 1000000 is written as 00 0F 42
        // 40.
        for (int i = 0; i < 4; ++i)
            bad[at + std::size_t(i)] = std::uint8_t(std::uint32_t(c.count) >> (24 - 8 * i));
        if (c.cut != 0)
            bad.resize(c.cut);
        CGameTrophy untouched;
        // The stream holds 100 shots fired and 2 mechs. A 7 and a 0 afterwards show that the
        // counters, which stand before the bad part, were not taken either.
        untouched.m_nShotsFired = 7;
        CMemoryStream badIn(bad.data(), unsigned(bad.size()), false);
        EXPECT_FALSE(untouched.LoadLevelProgressAndStats(&badIn)) << c.what;
        EXPECT_EQ(7, untouched.m_nShotsFired) << c.what;
        EXPECT_EQ(0, untouched.m_counters[CGameTrophy::MECHS_KILLED]) << c.what;
    }
}

TEST(GameTrophy, ANewLevelClearsItsStatistics)
{
    CGameTrophy trophy;
    // Every counter gets the same non-zero value, so one that the new level fails to clear, or
    // clears by mistake, shows up by its index.
    for (std::int32_t& c : trophy.m_counters)
        c = 3;
    trophy.m_nPowerUpTaken = 5;
    trophy.m_nCarsCreated = 4;
    trophy.m_nPlayerDeaths = 2;
    trophy.m_earnedThisLevel = {1, 2};
    trophy.m_killsByWeapon[1] = 1;
    trophy.Init(false);
    // The kills of the running mine window are the one counter that `Init(false)` leaves alone.
    for (int i = 0; i < CGameTrophy::COUNTER_COUNT; ++i)
        EXPECT_EQ(i == CGameTrophy::MINE_FRAME_KILLS ? 3 : 0, trophy.m_counters[i]) << i;
    EXPECT_EQ(0, trophy.m_nPowerUpTaken);
    EXPECT_EQ(4, trophy.m_nCarsCreated) << "cars created count from the start of the run";
    EXPECT_EQ(0, trophy.m_nPlayerDeaths);
    EXPECT_TRUE(trophy.m_earnedThisLevel.empty());
    EXPECT_TRUE(trophy.m_killsByWeapon.empty());
}

// The achievements while a level runs: statistics fed as the game's subsystems report kills,
// deaths and hits, the multi-kill windows and headshot streak, the in-game, end-of-level and
// end-of-game checks with their upgrade points, the online totals, the online reward and the
// order of pop-ups.
namespace {

// The points are read from a manager that the achievements find by themselves. It is declared
// first so that it exists before them and outlives them.
struct TrophyStats : ::testing::Test
{
    // Level rows start out disabled, and the reports of deaths, hurts and failures would then be
    // dropped.
    TrophyStats() { trophy.LevelAchievementsSetEnabled(true); }

    bool Done(int row) const { return trophy.m_achievements[row].done != 0; }
    // Updates until the pop-up ends; the number of updates it took.
    int UpdatesWhilePopup(int frameMs)
    {
        int n = 0;
        // The limit ends the loop if a pop-up never closes, and the returned 10000 then fails the
        // caller's comparison.
        while (trophy.m_popupShowing && n < 10000) {
            trophy.Update(frameMs);
            ++n;
        }
        return n;
    }

    CUpgradesManager upgrades;
    CGameTrophy trophy;
};

// The id under which a mine is reported as the source of a kill or an explosion.
const int MineId = 2035;
// Two kills from this source within one frame earn row 17.
const int DoubleKillId = 9042;

} // namespace

// Each number in `killsPerUpdate` is one frame: that many deaths are reported, then `Update`
// judges them and the next frame counts from zero. Two frames of one double kill each therefore
// earn nothing, while both in one frame do.
TEST_F(TrophyStats, MultiKillWindowsCountKillsBetweenTwoUpdates)
{
    struct SWindowCase
    {
        const char* what;
        int row;
        int source;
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
        // Earned rows stay earned, so each case needs achievements of its own.
        CGameTrophy t;
        t.LevelAchievementsSetEnabled(true);
        for (int kills : c.killsPerUpdate) {
            // Deaths without a victim must not count. Otherwise {1, 1} for row 17 would see two
            // kills in its first frame and earn the row.
            for (int k = 0; k < kills; ++k)
                t.UpdateOnDeath(nullptr, c.source, 0);  // no victim: nothing
            for (int k = 0; k < kills; ++k)
                t.OnDeath(100, false, c.source, 0);
            t.Update(50);
        }
        EXPECT_EQ(c.earned, t.m_achievements[c.row].done != 0) << c.what;
    }
}

// A body shot ends the streak, so the first nine headshots are lost and ten more are needed.
// Kills, headshots and bullet-time headshots are totals and keep counting through the break.
TEST_F(TrophyStats, TenHeadshotsInARowEarnTheStreak)
{
    for (int i = 0; i < 9; ++i)
        trophy.OnPlayerKill(true, false, 3, true);
    trophy.OnPlayerKill(false, false, 3, true);  // a body shot after nine starts again
    trophy.Update(50);
    // Nine headshots stood here before the body shot; the streak is back at 0 and not merely
    // stopped.
    EXPECT_EQ(0, trophy.m_counters[CGameTrophy::HEADSHOT_STREAK]);
    // These nine come in bullet time and from a weapon that isn't the player's. They count for the
    // streak and for row 11, but not for the kills by weapon.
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
    EXPECT_EQ(11, trophy.m_killsByWeapon[3]);  // weapon 4 is not the player's
    EXPECT_EQ(0u, trophy.m_killsByWeapon.count(4));
    EXPECT_TRUE(Done(11));  // six headshots in bullet time
    // Rows are listed as they were earned: row 11 on the second update, row 14 on the third.
    EXPECT_EQ((std::vector<std::int32_t>{11, 14}), trophy.m_earnedThisLevel);
    EXPECT_EQ(160, upgrades.GetUpgradePoints());
}

// Several rows may be earned in one update, but their pop-ups are shown one at a time, lowest row
// first here. The points come at once, 2 * 80 = 160, and do not change again while the pop-ups
// run.
TEST_F(TrophyStats, InGameChecksEarnWithPointsAndPopUpInOrder)
{
    trophy.OnMechKilled();
    trophy.OnMechKilled();
    for (int i = 0; i < 11; ++i)
        trophy.OnPlayerShotHit(7, 15000);
    trophy.OnPlayerShotHit(7, 15018);  // immune to tranquillisers
    // An ordinary shot, type 2, does not raise the tranquilliser count, which stays at the eleven
    // hits of type 7.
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
    // A new pop-up starts on the update after the one that closed the last.
    trophy.Update(50);
    EXPECT_TRUE(trophy.m_popupShowing);
    EXPECT_EQ(1, trophy.m_popupIndex);
    UpdatesWhilePopup(50);
    trophy.Update(50);
    EXPECT_FALSE(trophy.m_popupShowing);
    EXPECT_EQ(160, upgrades.GetUpgradePoints());  // never earned twice
}

TEST_F(TrophyStats, FedCountersFollowTheirRules)
{
    trophy.OnProjectileLaunched();
    trophy.OnProjectileLaunched();
    // Each miss is a missed shot, but 10012 is not the rocket, so the rocket counter moves once
    // for two calls.
    trophy.OnProjectileMissed(10011);
    trophy.OnProjectileMissed(10012);
    // The larger of the two mine explosions is kept, 3 and not 3 + 1, and the nine kills of
    // another explosive do not replace it.
    trophy.OnExplosionKills(MineId, 3);
    trophy.OnExplosionKills(MineId, 1);
    trophy.OnExplosionKills(2036, 9);
    // Power-up 4108 counts and 4109 does not.
    trophy.OnPowerUpTaken(4108);
    trophy.OnPowerUpTaken(4109);
    trophy.OnCarCreated(true);
    trophy.OnCarCreated(false);
    trophy.OnObjectEnabledByScript(4001, false);
    trophy.OnObjectEnabledByScript(4001, true);
    // A recovery is a step from low health, above 0 and up to 30 of 100, to more than 30. That
    // happens from 25 to 31 and from 10 to 50; coming up from 0 to 10 is none.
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
    trophy.OnDeath(15, true, MineId, 8);
    trophy.OnHurt(15);
    trophy.m_match.multiplayer = false;
    EXPECT_EQ(0, trophy.m_nPlayerDeaths);
    EXPECT_EQ(0, trophy.m_counters[CGameTrophy::PLAYER_HURTS]);
    EXPECT_EQ(0, trophy.m_counters[CGameTrophy::CARS_DESTROYED]);
}

// Statistics gathered in the level go through a checkpoint and are then judged. The expected table
// holds earned and refused rows side by side, so a check that earns everything fails as surely as
// one that earns nothing.
TEST_F(TrophyStats, EndOfLevelTable)
{
    // A level in which the player died once (then went on from a checkpoint), destroyed both
    // of its cars, missed no rocket and took 28 power-ups; hurt once; failed "never fall".
    trophy.OnCarCreated(true);
    // Counts the second car. Created and enabled cars add up to 2, as many as the two deaths
    // marked as cars below.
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
    // The stream stands at the end of what was saved; reading starts over from its first byte.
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
        // Earned rows are marked as shown in the same step, because the end-of-level list presents
        // them. `Update` passes over rows that are already shown.
        EXPECT_EQ(c.earned, trophy.m_achievements[c.row].shown != 0) << "row " << c.row;
    }
    EXPECT_EQ((std::vector<std::int32_t>{2, 4, 5, 7, 8, 16}), trophy.m_earnedThisLevel);
    EXPECT_EQ(6 * 80, upgrades.GetUpgradePoints());
    // Shown by the end-of-level list: no pop-up follows.
    trophy.Update(50);
    EXPECT_FALSE(trophy.m_popupShowing);
}

// Finishing the game earns one row, chosen by the difficulty in the settings. The lowest and the
// highest difficulty in the table have no row, which -1 stands for.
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
        // Row 20 must be earned even though it is disabled beforehand.
        t.m_achievements[20].enabled = 0;
        settings.m_difficulty = c.difficulty;
        t.CheckEndGameTrophy();
        for (int row : {20, 21})
            EXPECT_EQ(row == c.row, t.m_achievements[row].done != 0) << c.difficulty << " row " << row;
        EXPECT_EQ(c.row < 0 ? 0u : 1u, t.m_earnedThisLevel.size()) << c.difficulty;
    }
}

// The match's own counts are added to the service's totals, so five kills on top of 20 can
// complete a goal that neither reaches alone. Very large totals must stay large: 2147483647 + 5
// would turn negative in 32 bits. Nothing earned here gives points or enters the level's list.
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
    // Same kills as the case before it, so only the local network flag can make the difference.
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
        // Local games take the normal frame update instead of a direct check, which shows that
        // `Update` earns them nothing.
        if (c.match.localNetwork)
            t.Update(50);
        else
            t.CheckOnlineTrophy(c.board);
        std::vector<int> done;
        // Match rows start at 23; the rows below belong to levels, the end of the game and the
        // online reward.
        for (int i = 23; i < CGameTrophy::ACHIEVEMENT_COUNT; ++i)
            if (t.m_achievements[i].done)
                done.push_back(i);
        EXPECT_EQ(c.done, done) << c.what;
        EXPECT_TRUE(t.m_earnedThisLevel.empty()) << c.what;
    }
    EXPECT_EQ(0, upgrades.GetUpgradePoints());
}

// The goal is a level, which a replaceable function works out from XP. The first check sees only
// the match's 100 XP, level 15. The second adds 1000 from the leaderboard and asks for 1100, level
// 72, which completes row 32 too.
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

// The same pending rows are offered to three kinds of game in turn. Row 40 has to stay pending
// through the first two, because a row once marked as shown would not pop up in the third.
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
    // Starts without a file, so that the load below can't succeed on an old one.
    std::remove(CGameTrophy::FILE_NAME);
    trophy.m_achievements[22].enabled = 0;
    EXPECT_TRUE(trophy.GiveOnlineReward());
    EXPECT_TRUE(Done(22));
    EXPECT_EQ(0, upgrades.GetUpgradePoints());
    // Read back by a separate object, so the row's state must have come through the file. `Delete`
    // at the end confirms the file was there and leaves none behind.
    CGameTrophy loaded;
    ASSERT_TRUE(loaded.Load());
    EXPECT_TRUE(loaded.m_achievements[22].done);
    EXPECT_TRUE(loaded.m_achievements[22].enabled);
    EXPECT_TRUE(loaded.Delete());
}

TEST_F(TrophyStats, InstagibKillWindows)
{
    struct SKillCase
    {
        const char* what;
        std::vector<std::int32_t> times;
        bool five;
        bool ten;
    };
    // The limit counts as inside: 10,000 ms earns the row and 10,001 does not. The smallest int32
    // is written as -2147483647 - 1 because its digits alone do not fit an int.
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
        // The real clock's 32 bits wrap: half way (int32's largest to its smallest) and whole.
        {"five across the half-way wrap",
         {2147481647, 2147482647, 2147483647, -2147483647 - 1 + 999, -2147483647 - 1 + 1999}, true, false},
        {"five across the whole wrap", {-3000, -1000, 0, 1000, 2000}, true, false},
        {"five out of order", {4000, 3000, 2000, 1000, 0}, false, false},
    };
    for (const SKillCase& c : cases) {
        CGameTrophy t;
        t.CheckInstagibKillTimes(c.times.data(), int(c.times.size()));
        EXPECT_EQ(c.five, t.m_achievements[46].done != 0) << c.what;
        EXPECT_EQ(c.ten, t.m_achievements[47].done != 0) << c.what;
        EXPECT_TRUE(t.m_earnedThisLevel.empty()) << c.what;
    }
    // A null list with a count of five must be turned away before anything is read.
    trophy.CheckInstagibKillTimes(nullptr, 5);
    EXPECT_FALSE(Done(46));
}

// Each counter is put at its largest value and then reported once more. It has to stay there,
// since a checkpoint can bring in any number and a wrapped counter would be negative.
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
    // The total of the two car counts is 4294967294. Cut to 32 bits it would be -2, and 0
    // destroyed cars would then be enough.
    EXPECT_FALSE(Done(5));
}

// "trophy.dat" and the statistics block as the format gives them: images typed by hand field by
// field, then files and blocks of our writer (tools/trophyfile) read back by the achievements,
// whole, damaged and cut short.
using ov::tools::STrophyFile;
using ov::tools::STrophyStats;

namespace {

// False when the file can't be opened or was not written completely. An empty image makes an empty
// file, which is one of the damaged cases.
bool WriteTrophyBytes(const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(CGameTrophy::FILE_NAME, "wb");
    if (f == nullptr)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed first, whatever the write gave, and a failure that shows only when the
    // buffer is flushed counts as well.
    return std::fclose(f) == 0 && ok;
}

bool TrophyFileExists()
{
    std::FILE* f = std::fopen(CGameTrophy::FILE_NAME, "rb");
    if (f != nullptr)
        std::fclose(f);
    return f != nullptr;
}

} // namespace

// The bytes are typed from the format, so this test depends on neither our writer nor `Serialize`.
// Both are then compared with them, which is what lets the later tests trust files made by the
// writer.
TEST(TrophyFile, HandTypedImageReadsIntoItsRows)
{
    // Version 9, then record 0 (disabled), record 1 (enabled, done, shown), record 2 (enabled,
    // not done; reserved byte 0x7F, ignored), each with its index.
    const std::uint8_t head[] = {
        0x09, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x01, 0x00, 0x00, 0x7F, 0x02, 0x00, 0x00, 0x00,
    };
    std::vector<std::uint8_t> image(head, head + sizeof head);
    // Rows 3 to 46 are disabled and empty and row 47 is enabled and done, so the last record is
    // known to be read too.
    for (int i = 3; i < 48; ++i) {
        const std::uint8_t record[] = {std::uint8_t(i == 47), std::uint8_t(i == 47), 0, 0,
                                       std::uint8_t(i), 0, 0, 0};
        image.insert(image.end(), record, record + 8);
    }
    ASSERT_EQ(388u, image.size());

    STrophyFile file;
    // Only the enabled flags are cleared. The indices are left alone, so the comparison below also
    // needs the writer's record i to name row i from the start.
    for (int i = 0; i < 48; ++i)
        file.records[i].enabled = 0;
    file.records[1] = {1, 1, 1, 0, 1};
    file.records[2] = {1, 0, 0, 0x7F, 2};
    file.records[47] = {1, 1, 0, 0, 47};
    EXPECT_EQ(image, ov::tools::writeTrophyFile(file)) << "the writer follows the format";

    CGameTrophy trophy;
    ASSERT_TRUE(trophy.Deserialize(image.data(), image.size()));
    EXPECT_FALSE(trophy.m_achievements[0].enabled);
    EXPECT_TRUE(trophy.m_achievements[1].done && trophy.m_achievements[1].shown);
    EXPECT_TRUE(trophy.m_achievements[2].enabled && !trophy.m_achievements[2].done);
    EXPECT_FALSE(trophy.m_achievements[46].enabled);
    EXPECT_TRUE(trophy.m_achievements[47].done && !trophy.m_achievements[47].shown);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(i, trophy.m_achievements[i].index);
    // Written back, only the reserved byte differs.
    std::vector<std::uint8_t> expected = image;
    // Byte 4 + 16 + 3 = 23 is the reserved byte of record 2. It is ignored on reading and written
    // back as 0.
    expected[4 + 8 * 2 + 3] = 0;
    EXPECT_EQ(expected, trophy.Serialize());
}

// A file is accepted only if its version, its exact length and every record's index are right; one
// byte too many is refused like one too few. Whatever is refused is also deleted, and the
// achievements then stand at their defaults.
TEST(TrophyFile, SavesOfOurWriterLoadOrAreDeleted)
{
    struct SFileCase
    {
        const char* what;
        int version;
        int resize;      // -1: whole
        int badIndexRow; // -1: none
        bool loads;
    };
    // 388 bytes is the whole file, so 387 and 389 lie just to either side of it, and 4 leaves the
    // version without a record.
    const SFileCase cases[] = {
        {"whole", 9, -1, -1, true},
        {"version 8", 8, -1, -1, false},
        {"version 10", 10, -1, -1, false},
        {"short by one byte", 9, 387, -1, false},
        {"the version only", 9, 4, -1, false},
        {"empty", 9, 0, -1, false},
        {"one byte more", 9, 389, -1, false},
        {"record 30 naming row 4000", 9, -1, 30, false},
    };
    for (const SFileCase& c : cases) {
        STrophyFile file;
        file.version = c.version;
        // Rows 3 and 25 lie before the bad record 30. Both must still be undone after that case,
        // so records read ahead of the damage are not kept.
        file.records[3] = {1, 1, 1, 0, 3};
        file.records[25].done = 1;
        if (c.badIndexRow >= 0)
            file.records[std::size_t(c.badIndexRow)].index = 4000;
        std::vector<std::uint8_t> bytes = ov::tools::writeTrophyFile(file);
        if (c.resize >= 0)
            bytes.resize(std::size_t(c.resize));
        ASSERT_TRUE(WriteTrophyBytes(bytes)) << c.what;
        CGameTrophy trophy;
        EXPECT_EQ(c.loads, trophy.Load()) << c.what;
        EXPECT_EQ(c.loads, trophy.m_achievements[3].done != 0) << c.what;
        EXPECT_EQ(c.loads, trophy.m_achievements[25].done != 0) << c.what;
        EXPECT_EQ(c.loads, TrophyFileExists()) << c.what << ": a refused file is deleted";
        if (!c.loads) {
            // Defaults: rows 20 and up enabled, nothing done.
            EXPECT_FALSE(trophy.m_achievements[3].enabled) << c.what;
            EXPECT_TRUE(trophy.m_achievements[20].enabled) << c.what;
        }
        // A file that loaded stays on disk and has to go before the next case writes its own.
        std::remove(CGameTrophy::FILE_NAME);
    }
}

TEST(TrophyFile, HandTypedStatisticsBlock)
{
    // Big-endian: 23 counters (the mechs first, the player's kills last), two pairs in
    // ascending weapon id, then shots fired and missed.
    std::vector<std::uint8_t> block;
    // The non-zero values all differ, so a counter read from a neighbouring word gives a wrong
    // number. Each is below 256 and fits the last byte of its word.
    const std::int32_t counters[23] = {2, 0, 11, 1, 3, 4, 5, 28, 6, 7, 8, 9, 10, 12, 0,
                                       0, 13, 0, 14, 15, 16, 17, 18};
    for (std::int32_t c : counters) {
        const std::uint8_t be[] = {0, 0, 0, std::uint8_t(c)};
        block.insert(block.end(), be, be + 4);
    }
    // Weapon 3's 256 kills use the third byte of the word and so test the byte order: 00 00 01 00
    // is 256 big-endian but 65536 the other way round.
    const std::uint8_t tail[] = {
        0x00, 0x00, 0x00, 0x02,                          // two pairs
        0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00,  // weapon 3: 256 kills
        0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x05,  // weapon 9: 5 kills
        0x00, 0x00, 0x00, 0x64,                          // 100 shots fired
        0x00, 0x00, 0x00, 0x21,                          // 33 missed
    };
    block.insert(block.end(), tail, tail + sizeof tail);

    STrophyStats stats;
    for (int i = 0; i < 23; ++i)
        stats.counters[i] = counters[i];
    stats.killsByWeapon = {{3, 256}, {9, 5}};
    stats.shotsFired = 100;
    stats.shotsMissed = 33;
    // The writer must produce the typed bytes before other tests use it to make damaged blocks.
    EXPECT_EQ(block, ov::tools::writeTrophyStats(stats)) << "the writer follows the format";

    CMemoryStream in(block.data(), unsigned(block.size()), false);
    CGameTrophy trophy;
    ASSERT_TRUE(trophy.LoadLevelProgressAndStats(&in));
    EXPECT_EQ(2, trophy.m_counters[CGameTrophy::MECHS_KILLED]);
    EXPECT_EQ(11, trophy.m_counters[CGameTrophy::TRANQUIL_KILLS]);
    EXPECT_EQ(28, trophy.m_nPowerUpTaken);
    EXPECT_EQ(13, trophy.m_counters[CGameTrophy::NEVER_FALL_FAILS]);
    EXPECT_EQ(14, trophy.m_counters[CGameTrophy::EARTH_PROTECTOR_FAILS]);
    EXPECT_EQ(18, trophy.m_counters[CGameTrophy::PLAYER_KILLS]);
    EXPECT_EQ(256, trophy.m_killsByWeapon[3]);
    EXPECT_EQ(5, trophy.m_killsByWeapon[9]);
    EXPECT_EQ(100, trophy.m_nShotsFired);
    EXPECT_EQ(33, trophy.m_nShotsMissed);
}

// A block is taken whole or not at all. The counters stand first and are readable in every case
// here, yet they must stay at 0 when the pair count or the length is wrong.
TEST(TrophyFile, DamagedStatisticsBlocksAreBadSaves)
{
    STrophyStats good;
    good.counters[0] = 7;
    good.killsByWeapon = {{1, 2}, {4, 5}};
    good.shotsFired = 3;
    const std::vector<std::uint8_t> whole = ov::tools::writeTrophyStats(good);

    struct SBlockCase
    {
        const char* what;
        std::int32_t declared;
    };
    // Two pairs and two shot counts, 24 bytes, follow the count. Three declared pairs would use up
    // exactly those 24 bytes and leave none for the shots. The huge count would overflow 32 bits
    // when multiplied by the 8 bytes of a pair.
    const SBlockCase cases[] = {
        {"more pairs than bytes", 3},
        {"a huge count", 0x7FFFFFFF},
        {"a negative count", -5},
    };
    for (const SBlockCase& c : cases) {
        STrophyStats bad = good;
        // Changes only the number written in front of the pairs; the two pairs themselves stay in
        // the block.
        bad.declaredPairs = c.declared;
        const std::vector<std::uint8_t> bytes = ov::tools::writeTrophyStats(bad);
        CMemoryStream in(bytes.data(), unsigned(bytes.size()), false);
        CGameTrophy trophy;
        EXPECT_FALSE(trophy.LoadLevelProgressAndStats(&in)) << c.what;
        EXPECT_EQ(0, trophy.m_counters[0]) << c.what << ": nothing taken";
    }
    // Every cut of the whole block fails and changes nothing.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        CMemoryStream in(whole.data(), unsigned(size), false);
        CGameTrophy trophy;
        EXPECT_FALSE(trophy.LoadLevelProgressAndStats(&in)) << size;
        EXPECT_TRUE(trophy.m_killsByWeapon.empty()) << size;
    }
    // A weapon listed twice: the later pair replaces the earlier.
    STrophyStats twice = good;
    // Both pairs name weapon 4. The result is 9, not 1 + 9 = 10, with a single entry.
    twice.killsByWeapon = {{4, 1}, {4, 9}};
    const std::vector<std::uint8_t> bytes = ov::tools::writeTrophyStats(twice);
    CMemoryStream in(bytes.data(), unsigned(bytes.size()), false);
    CGameTrophy trophy;
    ASSERT_TRUE(trophy.LoadLevelProgressAndStats(&in));
    EXPECT_EQ(9, trophy.m_killsByWeapon[4]);
    EXPECT_EQ(1u, trophy.m_killsByWeapon.size());
}

// The level statistics by name: which report of the game raises each one (and which look-alike
// reports leave it alone), and where each named statistic sits in the checkpoint block.
namespace {

using TrophyReport = std::function<void(CGameTrophy&)>;
using TrophyStat = std::function<std::int32_t(const CGameTrophy&)>;

// Gives two table entries at once, the statistic's name as text and a function that reads it. A
// row using it must therefore have `stat` and `value` next to each other in this order.
#define TROPHY_STAT(name) #name, [](const CGameTrophy& t) { return t.name; }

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

// The total tells whether a report moved any counter beside the expected one. It is 64 bits wide,
// so adding many counters can't overflow it.
std::int64_t TrophyCounterSum(const CGameTrophy& t)
{
    std::int64_t sum = 0;
    for (std::int32_t c : t.m_counters)
        sum += c;
    return sum;
}

} // namespace

// Each case makes one kind of report and reads the statistic without an `Update` in between,
// because the per-frame counters would be judged and cleared there. The sum of all counters then
// shows side effects: a bullet-time headshot raises four by one (kill, headshot, bullet-time
// headshot and streak), so it is 4.
TEST(TrophyNamedStats, EachReportRaisesItsOwnStatistic)
{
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
             // The best explosion wins: 3 and then 2 leave 3, not 5.
             t.OnExplosionKills(2035, 3);
             t.OnExplosionKills(2035, 2);
         }, 3, 3},
        {"another explosive", TROPHY_STAT(m_nMineBestKills), [](CGameTrophy& t) { t.OnExplosionKills(2036, 5); }, 0, 0},
        {"red-is-bad failed", TROPHY_STAT(m_nRedIsBadFails),
         [](CGameTrophy& t) { t.AchievementFailByStringId(603); }, 1, 1},
        {"recovered from low health", TROPHY_STAT(m_nLowHealthRecoveries),
         [](CGameTrophy& t) {
             // 30 of 100 is the highest health that still counts as low, and 31 the first that
             // counts as recovered.
             t.OnPlayerHealth(30.0f, 100.0f);
             t.OnPlayerHealth(31.0f, 100.0f);
         }, 1, 1},
        {"health 0 is not low health", TROPHY_STAT(m_nLowHealthRecoveries),
         [](CGameTrophy& t) {
             // Coming from 0 straight to full health is no recovery, since 0 is not low health.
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
             // Three headshots raise kills, headshots and streak by three each, hence the sum of
             // 9.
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
        CUpgradesManager upgrades;
        CGameTrophy trophy;
        trophy.LevelAchievementsSetEnabled(true);
        c.report(trophy);
        // Shots missed and the player's deaths are kept outside the counter array, so they do not
        // show in the sum: projectile 10012 leaves it at 0.
        EXPECT_EQ(c.expected, c.value(trophy)) << c.what << ": " << c.stat;
        EXPECT_EQ(c.allCounters, TrophyCounterSum(trophy)) << c.what << ": no other statistic moved";
    }
}

// A level that offers no achievements must not collect their statistics. The general counts are
// different: a headshot kill is still counted, but it does not lengthen the streak.
TEST(TrophyNamedStats, DisabledAchievementsCountNothing)
{
    CGameTrophy trophy;  // level achievements start disabled
    // One call that would raise four counters at once: the protected character, a car, a mine's
    // kill and suicidal damage.
    trophy.OnDeath(15028, true, 2035, 8);
    trophy.OnDeath(100, false, 9042, 0);
    trophy.OnHurt(15);
    trophy.AchievementFailByStringId(603);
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

// Ties every name to a fixed place in the saved block, so a change in the order of the counters
// can't pass unseen. Such a change would make existing checkpoints read into the wrong statistics.
TEST(TrophyNamedStats, EachNameReadsItsWordOfTheCheckpointBlock)
{
    // The 23 counter words of the block, typed in the block's order; word k holds 100 + k.
    struct SWordCase
    {
        const char* stat;
        TrophyStat value;
        int word;
    };
    // Words 1, 14, 15 and 17 have no name in this table. They are still covered, because the block
    // written back is compared byte for byte.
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
    // Word k holds 100 + k, at most 122, so one byte is enough and no two words are alike.
    for (int k = 0; k < 23; ++k)
        block.insert(block.end(), {0, 0, 0, std::uint8_t(100 + k)});
    block.insert(block.end(), 12, 0);  // no weapon pairs, no shots
    CMemoryStream in(block.data(), unsigned(block.size()), false);
    CGameTrophy trophy;
    ASSERT_TRUE(trophy.LoadLevelProgressAndStats(&in));
    for (const SWordCase& w : words)
        EXPECT_EQ(100 + w.word, w.value(trophy)) << w.stat;

    // Written back, the named values come out at the same words.
    CMemoryStream out(1024);
    ASSERT_TRUE(trophy.SaveLevelProgressAndStats(&out));
    // Back to the start, so that the read returns what was just saved.
    out.m_position = 0;
    const unsigned char* written = out.ReadData(int(block.size()));
    ASSERT_NE(nullptr, written);
    EXPECT_EQ(block, std::vector<std::uint8_t>(written, written + block.size()));
}

// Achievements earned (or refused) from what happens in a level, not from their counters: a mine
// whose blast kills two targets earns "Mine Tricks" at the next frame, and four at once the
// mine-frame row; "4x4 Hater" at the end of a level asks that every car the level showed was
// destroyed, so a car left standing refuses it and a car shot to pieces earns it; the player's
// shots, flying through the level's bus to targets in its zone, earn the tranquilliser,
// headshot-streak, bullet-time and double-kill rows at the next frame, one short of each not.
using vantry::core::vector3df;

namespace {

// One frame's length in milliseconds, used for the zone, the bus and the achievements alike.
const int InPlayFrameMs = 33;
const int InPlayMineLibraryId = 2035;
const int InPlayCarLibraryId = 4001;
const int InPlayMineTricksRow = 6;
const int InPlayCarHaterRow = 5;
const int InPlayMineFrameRow = 13;

// An object with a health record of its own.
void InPlayGiveHealth(CGameObject& object, CComponentHealth& record, float maximum)
{
    // The maximum has to be in the record before the component gets it and runs `Load` and `Init`,
    // which set up its health.
    record.m_maxHealth = maximum;
    auto* health = new CHealthComponent(&object);
    health->SetTemplate(&record);
    object.AddComponent(health);
    health->Load(nullptr);
    health->Init();
}

// A soldier of 50 health with one body (radius 30, 90 above its feet), standing in a zone.
struct SInPlayTarget
{
    // Ids count up from 60 through the whole run and are not reused, so targets standing in a zone
    // together have different ones. The damage factor decides whether a hit is a headshot: 2 makes
    // it one, 1 does not.
    SInPlayTarget(vector3df at, CZone& zone, float damageFactor = 1.0f, float maxHealth = 50.0f)
        : object(60 + count++)
    {
        object.SetPosition(at);
        object.m_team = 2;
        InPlayGiveHealth(object, healthRecord, maxHealth);
        CContainerCapsule body;
        body.m_radius = 30.0f;
        // The body's centre is 90 above the feet, the height at which the shots of the last test
        // fly.
        body.m_position[2] = 90.0f;
        body.m_damageFactor = damageFactor;
        body.m_flag = true;
        record.m_targetable = true;
        record.m_flag2 = true;
        record.m_bodies = {body};
        // The component is set up in the order a loaded object goes through: template, attach,
        // load, init, activate and a first update. The object enters the zone only afterwards,
        // when its body is ready to be hit.
        auto* target = new CTargetableComponent(&object);
        target->SetTemplate(&record);
        object.AddComponent(target);
        target->Load(nullptr);
        target->Init();
        target->OnObjActivate();
        target->Update(0);
        object.SetZone(&zone);
    }
    // The zone belongs to the level, which is declared before the targets and outlives them. Each
    // target leaves the zone before its own members go.
    ~SInPlayTarget() { object.SetZone(nullptr); }
    static inline int count = 0;
    CGameObject object;
    CComponentHealth healthRecord;
    CComponentTargetable record;
};

// A level whose player is in an active zone; the achievements with the level's rows offered.
struct SInPlayLevel
{
    SInPlayLevel()
    {
        // Without this the level would offer no rows and the deaths in it would not be counted.
        trophy.LevelAchievementsSetEnabled(true);
        zone.RegisterActive();
        player.SetZone(&zone);
        level.SetPlayer(&player);
    }
    ~SInPlayLevel()
    {
        // `player` is the last member and is destroyed first, while `level` and `zone` still
        // exist. Both links are therefore undone before any member goes.
        level.SetPlayer(nullptr);
        player.SetZone(nullptr);
    }
    // Frames of the zone and the program-wide bus, as the level runs them.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            // The zone moves first and the bus then delivers what has been raised, so a test that
            // raised an event needs one frame here before it lets the achievements look.
            zone.Update(InPlayFrameMs);
            bus.UpdateEvents(InPlayFrameMs);
        }
    }
    bool Done(int row) const { return trophy.m_achievements[row].done != 0; }

    // Declared first, so the bus is there before the other members are made and goes after them
    // all.
    GlobalEventManager bus;
    CUpgradesManager upgrades;
    CGameTrophy trophy;
    CLevel level;
    CZone zone{4};
    // 15 is the id by which the statistics recognise the player.
    CGameObject player{1, 15};
};

// The player's mine of the given library id, lying at the origin with a 100 ms fuse: each
// Update of 101 ms sets it off (500 damage over 1000 units).
struct SInPlayMine
{
    // Any library id can be given, so the same blast can come from a mine or from an ordinary
    // grenade, and only the id decides whether it counts. The thrower is passed on so that the
    // kills are the player's.
    explicit SInPlayMine(int libraryId, CGameObject& thrower) : object(40, libraryId)
    {
        record.m_fuseTime = 100;
        record.m_damage = 500.0f;
        record.m_damageRadius = 1000;
        node = new vantry::scene::CEmptySceneNode(-1);
        object.SetSceneNode(node);
        grenade = new CGrenadeComponent(&object);
        grenade->SetTemplate(&record);
        object.AddComponent(grenade);
        grenade->Load(nullptr);
        grenade->Init();
        grenade->StartRealThrow(vector3df(0, 0, 1), vector3df(0, 0, 0), &thrower, 0, -1);
    }
    ~SInPlayMine()
    {
        // The object lets go of the node first; `drop` then gives back the reference that came
        // with `new`.
        object.SetSceneNode(nullptr);
        node->drop();
    }
    CGameObject object;
    CComponentGrenade record;
    vantry::scene::ISceneNode* node = nullptr;
    CGrenadeComponent* grenade = nullptr;
};

} // namespace

// The test never calls the report functions. The blast itself has to lead to the deaths and the
// explosion's kill count, which the next update judges: two for the mine-tricks row, and four for
// the mine-frame row.
TEST(AchievementsInPlay, AMineWhoseBlastKillsTwoEarnsMineTricks)
{
    struct SCase
    {
        const char* what;
        int libraryId;
        int targets;
        bool earned;
        bool frameEarned;  // four kills between two frames
    };
    const SCase cases[] = {
        {"a mine kills two", InPlayMineLibraryId, 2, true, false},
        {"a mine kills one", InPlayMineLibraryId, 1, false, false},
        {"a hand grenade kills two", 2036, 2, false, false},
        {"a mine kills three", InPlayMineLibraryId, 3, true, false},
        {"a mine kills four", InPlayMineLibraryId, 4, true, true},
    };
    for (const SCase& c : cases) {
        SInPlayLevel game;
        std::vector<std::unique_ptr<SInPlayTarget>> targets;
        for (int i = 0; i < c.targets; ++i) {
            // Targets stand in pairs on both sides of the mine, at 100, -100, 150 and -150. All
            // are well inside the radius of 1000, and 500 damage is ten times their health.
            const float away = 100.0f + 50.0f * float(i / 2);
            targets.push_back(std::make_unique<SInPlayTarget>(vector3df(i % 2 == 0 ? away : -away, 0, 0), game.zone));
        }
        // A few frames with the targets in the zone before the mine is thrown.
        game.Frames(3);
        SInPlayMine mine(c.libraryId, game.player);
        // 101 ms runs past the 100 ms fuse in a single step.
        mine.grenade->Update(101);
        // Stops the test if a target survived, so a missing row can't be blamed on the count when
        // the blast was at fault.
        for (const auto& t : targets)
            ASSERT_TRUE(t->object.IsDead()) << c.what << ": the blast kills the target";
        game.Frames(1);
        game.trophy.Update(InPlayFrameMs);
        EXPECT_EQ(c.earned, game.Done(InPlayMineTricksRow)) << c.what;
        EXPECT_EQ(c.frameEarned, game.Done(InPlayMineFrameRow)) << c.what;
    }
}

// The cars are not reported by the test; attaching the physics component to a visible car has to
// count it. One shown car gives a goal of 1, which is met only when that car has been destroyed.
TEST(AchievementsInPlay, CarHaterAsksForEveryCarTheLevelShowedToBeDestroyed)
{
    for (bool destroyed : {false, true}) {
        SInPlayLevel game;
        // The level's car, made as the level makes its objects: shown and enabled.
        CGameObject car(70, InPlayCarLibraryId);
        CComponentHealth healthRecord;
        InPlayGiveHealth(car, healthRecord, 100.0f);
        car.AddComponent(new CCarPhysicsComponent(&car));
        // A car the level keeps hidden is not one to destroy.
        CGameObject parked(71, InPlayCarLibraryId);
        // Hidden before the component is attached, so it must not be counted. If it were, the goal
        // would be 2 and the destroyed case, with one car dead, would fail.
        parked.SetVisible(false);
        parked.AddComponent(new CCarPhysicsComponent(&parked));
        if (destroyed) {
            CDamage blast;
            // Five times the car's health of 100, so one hit is enough.
            blast.m_amount = 500.0f;
            car.ReceiveDamage(blast, false);
            ASSERT_TRUE(car.IsDead());
        }
        game.trophy.CheckEndLevelTrophy();
        EXPECT_EQ(destroyed, game.Done(InPlayCarHaterRow)) << (destroyed ? "destroyed" : "left standing");
    }
}

TEST(AchievementsInPlay, ThePlayersShotsEarnTheShootingRowsAtTheNextFrame)
{
    // Each shot flies from the player through its target's body, raised program-wide as a
    // bullet's step is; a frame of the zone and the bus delivers it; the next frame's check
    // earns the row. Bodies of factor 2 make every kill a headshot.
    struct SCase
    {
        const char* what;
        int row;
        int damageType;
        int weaponId;
        int targets;     // one shot each; a shot of type 2 kills
        float factor;
        bool bulletTime;
        bool oneFrame;   // all shots in one frame, else one frame per target
        bool earned;
    };
    // The cases come in pairs on either side of a limit: 11 and 10 hits, 10 and 9 headshots, six
    // kills in and out of bullet time, and two kills in one frame or in two. The refused half
    // shows that the row is not earned too early.
    const SCase cases[] = {
        // A tranquilliser's hit paralyses its target, which takes no more shots until it wakes.
        {"eleven tranquilliser hits", 1, 7, 1008, 11, 1.0f, false, false, true},
        {"ten tranquilliser hits", 1, 7, 1008, 10, 1.0f, false, false, false},
        {"ten headshot kills in a row", 14, 2, 1008, 10, 2.0f, false, false, true},
        {"nine headshot kills", 14, 2, 1008, 9, 2.0f, false, false, false},
        {"six headshot kills in bullet time", 11, 2, 1008, 6, 2.0f, true, false, true},
        {"six headshot kills out of bullet time", 11, 2, 1008, 6, 2.0f, false, false, false},
        {"two kills of weapon 9042 in one frame", 17, 2, 9042, 2, 1.0f, false, true, true},
        {"two kills of weapon 9042 in two frames", 17, 2, 9042, 2, 1.0f, false, false, false},
    };
    // The kills read the application's bullet time: an application made here goes at the end.
    const bool hadApplication = Application::HasInstance();
    Application* app = Application::GetInstance();
    // Each case's own achievements take the program-wide place; the application's come back
    // after them, for the application to delete.
    CGameTrophy* const appTrophy = CGameTrophy::Singleton;
    for (const SCase& c : cases) {
        SInPlayLevel game;
        // Aside from the targets on Y, at the height of their bodies' centres, so that the shots
        // fly level.
        game.player.SetPosition(vector3df(0, -400, 90));
        CGameObject shell(90);
        std::vector<std::unique_ptr<SInPlayTarget>> targets;
        // Targets stand 100 apart and their bodies have a radius of 30, so a shot at one passes
        // its neighbours by.
        for (int i = 0; i < c.targets; ++i)
            targets.push_back(std::make_unique<SInPlayTarget>(vector3df(100.0f * float(i), 0, 0), game.zone, c.factor));
        game.Frames(3);
        // 60,000 ms is far more than the few frames of a case, so bullet time can't run out
        // between the shots.
        app->m_bulletTimeLeft = c.bulletTime ? 60000 : 0;
        for (const auto& t : targets) {
            EvBulletTravel e;
            // Start and end share the target's X and the height 90. The shot runs along Y from
            // -400 to 400 and crosses the body's centre at Y 0.
            e.m_start = game.player.GetPosition() + vector3df(t->object.GetPosition().X, 0, 0);
            e.m_end = t->object.GetPosition() + vector3df(0, 400, 90);
            e.m_damage = 100.0f;
            e.m_damageType = c.damageType;
            e.m_weaponId = c.weaponId;
            e.m_attacker = &game.player;
            e.m_projectile = &shell;
            // The event only waits on the bus here; a call of `Frames` delivers it.
            game.bus.raiseAsync(e);
            // With a frame and an update after each shot, every kill gets a window of its own. Two
            // kills of weapon 9042 then count as one and one and do not earn the row.
            if (!c.oneFrame) {
                game.Frames(1);
                game.trophy.Update(InPlayFrameMs);
            }
        }
        // Delivers the shots of the cases that raise them all in one frame. The others have
        // nothing left waiting.
        game.Frames(1);
        game.trophy.Update(InPlayFrameMs);
        app->m_bulletTimeLeft = 0;
        // Tranquilliser hits do not kill, so only the cases with ordinary shots are checked for
        // deaths. This tells a shot that missed from a row that was not earned.
        if (c.damageType == DAMAGE_SHOT) {
            for (const auto& t : targets)
                EXPECT_TRUE(t->object.IsDead()) << c.what << ": every shot kills";
        }
        EXPECT_EQ(c.earned, game.Done(c.row)) << c.what;
    }
    CGameTrophy::Singleton = appTrophy;
    // An application that was already there belongs to someone else and stays.
    if (!hadApplication)
        Application::SelfDestroy();
}

// The achievements drawn on Mesa: the pop-up of an achievement just earned slides in on the
// interface sprite's animations, shows the icon while it stays, and leaves; the end-of-level
// list and the in-game menu's list stack one row per achievement with its icon. The interface
// sprite is a dark-blue pop-up body (frame 184, centred on a 1024-pixel screen) and two icons,
// green for "mech slayer" (row 0) and orange for "epic win" (row 3). Texts need fonts, which
// the first fixture leaves out (the lists then take their rows from the icons); the second
// draws them with a font rasterised from the system's DejaVu face and a string table of the
// achievements' texts, which is how the documentation's picture is made.
using testsupport::GLTestContext;

namespace {

struct STrophyRgb
{
    std::uint8_t r, g, b;
};
const STrophyRgb TrophyBlack = {0, 0, 0};
const STrophyRgb PopupBlue = {30, 40, 120};
const STrophyRgb SmallGrey = {120, 120, 120};
const STrophyRgb IconGreen = {40, 200, 60};
const STrophyRgb IconOrange = {240, 140, 40};

const int PopupW = 500;
const int PopupH = 120;
// Centres the body: (1024 - 500) / 2 = 262.
const int PopupX = (1024 - PopupW) / 2;
const int IconSize = 64;

// The assertion leaves this function only, not the test that called it, which is why the function
// returns nothing.
void WriteTrophyFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(nullptr, f) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Makes a picture of horizontal bands. Each band is its first row and a colour, listed from the
// top; the last one that has begun wins. {{0, blue}, {130, grey}} gives blue down to row 129 and
// grey from there on.
std::vector<std::uint8_t> TrophyPicture(int w, int h, const std::vector<std::pair<int, STrophyRgb>>& bands)
{
    ov::tools::STGAFile f;
    f.Width = std::uint16_t(w);
    f.Height = std::uint16_t(h);
    f.Descriptor = 0x20;  // rows from the top
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            STrophyRgb c = TrophyBlack;
            for (const auto& band : bands)
                if (y >= band.first)
                    c = band.second;
            // TGA pixels are stored blue, green, red.
            f.Data.insert(f.Data.end(), {c.b, c.g, c.r});
        }
    return ov::tools::writeTGA(f);
}

// A module is the rectangle of the picture that a sprite frame draws.
spritefile::Module TrophyModule(int x, int y, int w, int h)
{
    spritefile::Module m;
    m.x = std::int16_t(x);
    m.y = std::int16_t(y);
    m.width = std::int16_t(w);
    m.height = std::int16_t(h);
    return m;
}

// 200 frames: 184 the pop-up body placed at the centre, the others a small grey block.
// Animations 0 to 11 hold frame 0; 12 (opening) slides the body down in two steps of 2 ticks,
// 13 holds it, 14 (closing) slides it up in two steps of 2 ticks.
std::vector<std::uint8_t> TrophyInterfaceSprite()
{
    spritefile::Sprite s;
    // The two modules lie in the two bands of the interface picture: the body in the blue rows
    // from 0, the small block in the grey rows from 130.
    s.modules.push_back(TrophyModule(0, 0, PopupW, PopupH));
    s.modules.push_back(TrophyModule(0, 130, 40, 20));
    for (int frame = 0; frame < 200; ++frame) {
        spritefile::FrameModule fm;
        fm.target = frame == CGameTrophy::POPUP_WIDTH_FRAME ? 0 : 1;
        fm.x = std::int16_t(frame == CGameTrophy::POPUP_WIDTH_FRAME ? PopupX : 0);
        s.fmodules.push_back(fm);
        spritefile::Frame fr;
        // Frame i uses frame module i and nothing else, so the two lists must grow together.
        fr.first = std::uint16_t(frame);
        fr.count = 1;
        s.frames.push_back(fr);
    }
    // Appends one animation. Its first step is the current length of the shared step list, so that
    // has to be read before the steps are added.
    auto anim = [&s](std::vector<std::pair<int, int>> steps) {  // (y offset, ticks)
        spritefile::Anim a;
        a.first = std::uint16_t(s.aframes.size());
        a.count = std::uint8_t(steps.size());
        for (const auto& step : steps) {
            spritefile::AnimFrame af;
            // Every step shows the pop-up body, in the twelve filler animations too; only the
            // offset and the duration differ.
            af.frame = std::uint16_t(CGameTrophy::POPUP_WIDTH_FRAME);
            af.y = std::int16_t(step.first);
            af.duration = std::uint8_t(step.second);
            s.aframes.push_back(af);
        }
        s.anims.push_back(a);
    };
    // Twelve fillers put the opening animation at index 12, where the achievements look for it.
    for (int i = 0; i < 12; ++i)
        anim({{0, 1}});
    anim({{-60, 2}, {0, 2}});
    anim({{0, 1}});
    anim({{0, 2}, {-60, 2}});
    return spritefile::Write(s);
}

// The smallest sprite that works as an icon: one module, one frame module with its default values,
// one frame.
std::vector<std::uint8_t> TrophyIconSprite()
{
    spritefile::Sprite s;
    s.modules.push_back(TrophyModule(0, 0, IconSize, IconSize));
    spritefile::FrameModule fm;
    s.fmodules.push_back(fm);
    spritefile::Frame fr;
    fr.count = 1;
    s.frames.push_back(fr);
    return spritefile::Write(s);
}

// Red is in the lowest byte of the pixel. Each channel may be off by up to 11, which leaves room
// for rounding and still tells the colours used here apart.
bool TrophyIs(std::uint32_t pixel, STrophyRgb c)
{
    const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
    return std::abs(r - c.r) < 12 && std::abs(g - c.g) < 12 && std::abs(b - c.b) < 12;
}

struct STrophyProbe
{
    const char* what;
    int x, y;  // from the top left
    STrophyRgb colour;
};

// Gives each test a GL device, the sprite and icon files written on the spot, a sprite manager and
// achievements that use them. There is no font, so the lists take their heights from the icons
// alone.
class TrophyPictureTest : public testsupport::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        g_ScreenW = 1024;
        g_ScreenH = 600;
        g_device = Device;
        // The files must exist before the sprites are loaded: the interface by the manager just
        // below, and the icons when a row is enabled.
        WriteTrophyFile("interface.tga", TrophyPicture(512, 256, {{0, PopupBlue}, {130, SmallGrey}}));
        WriteTrophyFile("interface.bsprite", TrophyInterfaceSprite());
        WriteTrophyFile("ACHIEV_LEVEL_MECH_SLAYER.tga", TrophyPicture(IconSize, IconSize, {{0, IconGreen}}));
        WriteTrophyFile("ACHIEV_LEVEL_MECH_SLAYER.bsprite", TrophyIconSprite());
        WriteTrophyFile("ACHIEV_LEVEL_EPIC_WIN.tga", TrophyPicture(IconSize, IconSize, {{0, IconOrange}}));
        WriteTrophyFile("ACHIEV_LEVEL_EPIC_WIN.bsprite", TrophyIconSprite());
        sprites = new CSpriteManager();
        ASSERT_EQ(CSpriteManager::LOAD_OK, sprites->LoadSprite("interface.bsprite", "interface.tga", false));
        trophy.reset(new CGameTrophy());
        // Comes after the interface sprite is in the manager, since the pop-up is drawn from it.
        trophy->LoadSprite();
    }
    void TearDown() override
    {
        // Goes backwards through `SetUp`: the achievements give up their sprites and resources
        // while the manager and the device still exist, then the manager goes, and the device
        // last.
        trophy->UnloadSprite();
        trophy->UnloadResources();
        trophy.reset();
        delete sprites;
        g_device = nullptr;
        GLDeviceTest::TearDown();
    }
    // Draws one frame of what `paint` draws over black; the picture is kept under
    // OV_TROPHY_PICTURES=<folder> when set (for the documentation).
    template <class TPaint>
    void Draw(const char* name, TPaint paint)
    {
        Driver->beginScene();
        Driver->setClearColor(video::SColor(0, 0, 0, 255));
        Driver->clearBuffers(3);
        Driver->beginScene2D();
        paint();
        Driver->endScene2D();
        // Without the variable no screenshot is taken, and the tests read their pixels straight
        // from the frame.
        if (const char* folder = std::getenv("OV_TROPHY_PICTURES")) {
            intrusive_ptr<video::CImage> picture = Driver->createScreenShot();
            gldemo::writePNG(picture, (std::string(folder) + "/" + name + ".png").c_str());
        }
    }
    void DrawPopup(const char* name)
    {
        Draw(name, [this] { trophy->Draw2D(); });
    }
    // Returns the names of the probes that failed, so comparing with an empty string prints every
    // wrong place at once.
    std::string Probe(const std::vector<STrophyProbe>& probes) const
    {
        std::string failed;
        // Probes count rows from the top and GL counts them from the bottom; on a screen of 600
        // rows, row y is 599 - y.
        for (const STrophyProbe& p : probes)
            if (!TrophyIs(GLTestContext::ReadPixel(p.x, 599 - p.y), p.colour))
                failed += std::string(p.what) + "; ";
        return failed;
    }
    // Rows 0 and 3 offered by the level, earned in this order.
    void EarnTwo()
    {
        // Everything is switched off first, so that only the two rows enabled here are offered.
        // 583 is the title of row 0 and 593 that of row 3.
        trophy->LevelAchievementsSetEnabled(false);
        trophy->AchievementEnableByStringId(583);
        trophy->AchievementEnableByStringId(593);
        trophy->AchievementDoneByStringId(583);
        trophy->AchievementDoneByStringId(593);
    }
    CSpriteManager* sprites = nullptr;
    std::unique_ptr<CGameTrophy> trophy;
};

// A quarter of the screen's height, 150.
const int PopupTop = 600 / 4;

} // namespace

// Follows one pop-up through its phases and looks at the screen in each: raised by 60 while
// opening, in place with its icon while it stays, and gone at the end. The whole course runs twice
// to show that a new level starts it afresh with the same pixels.
TEST_F(TrophyPictureTest, GLPopUpSlidesInShowsTheIconAndLeaves)
{
    std::vector<std::uint32_t> seen;
    for (int run = 0; run < 2; ++run) {
        trophy->Init(true);
        // The flags are cleared by hand so that the second run can earn and show the same rows
        // again.
        for (auto& a : trophy->m_achievements)
            a.done = a.shown = 0;
        EarnTwo();
        ASSERT_NE(nullptr, trophy->GetIcon(0)) << "enabling a row loads its icon";
        trophy->Update(50);  // starts the pop-up of row 0
        ASSERT_TRUE(trophy->m_popupShowing);
        trophy->Update(50);  // phase 1: the opening animation starts
        EXPECT_EQ(2, trophy->m_popupPhase);
        DrawPopup("achievement-opening");
        // Raised by 60, the body covers rows 90 to 209. Row 100 is therefore blue and row 240,
        // which belongs to the body once it is in place, is still black.
        EXPECT_EQ("", Probe({
                          {"the body, 60 pixels up while opening", PopupX + 20, PopupTop - 50, PopupBlue},
                          {"below the raised body", PopupX + 20, PopupTop + PopupH - 30, TrophyBlack},
                          {"left of the body", PopupX - 20, PopupTop, TrophyBlack},
                          {"no icon yet", PopupX + 6 + 10, PopupTop + 46 + 10 - 60, PopupBlue},
                      }));
        seen.push_back(GLTestContext::ReadPixel(PopupX + 20, 599 - (PopupTop - 50)));
        // The opening animation takes its 4 ticks before the pop-up stays.
        int updates = 0;
        // The cap keeps the loop finite if the opening never ends; the count checked below would
        // then be wrong.
        while (trophy->m_popupPhase == 2 && updates < 100) {
            trophy->Update(50);
            ++updates;
        }
        // Together with the update that started the animation, these three make one for each of
        // its 4 ticks.
        EXPECT_EQ(3, updates);
        ASSERT_EQ(3, trophy->m_popupPhase);
        DrawPopup("achievement-blocks");
        // In place the body covers rows 150 to 269. The icon starts 6 to the right of and 46 below
        // its corner, so it spans 268 to 331 across and 196 to 259 down.
        EXPECT_EQ("", Probe({
                          {"the body in place", PopupX + 300, PopupTop + PopupH - 10, PopupBlue},
                          {"the icon of row 0", PopupX + 6 + 10, PopupTop + 46 + 10, IconGreen},
                          {"the icon's right edge", PopupX + 6 + IconSize - 2, PopupTop + 46 + IconSize - 2, IconGreen},
                          {"the body beside the icon", PopupX + 6 + IconSize + 4, PopupTop + 46 + 10, PopupBlue},
                          {"above the body", PopupX + 20, PopupTop - 10, TrophyBlack},
                      }));
        seen.push_back(GLTestContext::ReadPixel(PopupX + 16, 599 - (PopupTop + 56)));
        // 5000 ms at 50 ms, the switch to closing, the closing animation's 4 ticks.
        updates = 0;
        while (trophy->m_popupShowing && trophy->m_popupIndex == 0 && updates < 1000) {
            trophy->Update(50);
            ++updates;
        }
        EXPECT_EQ(100 + 1 + 1 + 3, updates);
        EXPECT_FALSE(trophy->m_popupShowing);
        DrawPopup("achievement-closed");
        EXPECT_EQ("", Probe({{"nothing once closed", PopupX + 300, PopupTop + 50, TrophyBlack}}));
        trophy->Update(50);
        EXPECT_TRUE(trophy->m_popupShowing) << "row 3 follows on the next update";
        EXPECT_EQ(3, trophy->m_popupIndex);
        // Runs row 3's pop-up to its end, so that the next run starts with nothing on screen.
        while (trophy->m_popupShowing)
            trophy->Update(50);
    }
    // Two samples a run: the raised body and the icon.
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ(seen[0], seen[2]);
    EXPECT_EQ(seen[1], seen[3]) << "a second run gives the same pixels";
}

// The list returns the y below its last row. With no font the heading has no height of its own, so
// the rows start at 200 + 20 = 220 and two icons of 64 end at 348. With nothing earned the result
// is 0, whatever the y.
TEST_F(TrophyPictureTest, GLEndOfLevelListsTheEarnedRowsWithTheirIcons)
{
    int below = -1;
    Draw("achievement-endlevel-empty", [&] { below = trophy->DrawEndLevelAchievements(100, 0, 20); });
    EXPECT_EQ(0, below) << "nothing earned";
    EarnTwo();
    Draw("achievement-endlevel-blocks", [&] { below = trophy->DrawEndLevelAchievements(100, 200, 20); });
    EXPECT_EQ(200 + 20 + 2 * IconSize, below);
    EXPECT_EQ("", Probe({
                      {"row 0's icon", 110, 230, IconGreen},
                      {"row 3's icon under it", 110, 220 + IconSize + 10, IconOrange},
                      {"nothing under the list", 110, 220 + 2 * IconSize + 10, TrophyBlack},
                      {"nothing left of the list", 90, 230, TrophyBlack},
                  }));
}

// The menu first asks for the height and then draws, so both must agree: 17 + 2 * 64 + 17 = 162.
// Rows appear because the level offers them; none has been earned here.
TEST_F(TrophyPictureTest, GLInGameMenuListsTheLevelsOfferedRows)
{
    trophy->LevelAchievementsSetEnabled(false);
    EXPECT_EQ(0, trophy->GetIngameMenuAchievementsHeight()) << "the level offers none";
    int height = -1;
    Draw("achievement-menu-empty", [&] { height = trophy->DrawIngameMenuAchievements(50, 100); });
    EXPECT_EQ(0, height);
    trophy->AchievementEnableByStringId(583);
    // A row can be named by its title or by its text: 594 is the text of row 3, whose title is
    // 593.
    trophy->AchievementEnableByStringId(594);  // by its text id
    // Without fonts: the gap under the heading, two icon rows, the gap before the objectives.
    EXPECT_EQ(17 + 2 * IconSize + 17, trophy->GetIngameMenuAchievementsHeight());
    Draw("achievement-menu-blocks", [&] { height = trophy->DrawIngameMenuAchievements(50, 100); });
    EXPECT_EQ(trophy->GetIngameMenuAchievementsHeight(), height);
    EXPECT_EQ("", Probe({
                      {"the separator", 512 + 5, 100 + 5, SmallGrey},
                      {"row 0's icon", 60, 100 + 17 + 10, IconGreen},
                      {"row 3's icon", 60, 100 + 17 + IconSize + 10, IconOrange},
                  }));
}

namespace {

const char* const TrophyFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The string table up to the in-game menu's heading (698), the achievements' texts in place.
std::vector<ov::tools::SStringTableEntry> TrophyStrings()
{
    std::vector<ov::tools::SStringTableEntry> table;
    // Entries are found by their position, so the table is filled without gaps and entry 583
    // really is string 583. The dash marks the texts that these tests do not use.
    for (int id = 0; id <= 698; ++id)
        table.push_back({"STR_" + std::to_string(id), "-"});
    table[583].text = "Mech Slayer";
    table[584].text = "Destroy every mech of the level";
    table[593].text = "Epic Win";
    table[594].text = "Finish the level without dying";
    table[695].text = "Achievement unlocked!";
    table[696].text = "Achievement earned";
    table[697].text = "Achievements earned";
    table[698].text = "Achievements of this level";
    return table;
}

// Adds an application with a string table and two rasterised fonts to the picture fixture, so that
// pop-up and lists also draw their headings, titles and descriptions.
class TrophyTextPictureTest : public TrophyPictureTest
{
protected:
    void SetUp() override
    {
        // The application (for the strings) comes first: it brings a sprite manager and
        // achievements of its own, which the fixture's replace.
        strings.reset(new SApplicationWithStrings(Strings()));
        // Both places are freed before the base class makes its own sprite manager and
        // achievements, which take over.
        delete CSpriteManager::Singleton;
        delete CGameTrophy::Singleton;
        TrophyPictureTest::SetUp();
        std::vector<std::uint8_t> face;
        // Without the system font the test is skipped and not failed. The skip leaves `SetUp`
        // here, after the base class is complete, so `TearDown` finds everything it releases.
        if (!fontfile::ReadFile(TrophyFace, face))
            GTEST_SKIP() << "no " << TrophyFace << " (Debian package fonts-dejavu-core)";
        int size = 0;
        const std::uint32_t* table = CharacterMapForLanguage(0, size);
        // The medium font, 22 pixels high, and the small one of 16 are stored under the names by
        // which the game asks for them.
        for (const auto& f : {std::make_pair("menu_font_medium", 22.0f), std::make_pair("menu_font_sm", 16.0f)}) {
            fontfile::Options options;
            options.PixelHeight = f.second;
            fontfile::Font font;
            std::string why;
            ASSERT_TRUE(fontfile::Rasterise(face, table, size, options, font, why)) << why;
            const std::string name = f.first;
            WriteTrophyFile(name + ".bsprite", fontfile::SpriteBytes(font));
            WriteTrophyFile(name + ".tga", fontfile::TgaBytes(font));
            ASSERT_EQ(CSpriteManager::LOAD_OK,
                      sprites->LoadSprite((name + ".bsprite").c_str(), (name + ".tga").c_str(), true));
        }
    }
    void TearDown() override
    {
        // Pictures first, because they were made on top of the application.
        TrophyPictureTest::TearDown();
        strings.reset();
    }
    // Called from `SetUp` and not from a constructor, so a derived fixture can supply its own
    // texts.
    virtual std::vector<ov::tools::SStringTableEntry> Strings() const { return TrophyStrings(); }
    // Pixels of the rectangle (from the top left) that are light: drawn text.
    int LightPixels(int x, int y, int w, int h) const
    {
        int n = 0;
        // The rectangle is given from the top, but the read wants its lowest row from the bottom
        // of the 600 rows: 600 - y - h.
        const std::vector<std::uint8_t> rgba = GLTestContext::ReadRGBA(x, 600 - y - h, w, h);
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            n += rgba[i] > 180 && rgba[i + 1] > 180 && rgba[i + 2] > 180 ? 1 : 0;
        return n;
    }
    std::unique_ptr<SApplicationWithStrings> strings;
};

} // namespace

// Texts are checked by counting light pixels where they should be, so the test does not depend on
// the exact shape of the letters. The layout is checked by the returned heights, which now include
// lines of text.
TEST_F(TrophyTextPictureTest, GLPopUpAndListsCarryTheirTexts)
{
    EarnTwo();
    trophy->Update(50);
    while (trophy->m_popupPhase != 3)
        trophy->Update(50);
    DrawPopup("achievement");
    const CFont* medium = sprites->GetFont("menu_font_medium.bsprite");
    ASSERT_NE(nullptr, medium);
    const int line = medium->GetLineHeight();
    // Just right of the icon: 262 + 64 + 12 = 338.
    const int textX = PopupX + IconSize + 12;
    EXPECT_GT(LightPixels(textX, PopupTop + 46, 300, line), 50) << "the heading beside the icon";
    EXPECT_GT(LightPixels(textX, PopupTop + 46 + line, 300, line), 30) << "the title under it";
    EXPECT_EQ(0, LightPixels(PopupX + 6, PopupTop + 46, IconSize, IconSize)) << "the icon stays clear";

    int below = 0;
    Draw("achievement-endlevel", [&] { below = trophy->DrawEndLevelAchievements(100, 200, 40); });
    EXPECT_GT(LightPixels(100, 200, 400, line), 50) << "the heading for several";
    EXPECT_GT(LightPixels(100 + IconSize + 10, 240 + 6, 300, line), 30) << "row 0's title";
    EXPECT_EQ(240 + 2 * IconSize, below) << "one line of text stays within its icon's height";

    int height = 0;
    Draw("achievement-menu", [&] { height = trophy->DrawIngameMenuAchievements(50, 100); });
    // Heading part of two lines and a gap of 17, two icon rows, then one more line and a gap of
    // 17.
    EXPECT_EQ(2 * line + 17 + 2 * IconSize + line + 17, height);
    EXPECT_GT(LightPixels(312, 100, 400, line), 50) << "the heading centred";

    // A level that keeps its saves in memory only lists nothing.
    strings->app->m_noSaveToDisk = true;
    // When nothing is saved to disk, both lists must give height 0 and draw nothing, although two
    // rows are earned and offered.
    EXPECT_EQ(0, trophy->GetIngameMenuAchievementsHeight());
    Draw("achievement-nosave", [&] {
        below = trophy->DrawEndLevelAchievements(100, 200, 40);
        height = trophy->DrawIngameMenuAchievements(50, 100);
    });
    EXPECT_EQ(0, below);
    EXPECT_EQ(0, height);
    EXPECT_EQ(0, LightPixels(0, 0, 1024, 600));
    strings->app->m_noSaveToDisk = false;
}

namespace {

// Row 0's text is 150 words long, row 3's 300 words (1,500 bytes).
class TrophyLongTextTest : public TrophyTextPictureTest
{
protected:
    // The short texts are cleared before the words are appended, so the lengths are exact: 150 and
    // 300 words of 5 bytes, 750 and 1,500 bytes.
    std::vector<ov::tools::SStringTableEntry> Strings() const override
    {
        std::vector<ov::tools::SStringTableEntry> table = TrophyStrings();
        table[584].text.clear();
        table[594].text.clear();
        for (int i = 0; i < 150; ++i)
            table[584].text += "mech ";
        for (int i = 0; i < 300; ++i)
            table[594].text += "mech ";
        return table;
    }
};

} // namespace

// Lists one row at a time and measures the height of its description. Cutting a text at some
// length would show as the longer one failing to take about twice the height of the shorter.
TEST_F(TrophyLongTextTest, GLADescriptionIsWrappedWhole)
{
    const CFont* small = sprites->GetFont("menu_font_sm.bsprite");
    ASSERT_NE(nullptr, small);
    const int line = small->GetLineHeight();
    int rows[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        trophy->Init(true);
        trophy->LevelAchievementsSetEnabled(false);
        // Clears the row that the first pass earned, so that the second pass starts with none
        // done.
        for (auto& a : trophy->m_achievements)
            a.done = 0;
        const int titleId = k == 0 ? 583 : 593;
        trophy->AchievementEnableByStringId(titleId);
        trophy->AchievementDoneByStringId(titleId);
        int below = 0;
        Draw("achievement-long", [&] { below = trophy->DrawEndLevelAchievements(100, 0, 40); });
        // The list began at y 0, so taking off the gap of 40, the inset of 6 and the line of the
        // title leaves the wrapped description alone.
        rows[k] = below - 40 - 6 - line;  // the text's height
    }
    ASSERT_GT(rows[0], 4 * line) << "150 words take several lines";
    // Two lines of slack allow for a last line that is only partly full: if 150 words fill five
    // and a half lines they count as 6, while 300 need 11 and not 12.
    EXPECT_GE(rows[1], 2 * rows[0] - 2 * line) << "twice the words, twice the lines: nothing is cut";
}
