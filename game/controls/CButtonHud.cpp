/*
 * Forwards a button's enabled and held state to the HUD, which does the drawing; until Init
 * supplies a HUD it behaves as a plain button.
 */
#include "game/controls/CButtonHud.h"

#include "game/controls/CHud.h"

CButtonHud::CButtonHud(int x, int y, int soundKind) : CButton(x, y, soundKind, -1) {}

void CButtonHud::Init(CHud* hud, int index, const vantry::core::rect<short>& r)
{
    m_hud = hud;
    m_hudIndex = index;
    SetRect(r);
    // Written directly because SetPosX would also shift the rectangle just set.
    m_pos.X = short((r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2);
    m_pos.Y = short((r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2);
}

void CButtonHud::SetEnabled(bool on)
{
    CButton::SetEnabled(on);
    if (!m_hud)
        return;
    if (on)
        m_hud->SetButtonState(m_hudIndex, false);
    else
        m_hud->HideButton(m_hudIndex);
}

void CButtonHud::Update()
{
    CButton::Update();
    // Skipped while disabled, so Update does not set a state on a button that SetEnabled has
    // hidden.
    if (m_hud && IsEnabled())
        m_hud->SetButtonState(m_hudIndex, IsActive());
}
