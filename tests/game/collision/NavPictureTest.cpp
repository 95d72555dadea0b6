// The navigation picture (ovnavdemo, docs/images/navigation.png): the room's collision
// triangles, the floor's navigation mesh and a path drawn by the debug nodes on Mesa, checked
// at its probe pixels; and what the debug nodes register.
#include "engine/core/InitSteps.h"
#include "tests/support/GLTestContext.h"
#include "tools/navdemo/NavScene.h"

using testsupport::GLTestContext;

namespace {

class GLNavPictureTest : public testsupport::GLTest
{
};

TEST_F(GLNavPictureTest, GLRoomMeshAndPathFromTheDebugNodes)
{
    vantry::init();
    ASSERT_TRUE(GLTestContext::Recreate());
    vantry::intrusive_ptr<vantry::video::COpenGLES2Driver> driver(new vantry::video::COpenGLES2Driver(nullptr),
                                                                   false);
    ASSERT_TRUE(driver->genericDriverInit(vantry::core::dimension2d<int>(1024, 600), false));
    {
        navdemo::CNavScene scene(driver.get());
        ASSERT_TRUE(scene.build());
        // The path bends at the platform's corner.
        EXPECT_NE(scene.Path.end(), std::find(scene.Path.begin(), scene.Path.end(), vantry::core::vector3df(300, 400, 6)));
        EXPECT_EQ(scene.Path.size(), scene.PathNode->GetIndexCount());
        EXPECT_EQ(12u, scene.Mesh->GetDebugNode()->GetIndexCount());
        scene.draw();
        vantry::intrusive_ptr<vantry::video::CImage> picture = scene.screenshot();
        ASSERT_TRUE(picture);
        EXPECT_EQ("", navdemo::FailedProbes(picture, 30, navdemo::PathProbeX, navdemo::PathProbeY));

        // Without the entity debug flag the path is not drawn; hiding the mesh hides its cells.
        CLevel::s_bDebugEntities = false;
        CLevel::s_bDebugNavMesh = false;
        scene.Mesh->SetVisible(CLevel::s_bDebugNavMesh);
        scene.draw();
        picture = scene.screenshot();
        EXPECT_EQ("navigation mesh cell, path",
                  navdemo::FailedProbes(picture, 30, navdemo::PathProbeX, navdemo::PathProbeY, 1));
    }
    driver.reset();
}

} // namespace
