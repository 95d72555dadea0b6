/*
 * Draws full-screen effects by sending the scene into a texture and putting that texture back on
 * screen through the active effect's material. The constructor builds two render textures with a
 * shared depth buffer, two quads and one parameter slot per effect. A frame with one pass runs
 * PreDraw, the scene, then PostDraw(false); with two passes it runs PreDraw, the scene,
 * PostDraw(true) and PostDraw_2. Pushes of render targets are counted in m_pushed, so each pop
 * must follow its own push. The layout depends on the screen size and is redone by OnResize.
 */
#include "game/render/PostEffects.h"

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

using namespace vantry;

// Chooses the depth format in createTargets. It is read only there, so it has to be set before the
// instance is built.
bool bFirstLevel = false;

PostEffects* PostEffects::m_instance = nullptr;
// While set, DestroyInstance leaves the instance alive. GetInstance clears it, so it must be set
// after the last GetInstance that precedes the destroy call.
bool PostEffects::m_skipPostEffectsDestroy = false;
// Side of the square render textures; the constructor replaces this with 1024 or 512.
int PostEffects::s_textureSize = 512;
// Numerator and, below, denominator of the share of the screen rendered when scaling is on: 3/4 of
// each side.
int PostEffects::s_Scale_Raport_A = 3;
int PostEffects::s_Scale_Raport_B = 4;
// Size of the render target current at construction, later the size given to OnResize.
core::dimension2d<int> PostEffects::k_screenSize(0, 0);
bool PostEffects::s_useScaleForRTT = false;

namespace {

// Bits of clearBuffers.
const int ClearDepth = 2;

// Effect of each slot in "PostEffect.bdae"; slot 12 has a material of its own.
const char* const SlotEffectNames[] = {"Null",      "Photo",      "Bloom",        "BloomHD",
                                       "Filter",    "Flash",      "Lens",         "DepthOfField",
                                       "RadialBlur", "ShockWave", "Gray",         "Null",
                                       "Gray"};
// Catches a missing or extra name only; the order must be kept in step with the slot numbers by
// hand, since createSlots uses the slot as index.
static_assert(std::size(SlotEffectNames) == PostEffects::EFFECT_COUNT, "one effect per slot");

core::rect<float> toFloat(const core::rect<int>& r)
{
    return core::rect<float>(f32(r.UpperLeftCorner.X), f32(r.UpperLeftCorner.Y),
                             f32(r.LowerRightCorner.X), f32(r.LowerRightCorner.Y));
}

// Writes a filter only when it differs, as the draw methods call this every frame with values that
// are often already set. A texture that could not be created is skipped.
void setFilters(const intrusive_ptr<video::ITexture>& texture, video::E_TEXTURE_FILTER_TYPE filter)
{
    if (!texture)
        return;
    if (texture->getMinFilter() != filter)
        texture->setMinFilter(filter);
    if (texture->getMagFilter() != filter)
        texture->setMagFilter(filter);
}

} // namespace

// Slots --------------------------------------------------------------------------------------

u16 PostEffects::EffectParam::id(const char* name) const
{
    // A slot whose effect is unavailable has no material; its parameters then all get 0xFFFF, the
    // mark for "not there".
    if (!m_material || !m_material->getMaterialRenderer())
        return 0xFFFF;
    return m_material->getMaterialRenderer()->getParameterID(name, 0);
}

// The base call comes first in each slot's Init because id() looks the names up in the stored
// material. The defaults are written even when there is no material.
void PostEffects::EffectParamPhoto::Init(intrusive_ptr<video::CMaterial> material)
{
    EffectParam::Init(std::move(material));
    idOffsetX = id("offsetX");
    idOffsetY = id("offsetY");
    offsetX = 0.004f;
    offsetY = 0.005f;
}

void PostEffects::EffectParamPhoto::Apply()
{
    set(idOffsetX, offsetX);
    set(idOffsetY, offsetY);
}

