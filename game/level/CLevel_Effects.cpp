// The level's post-effect timeline, field-of-view transition, flash and interface effect.
#include "game/level/CLevel.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/AppGlobals.h"
#include "game/app/Platform.h"
#include "game/level/CGameCamera.h"
#include "game/render/PostEffects.h"

#include <algorithm>
#include <cmath>

// Drives one post effect at a time from its own millisecond clock. StartPostEffect only sets the
// id and zeroes the clock; UpdatePostEffect activates the effect at time zero, writes the value of
// its curve into the effect's parameters and stops it once its length has passed. StartFlash
// stores the flash length in this static, in seconds, before it starts effect 2, and
// UpdatePostEffect reads it back. The field of view and the interface effect keep separate state,
// so either can change while a post effect runs.
float CLevel::s_flashDuration = 0.0f;

namespace {

constexpr float LevelEffectPi = 3.14159265358979f;

// The post effect each level effect drives (level effect id as index).
const int LevelEffectPost[] = {
    PostEffects::EFFECT_PHOTO, PostEffects::EFFECT_PHOTO, PostEffects::EFFECT_FLASH,
    PostEffects::EFFECT_DEPTH_OF_FIELD, PostEffects::EFFECT_RADIAL_BLUR,
    PostEffects::EFFECT_SHOCK_WAVE, PostEffects::EFFECT_GRAY};
// UpdatePostEffect checks ids against a literal 7 before indexing the table, so the two must
// change together.
static_assert(sizeof(LevelEffectPost) / sizeof(LevelEffectPost[0]) == 7, "one post effect per level effect");

// The dynamic_cast gives null for an empty slot or one of another parameter type, so callers
// simply skip the write. The index is not checked here.
template <class T>
T* LevelEffectSlot(PostEffects* effects, int index)
{
    return effects != nullptr ? dynamic_cast<T*>(effects->m_effects[index]) : nullptr;
}

} // namespace

void CLevel::StartPostEffect(int id)
{
    if (!m_hasPostEffects)
        return;
    // Nothing shows until the next UpdatePostEffect, which activates the effect because the time
    // is 0. Starting again during a run restarts the curve.
    m_postEffectId = id;
    m_postEffectTime = 0;
}

// With deactivate false the curve stops, but the effect is not switched off in PostEffects.
void CLevel::StopPostEffect(bool deactivate)
{
    if (m_hasPostEffects)
        m_postEffectId = -1;
    if (m_postEffects && deactivate)
        m_postEffects->DesactivateEffect();
}

// Gives how far the grey has come, from 0 to 1. With a duration of 2000 ms, 500 ms gives 0.25 when
// fading in and 0.75 when fading out.
float CLevel::GrayRatio(float msSinceStart) const
{
    // A grey without length is at its end at once.
    float ratio = m_grayDuration > 0.0f ? msSinceStart / m_grayDuration : 1.0f;
    if (!m_grayFadeIn)
        ratio = 1.0f - ratio;
    return std::clamp(ratio, 0.0f, 1.0f);
}

// The curve is evaluated at the time reached before this frame; the frame's length is added last,
// so a fresh effect is first seen at exactly 0.
void CLevel::UpdatePostEffect(int frameMs)
{
    const int id = m_postEffectId;
    if (id == -1)
        return;
    const float t = float(m_postEffectTime) * 0.001f;
    if (id >= 0 && id < 7 && m_postEffectTime == 0 && m_postEffects != nullptr)
        m_postEffects->ActivateEffect(LevelEffectPost[id]);
    float length = -1.0f;  // seconds; below 0: runs until stopped
    switch (id) {
    case 0:
    case 1: {
        const bool heavy = id == 1;
        length = heavy ? 1.5f : 0.5f;
        // Half a sine wave: the offset grows from 0, peaks midway and returns to 0. Effect 0 peaks
        // at 0.008 after 0.25 s, effect 1 at 0.01 after 0.75 s.
        m_postEffectValue = (heavy ? 0.01f : 0.008f) * std::sin(LevelEffectPi * t / length);
        if (auto* photo = LevelEffectSlot<PostEffects::EffectParamPhoto>(m_postEffects, PostEffects::EFFECT_PHOTO))
            photo->offsetX = photo->offsetY = m_postEffectValue;
        break;
    }
    case 2:
        length = s_flashDuration;
        // Guards the division; a flash of length 0 skips its curve and is stopped by the check
        // below in the same update.
        if (length > 0.0f) {
            // The threshold climbs evenly from -1 at the start through 0 at half time to 1 at the
            // end.
            m_postEffectValue = 2.0f * t / length - 1.0f;
            if (auto* flash = LevelEffectSlot<PostEffects::EffectParamFlash>(m_postEffects, PostEffects::EFFECT_FLASH))
                flash->threshold.X = flash->threshold.Y = flash->threshold.Z = m_postEffectValue;
        }
        break;
    case 3:
        m_postEffectValue = 1.6f;
        if (auto* dof = LevelEffectSlot<PostEffects::EffectParamDepthOfField>(m_postEffects, PostEffects::EFFECT_DEPTH_OF_FIELD))
            dof->focus = m_postEffectValue;
        break;
    case 5:
        length = 1.0f;
        m_postEffectValue = t;
        if (auto* shock = LevelEffectSlot<PostEffects::EffectParamShockWave>(m_postEffects, PostEffects::EFFECT_SHOCK_WAVE))
            shock->timeFactor = t;
        break;
    case 6:
        // No length is set for the grey, so it holds its final ratio until StopPostEffect is
        // called.
        m_postEffectValue = GrayRatio(float(m_postEffectTime));
        if (auto* gray = LevelEffectSlot<PostEffects::EffectParamGray>(m_postEffects, PostEffects::EFFECT_GRAY)) {
            gray->timeFactor = m_postEffectValue;
            gray->color_add = vantry::core::vector3df(m_grayColor[0], m_grayColor[1], m_grayColor[2]);
        }
        break;
    default:
        break;  // the bike's blur is set by the bike; unknown ids run no curve
    }
    if (length >= 0.0f && t >= length)
        StopPostEffect(true);
    m_postEffectTime += frameMs;
}

