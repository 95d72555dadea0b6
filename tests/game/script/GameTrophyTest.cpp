// The achievements' records in "trophy.dat" and their statistics in the checkpoint stream: what
// a damaged file or stream does, and which statistics a new level clears.
#include "game/app/CMemoryStream.h"
#include "game/script/CGameTrophy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

std::vector<std::uint8_t> Written(const CGameTrophy& trophy)
{
    CMemoryStream out(1024);
    EXPECT_TRUE(trophy.SaveLevelProgressAndStats(&out));
    return std::vector<std::uint8_t>(out.m_buffer, out.m_buffer + out.m_size);
}

} // namespace

TEST(GameTrophy, TrophyFileImagesThatAreRefused)
{
    CGameTrophy source;
    source.m_achievements[3].enabled = 1;
    source.m_achievements[3].done = 1;
    source.m_achievements[40].shown = 1;
    const std::vector<std::uint8_t> good = source.Serialize();
    ASSERT_EQ(std::size_t(CGameTrophy::FILE_SIZE), good.size());
    EXPECT_EQ(388u, good.size());
    EXPECT_EQ(9, good[0]);  // the version, little-endian
    EXPECT_EQ(1, good[4 + 8 * 3 + 1]);
    EXPECT_EQ(3, good[4 + 8 * 3 + 4]);  // the stored index of record 3

    struct SImageCase
    {
        const char* what;
        std::size_t offset;  // byte changed, or the size for a cut image
        int value;           // -1: cut the image to `offset` bytes
    };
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
        target.m_achievements[9].done = 1;
        EXPECT_FALSE(target.Deserialize(image.data(), image.size())) << c.what;
        EXPECT_TRUE(target.m_achievements[9].done) << c.what << ": the records keep their state";
        EXPECT_FALSE(target.m_achievements[3].done) << c.what;
    }
    CGameTrophy target;
    ASSERT_TRUE(target.Deserialize(good.data(), good.size()));
    EXPECT_TRUE(target.m_achievements[3].done);
    EXPECT_TRUE(target.m_achievements[40].shown);
}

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
    ASSERT_EQ(4u * (23 + 1 + 2 * 2 + 2), bytes.size());

    CGameTrophy target;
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
    static const SStreamCase Cases[] = {
        {"count past the end", 1000000, 0},
        {"negative count", -1, 0},
        {"cut in the pairs", 2, 100},
        {"cut before the shots missed", 2, 4 * (23 + 1 + 4 + 1)},
    };
    for (const SStreamCase& c : Cases) {
        std::vector<std::uint8_t> bad = bytes;
        const std::size_t at = 4 * 23;
        for (int i = 0; i < 4; ++i)
            bad[at + std::size_t(i)] = std::uint8_t(std::uint32_t(c.count) >> (24 - 8 * i));
        if (c.cut != 0)
            bad.resize(c.cut);
        CGameTrophy untouched;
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
    for (std::int32_t& c : trophy.m_counters)
        c = 3;
    trophy.m_nPowerUpTaken = 5;
    trophy.m_nCarsCreated = 4;
    trophy.m_nPlayerDeaths = 2;
    trophy.m_earnedThisLevel = {1, 2};
    trophy.m_killsByWeapon[1] = 1;
    trophy.Init(false);
    for (int i = 0; i < CGameTrophy::COUNTER_COUNT; ++i)
        EXPECT_EQ(i == CGameTrophy::MINE_FRAME_KILLS ? 3 : 0, trophy.m_counters[i]) << i;
    EXPECT_EQ(0, trophy.m_nPowerUpTaken);
    EXPECT_EQ(4, trophy.m_nCarsCreated) << "cars created count from the start of the run";
    EXPECT_EQ(0, trophy.m_nPlayerDeaths);
    EXPECT_TRUE(trophy.m_earnedThisLevel.empty());
    EXPECT_TRUE(trophy.m_killsByWeapon.empty());
}
