// The sample set's achievements: the title and text of each of the game's 48 achievements, put
// into the main string table at the ids the game's achievements table names, the four headings
// the pop-up and the lists draw, and an icon per achievement ("<icon>.bsprite" with its
// "<icon>.pvr"): a badge of the achievement's group colour with the title's initials.
#pragma once

#include "tools/ova/lib/OvaWriter.h"
#include "tools/ova/lib/StringTableWriter.h"
#include "tools/sampledata/lib/SampleArt.h"

#include <string>
#include <vector>

namespace sampledata {

// Side of an achievement icon, in pixels.
const int AchievementIconSize = 64;

// One achievement's texts: the string names of its title and text, and the texts.
struct SAchievementText
{
    int row;
    std::string titleName;
    std::string title;
    std::string textName;
    std::string text;
};

// The texts of the 48 achievements in row order.
const std::vector<SAchievementText>& AchievementTexts();

// The string name of an achievement's title (e.g. "STR_ACHIEV_SURE_HAND" for row 4).
std::string AchievementTitleName(int row);

// Puts the achievements' titles, texts and headings into `table` at their ids. Those ids must
// be free (reserved padding of the main table); false with the reason otherwise.
bool AddAchievementTexts(std::vector<ov::tools::SStringTableEntry>& table, std::string& error);

// Adds each achievement's icon sprite and texture to the archive, the initials drawn in `font`.
void AddAchievementIcons(ov::tools::OvaWriter& ova, const SArtFont& font);

} // namespace sampledata
