/*
 * Asks a yes or no question over the screens below it and carries out the chosen action. Pad and
 * touch events only change the state of the buttons; Update reads the answer, so the box is not
 * deleted while an event is being delivered. Create attaches the box to the event manager and
 * makes the buttons that Update and Render then use without a test. Most of the work lies in the
 * order of steps around the stack changes, since popping or clearing the stack deletes the box.
 */
#include "game/states/GS_Confirm.h"

#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/CButtonAnim.h"
#include "game/controls/CMenuButtons.h"
#include "game/controls/TouchEvents.h"
#include "game/level/CLevel.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/player/CUpgradesManager.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/GS_LoadMenu.h"
#include "game/states/LevelHooks.h"
#include "game/states/StateKinds.h"

#include <cstring>
#include <vector>

SButtonNavTouch GS_Confirm::s_touch;

GS_Confirm::GS_Confirm(int textId, int action, bool backMeansYes)
    : m_textId(textId), m_action(action), m_backMeansYes(backMeansYes)
{
}

// After Release the pointer is null and the attached flag is false, so nothing is freed or
// withdrawn twice. Without a Release, this does the whole clean-up.
GS_Confirm::~GS_Confirm()
{
    delete m_buttons;
    if (m_attached && GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->withdraw(EvGamePad::TYPE, this);
        GlobalEventManager::Singleton->withdraw(EvTouchScreenPress::TYPE, this);
        GlobalEventManager::Singleton->ClearRemovals();
    }
}

bool GS_Confirm::isKindOf(int kind) const
{
    return kind == GSK_CONFIRM;
}

int GS_Confirm::Create()
{
    if (GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->attach(EvGamePad::TYPE, this);
        GlobalEventManager::Singleton->attach(EvTouchScreenPress::TYPE, this);
        m_attached = true;
    }
    CSprite* sprite = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite("interface.bsprite") : nullptr;
    // On a 960 by 640 screen both buttons are placed at x 276, the first at y 405 and the second
    // at y 350.
    m_buttons = new CMenuButtons();
    // Sound kind 2: a press is reported at once, without the buttons sliding away.
    m_buttons->AddButton(new CButtonAnim(g_ScreenW / 2 - 204, g_ScreenH / 2 + 85, sprite, 2, 3, 4, 122, 2, -1, -1, 0));
    m_buttons->AddButton(new CButtonAnim(g_ScreenW / 2 - 204, g_ScreenH / 2 + 30, sprite, 2, 3, 4, 121, 2, -1, -1, 1));
    return 1;
}

void GS_Confirm::Update()
{
    Application* app = Application::GetInstance();
    // A match does not pause for the question: the state two below, under the menu that asked, is
    // updated from here each frame.
    if (LevelHooks::Get().InMatch()) {
        vqGameState* parent = GetParent(0);
        vqGameState* grandparent = GetParent(1);
        if (parent && grandparent) {
            grandparent->Update();
            // The match may have changed the stack: this box is only compared, not touched,
            // until it is known to stand.
            if (!Application::GetInstance()->HoldsState(this))
                return;
        }
    }
    m_buttons->Update();
    // Yes is tested first and returns, so it wins if both buttons report a press in one frame. Its
    // action may have deleted the box.
    if (m_buttons->Pressed(BUTTON_YES)) {
        Confirmed();
        return;
    }
    if (m_buttons->Pressed(BUTTON_NO)) {
        if (CButton* no = m_buttons->GetButton(BUTTON_NO))
            no->m_pressAnimFinished = false;
        app->PopState(); // deletes this box: nothing after it
    }
}

