// What a level holds while it lives, as the loading and in-game states make and delete it: the
// interface, the HUD's digit sprite and the dead overlay's picture are loaded when the loading
// state creates the level, and they go with the level's texts when the level is deleted; the
// menu fonts stay for the screens that follow.
#include "LevelFlowFixture.h"

#include "game/app/AppLanguage.h"
#include "game/app/CStrings.h"
#include "game/menus/SpriteManager.h"
#include "game/states/GS_Loading.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/support/IoFixtures.h"
#include "tools/hudmodel/lib/HudModel.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include "tools/ova/lib/StringTableWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

using namespace levelflowtest;

namespace {

struct SLevelResources : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        // Every sprite the level names, over plain pictures; the application deletes the
        // manager when it goes.
        const std::vector<uint8_t> sprite = spritefile::Write(ov::hudmodel::Hud3dSprite());
        for (const char* name : {"interface.bsprite", "hud3d.bsprite", "endgame.bsprite", "menu_font_big.bsprite",
                                 "menu_font_medium.bsprite", "menu_font_sm.bsprite"})
            resources.Files[name] = sprite;
        for (const char* name : {"interface.tga", "sniper_01.tga", "hud.tga", "endgame.tga", "menu_font_big.tga",
                                 "menu_font_medium.tga", "menu_font_sm.tga"})
            resources.AddTexture(name);
        sprites = new CSpriteManager(&resources);
        app->m_languageIndex = APP_LANG_ENGLISH;
        if (app->m_levelStrings == nullptr)
            app->m_levelStrings = new CStrings();
        // The level's texts as its string file gives them.
        ov::tools::SStringTableFiles files;
        ASSERT_TRUE(ov::tools::writeStringTable({{"STR_DOOR", "The door is locked"}}, files));
        vantry::io::IReadFile* t = ov::test::memoryFile(files.texts, "LEVEL_EN.bin");
        vantry::io::IReadFile* o = ov::test::memoryFile(files.offsets, "LEVEL_EN.off");
        vantry::io::IReadFile* n = ov::test::memoryFile(files.names, "LEVEL_map.bin");
        EXPECT_EQ(0, app->m_levelStrings->Load(t, o, n));
        t->drop();
        o->drop();
        n->drop();
        const levelfile::Bytes bytes = levelfile::WriteLevel(levelfile::FourRooms());
        Write("rooms.lvc", bytes.data(), bytes.size());
    }
    bool Loaded(const char* name) const { return sprites->GetSprite(name) != nullptr; }

    menutest::CMemoryResources resources;
    CSpriteManager* sprites = nullptr;
};

} // namespace

TEST_F(SLevelResources, TheLevelHoldsItsInterfaceDigitsAndDeadOverlayAndLetsThemGoWithItsTexts)
{
    GS_Loading* loading = new GS_Loading();
    loading->m_levelName = "rooms.lvc";
    app->PushState(loading);
    for (int i = 0; i < 200 && app->CurrentState() == loading && loading->m_step < 10; ++i)
        Frame();
    ASSERT_NE(nullptr, loading->m_pLevel);
    for (const char* name : {"interface.bsprite", "hud3d.bsprite", "endgame.bsprite", "menu_font_sm.bsprite"})
        EXPECT_TRUE(Loaded(name)) << name << " while the level lives";
    EXPECT_EQ(1, app->m_levelStrings->GetStringCount());

    app->ClearStateStack();  // the half-handed level goes with its loading state
    for (const char* name : {"interface.bsprite", "hud3d.bsprite", "endgame.bsprite"})
        EXPECT_FALSE(Loaded(name)) << name << " after the level";
    for (const char* name : {"menu_font_big.bsprite", "menu_font_medium.bsprite", "menu_font_sm.bsprite"})
        EXPECT_TRUE(Loaded(name)) << name << ": the menus draw with it";
    EXPECT_EQ(0, app->m_levelStrings->GetStringCount());
}
