/*
 * Runs the page on which the touch controls are laid out, with a reset and a done button over the
 * running level. Create attaches the page to the event bus, makes the buttons and puts the level
 * into customise mode. From then on onEvent only turns touches and keys into button states, and
 * Update acts on them by polling Pressed. Release undoes the attachment and the buttons, and
 * m_released keeps late events and a second release from touching deleted buttons.
 */
#include "game/states/GS_IGMCustomizeInterface.h"

#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/TouchEvents.h"
#include "game/level/CLevel.h"
#include "game/menus/SpriteManager.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/LevelHooks.h"

bool GS_IGMCustomizeInterface::s_touchPressed = false;

namespace {

// Integer midpoint of the button's rectangle, so edges at 100 and 181 give 140. Key presses use it
// as the position of a simulated touch.
vantry::core::position2d<short> CustomizeCentre(const CButton& c)
{
    return vantry::core::position2d<short>(short((c.m_rect.UpperLeftCorner.X + c.m_rect.LowerRightCorner.X) / 2),
                                           short((c.m_rect.UpperLeftCorner.Y + c.m_rect.LowerRightCorner.Y) / 2));
}

} // namespace

GS_IGMCustomizeInterface::GS_IGMCustomizeInterface()
{
    if (CSpriteManager::Singleton)
        m_interfaceSprite = CSpriteManager::Singleton->GetSprite("interface.bsprite");
}

GS_IGMCustomizeInterface::~GS_IGMCustomizeInterface()
{
    if (!m_released)
        Release();
}

bool GS_IGMCustomizeInterface::isKindOf(int kind) const
{
    return kind == 18;
}

void GS_IGMCustomizeInterface::Attach(bool on)
{
    GlobalEventManager* bus = GlobalEventManager::Singleton;
    // Repeating the current state does nothing, so the page is not attached twice. Without a bus
    // m_attached keeps its value.
    if (!bus || on == m_attached)
        return;
    if (on) {
        bus->attach(EvGamePad::TYPE, this);
        bus->attach(EvTouchScreenPress::TYPE, this);
    } else {
        bus->withdraw(EvGamePad::TYPE, this);
        bus->withdraw(EvTouchScreenPress::TYPE, this);
        bus->ClearRemovals();
    }
    m_attached = on;
}

int GS_IGMCustomizeInterface::Create()
{
    Attach(true);
    // Both buttons hang off the screen centre: at 960 by 640 reset is placed at (276, 320) and
    // done at (276, 380).
    m_resetButton = new CButtonSpr(g_ScreenW / 2 - 204, g_ScreenH / 2, m_interfaceSprite, 100, 101, 124, 1, 17, 0, 0);
    m_doneButton = new CButtonSpr(g_ScreenW / 2 - 204, g_ScreenH / 2 + 60, m_interfaceSprite, 100, 101, 68, 3, 17, 0, 0);
    // The keys highlight a button by a touch move over it.
    for (CButtonSpr* b : {m_resetButton, m_doneButton}) {
        b->m_priority = ETP_HIGH;
        b->m_activateOnTouchMove = true;
    }
    if (CLevel* level = CLevel::GetLevel()) {
        LevelHooks& hooks = LevelHooks::Get();
        hooks.EnableCustomizeMode(*level, true);
        hooks.EnableControls(*level, true);
        hooks.LockCustomizeControls(*level);
    }
    return 1;
}

