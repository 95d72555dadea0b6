// "trophy.dat" and the statistics block as the format gives them: images typed by hand field by
// field, then files and blocks of our writer (tools/trophyfile) read back by the achievements,
// whole, damaged and cut short.
#include "game/app/CMemoryStream.h"
#include "game/script/CGameTrophy.h"
#include "tools/trophyfile/lib/TrophyFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using ov::tools::STrophyFile;
using ov::tools::STrophyStats;

namespace {

// Replaces the achievements' file in the working directory with exactly these bytes, and returns
// false if opening, writing or closing fails.
bool WriteTrophyBytes(const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(CGameTrophy::FILE_NAME, "wb");
    if (f == nullptr)
        return false;
    // An empty vector may have a null data pointer, so the write is skipped; the zero-length file
    // left behind is what the "empty" case needs.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the expression so the handle is released even after a short write.
    // Its result counts too, because buffered bytes may reach the disk only then.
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
    // The typed part is 28 bytes: 4 of version and three records of 8.
    std::vector<std::uint8_t> image(head, head + sizeof head);
    for (int i = 3; i < 48; ++i) {
        // Records 3 to 46 are disabled and not done. Record 47 is enabled and done but not shown,
        // so the last row is told apart from its neighbours. The index is little-endian, and i
        // fits its low byte.
        const std::uint8_t record[] = {std::uint8_t(i == 47), std::uint8_t(i == 47), 0, 0,
                                       std::uint8_t(i), 0, 0, 0};
        image.insert(image.end(), record, record + 8);
    }
    // 4 + 48 * 8 = 388, the size the resized cases of the next test are built around.
    ASSERT_EQ(388u, image.size());

    STrophyFile file;
    // Clears whatever a new STrophyFile enables, since the typed image has most rows off. The
    // indexes are not set here, so the comparison also relies on each record naming its own row by
    // default.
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
    // Skips the version and two records and takes the fourth byte of record 2: 4 + 16 + 3 = 23,
    // where 0x7F was typed.
    expected[4 + 8 * 2 + 3] = 0;
    EXPECT_EQ(expected, trophy.Serialize());
}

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
    // Each refused case breaks one thing: a version on either side of 9, a size on either side of
    // 388, or an index beyond the 48 rows.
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
        // Row 3 is disabled by default, so a refused file that was partly applied would show up in
        // its enabled and done marks.
        file.records[3] = {1, 1, 1, 0, 3};
        file.records[25].done = 1;
        // Size and version stay right here, so the index has to cause the refusal. Record 30 lies
        // after rows 3 and 25, which must still come out untouched.
        if (c.badIndexRow >= 0)
            file.records[std::size_t(c.badIndexRow)].index = 4000;
        std::vector<std::uint8_t> bytes = ov::tools::writeTrophyFile(file);
        // Cuts the file, or for 389 appends one zero byte.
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
        // A loaded file is still on disk and has to go before the next case; for a refused one
        // this call finds nothing, and its result is ignored.
        std::remove(CGameTrophy::FILE_NAME);
    }
}

TEST(TrophyFile, HandTypedStatisticsBlock)
{
    // Big-endian: 23 counters (the mechs first, the player's kills last), two pairs in
    // ascending weapon id, then shots fired and missed.
    std::vector<std::uint8_t> block;
    // The nonzero values all differ, so a counter read from the wrong word shows. Words 1, 14, 15
    // and 17 are 0, and each value fits the low byte of its word.
    const std::int32_t counters[23] = {2, 0, 11, 1, 3, 4, 5, 28, 6, 7, 8, 9, 10, 12, 0,
                                       0, 13, 0, 14, 15, 16, 17, 18};
    for (std::int32_t c : counters) {
        const std::uint8_t be[] = {0, 0, 0, std::uint8_t(c)};
        block.insert(block.end(), be, be + 4);
    }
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
    // 256 sets the second-lowest byte, so reading the word in the wrong byte order would give
    // 65536.
    EXPECT_EQ(256, trophy.m_killsByWeapon[3]);
    EXPECT_EQ(5, trophy.m_killsByWeapon[9]);
    EXPECT_EQ(100, trophy.m_nShotsFired);
    EXPECT_EQ(33, trophy.m_nShotsMissed);
}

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
    // Two pairs and the two shot words fill 24 bytes, exactly what three pairs would take, so a
    // count of 3 is caught only if the shots are reckoned in. 0x7FFFFFFF times 8 does not fit in
    // 32 bits.
    const SBlockCase cases[] = {
        {"more pairs than bytes", 3},
        {"a huge count", 0x7FFFFFFF},
        {"a negative count", -5},
    };
    for (const SBlockCase& c : cases) {
        STrophyStats bad = good;
        bad.declaredPairs = c.declared;
        const std::vector<std::uint8_t> bytes = ov::tools::writeTrophyStats(bad);
        CMemoryStream in(bytes.data(), unsigned(bytes.size()), false);
        CGameTrophy trophy;
        EXPECT_FALSE(trophy.LoadLevelProgressAndStats(&in)) << c.what;
        // The counters come before the pair count in the block, so they are readable by the time
        // the damage is met, and the 7 must still not be kept.
        EXPECT_EQ(0, trophy.m_counters[0]) << c.what << ": nothing taken";
    }
    // Every cut of the whole block fails and changes nothing.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        // The sizes run from 0 to 119 of 120 bytes. At 116 both pairs are complete and just the
        // missed shots are absent, yet the pairs must not be kept.
        CMemoryStream in(whole.data(), unsigned(size), false);
        CGameTrophy trophy;
        EXPECT_FALSE(trophy.LoadLevelProgressAndStats(&in)) << size;
        EXPECT_TRUE(trophy.m_killsByWeapon.empty()) << size;
    }
    // A weapon listed twice: the later pair replaces the earlier.
    STrophyStats twice = good;
    // The result must be 9, neither the sum 10 nor the first pair's 1, and the weapon takes one
    // entry.
    twice.killsByWeapon = {{4, 1}, {4, 9}};
    const std::vector<std::uint8_t> bytes = ov::tools::writeTrophyStats(twice);
    CMemoryStream in(bytes.data(), unsigned(bytes.size()), false);
    CGameTrophy trophy;
    ASSERT_TRUE(trophy.LoadLevelProgressAndStats(&in));
    EXPECT_EQ(9, trophy.m_killsByWeapon[4]);
    EXPECT_EQ(1u, trophy.m_killsByWeapon.size());
}