void PostEffects::EffectParamBloom::Init(intrusive_ptr<video::CMaterial> material)
{
    EffectParam::Init(std::move(material));
    idBlurOffsetX = id("blurOffsetX");
    idBlurOffsetY = id("blurOffsetY");
    idThreshold = id("threshold");
    idBloomFactor = id("bloomFactor");
    idOrigFactor = id("origFactor");
    blurOffsetX = 0.008f;
    blurOffsetY = 0.01f;
    threshold = core::vector4d<float>(0.6f, 0.5f, 0.4f, 0.0f);
    bloomFactor = core::vector4d<float>(0.5f, 0.5f, 0.5f, 1.0f);
    origFactor = core::vector4d<float>(1.0f, 1.0f, 1.0f, 1.0f);
}

void PostEffects::EffectParamBloom::Apply()
{
    set(idBlurOffsetX, blurOffsetX);
    set(idBlurOffsetY, blurOffsetY);
    set(idThreshold, threshold);
    set(idBloomFactor, bloomFactor);
    set(idOrigFactor, origFactor);
}

// Takes over Bloom's parameters and halves the two blur offsets, 0.008 to 0.004 and 0.01 to 0.005.
// The new values must follow the base call, which would otherwise overwrite them.
void PostEffects::EffectParamBloomHD::Init(intrusive_ptr<video::CMaterial> material)
{
    EffectParamBloom::Init(std::move(material));
    blurOffsetX = 0.004f;
    blurOffsetY = 0.005f;
}

void PostEffects::EffectParamFilter::Init(intrusive_ptr<video::CMaterial> material)
{
    EffectParam::Init(std::move(material));
    idOffsetX = id("offsetX");
    idOffsetY = id("offsetY");
    idOffset = id("offset");
    idWeight0 = id("weight0");
    idWeight1 = id("weight1");
    idWeight2 = id("weight2");
    offsetX = 0.008f;
    offsetY = 0.01f;
    m_weightScale = 1.0f;
    offset = 0.0f;
    weight0 = core::vector3df(0, 0, 0);
    // With only the middle component of the middle weight set, the default weights add up to 1.
    weight1 = core::vector3df(0, 1.0f, 0);
    weight2 = core::vector3df(0, 0, 0);
}

// The scale is applied to the values sent, not to the stored weights, so repeated calls do not
// compound. A scale of 0.5 sends the default weight1 as (0, 0.5, 0).
void PostEffects::EffectParamFilter::Apply()
{
    set(idOffsetX, offsetX);
    set(idOffsetY, offsetY);
    set(idOffset, offset);
    set(idWeight0, weight0 * m_weightScale);
    set(idWeight1, weight1 * m_weightScale);
    set(idWeight2, weight2 * m_weightScale);
}

void PostEffects::EffectParamFlash::Init(intrusive_ptr<video::CMaterial> material)
{
    EffectParam::Init(std::move(material));
    idBlurOffsetX = id("blurOffsetX");
    idBlurOffsetY = id("blurOffsetY");
    idThreshold = id("threshold");
    blurOffsetX = 0.004f;
    blurOffsetY = 0.005f;
    threshold = core::vector4d<float>(0, 0, 0, 0);
}

void PostEffects::EffectParamFlash::Apply()
{
    set(idThreshold, threshold);
    set(idBlurOffsetX, blurOffsetX);
    set(idBlurOffsetY, blurOffsetY);
    // Raised by each Apply. As drawSlot applies the slot while drawing, one draw of the effect is
    // enough to set it.
    m_captured = true;
}

