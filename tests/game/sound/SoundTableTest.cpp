// The sound table reader on good tables (one written by hand from the file layout, so a wrong
// field order cannot round-trip through our own writer unnoticed) and on damaged ones: every
// damage refuses the whole table with a reason, never a partial table.
#include "game/sound/SoundTable.h"
#include "tools/soundfile/lib/SoundTableWriter.h"

#include <gtest/gtest.h>

using ov::test::SoundTableRow;
using ov::test::WriteSoundTable;

namespace {

typedef std::vector<std::uint8_t> Bytes;

bool Parse(const Bytes& bytes, SoundTableMap& table, std::string& error)
{
    return ParseSoundTable(bytes.data(), bytes.size(), table, error);
}

} // namespace

TEST(SoundTable, HandWrittenTableGivesEachFieldItsPlace)
{
    const Bytes bytes = {
        0x00, 0x02,                                    // two entries
        0x08, 'M', '_', 'T', 'i', 't', 'l', 'e', 'X',  // "M_TitleX"
        2, 5, 3, 0x80, 9,                              // group, load, decoder, flag, priority
        0x05, 'b', 'o', 'o', 'm', '.',                 // "boom."
        1, 1, 1, 0, 1,
        0xEE, 0xEE,                                    // bytes after the last entry: ignored
    };
    SoundTableMap table;
    std::string error;
    ASSERT_TRUE(Parse(bytes, table, error)) << error;
    ASSERT_EQ(2u, table.size());
    const SoundInfo& title = table.at("m_titlex");
    EXPECT_EQ(2, title.group);
    EXPECT_EQ(5, title.loadMode);
    EXPECT_EQ(3, title.decoderType);
    EXPECT_TRUE(title.flag);
    EXPECT_EQ(9, title.effectPriority);
    EXPECT_EQ(nullptr, title.data);
    const SoundInfo& boom = table.at("boom.");
    EXPECT_EQ(1, boom.group);
    EXPECT_EQ(1, boom.loadMode);
    EXPECT_FALSE(boom.flag);
    EXPECT_EQ(1, boom.effectPriority);
    // Ascending name order.
    EXPECT_EQ("boom.", table.begin()->first);
}

TEST(SoundTable, EmptyTableAndDuplicateNames)
{
    SoundTableMap table;
    std::string error;
    ASSERT_TRUE(Parse(WriteSoundTable({}), table, error)) << error;
    EXPECT_TRUE(table.empty());

    // The same name in another letter case: the later entry's info wins.
    ASSERT_TRUE(Parse(WriteSoundTable({SoundTableRow{"Shot.wav", 1, 0, 1, 0, 0},
                                       SoundTableRow{"other.wav", 2, 0, 2, 0, 0},
                                       SoundTableRow{"SHOT.WAV", 3, 1, 2, 1, 1}}),
                      table, error))
        << error;
    ASSERT_EQ(2u, table.size());
    const SoundInfo& shot = table.at("shot.wav");
    EXPECT_EQ(3, shot.group);
    EXPECT_EQ(1, shot.loadMode);
    EXPECT_EQ(2, shot.decoderType);
    EXPECT_TRUE(shot.flag);
}

TEST(SoundTable, DamagedTablesAreRefusedWhole)
{
    const Bytes good = WriteSoundTable({SoundTableRow{"a.wav"}, SoundTableRow{"bb.wav"}});
    struct SDamage
    {
        const char* what;
        Bytes bytes;
    };
    Bytes zeroInName = good;
    zeroInName[4] = 0;
    const SDamage cases[] = {
        {"no bytes", Bytes()},
        {"one byte of the count", Bytes{0}},
        {"count above the entries", WriteSoundTable({SoundTableRow{"a.wav"}}, 2)},
        {"count 65535, one entry", WriteSoundTable({SoundTableRow{"a.wav"}}, 65535)},
        {"empty name", WriteSoundTable({SoundTableRow{""}})},
        {"zero byte in a name", zeroInName},
        {"name length past the end", Bytes{0, 1, 200, 'a', 'b'}},
    };
    for (const SDamage& c : cases) {
        SoundTableMap table;
        table["left.over"];  // the reader empties what it is given
        std::string error;
        EXPECT_FALSE(Parse(c.bytes, table, error)) << c.what;
        EXPECT_TRUE(table.empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    SoundTableMap none;
    std::string why;
    EXPECT_FALSE(ParseSoundTable(nullptr, 10, none, why));
}

TEST(SoundTable, EveryTruncationIsRefused)
{
    const Bytes good = WriteSoundTable(
        {SoundTableRow{"first.wav", 1, 1, 1, 0, 0}, SoundTableRow{"second.ogg", 2, 0, 2, 1, 0}});
    for (std::size_t n = 0; n < good.size(); ++n) {
        SoundTableMap table;
        std::string error;
        const Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        EXPECT_FALSE(Parse(cut, table, error)) << n << " bytes";
        EXPECT_TRUE(table.empty()) << n << " bytes";
    }
    SoundTableMap table;
    std::string error;
    EXPECT_TRUE(Parse(good, table, error)) << error;
    EXPECT_EQ(2u, table.size());
}
