// Library objects in a zone drawn on the OpenGL ES driver (the ovobjectsdemo picture), their
// nodes built from written model files: each object shows where its template put it, the
// lamp's light component made its light node, the crate switched to a set of its model file's
// hurt material shows the tinted colour, the slider's clip moved its block, and the breakable
// crate drifted by its velocity.
#include "game/render/CCustomLightSceneNode.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tools/objectsdemo/ObjectsScene.h"

namespace {

class GLObjectsPictureTest : public testsupport::GLDeviceTest
{
};

TEST_F(GLObjectsPictureTest, GLLibraryObjectsInAZone)
{
    objectsdemo::CObjectsScene scene(Device);
    std::string error;
    ASSERT_TRUE(scene.build(error)) << error;
    EXPECT_EQ(120.0f, scene.Lamp->GetLightNode()->getLight()->Attenuation.Y);
    EXPECT_EQ(1, scene.Objects[2]->GetMaterialSet());
    ASSERT_EQ(0, scene.Slider->GetCurrentAnimationID());
    scene.run(objectsdemo::Frames);
    EXPECT_EQ(objectsdemo::Frames * objectsdemo::FrameMs, scene.Slider->GetCurrentAnimationTime(0));
    vantry::intrusive_ptr<vantry::video::CImage> picture = scene.screenshot();
    ASSERT_TRUE(picture);
    EXPECT_EQ("", scene.failedProbes(picture, 24));

    // Back to the crate's own material; the slider's clip ends and the block stays at its end.
    scene.Objects[2]->SwitchMaterials(0, false);
    scene.run(20);
    picture = scene.screenshot();
    int x = 0, y = 0;
    ASSERT_TRUE(scene.project(objectsdemo::HurtCratePlace, x, y));
    const vantry::u8* px = picture->getData() + std::size_t(y) * picture->getPitch() + 3 * std::size_t(x);
    EXPECT_NEAR(objectsdemo::CrateColour.r, px[0], 12);
    EXPECT_NEAR(objectsdemo::CrateColour.g, px[1], 12);
    EXPECT_TRUE(scene.Slider->IsCurrentAnimFinished());
    ASSERT_TRUE(scene.project(objectsdemo::SliderPlace + vantry::core::vector3df(objectsdemo::SlideTo, 0, 3.5f), x, y));
    px = picture->getData() + std::size_t(y) * picture->getPitch() + 3 * std::size_t(x);
    EXPECT_NEAR(objectsdemo::BlockColour.g, px[1], 12);
}

} // namespace
