/*
 * Makes a square texture, wraps a render target around it, sends drawing there between a push and
 * a pop on the driver's target stack, and can show the image part as a screen quad. The
 * constructor does the setup; without a driver it stops after the rectangles, and BeginRTT and
 * EndRTT then return at once. m_pushed ties each pop to a push made here. A new filter reaches the
 * texture through applyFilter, which BeginRTT calls.
 */
#include "game/render/CRTTObject.h"

#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/EDriverTypes.h"
#include "engine/video/IMultipleRenderTarget.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/render/PostEffectMaterials.h"
#include "game/render/ScreenQuad.h"

#include <algorithm>
#include <cstdio>

using namespace vantry;

int CRTTObject::k_textureSize = 512;
int CRTTObject::k_screenSize[2] = {0, 0};

namespace {

// Bits of clearBuffers: 1 colour, 2 depth.
const int ClearColourAndDepth = 3;

video::IVideoDriver* driverOf(scene::CSceneManager* manager)
{
    return manager ? manager->getVideoDriver() : nullptr;
}

// GL accepts only Nearest or Linear for magnification: a mipmap filter magnifies by its base.
video::E_TEXTURE_FILTER_TYPE magnifyingFilter(video::E_TEXTURE_FILTER_TYPE filter)
{
    switch (filter) {
    case video::ETFT_NEAREST_MIPMAP_NEAREST:
    case video::ETFT_NEAREST_MIPMAP_LINEAR:
        return video::ETFT_NEAREST;
    case video::ETFT_LINEAR_MIPMAP_NEAREST:
    case video::ETFT_LINEAR_MIPMAP_LINEAR:
        return video::ETFT_LINEAR;
    default:
        return filter;
    }
}

bool isMipmapFilter(video::E_TEXTURE_FILTER_TYPE filter)
{
    // The range test relies on the four mipmap filters having adjacent enum values.
    return filter >= video::ETFT_NEAREST_MIPMAP_NEAREST && filter <= video::ETFT_LINEAR_MIPMAP_LINEAR;
}

} // namespace

// Powers of two in between are skipped: 33 already takes 512, and 513 takes 1024.
int CRTTObject::TextureSideFor(int largest)
{
    if (largest <= 32)
        return 32;
    if (largest <= 512)
        return 512;
    return 1024;
}

CRTTObject::CRTTObject(int width, int height) : m_sceneManager(g_sceneManager)
{
    static int counter = 0;
    if (width <= 0 || height <= 0) {
        width = g_ScreenW;
        height = g_ScreenH;
    }
    // A 480 x 320 image gets side 512, so its texture coordinates end at 480/512 = 0.9375 and
    // 320/512 = 0.625.
    const int side = TextureSideFor(std::max(width, height));
    k_textureSize = side;
    k_screenSize[0] = width;
    k_screenSize[1] = height;
    m_viewport = core::rect<int>(0, 0, width, height);
    m_textureRect = core::rect<float>(0, 0, f32(width), f32(height));
    m_textureUV = core::rect<float>(0, 0, f32(width) / f32(side), f32(height) / f32(side));

    video::IVideoDriver* driver = driverOf(m_sceneManager);
    if (!driver)
        return;
    // The option is off only while the texture is made, so that it gets no mipmap chain; the saved
    // value is put back below.
    const bool mipmaps = driver->getOption(video::EDO_TEXTURE_MIPMAPS);
    driver->setOption(video::EDO_TEXTURE_MIPMAPS, false);

    char name[32];
    std::snprintf(name, sizeof name, "MRTColorTargetRTT%d", counter);
    counter = counter >= 3 ? 0 : counter + 1;
    m_texture = driver->getTextureManager()->addTexture(core::dimension2d<int>(side, side), name,
                                                        video::EPF_R8G8B8A8, true);
    applyFilter();
    intrusive_ptr<video::IMultipleRenderTarget> target = driver->createMultipleRenderTarget();
    // m_renderTarget is set only once the texture is attached, so a failure leaves it null and
    // BeginRTT then does nothing.
    if (target && m_texture &&
        target->addTarget(video::EAT_COLOR, m_texture, video::ETCMF_POSITIVE_X, 0))
        m_renderTarget = target;

    m_material = CreatePostEffectMaterial(driver, "Null");
    if (m_material && m_material->getMaterialRenderer()) {
        const u16 id = m_material->getMaterialRenderer()->getParameterID("texture0", 0);
        m_material->setParameter(id, 0, m_texture);
    }
    driver->setOption(video::EDO_TEXTURE_MIPMAPS, mipmaps);

    // An empty pass clears the new texture to transparent black, so it can be sampled before
    // anything is drawn into it.
    BeginRTT(true);
    EndRTT();
}

