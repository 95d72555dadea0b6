// The sprite cache: device variants of file names, cache hits that read nothing, slots freed
// and reused, failed loads that leave nothing behind; sprite instances stepping animations.
#include "MenusTestSupport.h"

#include "game/app/AppGlobals.h"

#include <gtest/gtest.h>

namespace {

using menutest::CMemoryResources;

// Gives the bytes of a one-module sprite that the tests load through the manager. Its two frames
// are identical, so tests tell them apart by frame index or by the offset of the animation frame,
// not by picture.
std::vector<uint8_t> SmallSprite()
{
    spritefile::Sprite s;
    spritefile::Module m;
    m.width = 4;
    m.height = 4;
    s.modules.push_back(m);
    spritefile::FrameModule fm;
    s.fmodules.push_back(fm);
    spritefile::Frame f;
    f.count = 1;
    s.frames.push_back(f);
    s.frames.push_back(f);
    // Animation 0: frame 0 for 2 ticks, frame 1 for 3 ticks, moved by (4, 0) then (10, 2).
    spritefile::AnimFrame a0;
    a0.frame = 0;
    a0.duration = 2;
    a0.x = 4;
    spritefile::AnimFrame a1;
    a1.frame = 1;
    a1.duration = 3;
    a1.x = 10;
    a1.y = 2;
    spritefile::AnimFrame still;
    still.frame = 1;
    still.duration = 0;
    // Animation 0 covers entries 0 and 1, five ticks in all. Animation 1 starts at entry 2, so its
    // own frame index is still 0.
    s.aframes = {a0, a1, still};
    spritefile::Anim anim;
    anim.count = 2;
    anim.first = 0;
    spritefile::Anim stillAnim;
    stillAnim.count = 1;
    stillAnim.first = 2;
    s.anims = {anim, stillAnim};
    return spritefile::Write(s);
}

// Which file variant is chosen depends on the global screen size and scale, so the fixture saves
// them, sets known values and puts them back.
class SpriteManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedW = g_ScreenW;
        m_savedH = g_ScreenH;
        m_savedScale = m_scaleFactor;
        // At 1024 x 600 and scale 1 the "_p1000" names are preferred; the load tests below rely on
        // this default.
        SetScreen(1024, 600, 1.0f);
    }
    // Runs even when an ASSERT ends a test early, so a changed screen size does not reach the next
    // test.
    void TearDown() override { SetScreen(m_savedW, m_savedH, m_savedScale); }
    static void SetScreen(int w, int h, float s)
    {
        g_ScreenW = w;
        g_ScreenH = h;
        m_scaleFactor = s;
    }
    int m_savedW = 0, m_savedH = 0;
    float m_savedScale = 1.0f;
};

TEST_F(SpriteManagerTest, VariantNamesFollowScreenAndScale)
{
    CMemoryResources r;
    CSpriteManager manager(&r);
    // Empty contents are enough here: choosing a name only needs the file to exist, since nothing
    // is loaded.
    r.Files["ui_p1000.bsprite"] = {};
    r.Files["ui_highres.bsprite"] = {};
    r.Files["ui_zeus.bsprite"] = {};
    r.Files["noext_p1000"] = {};
    struct SCase
    {
        int w, h;
        float scale;
        const char* name;
        const char* expected;
        bool highRes;
    };
    // The choice follows the scaled size: 427 x 240 at scale 2 gives 854 x 480 and the same
    // "_zeus" file as a real 854 x 480 screen, but with the high resolution flag set. A name
    // without an extension gets the suffix at its end, and a name with no variant on file comes
    // back unchanged.
    const SCase cases[] = {
        {1024, 600, 1.0f, "ui.bsprite", "ui_p1000.bsprite", false},
        {1024, 600, 1.0f, "other.bsprite", "other.bsprite", false},
        {1024, 600, 1.0f, "noext", "noext_p1000", false},
        {854, 480, 1.0f, "ui.bsprite", "ui_zeus.bsprite", false},
        {640, 360, 2.0f, "ui.bsprite", "ui_highres.bsprite", true},
        {640, 360, 2.0f, "other.bsprite", "other.bsprite", false},
        {427, 240, 2.0f, "ui.bsprite", "ui_zeus.bsprite", true},
        {1280, 720, 1.0f, "ui.bsprite", "ui.bsprite", false},
    };
    for (const SCase& c : cases) {
        SetScreen(c.w, c.h, c.scale);
        std::string file;
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails.
        bool highRes = !c.highRes;
        manager.GetSpriteFilename(c.name, file, highRes);
        EXPECT_EQ(file, c.expected) << c.w << "x" << c.h << " " << c.name;
        EXPECT_EQ(highRes, c.highRes) << c.w << "x" << c.h << " " << c.name;
    }
    // Both outputs start dirty, to show that a null name resets them.
    std::string file = "x";
    bool highRes = true;
    manager.GetSpriteFilename(nullptr, file, highRes);
    EXPECT_TRUE(file.empty());
    EXPECT_FALSE(highRes);
}

