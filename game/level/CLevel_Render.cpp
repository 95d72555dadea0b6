// The level's frame of drawing: the scene, then the level-wide 2D parts; the projection of a
// world point to screen pixels.
#include "game/level/CLevel.h"

#include "engine/core/CMatrix4.h"
#include "engine/core/vantryMath.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/controls/CButton.h"
#include "game/controls/CHud.h"
#include "game/controls/CLevelInterfaceCommon.h"
#include "game/controls/ILevelMessage.h"
#include "game/controls/ILevelTutorial.h"
#include "game/level/CLevelTutorials.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/render/CVeskSceneManager.h"
#include "game/level/ILevelInterface.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "game/states/vqStateStack.h"

#include <cmath>

bool CLevel::s_bHideInterface = false;

namespace {

constexpr int LevelInterfaceCustomiseKind = 18;

// The frame's time as the game runs it: the elapsed time scaled by the time factors, so bullet
// time slows the scene's animations and particles and the 2D flash with the rest of the level.
int LevelFrameStepMs()
{
    return Application::HasInstance() ? Application::GetInstance()->m_frameStep : 0;
}

int LevelScreenW() { return g_ScreenW > 0 ? g_ScreenW : 1024; }
int LevelScreenH() { return g_ScreenH > 0 ? g_ScreenH : 600; }

// Through the device's 2D driver, which makes its untextured, blended material current first:
// the driver's own rectangle draws with whatever material is current, which on the OpenGL ES
// driver left the bars, fades and flashes unseen.
void LevelFillScreen(vantry::video::IVideoDriver* driver, const vantry::core::rect<int>& area, const vantry::video::SColor& color)
{
    vantry::video::C2DDriver::draw2DRectangle(driver, color, area, nullptr);
}

vantry::video::IVideoDriver* LevelDriver(vantry::scene::CSceneManager* scene)
{
    return scene != nullptr ? scene->getVideoDriver() : nullptr;
}

// A projected coordinate: points near the eye plane project far off screen, so the value is held
// well inside the int range, where the offsets added to it cannot overflow.
int ScreenInt(float v)
{
    return vantry::core::truncateToS32(double(vantry::core::clamp(v, -1.0e8f, 1.0e8f)));
}

} // namespace

bool CLevel::ProjectToScreen(const vantry::core::CMatrix4<float>& m, const vantry::core::vector3df& p, int halfW,
                             int halfH, float deviceScale, bool allowBehind, int& x, int& y)
{
    x = y = -1;
    const float cx = p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12];
    const float cy = p.X * m[1] + p.Y * m[5] + p.Z * m[9] + m[13];
    float w = p.X * m[3] + p.Y * m[7] + p.Z * m[11] + m[15];
    if (w < 0.0f) {
        if (!allowBehind)
            return false;
        // Behind the eye: mirrored across the centre and put below the screen.
        w = -w;
        const float s = w == 0.0f ? 1.0f : 1.0f / w;
        x = halfW - ScreenInt(std::floor(0.5f - s * cx * float(halfW)));
        y = ScreenInt(std::floor(0.5f + float(halfH) * s * std::fabs(cy))) + 3 * halfH;
    } else {
        const float s = std::fabs(w) <= 1e-6f ? 1.0f : 1.0f / w;
        x = ScreenInt(std::floor(0.5f + s * cx * float(halfW))) + halfW;
        y = halfH - ScreenInt(std::floor(0.5f + float(halfH) * s * cy));
    }
    if (deviceScale > 0.0f) {
        x = ScreenInt(float(x) / deviceScale);
        y = ScreenInt(float(y) / deviceScale);
    }
    return true;
}

bool CLevel::GetScreenCoordinatesFrom3DPosition(const vantry::core::vector3df& p, int& x, int& y,
                                                vantry::scene::ICameraSceneNode* camera, bool allowBehind) const
{
    x = y = -1;
    if (camera == nullptr && m_sceneManager != nullptr)
        camera = m_sceneManager->getActiveCamera();
    if (camera == nullptr)
        return false;
    const vantry::core::CMatrix4<float> m = camera->getProjectionMatrix() * camera->getViewMatrix();
    return ProjectToScreen(m, p, LevelScreenW() / 2, LevelScreenH() / 2, GetDeviceScaleFactor(), allowBehind, x, y);
}

void CLevel::UpdateSceneManager()
{
    CLevel* level = GetLevel();
    if (level == nullptr || level->m_sceneManager == nullptr)
        return;
    level->m_sceneManager->update(float(LevelFrameStepMs()), false);
}

void CLevel::Render()
{
    if (m_sceneManager == nullptr)
        return;
    // The scene advances for the running level; a level drawn while another is the running
    // one (tools, tests) advances its own scene as before.
    if (GetLevel() == this) {
        UpdateSceneManager();
    } else {
        m_sceneManager->update(float(LevelFrameStepMs()), false);
    }
    m_sceneManager->drawAll(nullptr);
    RenderDebug();
    vqStateStack* stack = GetStateStack();
    vqGameState* top = stack != nullptr ? stack->CurrentState() : nullptr;
    vantry::video::IVideoDriver* driver = LevelDriver(m_sceneManager);
    if (top != nullptr && (top->isKindOf(GSK_INGAME) || top->isKindOf(LevelInterfaceCustomiseKind))) {
        if (!s_bHideInterface && m_gameHud)
            m_gameHud->Render();
        Render2D();
    } else if (driver != nullptr) {
        driver->beginScene2D();
        RenderFade();
        driver->endScene2D();
    }
}

