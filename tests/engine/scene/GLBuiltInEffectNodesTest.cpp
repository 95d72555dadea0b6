// The sky box and billboard-text nodes with the built-in effects on Mesa: the sky box shows
// the texture of the face the camera looks at in each of the six directions, and the
// billboard text gets one built-in texture-alpha material per texture of the GUI's built-in
// font, each holding its texture.
#include "engine/core/IDevice.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIFontBitmap.h"
#include "engine/gui/IGUISpriteBank.h"
#include "engine/io/CFileSystem.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CSkyBoxSceneNode.h"
#include "engine/scene/CTextSceneNode.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterialOrder.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "tests/support/GLDeviceTest.h"
#include "tools/modelfile/lib/DefaultEffects.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace vantry;
using namespace vantry::scene;
using core::vector3df;

namespace {

class GLBuiltInEffectNodes : public testsupport::GLDeviceTest
{
protected:
    GLBuiltInEffectNodes() : GLDeviceTest("effectnodes") {}
    // Writes the built-in effects into the given folder; the outcome and the error text are passed
    // straight back to the caller.
    bool prepare(const std::string& folder, std::string& error) override
    {
        return ov::modelfile::WriteBuiltInEffects(folder, error);
    }
    void SetUp() override
    {
        // The base must run first because it supplies Device. A failed ASSERT leaves this function
        // early, with Driver and Manager still null.
        testsupport::GLDeviceTest::SetUp();
        ASSERT_NE(nullptr, Device);
        Driver = Device->getVideoDriver();
        Manager = Device->getSceneManager();
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped early, hence the null check. The nodes are
        // removed while the device still exists, before the base tears it down.
        if (Manager)
            Manager->getRootSceneNode()->removeAll();
        testsupport::GLDeviceTest::TearDown();
    }

    // Makes a 4x4 texture of one colour. Alpha is forced to 255 whatever c.a holds, and the fill
    // walks 16 pixels of four bytes, 64 bytes in a row, so it relies on rows without padding.
    intrusive_ptr<video::ITexture> solid(const char* name, video::SColor c)
    {
        intrusive_ptr<video::CImage> image = Driver->getTextureManager()->createImage(
            video::EPF_R8G8B8A8, core::dimension2d<int>(4, 4));
        u8* p = image->getData();
        for (int i = 0; i < 16; ++i, p += 4)
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
        return Driver->getTextureManager()->addTexture(name, image, false, video::ETL_LINEAR);
    }