TEST_F(SpriteManagerTest, LoadsVariantOnceAndReusesFreedSlots)
{
    CMemoryResources r;
    CSpriteManager manager(&r);
    r.Files["interface.bsprite"] = SmallSprite();
    r.Files["interface_p1000.bsprite"] = SmallSprite();
    r.AddTexture("interface.tga");
    ASSERT_EQ(manager.LoadSprite("interface.bsprite", "interface.tga", false), 1);
    ASSERT_EQ(r.Opened.size(), 1u);
    EXPECT_EQ(r.Opened[0], "interface_p1000.bsprite");
    const int slot = manager.GetIndexByName("interface.bsprite");
    EXPECT_GE(slot, 0);
    // The cache is keyed by the name the caller asked for, not by the variant that was opened.
    EXPECT_NE(manager.GetSprite("interface.bsprite"), nullptr);
    EXPECT_EQ(manager.GetSprite("interface_p1000.bsprite"), nullptr);
    EXPECT_EQ(r.Textures["interface.tga"]->getMinFilter(), vantry::video::ETFT_NEAREST);

    EXPECT_EQ(manager.LoadSprite("interface.bsprite", "interface.tga", false), 1);
    EXPECT_EQ(r.Opens, 1) << "a cached sprite reads no file";

    // Loaded while the first sprite still holds its slot, so it takes a different one and the
    // freed slot can be recognised below.
    r.Files["second.bsprite"] = SmallSprite();
    ASSERT_EQ(manager.LoadSprite("second.bsprite", "interface.tga", false), 1);
    manager.UnloadSprite("interface.bsprite");
    // Unloading a name that is not cached must be harmless.
    manager.UnloadSprite("unknown.bsprite");
    EXPECT_EQ(manager.GetIndexByName("interface.bsprite"), -1);
    // With the variant gone, the reload can only find the plain file, which also proves that the
    // unloaded sprite was not kept.
    r.Files.erase("interface_p1000.bsprite");
    ASSERT_EQ(manager.LoadSprite("interface.bsprite", "interface.tga", false), 1);
    EXPECT_EQ(r.Opened.back(), "interface.bsprite") << "without the variant the plain file";
    EXPECT_EQ(manager.GetIndexByName("interface.bsprite"), slot);
    // This is the size of the slot table, not the number of sprites held, which is two here.
    EXPECT_EQ(manager.GetSlotCount(), 32);
}

