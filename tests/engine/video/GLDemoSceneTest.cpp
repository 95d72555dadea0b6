// The GL driver's test scene (the one the ovgldemo tool writes as a PNG) probed at known places:
// a broken draw path, texture upload, render-to-texture or 2D mode changes these pixels.
#include "tests/support/GLTestContext.h"
#include "tools/gldemo/DemoScene.h"

#include <cstdlib>

using testsupport::GLTestContext;

namespace {

class GLDemoSceneTest : public testsupport::GLTest
{
};

TEST_F(GLDemoSceneTest, GLDemoPictureShowsEachPartWhereItWasDrawn)
{
    ASSERT_TRUE(GLTestContext::Recreate());
    vantry::intrusive_ptr<vantry::video::COpenGLES2Driver> driver(
        new vantry::video::COpenGLES2Driver(nullptr), false);
    ASSERT_TRUE(driver->genericDriverInit(vantry::core::dimension2d<int>(1024, 600), false));
    // The scene binds its textures between its own program and its uniforms; a forced commit
    // there (drawn with the pink stand-in of the missing effects file) would take the program
    // away. The uploads themselves happen at the bind either way.
    driver->setOption(vantry::video::EDO_FORCE_COMMIT_TEXTURES, false);
    gldemo::CDemoScene scene(driver.get());
    ASSERT_TRUE(scene.draw());
    vantry::intrusive_ptr<vantry::video::CImage> picture = scene.screenshot();
    ASSERT_TRUE(picture);
    ASSERT_EQ(1024, picture->getSize().Width);
    ASSERT_EQ(600, picture->getSize().Height);
    for (const gldemo::SProbe& p : gldemo::Probes) {
        const vantry::u8* px = picture->getData() + p.y * picture->getPitch() + 3 * p.x;
        EXPECT_LE(std::abs(int(px[0]) - p.r), p.tolerance) << p.what;
        EXPECT_LE(std::abs(int(px[1]) - p.g), p.tolerance) << p.what;
        EXPECT_LE(std::abs(int(px[2]) - p.b), p.tolerance) << p.what;
    }
    EXPECT_TRUE(gldemo::writePNG(picture, "gldemo.png"));
}

} // namespace
