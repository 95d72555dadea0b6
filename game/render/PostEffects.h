// PostEffects: the game's full-screen image effects. The world of a frame is rendered into the
// texture "RTT_1" and then drawn over the screen as one quad through the material of the
// active effect; Filter and ShockWave take a second off-screen pass ("RTT_2") so that the
// weapons and refracting objects are drawn over the effect's result before the final copy.
// Thirteen slots (EffectParam), each with its own material from "PostEffect.bdae" and the
// values the level animates; at most one is active. A process-wide singleton: the level gets it
// when the driver is programmable and gives it back when it ends; the loading screen may keep
// it alive across levels (m_skipPostEffectsDestroy). The game scene manager brackets each
// frame with PreDraw / PostDraw / PostDraw_2, which leave the render-target stack as they found
// it. A slot whose effect is missing from the model file has no material: it draws with none
// and its values go nowhere. Main thread only.
#pragma once

#include "engine/core/dimension2d.h"
#include "engine/core/rect.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/core/vector4d.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/ITexture.h"

namespace vantry {
namespace scene {
class CSceneManager;
}
namespace video {
class IVideoDriver;
}
} // namespace vantry

// Set by the loading state: true while the game's first level loads (a deeper depth buffer).
extern bool bFirstLevel;

class PostEffects
{
public:
    enum EPostEffects
    {
        EFFECT_NULL = 0,
        EFFECT_PHOTO,
        EFFECT_BLOOM,
        EFFECT_BLOOM_HD,
        EFFECT_FILTER,
        EFFECT_FLASH,
        EFFECT_LENS,
        EFFECT_DEPTH_OF_FIELD,
        EFFECT_RADIAL_BLUR,
        EFFECT_SHOCK_WAVE,
        EFFECT_GRAY,
        EFFECT_NULL_PASS2,
        EFFECT_NULL_FREEZE,
        EFFECT_COUNT
    };

    // One slot: a material and the values written into it before each draw. Parameters the
    // material's renderer lacks get the id 0xFFFF, which writes nothing.
    class EffectParam
    {
    public:
        virtual ~EffectParam() = default;
        virtual void Init(vantry::intrusive_ptr<vantry::video::CMaterial> material)
        {
            m_material = std::move(material);
        }
        virtual void Apply() {}
        virtual void Activate() {}
        // Whether this frame's world must be rendered into RTT_1.
        virtual bool NeedsBufferRefresh() { return true; }

        vantry::intrusive_ptr<vantry::video::CMaterial> m_material;

    protected:
        vantry::u16 id(const char* name) const;
        template <class T>
        void set(vantry::u16 parameter, const T& value)
        {
            if (m_material)
                m_material->setParameter(parameter, 0, value);
        }
    };
    class EffectParamNull;
    class EffectParamPhoto;
    class EffectParamBloom;
    class EffectParamBloomHD;
    class EffectParamFilter;
    class EffectParamFlash;
    class EffectParamLens;
    class EffectParamDepthOfField;
    class EffectParamRadialBlur;
    class EffectParamShockWave;
    class EffectParamGray;
    class EffectParamNullFreeze;

    // The singleton, made for manager on the first call; every call clears the skip flag.
    static PostEffects* GetInstance(vantry::scene::CSceneManager* manager);
    // Deletes the singleton unless m_skipPostEffectsDestroy is set.
    static void DestroyInstance();

    // Values outside 0..EFFECT_COUNT-1 are ignored.
    void ActivateEffect(int effect);
    void DesactivateEffect() { m_activeEffect = -1; }
    EffectParam* GetActiveEffectParam() const;
    int GetActiveEffect() const { return m_activeEffect; }
    bool IsActiveEffect2Passes() const;
    void PreDraw();
    void PostDraw(bool twoPasses);
    void PreDraw_2();
    void PostDraw_2();
    // Nothing calls it: the screen keeps the size it had at start-up for the whole run (the
    // platform reports no size change). It lays the effects out anew for a screen that changes.
    void OnResize(const vantry::core::dimension2d<int>& size);

    static PostEffects* m_instance;
    static bool m_skipPostEffectsDestroy;
    static int s_textureSize;
    static int s_Scale_Raport_A;
    static int s_Scale_Raport_B;
    static vantry::core::dimension2d<int> k_screenSize;
    static bool s_useScaleForRTT;

    vantry::scene::CSceneManager* m_sceneManager = nullptr;
    int m_activeEffect = -1;
    EffectParam* m_effects[EFFECT_COUNT] = {};
    vantry::intrusive_ptr<vantry::video::IRenderTarget> m_renderTarget1;
    vantry::intrusive_ptr<vantry::video::IRenderTarget> m_renderTarget2;
    vantry::intrusive_ptr<vantry::video::ITexture> m_rttTexture1;
    vantry::intrusive_ptr<vantry::video::ITexture> m_rttTexture2;
    vantry::intrusive_ptr<vantry::video::IRenderBuffer> m_depthBuffer;
    vantry::intrusive_ptr<vantry::video::CVertexStreams> m_scaledQuad;
    vantry::intrusive_ptr<vantry::video::CVertexStreams> m_screenQuad;
    vantry::core::rect<int> m_rttRect{0, 0, 0, 0};
    vantry::core::rect<int> m_scaledQuadRect{0, 0, 0, 0};
    vantry::core::rect<int> m_screenQuadRect{0, 0, 0, 0};
    vantry::core::rect<int> m_rttViewport{0, 0, 0, 0};
    vantry::core::rect<int> m_screenViewport{0, 0, 0, 0};
    vantry::core::vector2d<float> m_centerUV{0, 0};

private:
    explicit PostEffects(vantry::scene::CSceneManager* manager);
    virtual ~PostEffects();
    PostEffects(const PostEffects&) = delete;
    PostEffects& operator=(const PostEffects&) = delete;

