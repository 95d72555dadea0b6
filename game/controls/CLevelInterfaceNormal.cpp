/*
 * Runs the on-foot controls: two carousels for weapons and special powers, the normal power
 * buttons, the interact button and the notices at the right edge. The carousels report through
 * callbacks that go straight to the level, while Update polls the other buttons and forwards their
 * presses. EnableControls works out from the level's gates, the player state and the current
 * normal power which buttons are on, and the HUD parts follow the result. The Notify methods
 * rebuild the carousel frames or switch the power buttons after a change. The pick-up and points
 * notices share one place on the screen, so their running flags make one wait for the other.
 */
#include "game/controls/CLevelInterfaceNormal.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CButtonHudSweep.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CHud.h"
#include "game/controls/ILevelInterfaceHost.h"
#include "game/controls/ILevelMessage.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

int OnFootFrameCounter()
{
    return Application::HasInstance() ? Application::GetInstance()->m_frameCounter : 0;
}

int OnFootFrameStep()
{
    // Without an application the step is 0, so the notices and the blinking counted with it stand
    // still.
    return Application::HasInstance() ? Application::GetInstance()->m_frameStep : 0;
}

void OnFootNumber(char (&text)[16], int n)
{
    // A negative number stands for nothing to show and gives an empty text; 0 is still printed.
    if (n < 0)
        text[0] = '\0';
    else
        std::snprintf(text, sizeof text, "%d", n);
}

// The space a notice keeps from the screen's right edge.
const int NoticeEdgeMargin = 8;

// How far a notice's piece drawn at `x` with the font's horizontal centring passes `edge`.
int TextPastEdge(const CFont* font, const char* text, int x, int edge)
{
    if (font == nullptr || text == nullptr || text[0] == '\0')
        return 0;
    int width = 0, height = 0;
    font->GetStringSize(text, &width, &height, nullptr);
    // Half the width is rounded up so that an odd pixel counts: at x 950 with width 161 and edge
    // 1016 the result is 950 + 81 - 1016 = 15. A text that fits gives 0, never a negative shift.
    return std::max(0, x + (width + 1) / 2 - edge);
}

} // namespace

CLevelInterfaceNormal::CLevelInterfaceNormal(ILevelInterfaceHost* level)
    : CLevelInterfaceCommon(level)
{
    const int W = g_ScreenW, H = g_ScreenH;
    CSprite* sprite = InterfaceSprite();
    CHud* hud = level ? level->GetHud() : nullptr;

    m_weaponSelector.reset(new CButtonHudSweep(1));
    int x = 0, y = 0;
    // Without a HUD the carousel starts from position 0, 0 and gets no sweep node.
    if (hud)
        hud->GetNode2DPosition(hud->GetWeaponsPivot(), x, y);
    m_weaponSelector->Init(hud, hud ? hud->GetWeaponsSweepControlNode() : nullptr, x, y);
    // The two HUD callbacks are plain functions that get just the selector, so they find this
    // object through the owner pointer.
    m_weaponSelector->m_callbackOwner = this;
    SetChangeWeaponButtonFrames();
    m_weaponSelector->m_sweepCallback = &CLevelInterfaceNormal::HudSweepCallback;
    m_weaponSelector->m_pressedNoSweepCallback = &CLevelInterfaceNormal::HudPressedNoSweepCallback;
    // The rebuild above put back the carousel's earlier selection; the level's current weapon now
    // replaces it.
    m_weaponSelector->SetCurrentSelection(level ? level->GetCurrentWeaponIndex() : 0);
    m_weaponSelector->m_priority = ETP_HIGH;
    m_weaponSelector->SetPushSound("");

    m_powerSelector.reset(new CButtonSweep(W - 116, H - 224, sprite, 165, 166, 1));
    SetChangeSpecialPowerButtonFrames();
    m_powerSelector->m_onChange = [this](CButtonSweep* s, int value, const SweepData&) {
        SweepCallback(s, value);
    };
    m_powerSelector->m_onTap = [this](CButtonSweep* s) { PressedNoSweepCallback(s); };
    m_powerSelector->m_leftMargin = 10;
    m_powerSelector->m_rightMargin = 10;
    m_powerSelector->m_priority = ETP_HIGH;
    m_powerSelector->SetPushSound("");

    m_grenade.reset(new CButtonHud());
    m_mines.reset(new CButtonHud());
    m_flash.reset(new CButtonHud());
    m_health.reset(new CButtonHud());
    for (CButtonHud* b : {m_grenade.get(), m_mines.get(), m_flash.get(), m_health.get()}) {
        b->m_priority = ETP_HIGH;
        b->SetPushSound("");
    }
    // InitButton gives the four buttons their places, so it has to run before the boxes are copied
    // below.
    if (hud) {
        hud->InitButton(m_grenade.get(), CHud::BTN_GRENADE, false, 0.0f, 0.0f);
        hud->InitButton(m_mines.get(), CHud::BTN_MINES, false, 0.0f, 0.0f);
        hud->InitButton(m_health.get(), CHud::BTN_HEALTH_PACK, false, 0.0f, 0.0f);
        hud->InitButton(m_flash.get(), CHud::BTN_FLASH_GRENADE, false, 0.0f, 0.0f);
    }
    m_mines->SetEnabled(false);
    {
        // These copies are the right-handed layout. SetPowerButtonsLeftHanded starts from them
        // each time, so switching sides repeatedly cannot mirror a box that is already mirrored.
        const CButtonHud* boxes[4] = {m_grenade.get(), m_mines.get(), m_flash.get(), m_health.get()};
        for (int i = 0; i < 4; ++i)
            m_powerButtonBoxes[i] = boxes[i]->m_rect;
    }

    m_power.reset(new CButtonSpr(W - 116, H - 224, sprite, 169, 172, -1, 0, 17, 0, 0));
    m_power->m_priority = ETP_HIGH;
    m_power->SetEnabled(level && level->IsMultiplayerGame());

    m_interact.reset(new CButtonSpr(W / 2 - 204, H / 2 + 100, sprite, 100, 101, 64, 1, 17, 0, 0));
    m_interact->SetEnabled(false);
    m_interact->m_priority = ETP_HIGH;

    SetControlSchemeByIndex(GetControlSchemeIndex());
    m_bigFont = BigFont();
    m_mediumFont = CSpriteManager::Singleton
                       ? CSpriteManager::Singleton->GetFont("menu_font_medium.bsprite")
                       : nullptr;
}

