/*
 * Ends a match whose connection is gone and tells the player why. The constructor already leaves
 * the online room, Create builds the single button, and Update waits for its press before it ends
 * the communication, clears the state stack and starts loading the menus. Render draws the state
 * below first when m_overlay is set, then the button, the title and the text that
 * GS_ConnectionLostMM picks for m_reason.
 */
#include "game/states/GS_ConnectionLost.h"

#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/controls/CButtonSpr.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/GS_ConnectionLostMM.h"
#include "game/states/GS_LoadMenu.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"

#include <cstring>
#include <vector>

GS_ConnectionLost::GS_ConnectionLost(int reason) : m_reason(reason), m_overlay(reason != 0)
{
    const MpManager* mp = MpManager::Singleton;
    CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
    if (mp && mp->IsMultiplayerGame() && !mp->IsLocal() && lobby) {
        lobby->SetOnlineState(LOBBY_LEAVE_ROOM, LOBBY_MAIN);
        lobby->IsHandleEventLeaveRoom();
    }
}

GS_ConnectionLost::~GS_ConnectionLost()
{
    delete m_okButton;
}

int GS_ConnectionLost::Create()
{
    CSprite* sprite = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite("interface.bsprite") : nullptr;
    // A second Create replaces the button instead of leaking it; deleting null does nothing.
    delete m_okButton;
    m_okButton = new CButtonSpr(g_ScreenW - 409, g_ScreenH - 59, sprite, 100, 101, 4, 1, 17, 0, 0);
    m_okButton->m_priority = ETP_HIGH;
    m_okButton->SetEnabled(true);
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->StopAllSFX();
    return 1;
}

void GS_ConnectionLost::Release()
{
    delete m_okButton;
    // Nulling the pointer lets the destructor follow Release without a second delete, and makes
    // Update and Render skip the button.
    m_okButton = nullptr;
    if (!Application::HasInstance())
        return;
    if (vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver())
        driver->removeUnused();
}

void GS_ConnectionLost::Update()
{
    if (!m_okButton)
        return;
    m_okButton->Update();
    if (!m_okButton->Pressed())
        return;
    if (MpManager* mp = MpManager::Singleton) {
        // The button reads MAIN MENU: the menus reload on the main menu. A local match's marks
        // would rebuild its host list instead (the menus read them after they load), as the
        // in-game menu's quit forgets them too.
        mp->m_returnMarks[MpManager::RETURN_ONLINE_GAME] = false;
        mp->m_returnMarks[MpManager::RETURN_LOCAL_GAME] = false;
        mp->m_returnMarks[MpManager::RETURN_BT_GAME] = false;
        mp->MP_EndCommunication();
    }
    if (!Application::HasInstance())
        return;
    // The application is held in a local because ClearStateStack deletes this object: after that
    // call no member may be touched, only app.
    Application* app = Application::GetInstance();
    // The in-game state below deletes the running level when it is released.
    app->ClearStateStack();  // deletes this state
    app->PushState(new GS_LoadMenu(false, false));
}

void GS_ConnectionLost::Render()
{
    // The state below draws its own frame content, so it has to be done before this state opens
    // its 2D scene.
    if (m_overlay)
        if (vqGameState* below = GetParent(0))
            below->Render();
    vantry::video::IVideoDriver* driver =
        Application::HasInstance() ? Application::GetInstance()->GetVideoDriver() : nullptr;
    if (!driver)
        return;
    driver->beginScene2D();
    if (m_overlay)
        CSprite::DrawRectangle(vantry::video::SColor(0, 0, 0, 180), vantry::core::rect<int>(0, 0, g_ScreenW, g_ScreenH));
    if (m_okButton)
        m_okButton->Draw(255);
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (CFont* font = sprites ? sprites->GetFont("menu_font_medium.bsprite") : nullptr) {
        // A driver was found above, which takes an existing application, so the instance needs no
        // check here.
        const Application* app = Application::GetInstance();
        if (const char* title = app->GetString(143))
            font->DrawString(title, g_ScreenW / 2, m_overlay ? 60 : 30, CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER);
        const int messageId = GS_ConnectionLostMM::MessageStringId(m_reason);
        const char* message = messageId >= 0 ? app->GetString(messageId) : nullptr;
        if (message) {
            // The buffer leaves room for the text to grow while it is split at spaces to a width
            // of 400: a message of 50 characters gets 102 zeroed bytes.
            std::vector<char> wrapped(std::strlen(message) * 2 + 2, '\0');
            font->SplitText(message, wrapped.data(), int(wrapped.size()), 400, ' ');
            font->DrawString(wrapped.data(), g_ScreenW / 2, 160, CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER);
        }
    }
    driver->endScene2D();
}
