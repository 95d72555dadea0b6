/*
 * Draws a title picture with a blinking prompt and waits for a release of the touch screen or a
 * game-pad key. Create subscribes to both event types and loads the picture, and onEvent merely
 * sets m_done. The next Update pops the state, so it is not removed in the middle of event
 * delivery. Release undoes the subscriptions and then drops the picture with its textures.
 */
#include "game/states/GS_Splash.h"

#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/AppLanguage.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/TouchEvents.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/GS_LoadMenu.h"
#include "game/states/StateKinds.h"
#include "game/states/StateSprites.h"

#include <cstdio>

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
    m_font = GS_LoadMenu::MenuFont("menu_font_medium.bsprite");
    m_bottomFont = m_font;
    m_timer = 0;
    LoadPicture();
    m_frame = 0;
    return 1;
}

// Shared by Create and Resume. A negative result is only logged: the state carries on, and Render
// skips the picture when the sprite manager has none under that name.
void GS_Splash::LoadPicture()
{
    if (CSpriteManager::Singleton &&
        CSpriteManager::Singleton->LoadSprite(m_spriteName.c_str(), m_textureName.c_str(), false) <
            0)
        vantry::os::Printer::logf(vantry::ELL_WARNING, "The splash picture %s cannot be loaded", m_spriteName.c_str());
}

void GS_Splash::Resume()
{
    LoadPicture();
}

void GS_Splash::Release()
{
    if (GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->detach(EvTouchScreenPress::TYPE, this);
        GlobalEventManager::Singleton->detach(EvGamePad::TYPE, this);
        // The bus keeps only the pointer: the detachment takes effect before this goes.
        GlobalEventManager::Singleton->UpdateEvents(0);
    }
    // The picture is shown once: its texture leaves the texture manager entirely.
    if (CSpriteManager* sprites = CSpriteManager::Singleton) {
        // Must come before UnloadSprite, because the textures are found through the sprite.
        RemoveSpriteTextures(sprites->GetSprite(m_spriteName.c_str()));
        sprites->UnloadSprite(m_spriteName.c_str());
    }
}

void GS_Splash::Update()
{
    Application* app = Application::GetInstance();
    // Drives the blinking: at 1250 the remainder is 250 and the prompt shows, at 1700 it is 700
    // and the prompt is hidden.
    m_timer += app->m_frameStep;
    // The pop is the last statement, so no member is used after it.
    if (m_done)
        app->PopState();
}

void GS_Splash::onEvent(const IEvent* event, const EventManager* manager)
{
    (void)manager;
    // Reacts to releases, not presses: letting go of key 9 or 11 counts, key 10 does not, and
    // pressing a key or touching down changes nothing.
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
    Application* app = Application::GetInstance();
    vantry::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    if (CSprite* picture = CSpriteManager::Singleton
                               ? CSpriteManager::Singleton->GetSprite(m_spriteName.c_str())
                               : nullptr) {
        picture->PaintFrame(m_frame, 0, 0, 0, 0, 0, 255);
        // Korean gets frame 1 painted over the base frame, so the order of the two calls matters.
        if (app->m_languageIndex == APP_LANG_KOREAN)
            picture->PaintFrame(1, 0, 0, 0, 0, 0, 255);
    }
    const int centred = CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER;
    if (m_font && IsPromptVisible()) {
        // Control scheme 8 asks for text 874 instead of text 1. GetString may give null, and then
        // no prompt is drawn.
        const bool keys = CGameSettings::Singleton && CGameSettings::Singleton->m_controlScheme == 8;
        if (const char* prompt = app->GetString(keys ? 874 : 1))
            m_font->DrawString(prompt, g_ScreenW / 2, g_ScreenH / 2, centred);
    }
    if (m_bottomFont)
        if (const char* bottom = app->GetString(556))
            m_bottomFont->DrawString(bottom, int(float(g_ScreenW) / 2.1f), g_ScreenH - 10, centred);
    driver->endScene2D();
}
