// The skin arrows: skin 6 is skipped both ways until achievement 22 is done, the ends wrap
// (the left arrow from 0 goes to the last skin without the gate), with 7 and 10 skins; back
// stores the choice as current and saved skin.
#include "tests/game/states/MpScreensFixture.h"

#include "game/objects/ObjectRecords.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_SelectSkin.h"

using namespace mpscreens;

namespace {

TEST(SelectSkin, ArrowsStepOverTheGatedSkin)
{
    struct SArrowCase
    {
        int count;
        bool gateOpen;
        int from;
        int direction;
        int to;
    };
    static const SArrowCase cases[] = {
        {10, false, 5, +1, 7},
        {10, false, 7, -1, 5},
        {10, true, 5, +1, 6},
        {10, true, 7, -1, 6},
        {10, false, 9, +1, 0},
        {10, false, 0, -1, 9},
        {7, false, 5, +1, 0},  // 7 is past the list: wraps
        {7, false, 0, -1, 6},  // from 0 straight to the last, gate or not
        {7, true, 6, +1, 0},
        {1, false, 0, +1, 0},
        {0, false, 3, +1, 0},
    };
    for (const SArrowCase& c : cases)
        EXPECT_EQ(c.to, GS_SelectSkin::StepSkin(c.from, c.direction, c.count, c.gateOpen))
            << c.count << " skins, gate " << c.gateOpen << ", from " << c.from << " by " << c.direction;
}

class SelectSkinTest : public MpScreensFixture
{
};

TEST_F(SelectSkinTest, ArrowEventsAndBackStoreTheSkin)
{
    CComponentSkin_Config skins;
    for (int i = 0; i < 7; ++i) {
        CContainerSkins s;
        s.m_textureName = "skin_" + std::to_string(i) + ".tga";
        skins.m_skins.push_back(s);
    }
    CLevelsManager::Singleton->LoadSkin(nullptr, nullptr, &skins);
    CGameTrophy* trophies = CGameTrophy::Singleton;  // the application's
    ASSERT_NE(nullptr, trophies);
    trophies->m_achievements[22].done = 0;
    mp->m_defaultSkin = 5;
    auto* select = new GS_SelectSkin();
    ASSERT_TRUE(app->PushState(select));
    EXPECT_EQ(5, select->m_selected);
    EXPECT_EQ("skin_5.tga", select->m_shownTexture);
    select->OnEvent(vqGameState::EngineString("RightArrowPress"));
    Frame();
    EXPECT_EQ(0, select->m_selected) << "6 is gated, 7 is past the list";
    select->OnEvent(vqGameState::EngineString("LeftArrowPress"));
    Frame();
    EXPECT_EQ(6, select->m_selected);
    EXPECT_EQ("skin_6.tga", select->m_shownTexture);
    trophies->m_achievements[22].done = 1;
    select->OnEvent(vqGameState::EngineString("LeftArrowPress"));
    select->OnEvent(vqGameState::EngineString("LeftArrowPress"));
    Frame();
    EXPECT_EQ(4, select->m_selected);
    select->OnEvent(vqGameState::EngineString("PopState"));
    Frame();
    EXPECT_EQ(0, app->GetStateCount());
    EXPECT_EQ(4, mp->m_skinChoice);
    EXPECT_EQ(4, mp->m_defaultSkin);
}

} // namespace
