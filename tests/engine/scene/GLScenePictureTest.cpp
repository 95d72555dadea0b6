// The scene-graph picture on Mesa (the ovscenedemo picture): shapes checker-textured and lit by
// one point light node, a heightmap terrain, a sky box, billboards, a label in the built-in
// font and the cube's stencil shadow on the terrain, drawn through drawAll in a device. The
// probes find the face turned to the light bright, the face turned away at ambient level, both
// checker colours, the sky, lit and shadowed grass, a billboard and the label. Without the
// light the lit face falls to ambient; without the shadow node the shadowed grass is lit.
#include "engine/core/IDevice.h"
#include "engine/io/CFileSystem.h"
#include "tests/support/GLDeviceTest.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/scenedemo/SceneDemo.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

using testsupport::GLTestContext;
using namespace vantry;

namespace {

class GLScenePicture : public testsupport::GLDeviceTest
{
protected:
    GLScenePicture() : GLDeviceTest("scenedemo") {}
    bool prepare(const std::string& folder, std::string& error) override
    {
        return scenedemo::prepareEffects(folder, error);
    }
};

TEST_F(GLScenePicture, TheCompletedSceneOnMesa)
{
    ASSERT_EQ(8, Device->getVideoDriver()->getStencilBits());
    scenedemo::CSceneDemo scene(Device);
    ASSERT_TRUE(scene.build());
    scene.draw();
    intrusive_ptr<video::CImage> picture = scene.screenshot();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(gldemo::writePNG(picture, "../scenedemo.png"));
    for (const scenedemo::SProbe& p : scenedemo::Probes)
        EXPECT_TRUE(scenedemo::passes(picture, p))
            << p.What << " at " << p.X << "," << p.Y << ": " << scenedemo::failedProbes(picture);

    // Without the shadow node the shadowed grass is lit like the rest.
    scene.setShadowVisible(false);
    scene.draw();
    intrusive_ptr<video::CImage> unshadowed = scene.screenshot();
    ASSERT_TRUE(unshadowed);
    const scenedemo::SProbe& shadowed = scenedemo::Probes[5];
    scenedemo::SProbe grass = shadowed;
    grass.Kind = scenedemo::SProbe::Grass;
    EXPECT_TRUE(scenedemo::passes(unshadowed, grass)) << "the shadowed grass without the shadow";
    scene.setShadowVisible(true);

    // The same frame with the light switched off: the lit face drops to ambient.
    scene.setLightVisible(false);
    scene.draw();
    intrusive_ptr<video::CImage> unlit = scene.screenshot();
    ASSERT_TRUE(unlit);
    const scenedemo::SProbe& lit = scenedemo::Probes[0];
    const u8* px = scenedemo::pixel(unlit, lit.X, lit.Y);
    EXPECT_LT(px[0] + px[1] + px[2], 120) << "the lit face without the light";
    EXPECT_TRUE(scenedemo::passes(unlit, scenedemo::Probes[3])) << "sky without the light";
}

} // namespace
