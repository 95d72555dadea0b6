// The level-flow screens' captions as the game reads them from the sample data set: the way back
// to the menus (text 4) and the way on (text 6) have texts of their own, apart from the main
// menu's PLAY, OPTIONS and BACK (found by name); the end-of-level and upgrades screens' buttons
// say what they do.
#include "SampleSetFixture.h"

#include "game/controls/CButtonSpr.h"
#include "game/states/GS_EndLevel.h"
#include "game/states/GS_Upgrades.h"

#include <gtest/gtest.h>

#include <string>

class SampleSetCaptions : public samplesettest::CSampleSetTest
{
};

TEST_F(SampleSetCaptions, TheScreensCaptionsReadApartFromTheMainMenusTexts)
{
    Open(false);
    struct SText
    {
        int id;
        const char* text;
    };
    const SText byId[] = {
        {3, "Loading"}, {4, "MAIN MENU"}, {6, "CONTINUE"}, {344, "MISSION COMPLETE"}, {350, "Favourite weapon:"},
    };
    for (const SText& t : byId)
        EXPECT_EQ(std::string(t.text), app->GetString(t.id)) << "id " << t.id;
    const char* const menuTexts[][2] = {{"STR_PLAY", "PLAY"}, {"STR_OPTIONS", "OPTIONS"}, {"STR_BACK", "BACK"}};
    for (const auto& t : menuTexts) {
        const int id = app->GetStringIdFromName(t[0]);
        EXPECT_GT(id, 6) << t[0];
        EXPECT_EQ(std::string(t[1]), app->GetString(id)) << t[0];
    }
}

TEST_F(SampleSetCaptions, TheEndOfLevelAndUpgradesButtonsSayWhatTheyDo)
{
    Open(false);
    // Saving off: the end-of-level screen advances nothing and writes nothing.
    app->m_noSaveToDisk = true;
    GS_EndLevel* end = new GS_EndLevel();
    app->PushState(end);
    ASSERT_NE(nullptr, end->m_menuButton);
    EXPECT_EQ("MAIN MENU", end->m_menuButton->m_caption);
    EXPECT_EQ("CONTINUE", end->m_upgradesButton->m_caption);
    app->ClearStateStack();
    app->m_noSaveToDisk = false;

    GS_Upgrades* upgrades = new GS_Upgrades();
    app->PushState(upgrades);
    ASSERT_NE(nullptr, upgrades->m_continueButton);
    EXPECT_EQ("CONTINUE", upgrades->m_continueButton->m_caption);
    EXPECT_EQ("MAIN MENU", upgrades->m_mainMenuButton->m_caption);
    app->ClearStateStack();
}