void PostEffects::EffectParamLens::Init(intrusive_ptr<video::CMaterial> material)
{
    EffectParam::Init(std::move(material));
    idScale = id("scale");
    idUvScale = id("uvScale");
    idOffsetX = id("offsetX");
    idOffsetY = id("offsetY");
    scale = -0.25f;
    uvScale = 1.0f;
    offsetX = 0.03125f;
    offsetY = 0.1875f;
    // The second texture of the effect; texture0 is left to the picture that drawSlot binds.
    // Without this parameter or a scene manager the numeric defaults above still hold.
    const u16 normals = id("texture1");
    if (normals == 0xFFFF || !g_sceneManager || !g_sceneManager->getVideoDriver())
        return;
    // The distortion normals; a missing file leaves the parameter unset.
    intrusive_ptr<video::ITexture> texture =
        g_sceneManager->getVideoDriver()->getTextureManager()->getTexture("sphere_normal.tga", nullptr);
    if (!texture)
        return;
    texture->setMinFilter(video::ETFT_LINEAR);
    texture->setMagFilter(video::ETFT_LINEAR);
    // Clamping makes coordinates outside 0 to 1 take the edge texel instead of wrapping round to
    // the opposite side.
    texture->setWrapS(video::ETC_CLAMP_TO_EDGE);
    texture->setWrapT(video::ETC_CLAMP_TO_EDGE);
    // Bound once here and kept, since drawing changes only texture0.
    m_material->setParameter(normals, 0, texture);
}

void PostEffects::EffectParamLens::Apply()
{
    set(idScale, scale);
    set(idUvScale, uvScale);
    set(idOffsetX, offsetX);
    set(idOffsetY, offsetY);
}

void PostEffects::EffectParamDepthOfField::Init(intrusive_ptr<video::CMaterial> material)
{
    EffectParam::Init(std::move(material));
    idScale = id("scale");
    idFocus = id("focus");
    scale = 0.004f;
    focus = 1.0f;
}

void PostEffects::EffectParamDepthOfField::Apply()
{
    set(idScale, scale);
    set(idFocus, focus);
}

// The centre is not set here: it depends on the layout, so createSlots and OnResize write it from
// m_centerUV.
void PostEffects::EffectParamRadialBlur::Init(intrusive_ptr<video::CMaterial> material)
{
    EffectParam::Init(std::move(material));
    idBlurwidth = id("blurwidth");
    idRadiusSQ = id("radiusSQ");
    idCenter = id("center");
    idFactorX = id("factorX");
    idFactorY = id("factorY");
    blurwidth = -0.0001f;
    radiusSQ = 1.0f;
    factorX = 1.0f;
    factorY = 1.0f;
}

void PostEffects::EffectParamRadialBlur::Apply()
{
    set(idRadiusSQ, radiusSQ);
    set(idBlurwidth, blurwidth);
    set(idCenter, center);
    set(idFactorX, factorX);
    set(idFactorY, factorY);
}

// As with the radial blur, the centre comes from createSlots and OnResize.
void PostEffects::EffectParamShockWave::Init(intrusive_ptr<video::CMaterial> material)
{
    EffectParam::Init(std::move(material));
    idCenter = id("center");
    idTimeFactor = id("timeFactor");
    idShockParams = id("shockParams");
    timeFactor = 0.0f;
    shockParams = core::vector3df(10.0f, 0.8f, 0.1f);
}

void PostEffects::EffectParamShockWave::Apply()
{
    set(idTimeFactor, timeFactor);
    set(idShockParams, shockParams);
    set(idCenter, center);
}

void PostEffects::EffectParamGray::Init(intrusive_ptr<video::CMaterial> material)
{
    EffectParam::Init(std::move(material));
    idTimeFactor = id("timeFactor");
    idColorAdd = id("color_add");
    timeFactor = 0.0f;
    color_add = core::vector3df(0, 0, 0);
}

void PostEffects::EffectParamGray::Apply()
{
    set(idTimeFactor, timeFactor);
    set(idColorAdd, color_add);
}

// Sets the frozen flag before sending the gray parameters. createSlots calls this once so that the
// slot begins in that state.
void PostEffects::EffectParamNullFreeze::Apply()
{
    m_frozen = true;
    EffectParamGray::Apply();
}

// Singleton ----------------------------------------------------------------------------------

