#include "game/states/GS_Splash.h"

#include "engine/core/IDevice.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/TouchEvents.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/StateKinds.h"

GS_Splash::GS_Splash() : m_spriteName("splash.bsprite"), m_textureName("splash.tga") {}

bool GS_Splash::isKindOf(int kind) const
{
    return kind == GSK_SPLASH;
}

int GS_Splash::Create()
{
    if (GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->attach(EvTouchScreenPress::TYPE, this);
        GlobalEventManager::Singleton->attach(EvGamePad::TYPE, this);
    }
    m_timer = 0;
    m_frame = 0;
    return 1;
}

void GS_Splash::Release()
{
    if (GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->detach(EvTouchScreenPress::TYPE, this);
        GlobalEventManager::Singleton->detach(EvGamePad::TYPE, this);
        // The bus keeps only the pointer: the detachment takes effect before this goes.
        GlobalEventManager::Singleton->UpdateEvents(0);
    }
}

void GS_Splash::Update()
{
    Application* app = Application::GetInstance();
    m_timer += app->m_frameStep;
    if (m_done)
        app->PopState();
}

void GS_Splash::onEvent(const IEvent* event, const EventManager* manager)
{
    (void)manager;
    bool release = false;
    if (event->m_type == EvGamePad::TYPE) {
        const EvGamePad* pad = static_cast<const EvGamePad*>(event);
        release = !pad->m_pressed && ((pad->m_key >= 0 && pad->m_key <= 9) || pad->m_key == 11);
    } else if (event->m_type == EvTouchScreenPress::TYPE) {
        release = !static_cast<const EvTouchScreenPress*>(event)->m_pressed;
    }
    if (!release)
        return;
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->Play("sfx_menu_confirm.wav", false, 0, 1, false);
    m_done = true;
}

void GS_Splash::Render()
{
    if (vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver()) {
        driver->beginScene2D();
        driver->endScene2D();
    }
}