void GS_Confirm::Confirmed()
{
    // Kept in a local because quitting still needs the application after the stack is cleared and
    // the box is gone. No member may be read after that point.
    Application* app = Application::GetInstance();
    LevelHooks& hooks = LevelHooks::Get();
    switch (m_action) {
    case ACTION_RESTART:
        if (CLevel* level = CLevel::GetLevel())
            hooks.RestartLevel(*level, false);
        return;
    case ACTION_CHECKPOINT:
        hooks.CountCheckpointRestart();
        if (CLevel* level = CLevel::GetLevel())
            hooks.RestartLevel(*level, true);
        return;
    case ACTION_QUIT: {
        if (CGameTrophy::Singleton)
            CGameTrophy::Singleton->Save();
        // Outside a match the checkpoint's upgrades are restored before the save, so the save
        // follows the restored state. In a match upgrades are neither restored nor saved.
        if (!hooks.InMatch()) {
            hooks.RestoreCheckpointUpgrades();
            if (CUpgradesManager::Singleton)
                CUpgradesManager::Singleton->Save();
        } else {
            // Both online steps come before the step that ends communication.
            if (hooks.MatchStep("IsOnlineMatch")) {
                hooks.MatchStep("SetOnlineState18");
                hooks.MatchStep("ForceUpload");
            }
            hooks.MatchStep("MP_EndCommunication");
            // The player asked for the main menu: the menus open there, not on the host list
            // the local or Bluetooth match was joined from.
            hooks.MatchStep("ForgetLocalReturn");
        }
        app->ClearStateStack(); // deletes this box: nothing after it
        // Pushed only once the stack is empty, so the load menu becomes its bottom state. Its
        // controls are reset only when the push succeeds.
        GS_LoadMenu* menu = new GS_LoadMenu(false, false);
        if (app->PushState(menu))
            menu->ResetControls();
        app->ResetTouch();
        return;
    }
    case ACTION_BUY: {
        // The purchase goes to the state directly below and must come before the pop, because the
        // box is needed to reach it. If that state offers no purchase, the box just closes.
        if (IUpgradePurchase* upgrades = dynamic_cast<IUpgradePurchase*>(GetParent(0)))
            upgrades->BuyUpgrade();
        app->PopState(); // deletes this box: nothing after it
        return;
    }
    default:
        app->PopState();
        return;
    }
}

void GS_Confirm::Render()
{
    vqGameState* parent = GetParent(0);
    vqGameState* grandparent = GetParent(1);
    // A purchase question is drawn over the screen that asked it. The others skip that menu and
    // draw the state two below, so the menu does not show behind the box.
    if (m_action == ACTION_BUY && parent)
        parent->Render();
    else if (m_action != ACTION_BUY && parent && grandparent)
        grandparent->Render();
    vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    if (m_action == ACTION_BUY)
        CSprite::DrawRectangle(vantry::video::SColor(0, 0, 0, 177), vantry::core::rect<int>(0, 0, g_ScreenW, g_ScreenH));
    CSpriteManager* sprites = CSpriteManager::Singleton;
    // The frame is centred, then lowered by 10: on a 960 by 640 screen it goes to x 121 (121.5 cut
    // down) and y 159.
    if (CSprite* box = sprites ? sprites->GetSprite("interface.bsprite") : nullptr)
        box->PaintFrame(104, (g_ScreenW - 717) / 2, (g_ScreenH - 342) / 2 + 10, 0, 0, 0, 255);
    CFont* font = sprites ? sprites->GetFont("menu_font_medium.bsprite") : nullptr;
    const char* text = m_textId != -1 ? Application::GetInstance()->GetString(m_textId) : nullptr;
    if (font && text) {
        // Leaves room for the breaks that wrapping adds: a text of 10 characters gets 22 bytes,
        // all zero at first.
        std::vector<char> wrapped(std::strlen(text) * 2 + 2, '\0');
        font->SplitText(text, wrapped.data(), int(wrapped.size()), 312, ' ');
        font->DrawString(wrapped.data(), g_ScreenW / 2, g_ScreenH / 2 - 90, CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER);
    }
    m_buttons->Draw();
    driver->endScene2D();
}

// Clearing the flag and the pointer leaves the destructor nothing to repeat and makes onEvent
// ignore a late event.
void GS_Confirm::Release()
{
    if (m_attached && GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->withdraw(EvGamePad::TYPE, this);
        GlobalEventManager::Singleton->withdraw(EvTouchScreenPress::TYPE, this);
        GlobalEventManager::Singleton->ClearRemovals();
        m_attached = false;
    }
    delete m_buttons;
    m_buttons = nullptr;
    // The in-game menu below comes back without a key focus: the control its keys had chosen
    // (the quit or restart button that asked this question) is not kept chosen after the answer.
    GS_InGameMenu::s_IGMCurrentMenuid = -2;
}

void GS_Confirm::onEvent(const IEvent* event, const EventManager* manager)
{
    (void)manager;
    // Create attaches before it makes the buttons, and Release deletes them, so there are times
    // without any.
    if (!m_buttons)
        return;
    if (event->m_type == EvGamePad::TYPE) {
        const EvGamePad* pad = static_cast<const EvGamePad*>(event);
        // Back answers on release, even while a finger is down, since this runs before the shared
        // navigation. The press of the same key falls through to it and at most resets the
        // selected button's touch.
        if (!pad->m_pressed && (pad->m_key == 9 || pad->m_key == 12)) {
            if (CButton* answer = m_buttons->GetButton(m_backMeansYes ? BUTTON_YES : BUTTON_NO))
                answer->m_pressAnimFinished = true;
            return;
        }
    }
    HandleButtonNav(event, *m_buttons, m_selected, s_touch);
}