PostEffects* PostEffects::GetInstance(scene::CSceneManager* manager)
{
    // Cleared on every call, even one that creates nothing. Once an instance exists the manager
    // argument is not used, so null may be passed to fetch it; without an instance, null gives
    // null back.
    m_skipPostEffectsDestroy = false;
    if (!m_instance && manager && manager->getVideoDriver())
        m_instance = new PostEffects(manager);
    return m_instance;
}

void PostEffects::DestroyInstance()
{
    // The flag stays set here, so further calls are also ignored until GetInstance clears it.
    if (m_skipPostEffectsDestroy)
        return;
    delete m_instance;
    m_instance = nullptr;
}

video::IVideoDriver* PostEffects::driver() const
{
    return m_sceneManager->getVideoDriver();
}

// The order matters: the scale decides the texture size, the textures must exist before writeQuads
// divides by their width, and the slots need both the textures and the centre that writeQuads
// computes.
PostEffects::PostEffects(scene::CSceneManager* manager) : m_sceneManager(manager)
{
    decideScale();
    s_textureSize = s_useScaleForRTT ? 1024 : 512;
    video::IVideoDriver* d = driver();
    k_screenSize = d->getCurrentRenderTarget()->getSize();
    const bool mipmaps = d->getOption(video::EDO_TEXTURE_MIPMAPS);
    // Off while the render textures and the slots' own textures are created; the previous setting
    // is put back at the end.
    d->setOption(video::EDO_TEXTURE_MIPMAPS, false);
    createTargets();
    computeLayout();
    // Made with empty texture coordinates; writeQuads fills in the real ones.
    m_scaledQuad = screenquad::Create(d, toFloat(m_scaledQuadRect), core::rect<float>(0, 0, 0, 0));
    m_screenQuad = screenquad::Create(d, toFloat(m_screenQuadRect), core::rect<float>(0, 0, 0, 0));
    writeQuads();
    createSlots();
    d->setOption(video::EDO_TEXTURE_MIPMAPS, mipmaps);
}

PostEffects::~PostEffects()
{
    // The slots go first because their materials hold references to the render textures.
    for (EffectParam*& slot : m_effects) {
        delete slot;
        slot = nullptr;
    }
    video::CTextureManager* textures = driver()->getTextureManager();
    m_renderTarget1.reset();
    m_renderTarget2.reset();
    for (intrusive_ptr<video::ITexture>* t : {&m_rttTexture1, &m_rttTexture2}) {
        // The raw pointer is saved because removeTexture still needs it after this object's own
        // reference is gone. The targets were released above, so they no longer hold the texture
        // either.
        video::ITexture* texture = t->get();
        t->reset();
        if (texture)
            textures->removeTexture(texture);
    }
    m_depthBuffer.reset();
    m_scaledQuad.reset();
    m_screenQuad.reset();
}

void PostEffects::decideScale()
{
    // The longer side in device pixels. A 480 by 320 screen at factor 1 gives 480 and no scaling,
    // at factor 2 it gives 960 and scaling; exactly 512 does not scale.
    const f32 largest = f32(std::max(g_ScreenW, g_ScreenH)) * GetDeviceScaleFactor();
    s_useScaleForRTT = largest > 512.0f;
}

void PostEffects::computeLayout()
{
    const int w = k_screenSize.Width, h = k_screenSize.Height;
    // Multiplied before dividing, as 3 / 4 in whole numbers would be 0. With scaling, 960 by 640
    // becomes 720 by 480.
    const int ws = s_useScaleForRTT ? (w * s_Scale_Raport_A) / s_Scale_Raport_B : w;
    const int hs = s_useScaleForRTT ? (h * s_Scale_Raport_A) / s_Scale_Raport_B : h;
    m_rttRect = core::rect<int>(0, 0, ws, hs);
    m_scaledQuadRect = m_rttRect;
    m_screenQuadRect = core::rect<int>(0, 0, w, h);
    m_rttViewport = m_rttRect;
    m_screenViewport = m_screenQuadRect;
}

