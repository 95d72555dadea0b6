/*
 * Draws a button from sprite frames and puts an optional caption over it. The touch rectangle is
 * derived from the sprite, the normal frame and the flip, so each setter that changes one of these
 * ends in UpdateRect; the pressed frame has no part in it.
 */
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
    SetRectFromFrame(m_sprite, m_frame, m_flip ? CSprite::FLAG_FLIP_X : 0);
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
    // Only -1 means no caption; 0 is looked up like other ids.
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
    PaintStateFrame(m_sprite, m_frame, m_pressedFrame, m_flip ? CSprite::FLAG_FLIP_X : 0, alpha);
    // The offsets count from the centre of the touch rectangle; alpha goes to the frame but not to
    // the caption.
    DrawCaption(m_captionOffsetX + RectCentreX(), m_captionOffsetY + RectCentreY(), m_anchor);
}

void CButtonSpr::DrawCaption(int x, int y, int anchor) const
{
    if (!m_hasCaption || !CSpriteManager::Singleton)
        return;
    if (CFont* font = CSpriteManager::Singleton->GetFont("menu_font_medium.bsprite"))
        font->DrawString(m_caption.c_str(), x, y, anchor, 255, 0, CFont::WHOLE_TEXT, nullptr);
}
