/*
 * Moves a group of buttons through press and exit, with m_selected as the shared state. Update
 * records the pressed index there and slides buttons on later calls, Pressed and IsExiting read
 * the result, and Reset sets it back to -1.
 */
#include "game/controls/CMenuButtons.h"

#include "game/controls/CButtonAnim.h"

CMenuButtons::~CMenuButtons()
{
    for (CButton* b : m_buttons)
        delete b;
}

void CMenuButtons::AddButton(CButton* button)
{
    if (!button)
        return;
    button->m_priority = ETP_HIGH;
    m_buttons.push_back(button);
}

CButton* CMenuButtons::GetButton(int index) const
{
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[std::size_t(index)] : nullptr;
}

void CMenuButtons::Update()
{
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        CButton* b = m_buttons[i];
        b->Update();
        const CButton* selected = GetButton(m_selected);
        const bool othersLeave = selected && m_selected != int(i) && selected->m_soundKind != 2;
        // The pressed button is left out of othersLeave, so it stays until its own animation ends.
        if (othersLeave || (b->PressedAnimFinished() && b->m_soundKind != 2))
            b->SetPosX(short(b->m_pos.X - 25));
        if (!b->Pressed())
            continue;
        m_selected = int(i);
        if (b->m_soundKind != 2)
            for (CButton* other : m_buttons)
                if (other != b)
                    other->SetEnabled(false);
        // Buttons after the pressed one get no Update in this call.
        return;
    }
}

void CMenuButtons::Draw()
{
    for (CButton* b : m_buttons)
        b->Draw(255);
}

bool CMenuButtons::Pressed(int index) const
{
    const CButton* b = GetButton(index);
    if (!b || !b->PressedAnimFinished())
        return false;
    // The right edge must pass -25, not just reach it: moving from 100 in steps of 25, it counts
    // on the sixth step, at -50.
    return b->m_soundKind == 2 || b->m_rect.LowerRightCorner.X < -25;
}

bool CMenuButtons::IsExiting() const
{
    const CButton* b = GetButton(m_selected);
    return b && b->m_soundKind != 2;
}

void CMenuButtons::Reset()
{
    m_selected = -1;
    for (CButton* b : m_buttons)
        b->Reset();
}

bool CMenuButtons::IsEnabled(int index) const
{
    const CButton* b = GetButton(index);
    return b && b->IsEnabled();
}

void CMenuButtons::SetEnabled(int index, bool on)
{
    if (CButton* b = GetButton(index))
        b->SetEnabled(on);
}

void CMenuButtons::SetMenuButtonAnim(int index, int normalAnim, int heldAnim, int pressedAnim)
{
    // dynamic_cast yields null for a null pointer as well as for a plain button, so a bad index
    // also ends here.
    if (CButtonAnim* b = dynamic_cast<CButtonAnim*>(GetButton(index)))
        b->SetButtonAnim(normalAnim, heldAnim, pressedAnim);
}