CRTTObject::~CRTTObject()
{
    // The texture manager unregisters a texture only when nothing else holds it: let go of
    // every holder first (the material samples it, the target draws into it).
    video::IVideoDriver* driver = driverOf(m_sceneManager);
    video::ITexture* texture = m_texture.get();
    m_overlayStreams.reset();
    m_material.reset();
    m_renderTarget.reset();
    m_texture.reset();
    if (texture && driver)
        driver->getTextureManager()->removeTexture(texture);
}

// Runs at each BeginRTT, so the texture is touched only where a filter differs. With
// ETFT_LINEAR_MIPMAP_LINEAR and a single level, the minifying filter stays as it was and the
// magnifying one becomes ETFT_LINEAR.
void CRTTObject::applyFilter()
{
    if (!m_texture)
        return;
    // A texture without mipmaps cannot minify with a mipmap filter.
    if (!(m_texture->getMipmapLevelCount() <= 1 && isMipmapFilter(m_filter)) &&
        m_texture->getMinFilter() != m_filter)
        m_texture->setMinFilter(m_filter);
    const video::E_TEXTURE_FILTER_TYPE mag = magnifyingFilter(m_filter);
    if (m_texture->getMagFilter() != mag)
        m_texture->setMagFilter(mag);
}

void CRTTObject::BeginRTT(bool clear)
{
    video::IVideoDriver* driver = driverOf(m_sceneManager);
    // A second BeginRTT before EndRTT is ignored, clear included, so one EndRTT still balances the
    // driver's stack.
    if (!driver || !m_renderTarget || m_pushed)
        return;
    driver->pushRenderTarget(m_renderTarget);
    m_pushed = true;
    applyFilter();
    m_renderTarget->setViewport(m_viewport);
    if (clear) {
        driver->setClearColor(video::SColor(0, 0, 0, 0));
        driver->clearBuffers(ClearColourAndDepth);
    }
}

void CRTTObject::EndRTT()
{
    video::IVideoDriver* driver = driverOf(m_sceneManager);
    // A stray EndRTT must not pop a target that someone else pushed.
    if (!driver || !m_pushed)
        return;
    driver->popRenderTarget();
    m_pushed = false;
}

void CRTTObject::Create2DOverlay()
{
    if (m_overlayBuilt)
        return;
    // Only the position scales: at a factor of 2 a 480 x 320 image covers 960 x 640 with the same
    // texture coordinates.
    const f32 s = GetDeviceScaleFactor();
    const core::rect<float> position(m_textureRect.UpperLeftCorner.X * s,
                                     m_textureRect.UpperLeftCorner.Y * s,
                                     m_textureRect.LowerRightCorner.X * s,
                                     m_textureRect.LowerRightCorner.Y * s);
    m_overlayStreams = screenquad::Create(driverOf(m_sceneManager), position, m_textureUV);
    // Stays false when no streams came back, so the next Render2DOverlay tries again.
    m_overlayBuilt = m_overlayStreams != nullptr;
}

void CRTTObject::Render2DOverlay()
{
    if (!m_overlayBuilt)
        Create2DOverlay();
    video::IVideoDriver* driver = driverOf(m_sceneManager);
    if (!driver || !m_overlayStreams)
        return;
    driver->beginScene2D();
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : u8(255), nullptr);
    screenquad::Draw(driver, m_overlayStreams, true);
    driver->endScene2D();
}