    vantry::video::IVideoDriver* driver() const;
    void decideScale();
    void computeLayout();
    void writeQuads();
    void createTargets();
    void createSlots();
    // Pushes a target and records it, so that only pushed targets are popped.
    void push(const vantry::intrusive_ptr<vantry::video::IRenderTarget>& target);
    void pop();
    void drawSlot(int slot, const vantry::intrusive_ptr<vantry::video::ITexture>& source,
                  const vantry::intrusive_ptr<vantry::video::CVertexStreams>& quad,
                  bool depthWritesOff);

    // How many targets PreDraw/PreDraw_2 pushed and are not yet popped.
    int m_pushed = 0;
};

// The slot classes. Each looks its parameter ids up in Init and writes its values in Apply.
class PostEffects::EffectParamNull : public EffectParam
{
};

class PostEffects::EffectParamPhoto : public EffectParam
{
public:
    void Init(vantry::intrusive_ptr<vantry::video::CMaterial> material) override;
    void Apply() override;
    float offsetX = 0, offsetY = 0;
    vantry::u16 idOffsetX = 0xFFFF, idOffsetY = 0xFFFF;
};

class PostEffects::EffectParamBloom : public EffectParam
{
public:
    void Init(vantry::intrusive_ptr<vantry::video::CMaterial> material) override;
    void Apply() override;
    float blurOffsetX = 0, blurOffsetY = 0;
    vantry::core::vector4d<float> threshold, bloomFactor, origFactor;
    vantry::u16 idBlurOffsetX = 0xFFFF, idBlurOffsetY = 0xFFFF, idThreshold = 0xFFFF,
                idBloomFactor = 0xFFFF, idOrigFactor = 0xFFFF;
};

class PostEffects::EffectParamBloomHD : public EffectParamBloom
{
public:
    void Init(vantry::intrusive_ptr<vantry::video::CMaterial> material) override;
};

class PostEffects::EffectParamFilter : public EffectParam
{
public:
    void Init(vantry::intrusive_ptr<vantry::video::CMaterial> material) override;
    void Apply() override;
    float offsetX = 0, offsetY = 0, m_weightScale = 0, offset = 0;
    vantry::core::vector3df weight0, weight1, weight2;
    vantry::u16 idOffsetX = 0xFFFF, idOffsetY = 0xFFFF, idOffset = 0xFFFF, idWeight0 = 0xFFFF,
                idWeight1 = 0xFFFF, idWeight2 = 0xFFFF;
};

class PostEffects::EffectParamFlash : public EffectParam
{
public:
    void Init(vantry::intrusive_ptr<vantry::video::CMaterial> material) override;
    void Apply() override;
    void Activate() override { m_captured = false; }
    bool NeedsBufferRefresh() override { return !m_captured; }
    float blurOffsetX = 0, blurOffsetY = 0;
    vantry::core::vector4d<float> threshold;
    bool m_captured = false;
    vantry::u16 idBlurOffsetX = 0xFFFF, idBlurOffsetY = 0xFFFF, idThreshold = 0xFFFF;
};

class PostEffects::EffectParamLens : public EffectParam
{
public:
    void Init(vantry::intrusive_ptr<vantry::video::CMaterial> material) override;
    void Apply() override;
    float scale = 0, uvScale = 0, offsetX = 0, offsetY = 0;
    vantry::u16 idScale = 0xFFFF, idUvScale = 0xFFFF, idOffsetX = 0xFFFF, idOffsetY = 0xFFFF;
};

class PostEffects::EffectParamDepthOfField : public EffectParam
{
public:
    void Init(vantry::intrusive_ptr<vantry::video::CMaterial> material) override;
    void Apply() override;
    float scale = 0, focus = 0;
    vantry::u16 idScale = 0xFFFF, idFocus = 0xFFFF;
};

class PostEffects::EffectParamRadialBlur : public EffectParam
{
public:
    void Init(vantry::intrusive_ptr<vantry::video::CMaterial> material) override;
    void Apply() override;
    vantry::core::vector2d<float> center;
    float blurwidth = 0, radiusSQ = 0, factorX = 0, factorY = 0;
    vantry::u16 idBlurwidth = 0xFFFF, idRadiusSQ = 0xFFFF, idCenter = 0xFFFF, idFactorX = 0xFFFF,
                idFactorY = 0xFFFF;
};

class PostEffects::EffectParamShockWave : public EffectParam
{
public:
    void Init(vantry::intrusive_ptr<vantry::video::CMaterial> material) override;
    void Apply() override;
    vantry::core::vector2d<float> center;
    float timeFactor = 0;
    vantry::core::vector3df shockParams;
    vantry::u16 idCenter = 0xFFFF, idTimeFactor = 0xFFFF, idShockParams = 0xFFFF;
};

class PostEffects::EffectParamGray : public EffectParam
{
public:
    void Init(vantry::intrusive_ptr<vantry::video::CMaterial> material) override;
    void Apply() override;
    float timeFactor = 0;
    vantry::core::vector3df color_add;
    vantry::u16 idTimeFactor = 0xFFFF, idColorAdd = 0xFFFF;
};

class PostEffects::EffectParamNullFreeze : public EffectParamGray
{
public:
    void Apply() override;
    void Activate() override { m_frozen = false; }
    bool NeedsBufferRefresh() override { return !m_frozen; }
    bool m_frozen = false;
};
