#include "game/controls/CButtonSpr.h"

#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"

CButtonSpr::CButtonSpr(int x, int y, CSprite* sprite, int frame, int pressedFrame,
                       int captionId, int soundKind, int anchor, int captionOffsetX,
                       int captionOffsetY)
    : CButton(x, y, soundKind, -1), m_sprite(sprite), m_frame(frame),
      m_pressedFrame(pressedFrame), m_anchor(anchor), m_captionOffsetX(captionOffsetX),
      m_captionOffsetY(captionOffsetY)
{
    SetText(captionId);
    UpdateRect();
}

void CButtonSpr::UpdateRect()
{
    if (!m_sprite)
        return;
    CSprite::Rect16 r;
    m_sprite->GetFrameRect(r, m_frame, m_pos.X, m_pos.Y, m_flip ? CSprite::FLAG_FLIP_X : 0, 0, 0,
                           true);
    SetRect(r);
}

void CButtonSpr::SetFrame(int frame, int pressedFrame)
{
    m_frame = frame;
    m_pressedFrame = pressedFrame;
    UpdateRect();
}

void CButtonSpr::SetSprite(CSprite* sprite)
{
    m_sprite = sprite;
    UpdateRect();
}

void CButtonSpr::SetText(int stringId)
{
    m_hasCaption = stringId != -1;
    m_caption = LookUpText(stringId);
}

void CButtonSpr::FlipX(bool on)
{
    m_flip = on;
    UpdateRect();
}

void CButtonSpr::Draw(int alpha)
{
    const int flags = m_flip ? CSprite::FLAG_FLIP_X : 0;
    if (m_sprite) {
        if (m_active)
            m_sprite->PaintFrame(m_pressedFrame, m_pos.X, m_pos.Y, flags, 0, 0, alpha);
        else
            m_sprite->PaintFrame(m_frame, m_pos.X,
                                 m_pos.Y + (m_customizeMode ? GetFrameCount() % 2 : 0), flags, 0,
                                 0, alpha);
    }
    if (!m_hasCaption || !CSpriteManager::Singleton)
        return;
    if (CFont* font = CSpriteManager::Singleton->GetFont("menu_font_medium.bsprite"))
        font->DrawString(m_caption.c_str(),
                         m_captionOffsetX + (m_rect.UpperLeftCorner.X + m_rect.LowerRightCorner.X) / 2,
                         m_captionOffsetY + (m_rect.UpperLeftCorner.Y + m_rect.LowerRightCorner.Y) / 2,
                         m_anchor, 255, 0, CFont::WHOLE_TEXT, nullptr);
}
