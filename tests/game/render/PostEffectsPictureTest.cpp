// The post effects on Mesa: "PostEffect.bdae" and its shaders as the build writes them, the
// level's post effects drawn by the game scene manager's frame. Every slot gets a material
// with the parameters it writes; Null shows the world as it is, upright (the marker at the
// top stays at the top); Gray turns it grey; Bloom brightens what passes its threshold; the
// two-pass Filter (an edge kernel) blacks out flat areas and lights the outlines; each frame
// leaves the screen as the current render target.
#include "engine/video/CMaterialRenderer.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tools/renderdemo/RenderDemo.h"

#include <gtest/gtest.h>

using namespace vantry;
using renderdemo::Near;
using renderdemo::PixelOf;
using renderdemo::SRGB;

namespace {

class PostEffectsPicture : public testsupport::GLDeviceTest
{
};

struct SSlotParameters
{
    int slot;
    std::vector<const char*> names;
};

TEST_F(PostEffectsPicture, EverySlotHasItsEffectWithTheParametersItWrites)
{
    renderdemo::CPostEffectsScene scene(Device);
    ASSERT_TRUE(scene.build());
    const SSlotParameters table[] = {
        {PostEffects::EFFECT_NULL, {"texture0"}},
        {PostEffects::EFFECT_PHOTO, {"texture0", "offsetX", "offsetY"}},
        {PostEffects::EFFECT_BLOOM,
         {"texture0", "blurOffsetX", "blurOffsetY", "threshold", "bloomFactor", "origFactor"}},
        {PostEffects::EFFECT_BLOOM_HD,
         {"texture0", "blurOffsetX", "blurOffsetY", "threshold", "bloomFactor", "origFactor"}},
        {PostEffects::EFFECT_FILTER,
         {"texture0", "offsetX", "offsetY", "offset", "weight0", "weight1", "weight2"}},
        {PostEffects::EFFECT_FLASH, {"texture0", "blurOffsetX", "blurOffsetY", "threshold"}},
        {PostEffects::EFFECT_LENS, {"texture0", "texture1", "scale", "uvScale", "offsetX", "offsetY"}},
        {PostEffects::EFFECT_DEPTH_OF_FIELD, {"texture0", "scale", "focus"}},
        {PostEffects::EFFECT_RADIAL_BLUR,
         {"texture0", "center", "blurwidth", "radiusSQ", "factorX", "factorY"}},
        {PostEffects::EFFECT_SHOCK_WAVE, {"texture0", "center", "timeFactor", "shockParams"}},
        {PostEffects::EFFECT_GRAY, {"texture0", "timeFactor", "color_add"}},
        {PostEffects::EFFECT_NULL_PASS2, {"texture0"}},
        {PostEffects::EFFECT_NULL_FREEZE, {"texture0", "timeFactor", "color_add"}},
    };
    static_assert(std::size(table) == PostEffects::EFFECT_COUNT, "one row per slot");
    for (const SSlotParameters& row : table) {
        const PostEffects::EffectParam* p = scene.effects()->m_effects[row.slot];
        ASSERT_TRUE(p->m_material) << "slot " << row.slot;
        const intrusive_ptr<video::CMaterialRenderer> r = p->m_material->getMaterialRenderer();
        ASSERT_NE(r, nullptr);
        for (const char* name : row.names)
            EXPECT_NE(r->getParameterID(name, 0), 0xFFFF) << "slot " << row.slot << " " << name;
    }
    // Slots of one effect have materials of their own.
    EXPECT_NE(scene.effects()->m_effects[PostEffects::EFFECT_GRAY]->m_material,
              scene.effects()->m_effects[PostEffects::EFFECT_NULL_FREEZE]->m_material);
}

// A new screen size lays the quads and viewports out anew and moves the radial blur's and the
// shock wave's centre to the middle of the new picture in the render texture.
TEST_F(PostEffectsPicture, AResizeLaysTheQuadsOutForTheNewScreen)
{
    renderdemo::CPostEffectsScene scene(Device);
    ASSERT_TRUE(scene.build());
    PostEffects* effects = scene.effects();
    effects->OnResize(core::dimension2d<int>(400, 200));
    EXPECT_EQ(core::dimension2d<int>(400, 200), PostEffects::k_screenSize);
    EXPECT_EQ(core::rect<int>(0, 0, 400, 200), effects->m_screenViewport);
    const int w = PostEffects::s_useScaleForRTT
                      ? 400 * PostEffects::s_Scale_Raport_A / PostEffects::s_Scale_Raport_B
                      : 400;
    const int h = PostEffects::s_useScaleForRTT
                      ? 200 * PostEffects::s_Scale_Raport_A / PostEffects::s_Scale_Raport_B
                      : 200;
    EXPECT_EQ(core::rect<int>(0, 0, w, h), effects->m_rttViewport);
    const float s = float(PostEffects::s_textureSize);
    EXPECT_FLOAT_EQ(w / (2 * s), effects->m_centerUV.X);
    EXPECT_FLOAT_EQ(h / (2 * s), effects->m_centerUV.Y);
    const auto* blur = static_cast<const PostEffects::EffectParamRadialBlur*>(
        effects->m_effects[PostEffects::EFFECT_RADIAL_BLUR]);
    EXPECT_EQ(effects->m_centerUV, blur->center);
    effects->OnResize(core::dimension2d<int>(renderdemo::ScreenWidth, renderdemo::ScreenHeight));
}

struct SProbeCase
{
    const char* what;
    renderdemo::SPoint at;
    video::SColor colour;
};

const SProbeCase SceneProbes[] = {
    {"red box", renderdemo::RedProbe, renderdemo::RedBox},
    {"green box", renderdemo::GreenProbe, renderdemo::GreenBox},
    {"white box", renderdemo::WhiteProbe, renderdemo::WhiteBox},
    {"top marker", renderdemo::TopProbe, renderdemo::TopMarker},
    {"bottom marker", renderdemo::BottomProbe, renderdemo::BottomMarker},
    {"backdrop", renderdemo::BackdropProbe, renderdemo::Backdrop},
};

int luma(const video::SColor& c)
{
    return int(0.299f * c.r + 0.587f * c.g + 0.114f * c.b + 0.5f);
}

TEST_F(PostEffectsPicture, EffectsChangeTheWorldAsTheyShould)
{
    renderdemo::CPostEffectsScene scene(Device);
    ASSERT_TRUE(scene.build());
    scene.setGray();
    scene.setEdgeFilter();
    video::IRenderTarget* screen = Driver->getCurrentRenderTarget().get();

    intrusive_ptr<video::CImage> plain = scene.draw(-1);
    ASSERT_TRUE(plain);
    for (const SProbeCase& p : SceneProbes)
        EXPECT_TRUE(Near(PixelOf(plain, p.at), p.colour, 2)) << "without effect: " << p.what;

    // The world passes through a 16-bit texture and is stretched back from 3/4 size.
    intrusive_ptr<video::CImage> null = scene.draw(PostEffects::EFFECT_NULL);
    ASSERT_TRUE(null);
    EXPECT_EQ(Driver->getCurrentRenderTarget().get(), screen);
    for (const SProbeCase& p : SceneProbes)
        EXPECT_TRUE(Near(PixelOf(null, p.at), p.colour, 12)) << "Null: " << p.what;

    intrusive_ptr<video::CImage> gray = scene.draw(PostEffects::EFFECT_GRAY);
    ASSERT_TRUE(gray);
    for (const SProbeCase& p : SceneProbes) {
        const SRGB c = PixelOf(gray, p.at);
        const int g = luma(p.colour);
        EXPECT_TRUE(std::abs(c.r - g) <= 12 && std::abs(c.g - g) <= 12 && std::abs(c.b - g) <= 12)
            << "Gray: " << p.what << " " << c.r << " " << c.g << " " << c.b << " against " << g;
    }

    // Red 200 is above the red threshold (0.6): half the excess is added; the backdrop is
    // below every threshold and stays.
    intrusive_ptr<video::CImage> bloom = scene.draw(PostEffects::EFFECT_BLOOM);
    ASSERT_TRUE(bloom);
    EXPECT_GT(PixelOf(bloom, renderdemo::RedProbe).r, PixelOf(null, renderdemo::RedProbe).r + 12);
    EXPECT_TRUE(Near(PixelOf(bloom, renderdemo::BackdropProbe), renderdemo::Backdrop, 12));

    intrusive_ptr<video::CImage> filter = scene.draw(PostEffects::EFFECT_FILTER);
    ASSERT_TRUE(filter);
    EXPECT_EQ(Driver->getCurrentRenderTarget().get(), screen);
    EXPECT_EQ(scene.effects()->m_activeEffect, PostEffects::EFFECT_FILTER);
    for (const SProbeCase& p : SceneProbes) {
        const SRGB c = PixelOf(filter, p.at);
        EXPECT_LT(c.r + c.g + c.b, 40) << "Filter, flat area: " << p.what;
    }
    int outline = 0;
    for (int x = 0; x < renderdemo::ScreenWidth; ++x) {
        const SRGB c = PixelOf(filter, {x, renderdemo::RedProbe.y});
        outline += c.r + c.g + c.b > 150 ? 1 : 0;
    }
    EXPECT_GE(outline, 6) << "the left and right outlines of the three boxes";
}

} // namespace