CLevelInterfaceNormal::~CLevelInterfaceNormal() = default;

void CLevelInterfaceNormal::HudSweepCallback(CButtonHudSweep* selector, int value)
{
    // A call is dropped unless it comes from the carousel this object owns and there is a level to
    // act on.
    auto* self = static_cast<CLevelInterfaceNormal*>(selector->m_callbackOwner);
    if (!self || self->m_weaponSelector.get() != selector || !self->m_level)
        return;
    // The level gets the side of the sweep along with the weapon: 1 when the position lies right
    // of the touch's start, otherwise -1, also when both are equal.
    const int d = selector->m_pos.X > selector->m_touchStart.X ? 1 : -1;
    self->m_level->SetCurrentWeapon(value, d);
    self->m_weaponChanged = true;
}

void CLevelInterfaceNormal::HudPressedNoSweepCallback(CButtonHudSweep* selector)
{
    auto* self = static_cast<CLevelInterfaceNormal*>(selector->m_callbackOwner);
    if (!self || self->m_weaponSelector.get() != selector || !self->m_level)
        return;
    self->m_level->ReloadWeapon();
    self->m_reloaded = true;
}

void CLevelInterfaceNormal::SweepCallback(CButtonSweep* selector, int value)
{
    if (selector != m_powerSelector.get() || !m_level)
        return;
    // The same direction rule as in HudSweepCallback.
    const int d = selector->m_pos.X > selector->m_touchStart.X ? 1 : -1;
    m_level->SetSpecialPower(value);
    m_level->SetCurrentSpecialPower(value, d);
}

void CLevelInterfaceNormal::PressedNoSweepCallback(CButtonSweep* selector)
{
    if (selector != m_powerSelector.get() || !m_level)
        return;
    // The slot is handed over first, because neither the question nor the use below takes one.
    m_level->SetSpecialPower(selector->GetCurrentSelection());
    if (m_level->CanUsePower(true)) {
        m_level->UseSpecialPower();
        // Set just when the level allowed the power, so a refused tap leaves no trace.
        m_specialPowerUsed = true;
    }
}

