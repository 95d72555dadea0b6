/*
 * Drives one sprite instance through a normal, a held and a pressed animation, with the animation
 * itself serving as the button's state. Update lets the base class process clicks only while the
 * normal animation shows, then picks the next animation from m_clicked and m_active. Once the
 * pressed animation is showing Update no longer leaves it, and Reset is the way back to normal.
 * Draw paints the animation, then the icon, then the caption.
 */
#include "game/controls/CButtonAnim.h"

#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"

CButtonAnim::CButtonAnim(int x, int y, CSprite* sprite, int normalAnim, int heldAnim,
                         int pressedAnim, int captionId, int soundKind, int iconFrame,
                         int pressedIconFrame, int tag)
    : CButton(x, y, soundKind, tag), m_iconFrame(iconFrame), m_pressedIconFrame(pressedIconFrame)
{
    // An id of -1 leaves m_hasCaption false, and Draw then stops before looking for a font.
    SetText(captionId);
    Init(sprite, normalAnim, heldAnim, pressedAnim);
}

CButtonAnim::CButtonAnim(int x, int y, CSprite* sprite, int normalAnim, int heldAnim,
                         int pressedAnim, const char* caption, int soundKind, int iconFrame,
                         int pressedIconFrame, int tag)
    : CButton(x, y, soundKind, tag), m_caption(caption ? caption : ""),
      m_hasCaption(caption != nullptr), m_iconFrame(iconFrame),
      m_pressedIconFrame(pressedIconFrame)
{
    Init(sprite, normalAnim, heldAnim, pressedAnim);
}

CButtonAnim::~CButtonAnim() = default;

void CButtonAnim::Init(CSprite* sprite, int normalAnim, int heldAnim, int pressedAnim)
{
    m_normalAnim = normalAnim;
    m_heldAnim = heldAnim;
    m_pressedAnim = pressedAnim;
    // Until SaveResetState is called, Reset returns to the position given at construction.
    m_resetX = m_pos.X;
    m_resetY = m_pos.Y;
    // Must precede StartAnim and UpdateRect, which use the instance without a null check.
    m_instance.reset(new CSpriteInstance(m_pos.X, m_pos.Y, sprite));
    StartAnim(normalAnim);
    UpdateRect();
}

void CButtonAnim::StartAnim(int anim)
{
    // From its first frame even when the instance already shows that animation.
    m_instance->m_anim = -1;
    m_instance->SetAnim(anim);
}

int CButtonAnim::GetCurrentAnim() const
{
    return m_instance->m_anim;
}

void CButtonAnim::UpdateRect()
{
    // Without a sprite the button keeps the rectangle it already has, at first the small box from
    // CButton's constructor.
    if (!m_instance->m_sprite)
        return;
    CSprite::Rect16 r;
    // Taken from the normal animation whatever is showing, so the touch area does not change as
    // the button animates.
    m_instance->m_sprite->GetAFrameRect(r, m_normalAnim, 0, m_pos.X, m_pos.Y, 0, 0, 0);
    SetRect(r);
}

void CButtonAnim::SetText(int stringId)
{
    m_hasCaption = stringId != -1;
    m_caption = LookUpText(stringId);
}

void CButtonAnim::SetButtonAnim(int normalAnim, int heldAnim, int pressedAnim)
{
    // Ignored while held or pressed. It is also ignored when only the held or pressed animation
    // would change. The touch rectangle keeps its old size until Reset calls UpdateRect.
    if (GetCurrentAnim() != m_normalAnim || normalAnim == m_normalAnim)
        return;
    m_normalAnim = normalAnim;
    m_heldAnim = heldAnim;
    m_pressedAnim = pressedAnim;
    StartAnim(normalAnim);
}

bool CButtonAnim::PressedAnimFinished() const
{
    if (m_pressAnimFinished)
        return true;
    return GetCurrentAnim() == m_pressedAnim && m_instance->IsAnimEnded();
}

void CButtonAnim::Update()
{
    // After a long press the held animation is still showing, so the first Update only returns to
    // normal and the next one reports the click. A tap that begins and ends between two Updates is
    // reported at once.
    if (GetCurrentAnim() == m_normalAnim)
        CButton::Update();
    // SetPosX and SetPosY know nothing of the instance, so its position is copied over here.
    m_instance->m_x = m_pos.X;
    m_instance->m_y = m_pos.Y;
    if (m_clicked) {
        // SetAnim and not StartAnim: m_clicked can stay set while the base Update is skipped, and
        // StartAnim would go back to the first frame each time.
        m_instance->SetAnim(m_pressedAnim);
    } else if (GetCurrentAnim() != m_pressedAnim) {
        const int wanted = m_active ? m_heldAnim : m_normalAnim;
        if (GetCurrentAnim() != wanted)
            StartAnim(wanted);
    }
    m_instance->UpdateAnim();
}

void CButtonAnim::Draw(int alpha)
{
    (void)alpha;
    const int jitter = m_customizeMode ? GetFrameCount() % 2 : 0;
    // Added only for the painting and taken off again, so the bobbing does not build up.
    m_instance->m_y += jitter;
    m_instance->PaintAnim();
    m_instance->m_y -= jitter;
    CSprite* sprite = m_instance->m_sprite;
    const int icon = m_active ? m_pressedIconFrame : m_iconFrame;
    if (sprite && icon != -1)
        sprite->PaintFrame(icon, m_pos.X, m_pos.Y, 0, 0, 0, 255);
    if (!m_hasCaption || !CSpriteManager::Singleton)
        return;
    const char* fontName = CSpriteManager::Singleton->ExistsFont("menu_font_big.bsprite")
                               ? "menu_font_big.bsprite"
                               : "menu_font_medium.bsprite";
    CFont* font = CSpriteManager::Singleton->GetFont(fontName);
    if (!font)
        return;
    int sum = m_rect.UpperLeftCorner.X + m_rect.LowerRightCorner.X;
    // Adding box[2] to the sum of the edges moves the caption by half of it: edges 100 and 200
    // with box[2] = 40 give 170 instead of 150. The normal icon is measured even while the pressed
    // one shows, so the caption stays still.
    if (m_iconFrame != -1 && sprite) {
        int16_t box[4];
        sprite->GetFrameBox(m_iconFrame, box);
        sum += box[2];
    }
    const int x = m_captionOffsetX + sum / 2;
    const int y = m_captionOffsetY + 7 + (m_rect.UpperLeftCorner.Y + m_rect.LowerRightCorner.Y) / 2;
    const bool highlight = GetCurrentAnim() == m_pressedAnim || m_active;
    if (highlight)
        font->SetPalette(1);
    font->DrawString(m_caption.c_str(), x, y, 17, 255, 0, CFont::WHOLE_TEXT, nullptr);
    // The palette belongs to the font obtained from the sprite manager, so it is put back for
    // whatever is drawn with it next.
    if (highlight)
        font->SetPalette(0);
}

void CButtonAnim::Reset()
{
    SetPosX(short(m_resetX));
    SetPosY(short(m_resetY));
    // Copied at once so that a Draw before the next Update already uses the reset position.
    m_instance->m_x = m_resetX;
    m_instance->m_y = m_resetY;
    StartAnim(m_normalAnim);
    UpdateRect();
    SetEnabled(true);
}

void CButtonAnim::SaveResetState()
{
    m_resetX = m_pos.X;
    m_resetY = m_pos.Y;
}
