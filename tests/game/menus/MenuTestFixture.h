// A loaded menu system for the menu tests: the sprite manager over in-memory files (the menu
// sprites and a fixed-width font), texts from a small table, the menu manager loading records
// written by the menu file writer.
#pragma once

#include "MenusTestSupport.h"

#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/app/Platform.h"
#include "game/controls/TouchEvents.h"
#include "game/menus/MenuButton.h"
#include "game/menus/MenuManager.h"
#include "game/script/CLuaScriptManager.h"
#include "tests/game/render/RenderTestSupport.h"
#include "tools/menufile/lib/MenuFileWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace menutest {

class CTableStrings : public IMenuStrings
{
public:
    int GetStringIdFromName(const char* name) override
    {
        for (size_t i = 0; i < Texts.size(); ++i)
            if (name && Texts[i].first == name)
                return int(i);
        return -1;
    }
    const char* GetString(int id) override
    {
        return id >= 0 && id < int(Texts.size()) ? Texts[size_t(id)].second.c_str() : nullptr;
    }
    std::vector<std::pair<std::string, std::string>> Texts = {
        {"STR_PLAY", "AB"}, {"STR_ONE", "A"}, {"STR_TWO", "B"}, {"STR_THREE", "AA"}};
};

// The layout and animation sprite: module 0 is 200 x 50. Frame 0 is a widget cell (three frame
// modules: collision corners and text rectangle); frame 1 places that cell through hyper frame
// modules at (100, 100) and (100, 300) (two widget places); frame 2 shows module 0 at (0, 0).
// Animation 0 shows frame 2 for one tick (looping states), animation 1 for two ticks (appearing
// and clicking).
inline std::vector<uint8_t> MenuElementsSprite()
{
    spritefile::Sprite s;
    spritefile::Module m;
    m.width = 200;
    m.height = 50;
    s.modules.push_back(m);
    spritefile::FrameModule cell;
    spritefile::FrameModule a;
    a.target = 0;
    a.flags = 0x10;
    a.x = 100;
    a.y = 100;
    spritefile::FrameModule b = a;
    b.y = 300;
    s.fmodules = {cell, cell, cell, a, b, cell};
    spritefile::Frame f0;
    f0.count = 3;
    f0.first = 0;
    spritefile::Frame f1;
    f1.count = 2;
    f1.first = 3;
    spritefile::Frame f2;
    f2.count = 1;
    f2.first = 5;
    s.frames = {f0, f1, f2};
    spritefile::AnimFrame one;
    one.frame = 2;
    one.duration = 1;
    spritefile::AnimFrame two = one;
    two.duration = 2;
    s.aframes = {one, two};
    spritefile::Anim a0;
    a0.count = 1;
    a0.first = 0;
    spritefile::Anim a1;
    a1.count = 1;
    a1.first = 1;
    s.anims = {a0, a1};
    s.images = 3;
    return spritefile::Write(s);
}

inline menufile::Screen MakeScreen(int id, bool start = false, const std::string& script = "")
{
    menufile::Screen s;
    s.id = id;
    s.startScreen = start;
    s.script = script;
    s.enterAnim = 1;
    s.idleAnim = 0;
    s.exitAnim = 1;
    return s;
}

inline menufile::Button MakeButton(int id, int parent, int place, const std::string& text,
                                   const std::string& script = "")
{
    menufile::Button b;
    b.id = id;
    b.parentId = parent;
    b.layoutFrame = 1;
    b.layoutFrameModule = place;
    b.text = text;
    b.script = script;
    b.clickSound = "sfx_click";
    b.fonts = {0};
    const int animations[5] = {1, 0, 0, 1, 1};
    for (int i = 0; i < 5; ++i)
        b.animations[i] = animations[i];
    return b;
}

class MenuFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A scene over a recording driver, for the carousel's targets and quads.
        m_scene.reset(new vantry::test::SGameScene());
        m_savedGLES2 = Platform::s_isOpenGLES2;
        Platform::s_isOpenGLES2 = false;
        m_savedW = g_ScreenW;
        m_savedH = g_ScreenH;
        m_savedScale = m_scaleFactor;
        g_ScreenW = 1024;
        g_ScreenH = 600;
        m_scaleFactor = 1.0f;
        CFont::SetLanguageOverride(0);
        SetMenuStrings(&m_strings);
        m_resources.Files["menu_elements2.bsprite"] = MenuElementsSprite();
        for (const char* image : {"menu_elements2.tga", "flags.tga", "loadout_icons.tga"})
            m_resources.AddTexture(image);
        ASSERT_EQ(LoadTestFont(m_sprites, m_resources, "menu_font_big.bsprite"), 1);
        m_menus.reset(new CMenuManager());
    }
    void TearDown() override
    {
        m_menus.reset();
        SetMenuStrings(nullptr);
        CFont::SetLanguageOverride(-1);
        Platform::s_isOpenGLES2 = m_savedGLES2;
        g_ScreenW = m_savedW;
        g_ScreenH = m_savedH;
        m_scaleFactor = m_savedScale;
        m_scene.reset();
    }

    // Loads the records; the number of Load calls until it reported the end.
    int LoadMenus(const std::vector<uint8_t>& bytes)
    {
        m_data = bytes;
        m_stream.reset(new CMemoryStream(m_data.data(), unsigned(m_data.size()), false));
        m_menus->LoadInit();
        int calls = 1;
        while (!m_menus->Load(m_stream.get()) && calls < 1000)
            ++calls;
        return calls;
    }
    void LoadAndEnter(const menufile::MenuFile& file)
    {
        LoadMenus(file.Bytes(-1, true, false));
        m_menus->OnEnter();
    }
    // Runs frames of 20 ms.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            m_menus->Update(20);
    }
    void Touch(bool pressed, int x, int y, int id = 0, bool cancelled = false)
    {
        const EvTouchScreenPress e(short(x), short(y), id, pressed, cancelled);
        m_menus->onEvent(&e, nullptr);
    }
    void Move(int x, int y, int id = 0)
    {
        const EvTouchScreenMove e(short(x), short(y), id);
        m_menus->onEvent(&e, nullptr);
    }
    CMenuAnimatedButton* Button(int id)
    {
        return dynamic_cast<CMenuAnimatedButton*>(m_menus->FindObject(id));
    }

    std::unique_ptr<vantry::test::SGameScene> m_scene;
    CMemoryResources m_resources;
    CSpriteManager m_sprites{&m_resources};
    CTableStrings m_strings;
    std::unique_ptr<CMenuManager> m_menus;
    std::vector<uint8_t> m_data;
    std::unique_ptr<CMemoryStream> m_stream;
    bool m_savedGLES2 = false;
    int m_savedW = 0, m_savedH = 0;
    float m_savedScale = 1.0f;
};

} // namespace menutest