// Without post effects the flash falls back to a timer and an alpha that starts at 255.
void CLevel::StartFlash(int ms)
{
    if (!m_hasPostEffects) {
        m_flashTime = ms > 0 ? ms : 0;
        m_flashAlpha = 255;
        return;
    }
    // The running effect is switched off first, since StartPostEffect replaces the id and its own
    // stop would never come.
    if (m_postEffectId != -1)
        StopPostEffect(true);
    s_flashDuration = float(ms) * 0.001f;
    StartPostEffect(2);
}

void CLevel::SetEffectOnBikeParams(float speedFactor)
{
    if (!Platform::s_isOpenGLES2)
        return;
    if (auto* blur = LevelEffectSlot<PostEffects::EffectParamRadialBlur>(m_postEffects, PostEffects::EFFECT_RADIAL_BLUR)) {
        blur->blurwidth = 0.0625f;
        // The radius shrinks with speed, from 0.5 at factor 0 to 0.234375 at factor 1; the effect
        // takes its square.
        const float r = 0.5f - 0.265625f * speedFactor;
        blur->radiusSQ = r * r;
    }
    // The widening is added to CGameCamera::FOV without storing the sum, so repeated calls do not
    // pile up. Factor 0.5 adds 15 degrees.
    if (m_sceneManager != nullptr && m_sceneManager->getActiveCamera() != nullptr)
        m_sceneManager->getActiveCamera()->setFOV(CGameCamera::FovToRadians(CGameCamera::FOV + 30.0f * speedFactor));
}

void CLevel::StartLoadingEffect()
{
    auto* freeze = LevelEffectSlot<PostEffects::EffectParamGray>(m_postEffects, PostEffects::EFFECT_NULL_FREEZE);
    if (m_postEffects == nullptr)
        return;
    // The effect is activated even when its parameters cannot be reached; only the grey values are
    // then left as they were.
    if (freeze != nullptr) {
        freeze->timeFactor = 0.5f;
        freeze->color_add = vantry::core::vector3df(0.5f, 0.5f, 0.5f);
    }
    m_postEffects->ActivateEffect(PostEffects::EFFECT_NULL_FREEZE);
    PostEffects::m_skipPostEffectsDestroy = true;
}

// Sets the goal of a field-of-view change and, for a timed one, its starting angle and rate. A
// duration below 1 ms is applied to the camera at once, and a timer of -1 marks that no transition
// runs.
void CLevel::SetTargetFov(float fovDegrees, int ms)
{
    CGameCamera::FOV = fovDegrees;
    m_fovTarget = fovDegrees;
    m_fovTimer = ms;
    vantry::scene::ICameraSceneNode* camera = m_sceneManager != nullptr ? m_sceneManager->getActiveCamera() : nullptr;
    if (ms < 1) {
        m_fov = fovDegrees;
        m_fovTimer = -1;
        if (camera != nullptr)
            camera->setFOV(CGameCamera::FovToRadians(fovDegrees));
        return;
    }
    m_fovFactor = 1.0f / float(ms);
    // From where the camera is now, back in horizontal degrees.
    if (camera != nullptr) {
        const float w = g_ScreenW > 0 ? float(g_ScreenW) : 1024.0f;
        const float h = g_ScreenH > 0 ? float(g_ScreenH) : 600.0f;
        // The camera's radians become degrees and are widened by the screen's shape: 0.8 at 1024
        // by 600 gives about 78.2. Without this the start and the target would be in different
        // units.
        m_fovStart = camera->getFOV() * 57.295776f * w / h;
    } else {
        m_fovStart = m_fov;
    }
}

void CLevel::SetWeaponFOV(float fovDegrees)
{
    m_weaponFov = fovDegrees;
    SetTargetFov(fovDegrees, 300);
}

void CLevel::StartInterfaceEffect(int frame, const vantry::video::SColor& color)
{
    m_interfaceEffectFrame = frame;
    m_interfaceEffectColor = color;
    // At 0.1 per millisecond, 100 would take 1000 ms to run out.
    m_interfaceEffectAlpha = 100;
    m_interfaceEffectSpeed = 0.1f;
}

void CLevel::UpdateInterfaceEffect(int frameMs)
{
    // The alpha is cut to a whole number on each update, so short frames fade faster than the
    // speed says: a 16 ms frame takes 100 to 98.4, kept as 98.
    m_interfaceEffectAlpha = int(float(m_interfaceEffectAlpha) - m_interfaceEffectSpeed * float(frameMs));
}