void GS_IGMCustomizeInterface::Update()
{
    Application* app = Application::GetInstance();
    CLevel* level = CLevel::GetLevel();
    LevelHooks& hooks = LevelHooks::Get();
    if (level)
        hooks.UpdateCurrentInterface(*level, app->m_frameStep);
    m_resetButton->Update();
    m_doneButton->Update();
    if (hooks.InMatch()) {
        if (vqGameState* below = GetParent(1)) {
            below->Update();
            // The update below may have popped and deleted this page, so the stack is searched for
            // its address before any member is used again.
            bool stands = false;
            for (int i = 0; i < app->GetStateCount(); ++i)
                stands = stands || app->GetState(i) == this;
            if (!stands)
                return; // the match changed the stack: nothing of this page is touched
            // The level is fetched again because the match update may have replaced or removed it.
            level = CLevel::GetLevel();
        }
    }
    if (m_resetButton->Pressed()) {
        if (level)
            hooks.ResetCustomization(*level);
        // Reset ends the update, so the done button is not polled in the same pass.
        return;
    }
    if (m_doneButton->Pressed()) {
        // The layout is saved while customise mode is still on, and the pop comes last because no
        // member may be used after it.
        app->SaveInterfaceData();
        if (level)
            hooks.EnableCustomizeMode(*level, false);
        app->PopState(); // deletes this page: nothing after it
    }
}

void GS_IGMCustomizeInterface::Render()
{
    if (vqGameState* below = GetParent(1))
        below->Render();
    if (vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver()) {
        driver->beginScene2D();
        m_resetButton->Draw(255);
        m_doneButton->Draw(255);
        driver->endScene2D();
    }
    // Set after the state below has drawn, so a menu id set during its rendering does not remain.
    GS_InGameMenu::s_IGMCurrentMenuid = -2;
}

void GS_IGMCustomizeInterface::onEvent(const IEvent* event, const EventManager* manager)
{
    (void)manager;
    if (m_released)
        return;
    if (event->m_type == EvGamePad::TYPE) {
        const EvGamePad* pad = static_cast<const EvGamePad*>(event);
        // Keys are ignored while a finger is down, and only the press of a key counts, not its
        // release.
        if (s_touchPressed || !pad->m_pressed)
            return;
        switch (pad->m_key) {
        case 0:
        case 2:
            // The other button is reset first, so the highlight moves instead of showing on both.
            m_doneButton->ResetTouch();
            m_resetButton->touchMoved(CustomizeCentre(*m_resetButton), 0);
            break;
        case 1:
        case 3:
            m_resetButton->ResetTouch();
            m_doneButton->touchMoved(CustomizeCentre(*m_doneButton), 0);
            break;
        case 8:
            // The confirm key plays a full touch, down and up, at the centre of the highlighted
            // button, which Update then sees as a click. The loop stops at the first active
            // button, so one key press clicks one button.
            for (CButtonSpr* b : {m_resetButton, m_doneButton}) {
                if (b->IsActive()) {
                    b->touchBegan(CustomizeCentre(*b), 0);
                    b->touchEnded(CustomizeCentre(*b), 0);
                    break;
                }
            }
            break;
        default:
            break;
        }
        return;
    }
    if (event->m_type != EvTouchScreenPress::TYPE)
        return;
    const EvTouchScreenPress* touch = static_cast<const EvTouchScreenPress*>(event);
    const vantry::core::position2d<short> pos(touch->m_x, touch->m_y);
    if (touch->m_pressed) {
        s_touchPressed = true;
        // A button the finger missed is reset, which also clears a highlight left by the keys.
        // Otherwise lifting the finger would send touchEnded to that button as well.
        for (CButtonSpr* b : {m_resetButton, m_doneButton}) {
            if (b->IsInOwnRect(pos))
                b->touchBegan(pos, 0);
            else
                b->ResetTouch();
        }
        return;
    }
    s_touchPressed = false;
    for (CButtonSpr* b : {m_resetButton, m_doneButton})
        if (b->IsActive())
            b->touchEnded(pos, 0);
}

void GS_IGMCustomizeInterface::Release()
{
    if (m_released)
        return;
    m_released = true;
    // Detached before the buttons are deleted, because onEvent uses them.
    Attach(false);
    delete m_resetButton;
    delete m_doneButton;
    m_resetButton = m_doneButton = nullptr;
}
