/*
 * Exercises an off-screen render target: how its texture is sized and named, how drawing into it
 * is bracketed, and how its image is put on the screen. Construction already creates the texture,
 * binds and clears it, and asks for a material. After that, BeginRTT and EndRTT must pair up on
 * the driver's stack of render targets, and Render2DOverlay draws the image as one quad. The
 * recording driver's log and draw list show the order of these steps.
 */
#include "game/render/CRTTObject.h"
#include "game/render/PostEffectMaterials.h"
#include "tests/game/render/RenderTestSupport.h"

#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CTextureManager.h"

#include <gtest/gtest.h>

using namespace vantry;

namespace {

struct SSideCase
{
    int width, height, side;
    f32 u, v;
};
// The larger side picks a square texture: up to 32 gives 32, 33 to 512 gives 512, anything above
// gives 1024. The UVs are the size divided by that side, so 20 / 32 = 0.625. A zero or negative
// width falls back to the 1024 x 600 screen, hence 600 / 1024 = 0.5859375. Each divisor is a power
// of two, so the floats compare exactly.
const SSideCase SideCases[] = {
    {0, 0, 1024, 1.0f, 0.5859375f}, // the screen's size
    {32, 20, 32, 1.0f, 0.625f},
    {33, 20, 512, 33.0f / 512, 20.0f / 512},
    {512, 100, 512, 1.0f, 100.0f / 512},
    {513, 100, 1024, 513.0f / 1024, 100.0f / 1024},
    {2048, 100, 1024, 2.0f, 100.0f / 1024}, // beyond the largest side: UVs above 1
    {-5, 300, 1024, 1.0f, 0.5859375f},
};

TEST(RTTObject, TextureSideAndRectanglesFollowTheLargerSide)
{
    for (const SSideCase& c : SideCases) {
        test::SGameScene scene(1024, 600);
        CRTTObject rtt(c.width, c.height);
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ASSERT_TRUE(rtt.GetTexture());
        EXPECT_EQ(c.side, rtt.GetTexture()->getWidth());
        EXPECT_EQ(c.side, rtt.GetTexture()->getHeight());
        // This side is shared by the class and follows the object built last.
        EXPECT_EQ(c.side, CRTTObject::k_textureSize);
        EXPECT_EQ(c.u, rtt.GetTextureUV().LowerRightCorner.X);
        EXPECT_EQ(c.v, rtt.GetTextureUV().LowerRightCorner.Y);
        EXPECT_EQ(0.0f, rtt.GetTextureUV().UpperLeftCorner.X);
        EXPECT_EQ(video::EPF_R8G8B8A8, rtt.GetTexture()->getPixelFormat());
        EXPECT_FALSE(rtt.GetTexture()->getMipmapLevelCount() > 1);
    }
}

TEST(RTTObject, ConstructionClearsTheTargetInABalancedPair)
{
    test::SGameScene scene;
    const u32 depth = scene.Driver->getRenderTargetCount();
    CRTTObject rtt(100, 50);
    EXPECT_EQ(depth, scene.Driver->getRenderTargetCount());
    ASSERT_GE(scene.Log.size(), 2u);
    // A result of 0 from rfind means that the entry starts with this text; the rest of the name is
    // left open.
    EXPECT_EQ(0u, scene.Log[0].rfind("bind MRTColorTargetRTT", 0)) << scene.Log[0];
    EXPECT_EQ("clear 3", scene.Log[1]);
    EXPECT_EQ(video::SColor(0, 0, 0, 0), scene.Driver->ClearColour);

    scene.Log.clear();
    rtt.BeginRTT(false);
    EXPECT_EQ(depth + 1, scene.Driver->getRenderTargetCount());
    // The viewport keeps the requested size, although the texture behind it is a larger square.
    EXPECT_EQ(core::rect<int>(0, 0, 100, 50), scene.Driver->getCurrentRenderTarget()->getViewport());
    EXPECT_EQ(rtt.GetRTarget(), scene.Driver->getCurrentRenderTarget()); // the target drawn into
    rtt.EndRTT();
    rtt.EndRTT(); // an unmatched end pops nothing more
    EXPECT_EQ(depth, scene.Driver->getRenderTargetCount());
}

TEST(RTTObject, NamesCycleOverFourAndTheTextureIsUnregisteredAtDestruction)
{
    test::SGameScene scene;
    video::CTextureManager* textures = scene.Driver->getTextureManager();
    std::vector<std::unique_ptr<CRTTObject>> objects;
    for (int i = 0; i < 4; ++i)
        objects.emplace_back(new CRTTObject(64, 64));
    // Sharing goes by name: the fifth object gets the first one's name again and so finds its
    // texture.
    std::unique_ptr<CRTTObject> fifth(new CRTTObject(64, 64));
    EXPECT_EQ(objects[0]->GetTexture(), fifth->GetTexture()) << "the fifth shares the first's";
    for (int i = 1; i < 4; ++i)
        EXPECT_NE(objects[0]->GetTexture(), objects[i]->GetTexture());
    // The name is copied because the texture may be gone by the last lookup. Object 1 is used as
    // its texture is not shared with the fifth.
    const std::string name = objects[1]->GetTexture()->getName().c_str();
    EXPECT_EQ(0u, name.rfind("MRTColorTargetRTT", 0)) << name;
    // 0xFFFF is the id returned for a name that is not registered.
    EXPECT_NE(0xFFFF, textures->getId(name.c_str()));
    objects.clear();
    fifth.reset();
    EXPECT_EQ(0xFFFF, textures->getId(name.c_str())) << "unregistered with its object";
}

TEST(RTTObject, MipmapFiltersNeverReachMagnificationOrAMiplessMinification)
{
    test::SGameScene scene;
    CRTTObject rtt(64, 64);
    EXPECT_EQ(video::ETFT_LINEAR, rtt.GetTexture()->getMagFilter());
    // The filter is only stored here and reaches the texture in the next BeginRTT. Magnification
    // knows no mipmap filters, and a texture without mipmaps cannot be sampled with one, so this
    // value ends up as nearest for magnification and linear for minification.
    rtt.SetTextureFilter(video::ETFT_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(video::ETFT_LINEAR, rtt.GetTexture()->getMagFilter()) << "only at the next begin";
    rtt.BeginRTT(false);
    rtt.EndRTT();
    EXPECT_EQ(video::ETFT_NEAREST, rtt.GetTexture()->getMagFilter());
    EXPECT_EQ(video::ETFT_LINEAR, rtt.GetTexture()->getMinFilter());
    rtt.SetTextureFilter(video::ETFT_NEAREST);
    rtt.BeginRTT(false);
    rtt.EndRTT();
    EXPECT_EQ(video::ETFT_NEAREST, rtt.GetTexture()->getMinFilter());
}

TEST(RTTObject, OverlayCoversTheImageInDevicePixelsOnce)
{
    test::SGameScene scene;
    const float oldScale = m_scaleFactor;
    m_scaleFactor = 2.0f;
    CRTTObject rtt(100, 50);
    scene.Log.clear();
    rtt.Render2DOverlay();
    rtt.Render2DOverlay();
    // The scale is global, so it is put back before the first ASSERT, which could leave the test
    // early and pass 2 on to later tests.
    m_scaleFactor = oldScale;
    ASSERT_EQ(2u, scene.Driver->Draws.size());
    EXPECT_EQ(scene.Driver->Draws[0].Streams, scene.Driver->Draws[1].Streams) << "built once";
    const test::CRecordingDriver::SDraw& d = scene.Driver->Draws[0];
    EXPECT_EQ(video::EPT_TRIANGLE_STRIP, d.Primitives.PrimitiveType);
    ASSERT_EQ(4u, d.Positions.size());
    // 100 x 50 at scale 2 covers 200 x 100 pixels. The strip runs lower right, upper right, lower
    // left, upper left.
    EXPECT_EQ(core::vector3df(200, 100, 0), d.Positions[0]);
    EXPECT_EQ(core::vector3df(200, 0, 0), d.Positions[1]);
    EXPECT_EQ(core::vector3df(0, 100, 0), d.Positions[2]);
    EXPECT_EQ(core::vector3df(0, 0, 0), d.Positions[3]);
    const test::Trace expected = {"2d begin", "quad", "2d end", "2d begin", "quad", "2d end"};
    EXPECT_EQ(expected, scene.Log);
    EXPECT_TRUE(scene.Driver->getDepthMask()) << "depth writes restored";
}

TEST(RTTObject, SamplesItsTextureThroughTheNullEffect)
{
    test::SGameScene scene;
    std::vector<std::string> asked;
    // The replacement source notes each name asked for and hands out a stock material. It holds a
    // reference to the local list, so the old source must be back before the test ends.
    PostEffectMaterialSource old = SetPostEffectMaterialSource(
        [&](video::IVideoDriver* driver, const char* name) {
            asked.push_back(name);
            video::CMaterialRendererManager* m = driver->getMaterialRendererManager();
            return m->createMaterialInstance(video::EMT_UNLIT_TEXTURED_BLEND);
        });
    CRTTObject rtt(64, 64);
    SetPostEffectMaterialSource(old);
    EXPECT_EQ(std::vector<std::string>{"Null"}, asked);
    EXPECT_TRUE(rtt.GetMaterial());
}

} // namespace
