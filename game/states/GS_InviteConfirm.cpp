/*
 * Draws a message and an OK button over the state below and pops itself once the button is
 * pressed. SendFriendRequest is the way in: it passes the name to the friend service if there is
 * one, then pushes a box holding the message. In each frame the state below is updated and drawn
 * first, so the box ends up on top and notices a stack changed underneath it.
 */
#include "game/states/GS_InviteConfirm.h"

#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/controls/CButtonSpr.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "online/COVLive.h"
#include "online/QorvexManager.h"

#include <cstdio>

GS_InviteConfirm::GS_InviteConfirm(const char* message)
{
    // A null message becomes an empty text, and one over 1023 characters is cut there, since
    // snprintf keeps the last byte for the terminator.
    std::snprintf(m_message, sizeof(m_message), "%s", message ? message : "");
}

void GS_InviteConfirm::SendFriendRequest(const std::string& name, const std::string& message)
{
    QorvexManager* manager = QorvexManager::Singleton;
    OVQorvexUserFriend* friends = manager && manager->GetLive() ? manager->GetLive()->GetFriends() : nullptr;
    // The request names the player and carries no message; the confirmation shows the message
    // whatever the friend service did with it.
    if (friends)
        friends->sendAddUserFriend(name.c_str(), nullptr, false);
    if (Application::HasInstance())
        Application::GetInstance()->PushState(new GS_InviteConfirm(message.c_str()));
}

GS_InviteConfirm::~GS_InviteConfirm()
{
    // Release leaves the pointer null, so this frees the button only when the box goes without a
    // Release.
    delete m_okButton;
}

int GS_InviteConfirm::Create()
{
    CSprite* sprite = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite("interface.bsprite") : nullptr;
    // A repeated Create replaces the button instead of leaking the earlier one.
    delete m_okButton;
    // The position is measured from the screen's centre: 1024 by 768 gives 362, 414.
    m_okButton = new CButtonSpr(g_ScreenW / 2 - 150, g_ScreenH / 2 + 30, sprite, 102, 103, 67, 1, 17, 0, 0);
    m_okButton->SetEnabled(true);
    return 1;
}

void GS_InviteConfirm::Release()
{
    delete m_okButton;
    m_okButton = nullptr;
}

void GS_InviteConfirm::Update()
{
    Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
    if (vqGameState* below = GetParent(0))
        below->Update();
    // The game below may have changed the stack: this box acts only while it is on top.
    if (!app || app->CurrentState() != this || !m_okButton)
        return;
    m_okButton->Update();
    if (m_okButton->Pressed())
        app->PopState();  // deletes this box
}

void GS_InviteConfirm::Render()
{
    if (vqGameState* below = GetParent(0))
        below->Render();
    vantry::video::IVideoDriver* driver =
        Application::HasInstance() ? Application::GetInstance()->GetVideoDriver() : nullptr;
    if (!driver)
        return;
    // Opened after the state below has drawn and after the driver check, so every begin meets its
    // end.
    driver->beginScene2D();
    CSprite::DrawRectangle(vantry::video::SColor(0, 0, 0, 127), vantry::core::rect<int>(0, 0, g_ScreenW, g_ScreenH));
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (CSprite* box = sprites ? sprites->GetSprite("interface.bsprite") : nullptr)
        box->PaintFrame(251, g_ScreenW / 2, g_ScreenH / 2, 0, 0, 0, 255);
    if (CFont* font = sprites ? sprites->GetFont("menu_font_sm.bsprite") : nullptr)
        font->DrawString(m_message, g_ScreenW / 2, g_ScreenH / 2 - 27, CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER);
    if (m_okButton)
        m_okButton->Draw(255);
    driver->endScene2D();
}