// Both quads get the same coordinates, the used corner of the texture, and differ only in the area
// they cover. For a 720 by 480 picture in a 1024 texture that corner ends at (0.703125, 0.46875)
// and the centre is (0.3515625, 0.234375). If the texture is missing, the intended side is used
// instead.
void PostEffects::writeQuads()
{
    // Texture coordinates are divided by the render texture's real side.
    const f32 side = m_rttTexture1 ? f32(m_rttTexture1->getWidth()) : f32(s_textureSize);
    const core::rect<float> uv(f32(m_rttRect.UpperLeftCorner.X) / side,
                               f32(m_rttRect.UpperLeftCorner.Y) / side,
                               f32(m_rttRect.LowerRightCorner.X) / side,
                               f32(m_rttRect.LowerRightCorner.Y) / side);
    screenquad::Write(m_scaledQuad, toFloat(m_scaledQuadRect), uv);
    screenquad::Write(m_screenQuad, toFloat(m_screenQuadRect), uv);
    // The mean of the four corners' coordinates.
    m_centerUV = core::vector2d<float>(0.25f * (2 * uv.LowerRightCorner.X + 2 * uv.UpperLeftCorner.X),
                                       0.25f * (2 * uv.LowerRightCorner.Y + 2 * uv.UpperLeftCorner.Y));
}

void PostEffects::createTargets()
{
    video::IVideoDriver* d = driver();
    video::STextureDesc desc;
    desc.Type = video::ETT_2D;
    desc.PixelFormat = video::EPF_R5G6B5;
    desc.Layout = video::ETL_LINEAR;
    desc.Usage = 0;
    desc.Width = desc.Height = u32(s_textureSize);
    desc.Depth = 1;
    desc.HasMipmaps = false;
    desc.IsRenderTarget = true;
    video::CTextureManager* textures = d->getTextureManager();
    // One depth buffer serves both targets, so it has the same side as the two textures.
    m_depthBuffer = d->createRenderBuffer(core::dimension2d<int>(s_textureSize, s_textureSize),
                                          bFirstLevel ? video::EPF_DEPTH24 : video::EPF_DEPTH16);
    // The texture is stored even if its target cannot be built. The target then stays null, and
    // the draw methods skip the push and the pop for it.
    auto makeTarget = [&](const char* name, video::E_TEXTURE_FILTER_TYPE filter,
                          intrusive_ptr<video::ITexture>& texture,
                          intrusive_ptr<video::IRenderTarget>& target) {
        texture = textures->addTexture(name, desc, true);
        setFilters(texture, filter);
        intrusive_ptr<video::IMultipleRenderTarget> t = d->createMultipleRenderTarget();
        if (!t || !texture || !t->addTarget(video::EAT_COLOR, texture, video::ETCMF_POSITIVE_X, 0))
            return;
        // The depth buffer is optional: without it the target still takes colour.
        if (m_depthBuffer)
            t->addTarget(video::EAT_DEPTH, m_depthBuffer);
        target = t;
    };
    makeTarget("RTT_1", video::ETFT_NEAREST, m_rttTexture1, m_renderTarget1);
    makeTarget("RTT_2", video::ETFT_LINEAR, m_rttTexture2, m_renderTarget2);
}