void CLevel::RenderDebug()
{
    if (vantry::scene::ICameraSceneNode* camera = m_sceneManager->getActiveCamera())
        camera->onRegisterSceneNode();
    if (s_bDebugEntities) {
        for (int i = 0; i < GetNoPlayers(); ++i)
            if (CGameObject* player = GetPlayerWithIndex(i))
                player->Draw();
        m_zonesManager->Draw(LevelDriver(m_sceneManager));
    }
    // The camera registered above is not drawn again.
    if (auto* vesk = dynamic_cast<CVeskSceneManager*>(m_sceneManager))
        vesk->clearDrawDebug();
}

void CLevel::RenderFade()
{
    vantry::video::IVideoDriver* driver = LevelDriver(m_sceneManager);
    if (driver == nullptr || m_fadeLength <= 0)
        return;
    if (m_fadeTime <= 0 && m_fadeKind != 2)
        return;
    const int alpha = GetFadeOpacity();
    const vantry::video::SColor color(vantry::u8(m_fadeColor >> 16), vantry::u8(m_fadeColor >> 8), vantry::u8(m_fadeColor), vantry::u8(alpha));
    LevelFillScreen(driver, vantry::core::rect<int>(0, 0, LevelScreenW(), LevelScreenH()), color);
}

void CLevel::Render2D()
{
    vantry::video::IVideoDriver* driver = LevelDriver(m_sceneManager);
    if (driver == nullptr)
        return;
    const int w = LevelScreenW();
    const int h = LevelScreenH();
    driver->beginScene2D();
    DrawFlagsPosition();
    const int bars = GetLetterboxHeight();
    if (bars != 0)
        LevelFillScreen(driver, vantry::core::rect<int>(0, 0, w, bars), vantry::video::SColor(0, 0, 0, 255));
    RenderFade();
    // The flash without post effects: white, then fading by 10 a frame.
    if (m_flashTime > 0) {
        LevelFillScreen(driver, vantry::core::rect<int>(0, 0, w, h), vantry::video::SColor(255, 255, 255, 255));
        m_flashTime -= LevelFrameStepMs();
    } else if (m_flashAlpha > 0) {
        m_flashAlpha = m_flashAlpha > 10 ? m_flashAlpha - 10 : 0;
        LevelFillScreen(driver, vantry::core::rect<int>(0, 0, w, h), vantry::video::SColor(255, 255, 255, vantry::u8(m_flashAlpha)));
    }
    if (!s_bHideInterface)
        Render2DInterface(GetCinematicAlpha());
    if (bars != 0)
        LevelFillScreen(driver, vantry::core::rect<int>(0, h - bars, w, h), vantry::video::SColor(0, 0, 0, 255));
    if (m_levelMessage != nullptr)
        m_levelMessage->Draw();
    if (m_levelMessageQueue != nullptr)
        m_levelMessageQueue->Draw();
    RenderLossLagStatus();
    RenderMultiplayerConnectStatus();
    RenderMultiplayerMessage();
    RenderMultiplayerNames();
    RenderHudXpMessages();
    DrawTimedText();
    DrawGameSavedNotice();
    DrawStatusLine();
    driver->endScene2D();
}

void CLevel::Render2DInterface(int alpha)
{
    const PlayerComponent* player = GetPlayerComponent();
    const bool inCinematic = player != nullptr && player->GetState() == PlayerComponent::STATE_CINEMATIC;
    if (!inCinematic) {
        DrawCrosshair(alpha);
        if (auto* current = dynamic_cast<CLevelInterfaceCommon*>(m_currentInterface))
            current->Draw();  // the interfaces fade with the level's cinematic alpha themselves
        DrawCooldown();
        DrawGrenades();
        UpdateShieldGauges();
    }
    DrawInterfaceEffect();
    DrawLowHealth();
    if (!inCinematic) {
        if (auto* run = dynamic_cast<CLevelTutorialRun*>(m_currentTutorial))
            run->Step()->Draw();
    }
    for (CButton* button : {m_pauseButton.get(), m_skipTutorialButton.get(), m_skipCinematicButton.get()}) {
        if (button != nullptr && button->IsEnabled())
            button->Draw(255);
    }
    // The pop-up of an achievement just earned, over everything but a cinematic. It is drawn
    // here although this platform has no playlists (the music button beside it is not): the
    // achievements' own design shows each earned one in a pop-up from this pass, and without
    // it no pop-up would ever be seen.
    if (!m_cinematicActive && CGameTrophy::Singleton != nullptr)
        CGameTrophy::Singleton->Draw2D();
}
