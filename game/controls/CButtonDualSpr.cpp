/*
 * Draws a button in three layers: background frame, overlay frame and centred caption. Both frames
 * go through PaintStateFrame, so they switch to their pressed variants together.
 */
#include "game/controls/CButtonDualSpr.h"

#include "game/menus/Font.h"

CButtonDualSpr::CButtonDualSpr(int x, int y, CSprite* background, int frame, int pressedFrame,
                               CSprite* overlay, int overlayFrame, int overlayPressedFrame,
                               int overlayOffsetX, int overlayOffsetY, int captionId,
                               int soundKind)
    : CButtonSpr(x, y, background, frame, pressedFrame, captionId, soundKind,
                 CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER, 0, 0),
      m_overlay(overlay), m_overlayFrame(overlayFrame), m_overlayPressedFrame(overlayPressedFrame),
      m_overlayOffsetX(overlayOffsetX), m_overlayOffsetY(overlayOffsetY)
{
}

void CButtonDualSpr::Draw(int alpha)
{
    // The overlay moves with the background, customize-mode bobbing included.
    PaintStateFrame(m_sprite, m_frame, m_pressedFrame, 0, alpha);
    // Painted second so it lands on top. The offset is added to the button's position: 200 with an
    // offset of 12 draws at 212. A null overlay paints nothing.
    PaintStateFrame(m_overlay, m_overlayFrame, m_overlayPressedFrame, 0, alpha, m_overlayOffsetX,
                    m_overlayOffsetY);
    DrawCaption(RectCentreX(), RectCentreY(), CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER);
}
