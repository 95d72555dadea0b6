/*
 * Spreads start-up over several frames: the first two updates only advance m_phase, and later ones
 * run down m_timer. When it falls below zero, sound and the application's late start-up run, and
 * the next state takes over.
 */
#include "game/states/GS_Logo.h"

#include "engine/core/IDevice.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/cMediaPlayer.h"
#include "game/menus/SpriteManager.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/GS_Intro.h"
#include "game/states/StateKinds.h"

namespace {

const char* const LogoSprite = "orvatide.bsprite";

} // namespace

bool GS_Logo::isKindOf(int kind) const
{
    return kind == GSK_LOGO;
}

int GS_Logo::Create()
{
    m_phase = 0;
    m_timer = 0;
    Application::GetInstance()->InitInLogo();
    if (!AuvoSoundManager::Singleton)
        new AuvoSoundManager();
    if (CSpriteManager::Singleton &&
        CSpriteManager::Singleton->LoadSprite(LogoSprite, "orvatide.tga", false) ==
            CSpriteManager::LOAD_OK)
        m_logoSprite = CSpriteManager::Singleton->GetSprite(LogoSprite);
    return 1;
}

void GS_Logo::Release()
{
    m_logoSprite = nullptr;
    // Unloads by name, so it does not depend on m_logoSprite, which is cleared first and never
    // points at an unloaded sprite.
    if (CSpriteManager::Singleton)
        CSpriteManager::Singleton->UnloadSprite(LogoSprite);
    if (vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver())
        driver->removeUnused();
}

void GS_Logo::Update()
{
    if (m_phase == 0) {
        m_phase = 1;
        m_timer = 10;
        return;
    }
    if (m_phase == 1) {
        m_phase = 2;
        return;
    }
    Application* app = Application::GetInstance();
    // From 10, a step of 33 gives -23 and goes on in the third update; steps of 4 give 6, 2, -2,
    // which takes until the fifth. Exactly 0 still waits.
    m_timer -= app->m_frameStep;
    if (m_timer >= 0)
        return;
    if (cMediaPlayer::IsEnabled() && cMediaPlayer::Singleton) {
        cMediaPlayer::Initialize();
        cMediaPlayer::Singleton->SetMainQueryType(4);
    }
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->Init();
    app->InitFromLogo();
    app->ChangeState(new GS_Intro(), true);
}
