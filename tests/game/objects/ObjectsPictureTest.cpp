// Library objects in a zone drawn on the OpenGL ES driver (the ovobjectsdemo picture): each
// object shows where its template put it, the lamp's light component made its light node, and
// the crate switched to its second material set shows that set's colour.
#include "engine/core/InitSteps.h"
#include "game/render/CCustomLightSceneNode.h"
#include "tests/support/GLTestContext.h"
#include "tools/objectsdemo/ObjectsScene.h"

using testsupport::GLTestContext;

namespace {

class GLObjectsPictureTest : public testsupport::GLTest
{
};

TEST_F(GLObjectsPictureTest, GLLibraryObjectsInAZone)
{
    vantry::init();  // the engine's string heap and tables the driver's set-up uses
    ASSERT_TRUE(GLTestContext::Recreate());
    vantry::intrusive_ptr<vantry::video::COpenGLES2Driver> driver(new vantry::video::COpenGLES2Driver(nullptr),
                                                                   false);
    ASSERT_TRUE(driver->genericDriverInit(vantry::core::dimension2d<int>(1024, 600), false));
    {
        objectsdemo::CObjectsScene scene(driver.get());
        ASSERT_TRUE(scene.build());
        EXPECT_EQ(120.0f, scene.Lamp->GetLightNode()->getLight()->Attenuation.Y);
        EXPECT_EQ(1, scene.Objects[2]->GetMaterialSet());
        scene.draw();
        vantry::intrusive_ptr<vantry::video::CImage> picture = scene.screenshot();
        ASSERT_TRUE(picture);
        EXPECT_EQ("", objectsdemo::FailedProbes(picture, 24));
        // Back to the object's own materials.
        scene.Objects[2]->SwitchMaterials(0, false);
        scene.draw();
        picture = scene.screenshot();
        const vantry::u8* px = picture->getData() + 300 * picture->getPitch() + 3 * 638;
        EXPECT_NEAR(150, px[0], 12);
        EXPECT_NEAR(100, px[1], 12);
    }
    driver.reset();
}

} // namespace
