// The level's 2D layer draws the pop-up of an achievement just earned over the interfaces, and
// leaves it out during a cinematic. The interface sprite is a blue block as the pop-up's body
// (frame 184) and its animations hold that frame.
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/level/CLevel.h"
#include "game/menus/SpriteManager.h"
#include "game/script/CGameTrophy.h"
#include "tests/support/GLDeviceTest.h"
#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Returns true only when the file opened, took every byte and closed without error, so a
// half-written sprite fails the set-up rather than the pixel checks.
bool PopupWrite(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the expression so that the file is closed even after a short write.
    // Its result counts because buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// A 64 x 64 blue picture; every frame shows it whole 480 pixels right of the paint position.
std::vector<std::uint8_t> PopupPicture()
{
    ov::tools::STGAFile f;
    f.Width = 64;
    f.Height = 64;
    f.Descriptor = 0x20;
    for (int i = 0; i < 64 * 64; ++i)
        f.Data.insert(f.Data.end(), {200, 40, 30});  // B, G, R
    return ov::tools::writeTGA(f);
}

std::vector<std::uint8_t> PopupSprite()
{
    spritefile::Sprite s;
    spritefile::Module m;
    m.width = 64;
    m.height = 64;
    s.modules.push_back(m);
    // The loop includes its upper bound because the animations below refer to that very index, so
    // the frame must exist.
    for (int frame = 0; frame <= CGameTrophy::POPUP_WIDTH_FRAME; ++frame) {
        spritefile::FrameModule fm;
        fm.x = 480;
        s.fmodules.push_back(fm);
        spritefile::Frame fr;
        // Each pass adds exactly one frame module, so a frame's number is also the index of its
        // module.
        fr.first = std::uint16_t(frame);
        fr.count = 1;
        s.frames.push_back(fr);
    }
    for (int anim = 0; anim <= CGameTrophy::POPUP_ANIM_CLOSE; ++anim) {
        spritefile::AnimFrame af;
        af.frame = std::uint16_t(CGameTrophy::POPUP_WIDTH_FRAME);
        af.duration = 1;
        s.aframes.push_back(af);
        spritefile::Anim a;
        a.first = std::uint16_t(anim);
        a.count = 1;
        s.anims.push_back(a);
    }
    return spritefile::Write(s);
}

class LevelPopupGLTest : public testsupport::GLDeviceTest
{
protected:
    LevelPopupGLTest() : GLDeviceTest("level_popup") {}
    bool prepare(const std::string& folder, std::string& error) override
    {
        if (!PopupWrite(folder + "/interface.tga", PopupPicture()) ||
            !PopupWrite(folder + "/interface.bsprite", PopupSprite())) {
            error = "cannot write the interface sprite";
            return false;
        }
        return ov::modelfile::WriteBuiltInEffects(folder, error);
    }
};

// The row is flipped because GL counts from the bottom: screen row 182 is read at 599 - 182 = 417.
// Red is the low byte, so the picture's B, G, R of 200, 40, 30 is compared from the end backwards.
bool PopupBlue(int x, int screenY)
{
    const std::uint32_t p = testsupport::GLTestContext::ReadPixel(x, 599 - screenY);
    return std::abs(int(p & 0xFF) - 30) < 8 && std::abs(int((p >> 8) & 0xFF) - 40) < 8 &&
           std::abs(int((p >> 16) & 0xFF) - 200) < 8;
}

} // namespace

TEST_F(LevelPopupGLTest, TheLevelDrawsThePopUpOutsideCinematics)
{
    g_device = Device;
    // The size has to agree with the 599 in the pixel probe and the 600 / 4 used for the pop-up's
    // top.
    g_ScreenW = 1024;
    g_ScreenH = 600;
    CSpriteManager sprites;
    // The sprite is loaded before the level exists, since the level picks it up for the pop-up.
    ASSERT_EQ(CSpriteManager::LOAD_OK, sprites.LoadSprite("interface.bsprite", "interface.tga", false));
    // Declared outside the level's block so that it outlives the level and can be asked about the
    // sprite afterwards.
    CGameTrophy trophy;
    {
        CLevel level;  // takes the pop-up's sprite
        level.SetSceneManager(Device->getSceneManager());
        level.Init();
        ASSERT_NE(nullptr, trophy.GetPopupInstance());
        trophy.AchievementEnableByStringId(583);
        trophy.AchievementDoneByStringId(583);
        // Four updates at most, so a pop-up that never reaches phase 3 fails the assertion below
        // instead of looping forever.
        for (int i = 0; i < 4 && trophy.m_popupPhase != 3; ++i)
            trophy.Update(50);
        ASSERT_EQ(3, trophy.m_popupPhase);
        vantry::video::IVideoDriver* driver = Device->getVideoDriver();
        const int top = 600 / 4;
        // The trophy is not updated between the passes, so the pop-up stays in the same phase and
        // only the cinematic flag differs.
        for (const bool cinematic : {false, true}) {
            level.m_cinematicActive = cinematic;
            driver->setClearColor(vantry::video::SColor(0, 0, 0, 255));
            ASSERT_TRUE(driver->beginScene());
            driver->clearBuffers(1);
            level.Render2D();
            driver->endScene(false);
            EXPECT_EQ(!cinematic, PopupBlue(480 + 32, top + 32)) << (cinematic ? "in a cinematic" : "in play");
            // The block covers x 480 to 543 and y 150 to 213. The first probe, (512, 182), is its
            // middle; this one, at x 470, lies just left of it and must stay black in both passes.
            EXPECT_FALSE(PopupBlue(480 - 10, top + 32));
        }
    }
    EXPECT_EQ(nullptr, trophy.GetPopupInstance()) << "the level's end takes the sprite away";
    g_device = nullptr;
}