    video::IVideoDriver* Driver = nullptr;
    CSceneManager* Manager = nullptr;
};

// Returns the texture bound to the renderer's first texture parameter, or null when the renderer
// has none, which getParameterID reports as 0xFFFF.
intrusive_ptr<video::ITexture> textureOf(const video::CMaterial& material)
{
    intrusive_ptr<video::ITexture> texture;
    const u16 parameter = material.getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
    if (parameter != 0xFFFF)
        material.getParameter(parameter, 0, texture);
    return texture;
}

TEST_F(GLBuiltInEffectNodes, SkyBoxShowsTheFaceLookedAt)
{
    // Six distinct colours, so a swapped face cannot pass. The index is shared by colours, names
    // and t, and is what SView::Texture refers to.
    const video::SColor colours[6] = {{250, 0, 0, 255},   {0, 250, 0, 255},   {0, 0, 250, 255},
                                      {250, 250, 0, 255}, {0, 250, 250, 255}, {250, 0, 250, 255}};
    const char* names[6] = {"top.rgba", "bottom.rgba", "left.rgba", "right.rgba", "front.rgba", "back.rgba"};
    intrusive_ptr<video::ITexture> t[6];
    for (int i = 0; i < 6; ++i)
        t[i] = solid(names[i], colours[i]);
    CSkyBoxSceneNode* sky = new CSkyBoxSceneNode(Driver, t[0], t[1], t[2], t[3], t[4], t[5], -1);
    Manager->getRootSceneNode()->addChild(sky);
    // The graph holds its own reference after addChild, so the creation reference is given up
    // here. The pointer stays usable as long as the node remains in the graph.
    sky->drop();
    for (u32 i = 0; i < 6; ++i) {
        ASSERT_NE(nullptr, sky->getMaterial(i));
        EXPECT_STREQ("Unlit Textured No Depth", sky->getMaterial(i)->getMaterialRenderer()->getName());
    }
    // Placed away from the origin, so a box that stayed at the origin instead of following the
    // camera would be seen off centre.
    CCameraSceneNode* camera = new CCameraSceneNode(-1, vector3df(30, -20, 5), vector3df(30, -20, 6), false);
    // Matches the 1024 by 600 frame whose middle pixel is read below.
    camera->setAspectRatio(1024.0f / 600.0f);
    Manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    Manager->setActiveCamera(camera);

    // The cube follows the camera: each direction shows one face, whatever the position.
    struct SView
    {
        vector3df Direction;
        vector3df Up;
        int Texture;
    };
    // Looking along +z must show texture 5 and along +x texture 2. The two vertical views take z
    // as their up vector, because an up vector parallel to the view direction gives no usable
    // camera basis.
    const SView views[] = {
        {{0, 0, 1}, {0, 1, 0}, 5},  {{0, 0, -1}, {0, 1, 0}, 4}, {{1, 0, 0}, {0, 1, 0}, 2},
        {{-1, 0, 0}, {0, 1, 0}, 3}, {{0, 1, 0}, {0, 0, 1}, 0},  {{0, -1, 0}, {0, 0, 1}, 1},
    };
    for (const SView& v : views) {
        SCOPED_TRACE(names[v.Texture]);
        // The target is a point, not a direction: from (30, -20, 5) the +x view aims at (31, -20,
        // 5).
        camera->setTarget(camera->getAbsolutePosition() + v.Direction);
        camera->setUpVector(v.Up);
        Manager->getRootSceneNode()->onAnimate(0);
        Driver->beginScene();
        // Black is none of the six colours, so a face that was not drawn fails the comparison.
        Driver->setClearColor(video::SColor(0, 0, 0, 255));
        Driver->clearBuffers(7);
        Manager->drawAll(Manager->getRootSceneNode());
        Driver->endScene(true);
        // The middle of the frame lies on the view axis. Red sits in the lowest byte, then green,
        // then blue: the yellow face reads as 0x00FAFA in the low 24 bits.
        const u32 centre = testsupport::GLTestContext::ReadPixel(512, 300);
        EXPECT_EQ(colours[v.Texture].r, centre & 0xFF);
        EXPECT_EQ(colours[v.Texture].g, (centre >> 8) & 0xFF);
        EXPECT_EQ(colours[v.Texture].b, (centre >> 16) & 0xFF);
    }
}

TEST_F(GLBuiltInEffectNodes, BillboardTextTakesTheFontTextures)
{
    gui::IGUIFont* font = Device->getGUIEnvironment()->getBuiltInFont();
    ASSERT_NE(nullptr, font);
    // The static_cast below does no checking of its own, so the type has to be established first.
    ASSERT_EQ(gui::EGFT_BITMAP, font->getType());
    gui::IGUISpriteBank* bank = static_cast<gui::IGUIFontBitmap*>(font)->getSpriteBank();
    ASSERT_NE(nullptr, bank);
    // With no textures the loop below would run zero times and prove nothing.
    ASSERT_LT(0u, bank->getTextureCount());
    CBillboardTextSceneNode node(Driver->getMaterialRendererManager(), -1, font, L"label",
                                 vector3df(0, 0, 0), core::dimension2d<f32>(2, 1),
                                 video::SColor(255, 255, 255, 255), video::SColor(255, 255, 255, 255));
    // Equal counts also keep bank->getTexture(i) within range in the loop.
    ASSERT_EQ(bank->getTextureCount(), node.getMaterialCount());
    for (u32 i = 0; i < node.getMaterialCount(); ++i) {
        SCOPED_TRACE(i);
        const intrusive_ptr<video::CMaterial> m = node.getMaterial(i);
        ASSERT_NE(nullptr, m);
        const video::CMaterialRenderer& r = *m->getMaterialRenderer();
        EXPECT_STREQ("Unlit Textured Blend Texture Alpha No Culling", r.getName());
        EXPECT_NE(nullptr, r.getPassShader(m->getTechnique(), 0));
        EXPECT_EQ(bank->getTexture(i), textureOf(*m));
        // Texture alpha blends: the node's buffers are drawn among the transparent ones.
        EXPECT_TRUE(video::isTransparent(*m));
    }
}

} // namespace