// The results separate the causes: -1 for a null name or missing file, -2 for a missing image, -3
// for contents that the sprite loader refuses.
TEST_F(SpriteManagerTest, FailedLoadsLeaveNoSlot)
{
    CMemoryResources r;
    CSpriteManager manager(&r);
    r.Files["good.bsprite"] = SmallSprite();
    std::vector<uint8_t> bad = SmallSprite();
    // One byte short is enough, because the loader wants the exact length.
    bad.pop_back();
    r.Files["bad.bsprite"] = bad;
    r.AddTexture("a.tga");
    // Only the variant is registered, so asking for "b.tga" succeeds through the same name rule as
    // sprite files.
    r.AddTexture("b_p1000.tga");
    EXPECT_EQ(manager.LoadSprite("missing.bsprite", "a.tga", false), -1);
    EXPECT_EQ(manager.LoadSprite("good.bsprite", "none.tga", false), -2);
    EXPECT_EQ(manager.LoadSprite("good.bsprite", std::vector<const char*>{"a.tga", "b.tga"},
                                 false),
              1)
        << "the variant image name is found";
    // Without this, the next load would be a cache hit and return 1 without looking for "c.tga".
    manager.UnloadSprite("good.bsprite");
    EXPECT_EQ(manager.LoadSprite("good.bsprite", std::vector<const char*>{"a.tga", "c.tga"},
                                 false),
              -2);
    EXPECT_EQ(manager.LoadSprite("bad.bsprite", "a.tga", true), -3);
    EXPECT_EQ(manager.LoadSprite(nullptr, "a.tga", false), -1);
    for (const char* n : {"missing.bsprite", "good.bsprite", "bad.bsprite"})
        EXPECT_EQ(manager.GetIndexByName(n), -1) << n;
    EXPECT_EQ(manager.GetIndexByName(nullptr), -1);
    EXPECT_EQ(CSpriteManager::Singleton, &manager);
}

// A font request is translated by language before the lookup, so the sprite found can have another
// name than the one asked for.
TEST_F(SpriteManagerTest, FontsAreFoundUnderTheLanguagesNames)
{
    CMemoryResources r;
    CSpriteManager manager(&r);
    ASSERT_EQ(menutest::LoadTestFont(manager, r, "menu_font_sm.bsprite"), 1);
    ASSERT_EQ(menutest::LoadTestFont(manager, r, "font_japanese_sm.bsprite"), 1);
    ASSERT_EQ(menutest::LoadTestFont(manager, r, "font_korean_big.bsprite"), 1);
    CFont::SetLanguageOverride(0);
    EXPECT_EQ(manager.GetFont("menu_font_sm.bsprite"), manager.GetSprite("menu_font_sm.bsprite"));
    CFont::SetLanguageOverride(5);
    EXPECT_EQ(manager.GetFont("menu_font_big.bsprite"),
              manager.GetSprite("font_japanese_sm.bsprite"))
        << "the big Japanese font is not loaded: the small one";
    EXPECT_TRUE(manager.ExistsFont("menu_font_medium.bsprite"));
    // Under this language even an unrelated name leads to the Korean font.
    CFont::SetLanguageOverride(6);
    EXPECT_EQ(manager.GetFont("anything.bsprite"), manager.GetSprite("font_korean_big.bsprite"));
    // The small menu font is loaded, yet not found: this language maps it to a name that is not. A
    // name that is no menu font, such as "hud.bsprite", passes through unchanged.
    CFont::SetLanguageOverride(7);
    EXPECT_FALSE(manager.ExistsFont("menu_font_sm.bsprite"));
    EXPECT_EQ(FontNameForLanguage("hud.bsprite", 7), std::string("hud.bsprite"));
    // The override is static and the fixture does not save it, so it has to be cleared here.
    CFont::SetLanguageOverride(-1);
}