// Fills every slot, so m_effects has no null entry afterwards even where an effect has no
// material. The casts below and in OnResize rely on the types created here.
void PostEffects::createSlots()
{
    m_effects[EFFECT_NULL] = new EffectParamNull();
    m_effects[EFFECT_PHOTO] = new EffectParamPhoto();
    m_effects[EFFECT_BLOOM] = new EffectParamBloom();
    m_effects[EFFECT_BLOOM_HD] = new EffectParamBloomHD();
    m_effects[EFFECT_FILTER] = new EffectParamFilter();
    m_effects[EFFECT_FLASH] = new EffectParamFlash();
    m_effects[EFFECT_LENS] = new EffectParamLens();
    m_effects[EFFECT_DEPTH_OF_FIELD] = new EffectParamDepthOfField();
    m_effects[EFFECT_RADIAL_BLUR] = new EffectParamRadialBlur();
    m_effects[EFFECT_SHOCK_WAVE] = new EffectParamShockWave();
    m_effects[EFFECT_GRAY] = new EffectParamGray();
    m_effects[EFFECT_NULL_PASS2] = new EffectParamNull();
    m_effects[EFFECT_NULL_FREEZE] = new EffectParamNullFreeze();
    for (int slot = 0; slot < EFFECT_COUNT; ++slot) {
        EffectParam* p = m_effects[slot];
        p->Init(CreatePostEffectMaterial(driver(), SlotEffectNames[slot]));
        if (p->m_material && p->m_material->getMaterialRenderer()) {
            // Only the copy of the second pass starts on the second texture; drawSlot binds the
            // source again at each draw.
            const u16 texture0 = p->m_material->getMaterialRenderer()->getParameterID("texture0", 0);
            p->m_material->setParameter(texture0, 0,
                                        slot == EFFECT_NULL_PASS2 ? m_rttTexture2 : m_rttTexture1);
        }
        // Slot 12 starts frozen: its first activation arms a capture.
        if (slot == EFFECT_NULL_PASS2 || slot == EFFECT_NULL_FREEZE)
            p->Apply();
    }
    static_cast<EffectParamRadialBlur*>(m_effects[EFFECT_RADIAL_BLUR])->center = m_centerUV;
    static_cast<EffectParamShockWave*>(m_effects[EFFECT_SHOCK_WAVE])->center = m_centerUV;
}

// Activation ---------------------------------------------------------------------------------

void PostEffects::ActivateEffect(int effect)
{
    // An index out of range leaves the current effect active, so -1 cannot be used to switch
    // effects off.
    if (effect < 0 || effect >= EFFECT_COUNT)
        return;
    m_activeEffect = effect;
    m_effects[effect]->Activate();
}

PostEffects::EffectParam* PostEffects::GetActiveEffectParam() const
{
    // A negative index means that nothing has been activated yet.
    return m_activeEffect < 0 ? nullptr : m_effects[m_activeEffect];
}

// These two effects are drawn in the first pass and only copied in the second. Other effects are
// copied first and applied in the second pass.
bool PostEffects::IsActiveEffect2Passes() const
{
    return m_activeEffect == EFFECT_FILTER || m_activeEffect == EFFECT_SHOCK_WAVE;
}

// Drawing ------------------------------------------------------------------------------------

void PostEffects::push(const intrusive_ptr<video::IRenderTarget>& target)
{
    if (!target)
        return;
    // Counted only when a target was really pushed, so pop never removes one that this object did
    // not add.
    driver()->pushRenderTarget(target);
    ++m_pushed;
}

void PostEffects::pop()
{
    if (m_pushed == 0)
        return;
    driver()->popRenderTarget();
    --m_pushed;
}

// The source texture and the parameters are set before setMaterial hands the material to the
// driver. A slot without a material still draws its quad, with a null material and technique 0xFF.
void PostEffects::drawSlot(int slot, const intrusive_ptr<video::ITexture>& source,
                           const intrusive_ptr<video::CVertexStreams>& quad, bool depthWritesOff)
{
    video::IVideoDriver* d = driver();
    EffectParam* p = m_effects[slot];
    d->beginScene2D();
    if (p->m_material && p->m_material->getMaterialRenderer()) {
        const u16 texture0 = p->m_material->getMaterialRenderer()->getParameterID("texture0", 0);
        p->m_material->setParameter(texture0, 0, source);
    }
    // Not just an upload: for the flash and freeze slots it also raises their flags.
    p->Apply();
    d->setMaterial(p->m_material, p->m_material ? p->m_material->getTechnique() : u8(0xFF), nullptr);
    screenquad::Draw(d, quad, depthWritesOff);
    d->endScene2D();
}

void PostEffects::PreDraw()
{
    EffectParam* slot = GetActiveEffectParam();
    // When the slot needs no new picture, nothing is redirected and the first texture keeps the
    // picture it already has.
    if (!slot || !slot->NeedsBufferRefresh() || !m_renderTarget1)
        return;
    push(m_renderTarget1);
    // Set after the push, so it applies to the render texture and not to the screen.
    driver()->getCurrentRenderTarget()->setViewport(m_rttViewport);
    driver()->clearBuffers(ClearDepth);
}