void CLevelInterfaceNormal::SetChangeWeaponButtonFrames()
{
    // Read before the frames are cleared and put back after the rebuild, so that refreshing the
    // list does not move the player's choice.
    const int selection = m_weaponSelector->GetCurrentSelection();
    m_weaponSelector->ClearFrames();
    const int count = m_level ? m_level->GetWeaponIdCount() : 0;
    for (int i = 0; i < count; ++i) {
        // The frame carries the weapon's index rather than the loop position, since the level's
        // weapon calls work with indices. Ids without a weapon (a negative index) and unusable
        // weapons get no frame.
        const int index = m_level->GetWeaponIndexById(m_level->GetWeaponIdAt(i));
        if (index >= 0 && m_level->IsWeaponUsable(index))
            m_weaponSelector->AddFrame(m_level->GetWeaponHudIcon(index), 1, index);
    }
    m_weaponSelector->SetCurrentSelection(selection);
}

void CLevelInterfaceNormal::NotifyWeaponChanged(int index)
{
    SetChangeWeaponButtonFrames();
    // When the level's current weapon has no HUD icon, the selection restored by the rebuild
    // stands.
    if (m_level && m_level->GetWeaponHudIcon(m_level->GetCurrentWeaponIndex()))
        m_weaponSelector->SetCurrentSelection(index);
}

void CLevelInterfaceNormal::SetChangeSpecialPowerButtonFrames()
{
    const int selection = m_powerSelector->GetCurrentSelection();
    m_powerSelector->ClearFrames();
    CSprite* sprite = InterfaceSprite();
    const int count = m_level ? m_level->GetSpecialPowersSlotsCount() : 0;
    for (int s = 0; s < count; ++s) {
        // Skipped slots leave no gap in the carousel, so a frame's position can differ from its
        // slot.
        if (!m_level->IsSpecialPowerOnSlotAvailable(s))
            continue;
        int frame = 0, disabled = 0;
        switch (m_level->GetPowerTypeOnSlot(s)) {
        case 3: frame = 167, disabled = 170; break;
        case 4: frame = 168, disabled = 171; break;
        case 7: frame = 169, disabled = 172; break;
        default: vantry::os::Printer::logf(vantry::ELL_WARNING, "Unknown power"); break;
        }
        m_powerSelector->AddFrame(sprite, frame, disabled, s, -1, nullptr, -1);
        // The option is addressed by position, not by slot: with slots 0 and 2 available, slot 2
        // is the second frame, so 2 - 1 = 1 is passed. An available but unusable power thus stays
        // in the list, disabled.
        if (!m_level->CanUseSpecialPower(s))
            m_powerSelector->SetOptionDisabled(m_powerSelector->GetFramesCount() - 1, true);
    }
    // A carousel without frames is switched off, so it is neither updated nor drawn.
    m_powerSelector->SetEnabled(m_powerSelector->GetFramesCount() > 0);
    m_powerSelector->SetCurrentSelection(selection);
}

void CLevelInterfaceNormal::NotifySpecialPowerChanged(int slot)
{
    // The rebuild restores the old selection, so the new slot has to be set after it.
    SetChangeSpecialPowerButtonFrames();
    m_powerSelector->SetCurrentSelection(slot);
}

void CLevelInterfaceNormal::NotifyNormalPowerChanged(int index)
{
    if (m_level && m_level->IsMultiplayerGame()) {
        // The order of this array is the level's numbering of normal powers, the same one
        // EnableControls compares with: 0 grenade, 1 mines, 2 flash, 3 health, 4 the extra button.
        CButton* buttons[5] = {m_grenade.get(), m_mines.get(), m_flash.get(), m_health.get(),
                               m_power.get()};
        for (CButton* b : buttons)
            b->SetEnabled(false);
        // Everything is off by now, so an index outside 0 to 4 leaves no power button enabled.
        if (index >= 0 && index < 5)
            buttons[index]->SetEnabled(true);
        return;
    }
    // Outside matches there are just two choices: any index but 0 brings up the mines.
    m_grenade->SetEnabled(index == 0);
    m_mines->SetEnabled(index != 0);
}

void CLevelInterfaceNormal::ReloadWeapons()
{
    if (m_level && m_level->CurrentWeaponCanBeReloaded())
        m_level->ReloadWeapon();
}

