// A level offers the achievements its properties record names: reading the record disables the
// level achievements (rows 0 to 19) and enables those whose string names it lists; unknown
// names and the game's and matches' rows are left as they are.
#include "game/level/CLevel.h"
#include "game/objects/LevelRecords.h"
#include "game/script/CGameTrophy.h"
#include "tests/game/script/ScriptFixture.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(LevelAchievements, ThePropertiesNameTheRowsTheLevelOffers)
{
    std::vector<ov::tools::SStringTableEntry> table;
    for (int id = 0; id <= 600; ++id)
        table.push_back({"STR_" + std::to_string(id), "-"});
    table[583].name = "STR_ACHIEV_MECH_SLAYER";
    table[594].name = "STR_ACHIEV_EPIC_WIN_TEXT";  // a row found by its text works too
    SApplicationWithStrings app(table);
    ASSERT_NE(nullptr, CGameTrophy::Singleton) << "the application makes the achievements";
    CGameTrophy& trophy = *CGameTrophy::Singleton;
    trophy.LevelAchievementsSetEnabled(true);
    trophy.m_achievements[30].enabled = 1;

    CComponentLevelProperties properties;
    for (const char* name : {"STR_ACHIEV_MECH_SLAYER", "STR_ACHIEV_EPIC_WIN_TEXT", "STR_NO_SUCH_TEXT", ""}) {
        CContainerAchievement a;
        a.m_name = name;
        properties.m_achievements.push_back(a);
    }
    levelfile::SLevel file;
    file.Add(levelfile::Properties(properties));
    const levelfile::Bytes bytes = levelfile::WriteLevel(file);
    CLevel level;
    level.LoadRawLvlFromMemory(bytes.data(), static_cast<unsigned int>(bytes.size()), "offer.lvc");
    while (level.LoadStep()) {
    }
    for (int row = 0; row < 20; ++row)
        EXPECT_EQ(row == 0 || row == 3 ? 1 : 0, trophy.m_achievements[row].enabled) << "row " << row;
    EXPECT_EQ(1, trophy.m_achievements[30].enabled) << "a match row is not the level's";
}