// Ends the scene's pass and draws its picture, straight to the outer target or, with two passes,
// into the second texture. Without an active effect it does nothing.
void PostEffects::PostDraw(bool twoPasses)
{
    EffectParam* slot = GetActiveEffectParam();
    if (!slot)
        return;
    // The same test as in PreDraw, so the answer must not change in between. It comes before
    // drawSlot, whose Apply may raise the slot's flags.
    if (slot->NeedsBufferRefresh() && m_renderTarget1)
        pop();
    // Must follow the pop above, so that the second target is pushed on the outer one and
    // PostDraw_2 can take it off again.
    if (twoPasses)
        PreDraw_2();
    const intrusive_ptr<video::CVertexStreams>* quad = &m_scaledQuad;
    // One pass with scaling enlarges the 3/4 picture to the full screen and therefore needs linear
    // filtering. In the other cases the picture is drawn at its own size and nearest is enough.
    if (!twoPasses && s_useScaleForRTT) {
        driver()->getCurrentRenderTarget()->setViewport(m_screenViewport);
        setFilters(m_rttTexture1, video::ETFT_LINEAR);
        quad = &m_screenQuad;
    } else {
        setFilters(m_rttTexture1, video::ETFT_NEAREST);
    }
    // The first pass of a one-pass effect on the two-pass road is a plain copy; PostDraw_2
    // applies the effect.
    const int drawn = (twoPasses && !IsActiveEffect2Passes()) ? int(EFFECT_NULL) : m_activeEffect;
    drawSlot(drawn, m_rttTexture1, *quad, true);
    if (twoPasses) {
        // The second target, if there is one, is still bound here; anything drawn before
        // PostDraw_2 lands in the used part of its texture.
        driver()->getCurrentRenderTarget()->setViewport(m_rttViewport);
        setFilters(m_rttTexture1, video::ETFT_LINEAR);
    }
}

void PostEffects::PreDraw_2()
{
    // Without a second target the first pass is drawn into whatever target is current.
    if (!m_renderTarget2)
        return;
    push(m_renderTarget2);
    driver()->getCurrentRenderTarget()->setViewport(
        core::rect<int>(0, 0, s_textureSize, s_textureSize));
}

void PostEffects::PostDraw_2()
{
    if (m_activeEffect < 0)
        return;
    // Linear only when the picture has to be enlarged from 3/4 to the full screen.
    setFilters(m_rttTexture2, s_useScaleForRTT ? video::ETFT_LINEAR : video::ETFT_NEAREST);
    // Pairs with the push in PreDraw_2, so PostDraw(true) must have run first.
    if (m_renderTarget2)
        pop();
    // Bloom, for example, was copied by slot 0 in PostDraw and is applied here; the filter effect
    // was applied there, and slot 11 now copies the result.
    const int drawn = IsActiveEffect2Passes() ? int(EFFECT_NULL_PASS2) : m_activeEffect;
    drawSlot(drawn, m_rttTexture2, m_screenQuad, false);
    driver()->getCurrentRenderTarget()->setViewport(m_screenViewport);
}

// Keeps the render textures and their size and changes only how much of them is used. Each step
// feeds the next, from scale to layout to quads to centre.
void PostEffects::OnResize(const core::dimension2d<int>& size)
{
    // Reads the global screen size, not the argument, so the globals have to be updated before
    // this call.
    decideScale();
    k_screenSize = size;
    computeLayout();
    writeQuads();
    // Both effects hold a copy of the centre, which writeQuads has just moved.
    static_cast<EffectParamRadialBlur*>(m_effects[EFFECT_RADIAL_BLUR])->center = m_centerUV;
    static_cast<EffectParamShockWave*>(m_effects[EFFECT_SHOCK_WAVE])->center = m_centerUV;
}
