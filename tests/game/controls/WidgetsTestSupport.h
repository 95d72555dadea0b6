// The widget tests' world on top of the controls fixture: a sprite manager over in-memory files
// with "interface.bsprite" (frame 0: a 100 x 40 button centred on its position; frame 1: a
// 200 x 20 bar; frame 2: a 20 x 20 square; animation 0 shows frame 0 for one tick, 1 frame 0
// for one tick, 2 frame 0 for two ticks then frame 1 for two), the fixed-width test font as
// the three menu fonts, a recording 2D output, and main and level string tables.
#pragma once

#include "ControlsTestSupport.h"

#include "engine/io/CMemoryReadFile.h"
#include "game/app/CStrings.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tools/ova/lib/StringTableWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

namespace controlstest {

// Builds sprites and string tables in memory and puts them in place around each widget test. A
// sprite description is turned into file bytes, stored in the fixture's resources and loaded from
// there by its sprite manager; string entries take a similar round trip through three byte streams
// into a `CStrings`. The fixture owns the tables but lends them to the app as raw pointers, so
// set-up saves the app's earlier pointers and tear-down puts them back.
inline std::vector<uint8_t> InterfaceSprite()
{
    spritefile::Sprite s;
    const int sizes[3][2] = {{100, 40}, {200, 20}, {20, 20}};
    for (const auto& wh : sizes) {
        spritefile::Module m;
        m.width = int16_t(wh[0]);
        m.height = int16_t(wh[1]);
        s.modules.push_back(m);
        spritefile::FrameModule fm;
        // The module was just pushed, so its index is size minus one; module, frame module and
        // frame of one pass thus share an index.
        fm.target = uint16_t(s.modules.size() - 1);
        // Minus half the size centres the image: 100 x 40 starts at (-50, -20).
        fm.x = int16_t(-wh[0] / 2);
        fm.y = int16_t(-wh[1] / 2);
        s.fmodules.push_back(fm);
        spritefile::Frame f;
        f.count = 1;
        f.first = uint16_t(s.fmodules.size() - 1);
        s.frames.push_back(f);
    }
    spritefile::AnimFrame one;
    one.frame = 0;
    one.duration = 1;
    spritefile::AnimFrame two = one;
    two.duration = 2;
    spritefile::AnimFrame twoOfBar = two;
    twoOfBar.frame = 1;
    // Animations pick a run of this list by first and count: animation 2 takes entries 2 and 3, so
    // reordering the list changes what they show.
    s.aframes = {one, one, two, twoOfBar};
    spritefile::Anim a0, a1, a2;
    a0.count = 1;
    a0.first = 0;
    a1.count = 1;
    a1.first = 1;
    a2.count = 2;
    a2.first = 2;
    s.anims = {a0, a1, a2};
    return spritefile::Write(s);
}

inline std::unique_ptr<CStrings> MakeStrings(const std::vector<ov::tools::SStringTableEntry>& e)
{
    ov::tools::SStringTableFiles files;
    // A fatal assertion can't be used in a function that returns a value, so a failure is recorded
    // and the function goes on.
    EXPECT_TRUE(ov::tools::writeStringTable(e, files));
    std::unique_ptr<CStrings> table(new CStrings());
    auto open = [](std::vector<unsigned char>& b, const char* name) {
        return vantry::intrusive_ptr<vantry::io::IReadFile>(
            vantry::io::createMemoryReadFile(b.data(), long(b.size()), name, false), false);
    };
    // The readers are declared after `files`, so they are destroyed before the bytes they were
    // opened on.
    auto texts = open(files.texts, "texts");
    auto offsets = open(files.offsets, "offsets");
    auto names = open(files.names, "names");
    EXPECT_EQ(0, table->Load(texts.get(), offsets.get(), names.get()));
    return table;
}

class WidgetsFixture : public ControlsFixture
{
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        CFont::SetLanguageOverride(0);
        m_resources.Files["interface.bsprite"] = InterfaceSprite();
        m_resources.AddTexture("interface.tga");
        ASSERT_EQ(CSpriteManager::LOAD_OK,
                  m_sprites.LoadSprite("interface.bsprite", "interface.tga", false));
        for (const char* font :
             {"menu_font_sm.bsprite", "menu_font_medium.bsprite", "menu_font_big.bsprite"})
            ASSERT_EQ(1, menutest::LoadTestFont(m_sprites, m_resources, font, 2));
        m_sprite = m_sprites.GetSprite("interface.bsprite");
        m_savedMain = m_app->m_mainStrings;
        m_savedLevel = m_app->m_levelStrings;
        m_savedCurrent = m_app->m_currentStrings;
        std::vector<ov::tools::SStringTableEntry> main;
        // Each text carries its index, so a widget showing "M12" proves that entry 12 was used.
        for (int i = 0; i < 80; ++i)
            main.push_back({"STR_M" + std::to_string(i), "M" + std::to_string(i)});
        // These replacements must precede `MakeStrings`, which writes out the entries as they
        // stand.
        main[70].text = ">";
        main[5].text = "Slot %d";
        main[6].text = "Name %s%n";
        m_main = MakeStrings(main);
        m_app->m_mainStrings = m_main.get();
        m_app->m_currentStrings = m_main.get();
    }
    void TearDown() override
    {
        m_app->m_mainStrings = m_savedMain;
        m_app->m_levelStrings = m_savedLevel;
        m_app->m_currentStrings = m_savedCurrent;
        CFont::SetLanguageOverride(-1);
        ControlsFixture::TearDown();
    }
    // Leaves `m_currentStrings` on its present table; a second call frees the table of the first.
    void SetLevelTexts(const std::vector<ov::tools::SStringTableEntry>& e)
    {
        m_level = MakeStrings(e);
        m_app->m_levelStrings = m_level.get();
    }

    menutest::CRecordingOutput m_output;
    // Declared before `m_sprites`, which is built with its address and destroyed ahead of it.
    menutest::CMemoryResources m_resources;
    CSpriteManager m_sprites{&m_resources};
    CSprite* m_sprite = nullptr;
    std::unique_ptr<CStrings> m_main;
    std::unique_ptr<CStrings> m_level;
    CStrings* m_savedMain = nullptr;
    CStrings* m_savedLevel = nullptr;
    CStrings* m_savedCurrent = nullptr;
};

} // namespace controlstest
