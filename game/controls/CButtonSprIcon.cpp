/*
 * Paints a sprite button in three layers, frame, then icon, then caption, so that later ones lie
 * on top; the inherited caption anchor and offsets are not used here.
 */
#include "game/controls/CButtonSprIcon.h"

#include "game/menus/Font.h"
#include "game/menus/Sprite.h"

CButtonSprIcon::CButtonSprIcon(int x, int y, CSprite* sprite, int frame, int pressedFrame,
                               CSprite* iconSprite, int iconFrame, int iconPressedFrame, int iconX,
                               int iconY, int captionId, int soundKind)
    : CButtonSpr(x, y, sprite, frame, pressedFrame, captionId, soundKind, CFont::ANCHOR_HCENTER,
                 0, 0),
      m_iconSprite(iconSprite), m_iconFrame(iconFrame), m_iconPressedFrame(iconPressedFrame),
      m_iconX(iconX), m_iconY(iconY)
{
}

void CButtonSprIcon::Draw(int alpha)
{
    PaintStateFrame(m_sprite, m_frame, m_pressedFrame, 0, alpha);
    if (m_iconSprite)
        m_iconSprite->PaintFrame(m_active ? m_iconPressedFrame : m_iconFrame, m_iconX, m_iconY, 0,
                                 0, 0, alpha);
    const int top = m_rect.UpperLeftCorner.Y;
    const int height = m_rect.LowerRightCorner.Y - top;
    // Multiplying before dividing keeps the integer result exact to a pixel: top 100 and height 90
    // give 100 + 270 / 4 = 167.
    DrawCaption(RectCentreX(), top + height * 3 / 4, CFont::ANCHOR_HCENTER);
}
