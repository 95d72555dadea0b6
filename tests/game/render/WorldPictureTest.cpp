// The world on Mesa (the ovrenderdemo world picture): zones, three copies of one model at three
// distances, a sky box, a lens flare, a fire from "effects.bin" and the Gray post effect, drawn
// through the game scene manager's frame. Probes: each model shows its own level of detail in
// its colour; the sky fills the top; the flare lights the sun and reaches across the view; the
// fire draws where its node is; the post effect pales the picture.
#include "engine/core/IDevice.h"
#include "engine/core/InitSteps.h"
#include "platform/Rand.h"
#include "tests/support/GLTestContext.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/PostEffectsFile.h"
#include "tools/renderdemo/WorldDemo.h"

#include <gtest/gtest.h>

using namespace vantry;
using renderdemo::PixelOf;
using renderdemo::SPoint;
using renderdemo::SRGB;

namespace {

class WorldPicture : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        vantry::init();
        platform::SRand(1);
        std::string error;
        ASSERT_TRUE(ov::modelfile::WriteBuiltInEffects(".", error)) << error;
        ASSERT_TRUE(ov::modelfile::WritePostEffects(".", error)) << error;
        Device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16, false, false,
                              false, nullptr);
        ASSERT_NE(Device, nullptr);
    }
    void TearDown() override
    {
        if (Device)
            Device->drop();
        GLTest::TearDown();
    }
    IDevice* Device = nullptr;
};

int difference(const SRGB& a, const SRGB& b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Pixels of the rectangle around p (half sizes w, h) that differ by more than 24.
int changedAround(const intrusive_ptr<video::CImage>& a, const intrusive_ptr<video::CImage>& b, SPoint p,
                  int w, int h)
{
    int n = 0;
    for (int y = std::max(p.y - h, 0); y < std::min(p.y + h, renderdemo::ScreenHeight); ++y)
        for (int x = std::max(p.x - w, 0); x < std::min(p.x + w, renderdemo::ScreenWidth); ++x)
            n += difference(PixelOf(a, {x, y}), PixelOf(b, {x, y})) > 24;
    return n;
}

struct SHue
{
    const char* what;
    bool (*test)(const SRGB&);
};
const SHue Hues[3] = {
    {"green (level 0)", [](const SRGB& c) { return c.g > c.r + 30 && c.g > c.b + 30; }},
    {"yellow (level 1)", [](const SRGB& c) { return c.r > 120 && c.g > 120 && c.b + 50 < c.r; }},
    {"red (level 2)", [](const SRGB& c) { return c.r > c.g + 40 && c.r > c.b + 40; }},
};

TEST_F(WorldPicture, LevelsOfDetailSkyFlareFireAndPostEffect)
{
    renderdemo::CWorldScene world(Device);
    std::string error;
    ASSERT_TRUE(world.build(error)) << error;
    intrusive_ptr<video::CImage> picture = world.run(30);
    ASSERT_TRUE(picture);

    for (int i = 0; i < 3; ++i) {
        scene::ISceneNode* shown = world.model(i)->GetCurrentLODNode();
        ASSERT_NE(shown, nullptr) << i;
        EXPECT_EQ(std::string(shown->getName()), "tower_LOD" + std::to_string(i));
        const SPoint p = world.project(renderdemo::ModelPlaces[i] + core::vector3df(0, 5, 0));
        const SRGB c = PixelOf(picture, p);
        EXPECT_TRUE(Hues[i].test(c)) << Hues[i].what << " at " << p.x << "," << p.y << ": " << c.r
                                     << " " << c.g << " " << c.b;
    }
    // The sky above the horizon: bluer than it is red.
    const SRGB sky = PixelOf(picture, {900, 40});
    EXPECT_GT(sky.b, sky.r + 20) << sky.r << " " << sky.g << " " << sky.b;

    // The flare: the sun lights up, and its billboards reach from the sun towards the centre.
    world.fire()->setVisible(false);
    intrusive_ptr<video::CImage> withFlare = world.run(2);
    world.flare()->setVisible(false);
    intrusive_ptr<video::CImage> withoutFlare = world.run(2);
    const SPoint sun = world.project(renderdemo::SunPlace);
    const SRGB lit = PixelOf(withFlare, sun), unlit = PixelOf(withoutFlare, sun);
    EXPECT_GT(lit.r + lit.g + lit.b, unlit.r + unlit.g + unlit.b + 60);
    int left = renderdemo::ScreenWidth, right = 0;
    for (int y = 0; y < renderdemo::ScreenHeight; ++y)
        for (int x = 0; x < renderdemo::ScreenWidth; ++x)
            if (difference(PixelOf(withFlare, {x, y}), PixelOf(withoutFlare, {x, y})) > 24) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(right - left, 250) << "the flare spans " << left << " to " << right;

    // The fire draws around its node.
    world.fire()->setVisible(true);
    intrusive_ptr<video::CImage> withFire = world.run(2);
    world.fire()->setVisible(false);
    intrusive_ptr<video::CImage> withoutFire = world.run(2);
    const SPoint fire = world.project(renderdemo::FirePlace + core::vector3df(0, 2, 0));
    EXPECT_GT(changedAround(withFire, withoutFire, fire, 30, 40), 30) << fire.x << "," << fire.y;
    EXPECT_FALSE(world.fireSystems().empty());

    // The post effect: without it the near tower is a stronger green.
    intrusive_ptr<video::CImage> plain = world.run(1, -1);
    const SPoint tower = world.project(renderdemo::ModelPlaces[0] + core::vector3df(0, 5, 0));
    const SRGB strong = PixelOf(plain, tower), pale = PixelOf(withoutFire, tower);
    EXPECT_GT(strong.g - strong.r, pale.g - pale.r + 15);
}

} // namespace
