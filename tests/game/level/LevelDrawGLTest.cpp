// The level's 2D layer on the OpenGL ES driver (headless EGL), checked by pixel probes: the
// letterbox bars at the top and bottom, a fade in half way over the picture below (over the top
// bar, under the bottom one), with the in-game interfaces built and drawn (no sprite files are
// loaded here, so they add nothing of their own to the picture).
#include "engine/video/IVideoDriver.h"
#include "game/level/CLevel.h"
#include "tests/support/GLDeviceTest.h"
#include "tools/modelfile/lib/DefaultEffects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class LevelDrawGLTest : public testsupport::GLDeviceTest
{
protected:
    LevelDrawGLTest() : GLDeviceTest("level_draw") {}
    bool prepare(const std::string& folder, std::string& error) override
    {
        return ov::modelfile::WriteBuiltInEffects(folder, error);
    }
};

struct SLevelRGB { int r, g, b; };

SLevelRGB LevelPixel(int x, int screenY)
{
    // GL rows count from the bottom.
    const std::uint32_t p = testsupport::GLTestContext::ReadPixel(x, 599 - screenY);
    return {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)};
}

bool LevelNear(const SLevelRGB& a, const SLevelRGB& b)
{
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

TEST_F(LevelDrawGLTest, BarsAndAHalfFadeReachTheScreen)
{
    CLevel level;
    level.SetSceneManager(Device->getSceneManager());
    level.Init();
    vantry::video::IVideoDriver* driver = Device->getVideoDriver();
    ASSERT_NE(nullptr, driver);

    // In a cinematic: bars of 20 pixels. A white fade in of 1000 ms, half gone.
    level.m_cinematicActive = true;
    level.m_cinematicTarget = CLevel::CINEMATIC_TARGET;
    level.m_cinematicTime = CLevel::CINEMATIC_TARGET;
    ASSERT_EQ(20, level.GetLetterboxHeight());
    level.StartFade(1, 1000, 0xFFFFFF);
    level.UpdateFade(500);
    const int alpha = level.GetFadeOpacity();
    ASSERT_EQ(127, alpha);

    driver->setClearColor(vantry::video::SColor(0, 160, 0, 255));
    ASSERT_TRUE(driver->beginScene());
    driver->clearBuffers(1);
    level.Render2D();
    driver->endScene(false);  // the 2D batch reaches the framebuffer here

    struct SProbe { const char* what; int x; int y; SLevelRGB colour; };
    const int mixedGreen = (160 * (255 - alpha) + 255 * alpha) / 255;
    const int mixedOther = 255 * alpha / 255;
    const SProbe probes[] = {
        // The top bar goes under the fade, the bottom bar over it.
        {"top bar", 512, 5, {mixedOther, mixedOther, mixedOther}},
        {"top bar's last row", 1000, 19, {mixedOther, mixedOther, mixedOther}},
        {"below the top bar", 512, 21, {mixedOther, mixedGreen, mixedOther}},
        {"centre", 512, 300, {mixedOther, mixedGreen, mixedOther}},
        {"above the bottom bar", 20, 578, {mixedOther, mixedGreen, mixedOther}},
        {"bottom bar", 512, 590, {0, 0, 0}},
    };
    for (const SProbe& p : probes) {
        const SLevelRGB got = LevelPixel(p.x, p.y);
        EXPECT_TRUE(LevelNear(got, p.colour))
            << p.what << ": " << got.r << "," << got.g << "," << got.b << " expected " << p.colour.r << ","
            << p.colour.g << "," << p.colour.b;
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), testsupport::GLTestContext::TakeError());
}

} // namespace