void CLevelInterfaceNormal::TapCentre(CButton* button)
{
    const vantry::core::rect<short>& r = button->m_rect;
    const vantry::core::position2d<short> c(short((r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2),
                                            short((r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2));
    // Plays a whole tap in one call. The Update in between lets the button run once while the
    // touch is still down, as a frame between the two events would.
    button->touchBegan(c, 0);
    button->Update();
    button->touchEnded(c, 0);
}

void CLevelInterfaceNormal::SweepChangeWeaponButton(int direction)
{
    const vantry::core::rect<short>& r = m_weaponSelector->m_rect;
    const short w = short(r.LowerRightCorner.X - r.UpperLeftCorner.X);
    const vantry::core::position2d<short> c(short((r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2),
                                            short((r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2));
    // The move covers one full button width. With a box from X 100 to 200 the touch starts at 150
    // and goes to 50 for direction 0 or more, and to 250 for a negative one.
    const vantry::core::position2d<short> to(short(direction >= 0 ? c.X - w : c.X + w), c.Y);
    m_weaponSelector->touchBegan(c, 0);
    m_weaponSelector->touchMoved(to, 0);
    m_weaponSelector->Update();
    m_weaponSelector->touchEnded(to, 0);
}

void CLevelInterfaceNormal::PressNormalPowerButton()
{
    const vantry::core::rect<short>& r = m_grenade->m_rect;
    const vantry::core::position2d<short> c(short((r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2),
                                            short((r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2));
    // Both buttons get the same touch, without a check here of which one is enabled.
    for (CButtonHud* b : {m_grenade.get(), m_mines.get()}) {
        b->touchBegan(c, 0);
        b->Update();
        b->touchEnded(c, 0);
    }
}

void CLevelInterfaceNormal::PressSpecialPowerButton(bool next)
{
    if (!m_powerSelector->IsEnabled())
        return;
    // With next the carousel's sweep callback is forced. Otherwise the power is triggered: under
    // scheme index 8 by forcing the tap callback, under the others by playing a tap on the button.
    if (next)
        m_powerSelector->CallSweepCallbackForce();
    else if (m_schemeIndex == 8)
        m_powerSelector->CallNoSweepCallbackForce();
    else
        TapCentre(m_powerSelector.get());
}

void CLevelInterfaceNormal::ShowPowerUpInfo(CSprite* icon, int amount)
{
    m_pickUpIcon = icon;
    m_pickUpAmount = amount;
    m_pickUpTime = 2000;
    // If the points notice is running, this one waits with its full time, and Update starts it
    // once the other has run out. A second call replaces icon and amount and starts the time
    // again.
    m_pickUpRunning = !m_pointsRunning;
}

void CLevelInterfaceNormal::ShowUpgradePointsInfo(int points)
{
    m_points = points;
    m_pointsTime = 2000;
    // The mirror of ShowPowerUpInfo: the points wait while a pick-up is on show.
    m_pointsRunning = !m_pickUpRunning;
}

void CLevelInterfaceNormal::EnableUpperInterface(bool on)
{
    // Without a level the gates count as open. The mines and the match buttons are not touched
    // here.
    const bool weapons = on && (!m_level || m_level->GateWeaponButtons());
    const bool special = on && (!m_level || m_level->GateSpecialPower());
    const bool normal = on && (!m_level || m_level->GateNormalPower());
    m_weaponSelector->SetEnabled(weapons);
    m_powerSelector->SetEnabled(special);
    m_grenade->SetEnabled(normal);
}

void CLevelInterfaceNormal::SetPowerButtonsLeftHanded(bool left)
{
    CButtonHud* buttons[4] = {m_grenade.get(), m_mines.get(), m_flash.get(), m_health.get()};
    for (int i = 0; i < 4; ++i) {
        vantry::core::rect<short> box = m_powerButtonBoxes[i];
        // Mirroring swaps the two edges, so that left stays below right: on a screen 1024 wide, a
        // box from 900 to 1000 becomes 24 to 124.
        if (left)
            box = vantry::core::rect<short>(short(g_ScreenW - box.LowerRightCorner.X), box.UpperLeftCorner.Y,
                                            short(g_ScreenW - box.UpperLeftCorner.X), box.LowerRightCorner.Y);
        buttons[i]->SetRect(box);
        buttons[i]->m_pos.X = short((box.UpperLeftCorner.X + box.LowerRightCorner.X) / 2);
    }
    // The matches' fifth power button shares the carousel's column.
    m_power->SetPosX(short(left ? 116 : g_ScreenW - 116));
    m_power->FlipX(left);
    // The HUD has to change sides with the touch boxes, or the two would disagree about where the
    // buttons are.
    if (CHud* hud = m_level ? m_level->GetHud() : nullptr)
        hud->SetPowerButtonsLeftHanded(left);
}

void CLevelInterfaceNormal::ShowInteractButton(bool show)
{
    // Remembered apart from the button's enabled state: EnableControls(false) switches the button
    // off, and this flag lets a later EnableControls(true) bring it back.
    m_interactShown = show;
    m_interact->SetEnabled(show);
    // An active message puts the button 80 pixels higher, which MoveInteractButtonUp also does for
    // a button already showing.
    if (show)
        m_interact->SetPosY(short(ILevelMessage::bIsMessageActive ? g_ScreenH / 2 + 20
                                                                 : g_ScreenH / 2 + 100));
}

void CLevelInterfaceNormal::MoveInteractButtonUp()
{
    if (m_interactShown && m_interact->IsEnabled())
        m_interact->SetPosY(short(g_ScreenH / 2 + 20));
}

void CLevelInterfaceNormal::EnableControls(bool enable)
{
    ILevelInterfaceHost* L = m_level;
    // Player state 2 overrides the request: the scheme, the HUD and both carousels then go off
    // even when enable is true.
    const bool on = enable && !(L && L->GetPlayerState() == 2);
    const int power = L ? L->GetCurrentNormalPower() : 0;
    const bool gateNormal = !L || L->GateNormalPower();
    if (!on) {
        for (CButton* b : {static_cast<CButton*>(m_weaponSelector.get()),
                           static_cast<CButton*>(m_powerSelector.get()),
                           static_cast<CButton*>(m_grenade.get()),
                           static_cast<CButton*>(m_mines.get()),
                           static_cast<CButton*>(m_interact.get())})
            b->SetEnabled(false);
    } else {
        // Each button has its own condition, so switching the controls on does not enable them
        // all. The power carousel also needs at least one frame.
        m_weaponSelector->SetEnabled(!L || L->GateWeaponButtons());
        m_powerSelector->SetEnabled((!L || L->GateSpecialPower()) &&
                                    m_powerSelector->GetFramesCount() > 0);
        m_grenade->SetEnabled(gateNormal && power == 0);
        m_mines->SetEnabled(power == 1);
        // m_interactShown decides whether the button returns, and it stays off while being
        // customized.
        m_interact->SetEnabled(m_interactShown && !m_interact->IsCustomizeMode());
    }
    if (m_scheme)
        m_scheme->SetEnabled(on);
    CHud* hud = L ? L->GetHud() : nullptr;
    if (hud)
        hud->m_shown = on;
    // This value holds outside matches; the match branch works it out again after setting its
    // further buttons.
    bool grenadePart = m_grenade->IsEnabled() || m_mines->IsEnabled();
    if (L && L->IsMultiplayerGame()) {
        if (!on) {
            m_grenade->SetEnabled(false);
            m_health->SetEnabled(false);
            m_flash->SetEnabled(false);
        } else {
            // Replaces the value set above: in a match the grenade button is also on when the
            // loadout's power type is 0, whatever the current power.
            m_grenade->SetEnabled(gateNormal && (power == 0 || L->GetMatchLoadoutPowerType() == 0));
            m_health->SetEnabled(gateNormal && power == 3);
            m_flash->SetEnabled(gateNormal && power == 2);
        }
        m_power->SetEnabled(enable && gateNormal && power == 4);
        grenadePart = m_grenade->IsEnabled() || m_mines->IsEnabled() || m_health->IsEnabled() ||
                      m_flash->IsEnabled() || m_power->IsEnabled();
    } else {
        m_health->SetEnabled(false);
        m_flash->SetEnabled(false);
        m_power->SetEnabled(false);
    }
    // Comes last because the HUD parts follow the buttons' final states.
    if (hud) {
        hud->EnabledGrenades(grenadePart);
        hud->EnabledWeapons(m_weaponSelector->IsEnabled());
    }
}

void CLevelInterfaceNormal::Update(int ms)
{
    UpdateTimer(ms);
    // The carousel stays at its column, on the side its handedness gives it (a left-handed
    // layout has the walk stick where it stands otherwise).
    m_powerSelector->SetPosX(short(m_powerSelector->IsFlippedX() ? 116 : g_ScreenW - 116));
    const bool match = m_level && m_level->IsMultiplayerGame();
    m_weaponSelector->Update();
    if (m_powerSelector->IsEnabled())
        m_powerSelector->Update();
    m_grenade->Update();
    m_mines->Update();
    if (match) {
        m_flash->Update();
        m_health->Update();
        m_power->Update();
    }
    m_interact->Update();
    // The buttons above are updated even when another state covers the game. What follows counts
    // down notices or acts on the player, so it waits until the game is on top.
    if (!m_level || !m_level->IsInGameStateOnTop())
        return;
    const int step = OnFootFrameStep();
    // With a step of 33, a time of 2000 is at 20 after 60 updates and at -13 after 61, which ends
    // the notice. The pick-up is tested first, so it goes ahead when both are waiting.
    if (m_pickUpTime >= 0 && !m_pointsRunning) {
        m_pickUpTime -= step;
        m_pickUpRunning = m_pickUpTime >= 0;
    }
    if (m_pointsTime >= 0 && !m_pickUpRunning) {
        m_pointsTime -= step;
        m_pointsRunning = m_pointsTime >= 0;
    }
    for (CButton* b : {static_cast<CButton*>(m_grenade.get()), static_cast<CButton*>(m_mines.get()),
                       static_cast<CButton*>(m_flash.get()), static_cast<CButton*>(m_health.get()),
                       static_cast<CButton*>(m_power.get())}) {
        // PlayerUsePower is not told which button was pressed, so the first press found is enough,
        // and the break keeps it to one use per update.
        if (b->Pressed() && b->IsEnabled()) {
            m_level->PlayerUsePower();
            m_grenadeThrown = true;
            break;
        }
    }
    if (m_level->PlayerWalkedThisFrame())
        m_walked = true;
    // Asked for anew in each update, because the scheme can be exchanged; it may also have no jump
    // control.
    if (CButton* jump = m_scheme ? m_scheme->GetJumpControl() : nullptr) {
        jump->Update();
        if (jump->IsActive()) {
            m_jumped = true;
            m_level->PlayerJump();
        }
        // A mid-air jump is requested in player state 1, and not again while a request is pending.
        if (jump->Pressed() && m_level->GetPlayerState() == 1 && !m_level->GetMidAirJumpRequest())
            m_level->SetMidAirJumpRequest();
    }
    if (m_interact->Pressed()) {
        // Hidden before the level is told, so that if the interaction shows the button again, it
        // stays visible.
        ShowInteractButton(false);
        m_level->PlayerInteract();
    }
}

void CLevelInterfaceNormal::Draw()
{
    const int alpha = m_level ? m_level->GetCinematicAlpha() : 255;
    bool showPowers = true;
    if (m_level) {
        // A reference into the level: drawing itself lowers the level's countdown, until it falls
        // below 0.
        int& blink = m_level->BlinkCountdown();
        if (blink >= 0) {
            blink -= OnFootFrameStep();
            // While blinking, the powers show in one frame of four: at counter 7 they are drawn,
            // at 8, 9 and 10 they are not.
            showPowers = OnFootFrameCounter() % 4 == 3;
        }
    }
    m_blinkHidden = !showPowers;
    if (m_powerSelector->IsEnabled() && showPowers)
        m_powerSelector->Draw(alpha);
    char text[16];
    for (CButtonHud* b : {m_grenade.get(), m_mines.get(), m_flash.get(), m_health.get()}) {
        if (!b->IsEnabled() || !showPowers)
            continue;
        b->Draw(alpha);
        // The count belongs to the current normal power, not to the button being drawn. Without a
        // level, -1 leaves the text empty.
        OnFootNumber(text, m_level ? m_level->GetNormalPowerCrtAmmo() : -1);
        if (m_level)
            m_level->DrawNumericText(0, text);
    }
    if (m_power->IsEnabled() && showPowers) {
        m_power->Draw(alpha);
        // This button has no count, so the field used by the other power buttons gets an empty
        // text.
        if (m_level)
            m_level->DrawNumericText(0, "");
    }
    // A weapon that cannot be reloaded shows neither loaded nor reserve ammo.
    if (m_level && m_weaponSelector->IsEnabled() && m_level->CurrentWeaponCanBeReloaded()) {
        OnFootNumber(text, m_level->GetLoadedAmmo());
        m_level->DrawNumericText(1, text);
        const int reserve = m_level->GetReserveAmmo();
        // A negative reserve or a weapon without a maximum leaves the reserve field blank instead
        // of printing a misleading number.
        if (reserve >= 0 && m_level->GetMaxAmmo() > 0)
            OnFootNumber(text, reserve);
        else
            text[0] = '\0';
        m_level->DrawNumericText(2, text);
    }
    if (m_interactShown && m_interact->IsEnabled())
        m_interact->Draw(alpha);
    if (m_scheme)
        m_scheme->Draw(alpha);
    const bool large = Is1024x600Res();
    const int W = g_ScreenW;
    // The notices stand centred under each other at the right; a notice whose icon or text would
    // pass the screen's edge moves left as a whole, so that all of it shows.
    const int centre = large ? W - 75 : W - 50;
    const int edge = W - NoticeEdgeMargin;
    if (m_pickUpTime >= 0 && !m_pointsRunning) {
        const int iconY = large ? 175 : 110;
        OnFootNumber(text, m_pickUpAmount);
        // Measured at the unshifted centre. In the large layout with W 1024, the centre is 949 and
        // the edge 1016, so a text 160 wide passes by 949 + 80 - 1016 = 13 and the notice moves to
        // x 936.
        int past = TextPastEdge(m_bigFont, text, centre, edge);
        if (m_pickUpIcon) {
            CSprite::Rect16 icon;
            m_pickUpIcon->GetFrameRect(icon, 0, centre, iconY, 0, 0, 0, false);
            // The larger overhang counts, and one x then serves icon and text, so they stay
            // centred under each other.
            past = std::max(past, int(icon.LowerRightCorner.X) - edge);
        }
        const int x = centre - past;
        if (m_pickUpIcon)
            m_pickUpIcon->PaintFrame(0, x, iconY, 0, 0, 0, 255);
        if (m_bigFont)
            m_bigFont->DrawString(text, x, large ? 208 : 143, 33, (unsigned char)alpha, 0, 65536,
                                  nullptr);
    }
    if (m_pointsTime >= 0 && !m_pickUpRunning && m_bigFont) {
        const std::string label = CButton::LookUpText(737);
        OnFootNumber(text, m_points);
        // Label and number share the larger of their two shifts for the same reason.
        const int x = centre - std::max(TextPastEdge(m_bigFont, label.c_str(), centre, edge),
                                        TextPastEdge(m_bigFont, text, centre, edge));
        m_bigFont->DrawString(label.c_str(), x, large ? 175 : 124, 33, (unsigned char)alpha, 0,
                              65536, nullptr);
        m_bigFont->DrawString(text, x, large ? 194 : 143, 33, (unsigned char)alpha, 0, 65536,
                              nullptr);
    }
    DrawTimer(InterfaceSprite(), m_bigFont, alpha);
}

void CLevelInterfaceNormal::EnableCustomizeMode(bool on)
{
    // The weapon carousel and the normal power buttons are left out, so they do not enter
    // customize mode.
    m_powerSelector->EnableCustomizeMode(on);
    m_interact->EnableCustomizeMode(on);
    if (m_scheme)
        m_scheme->EnableCustomizeMode(on);
}

void CLevelInterfaceNormal::ResetCustomization()
{
    if (m_scheme)
        m_scheme->ResetCustomization();
    // The same column rule as in Update; the height is the one given in the constructor. Keep all
    // three in step.
    m_powerSelector->SetPosX(short(m_powerSelector->IsFlippedX() ? 116 : g_ScreenW - 116));
    m_powerSelector->SetPosY(short(g_ScreenH - 224));
}

bool CLevelInterfaceNormal::SaveCustomization(vantry::io::IWriteFile* file)
{
    // LoadCustomization reads these three controls in the same order. Adding, removing or moving
    // one here needs the same change there, and changes how records already saved are read.
    m_weaponSelector->Save(file);
    m_powerSelector->Save(file);
    m_grenade->Save(file);
    return true;
}

bool CLevelInterfaceNormal::LoadCustomization(vantry::io::IReadFile* file)
{
    m_weaponSelector->Load(file);
    m_powerSelector->Load(file);
    m_grenade->Load(file);
    return true;
}
