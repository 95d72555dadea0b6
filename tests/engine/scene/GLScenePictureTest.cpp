// The scene-graph picture on Mesa (the ovscenedemo picture): the geometry creator's shapes,
// checker-textured and lit by one point light node, drawn through drawAll. The probes find
// the face turned to the light bright, the face turned away at ambient level, both checker
// colours on the cube and the clear colour around the scene. Without the light the lit face
// falls to ambient too, so the brightness comes from the dynamic light, not the texture.
#include "engine/video/COpenGLES2Driver.h"
#include "tests/support/GLTestContext.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/scenedemo/SceneDemo.h"

using testsupport::GLTestContext;
using namespace vantry;

namespace {

class GLScenePicture : public testsupport::GLTest
{
};

TEST_F(GLScenePicture, ShapesAreTexturedAndLitByTheLightNode)
{
    ASSERT_TRUE(GLTestContext::Recreate());
    intrusive_ptr<video::COpenGLES2Driver> driver(new video::COpenGLES2Driver(nullptr), false);
    ASSERT_TRUE(driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
    {
        scenedemo::CSceneDemo scene(driver.get());
        ASSERT_TRUE(scene.build());
        scene.draw();
        intrusive_ptr<video::CImage> picture = scene.screenshot();
        ASSERT_TRUE(picture);
        for (const scenedemo::SProbe& p : scenedemo::Probes)
            EXPECT_TRUE(scenedemo::passes(picture, p))
                << p.What << " at " << p.X << "," << p.Y << ": " << scenedemo::failedProbes(picture);
        EXPECT_TRUE(gldemo::writePNG(picture, "scenedemo.png"));

        // The same frame with the light switched off: the lit face drops to ambient.
        scene.setLightVisible(false);
        scene.draw();
        intrusive_ptr<video::CImage> unlit = scene.screenshot();
        ASSERT_TRUE(unlit);
        const scenedemo::SProbe& lit = scenedemo::Probes[0];
        const u8* px = scenedemo::pixel(unlit, lit.X, lit.Y);
        EXPECT_LT(px[0] + px[1] + px[2], 120) << "the lit face without the light";
        EXPECT_TRUE(scenedemo::passes(unlit, scenedemo::Probes[3])) << "background without the light";
    }
}

} // namespace