TEST_F(SpriteManagerTest, InstancesStepAnimations)
{
    CMemoryResources r;
    CSpriteManager manager(&r);
    r.Files["s.bsprite"] = SmallSprite();
    r.AddTexture("s.tga");
    ASSERT_EQ(manager.LoadSprite("s.bsprite", "s.tga", false), 1);
    CSprite* sprite = manager.GetSprite("s.bsprite");

    CSpriteInstance once(100, 50, sprite);
    // Ticks: frame 0 twice, frame 1 three times; the last tick holds.
    const int frames[] = {0, 1, 1, 1, 1, 1};
    // The frame is read after each update: the first leaves tick 1 of frame 0, the second moves to
    // frame 1 at tick 0, the fourth reaches tick 2, and the rest stay there.
    for (int f : frames) {
        once.Update();
        EXPECT_EQ(once.GetCurrentFrame(), f);
    }
    EXPECT_TRUE(once.IsAnimEnded());
    EXPECT_EQ(once.m_tick, 2);

    CSpriteInstance looping(0, 0, sprite);
    looping.m_flags = CSpriteInstance::FLAG_LOOP | CSpriteInstance::FLAG_ANIM_OFFSET;
    // A new instance already plays animation 0, so going through animation 1 makes the next call a
    // real change.
    looping.SetAnim(1);
    looping.SetAnim(0);
    EXPECT_EQ(looping.m_x, 4) << "the first animation frame's offset applies at once";
    for (int i = 0; i < 2; ++i)
        looping.Update();
    // Offsets are measured from the position where the animation started: 0 + 10, not 4 + 10.
    EXPECT_EQ(looping.m_x, 10);
    EXPECT_EQ(looping.m_y, 2);
    for (int i = 0; i < 3; ++i)
        looping.Update();
    EXPECT_EQ(looping.GetCurrentFrame(), 0) << "looping wraps to the first frame";
    // Wrapping makes the reached position the new base, so 10 + 4 gives 14 and a looping walk
    // keeps moving forward.
    EXPECT_EQ(looping.m_x, 14) << "offsets start again from the wrapped position";

    CSpriteInstance still(0, 0, sprite);
    still.SetAnim(1);
    for (int i = 0; i < 10; ++i)
        still.Update();
    EXPECT_EQ(still.m_aframe, 0);
    EXPECT_EQ(still.m_tick, 0) << "a frame of duration 0 never advances";

    CSpriteInstance frozen(0, 0, sprite);
    frozen.m_flags = CSpriteInstance::FLAG_FROZEN_A;
    // Without the flag one update would bring the tick to 1, as frame 0 lasts two ticks.
    frozen.Update();
    EXPECT_EQ(frozen.m_tick, 0);
    // An instance without a sprite reports frame -1, and updating or painting it must do nothing.
    CSpriteInstance empty;
    EXPECT_EQ(empty.GetCurrentFrame(), -1);
    empty.Update();
    empty.Paint();
}

TEST_F(SpriteManagerTest, InstancePaintsAnimationModuleOrFrame)
{
    CMemoryResources r;
    CSpriteManager manager(&r);
    r.Files["s.bsprite"] = SmallSprite();
    r.AddTexture("s.tga");
    ASSERT_EQ(manager.LoadSprite("s.bsprite", "s.tga", false), 1);
    menutest::CRecordingOutput out;
    CSpriteInstance i(10, 20, manager.GetSprite("s.bsprite"));
    i.Paint();
    ASSERT_EQ(out.Draws.size(), 1u);
    EXPECT_EQ(out.Draws[0].Destination.UpperLeftCorner.X, 10 + 4) << "animation frame offset";
    // With a tick of -1 the instance plays no animation: m_anim is then taken as a module index,
    // or, when it is -1 too, m_aframe as a frame index. The X values show it, since animation 0
    // would have added its offset of 4 and drawn at 5 instead of 1.
    i.m_tick = -1;
    i.m_anim = 0;
    i.PaintAnimOnScreen(1, 2, 255);
    EXPECT_EQ(out.Draws.back().Destination.UpperLeftCorner.X, 1) << "a module";
    i.m_anim = -1;
    i.m_aframe = 1;
    i.PaintAnimOnScreen(3, 4, 255);
    EXPECT_EQ(out.Draws.back().Destination.UpperLeftCorner.X, 3) << "a frame";
    EXPECT_EQ(out.Draws.size(), 3u);
}

} // namespace
