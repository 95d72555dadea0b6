// CButtonSpr: a button drawn as one frame of a sprite (another frame while a touch is down),
// with an optional caption from the string table in "menu_font_medium.bsprite". It raises no
// event: owners poll Pressed(). The control layouts' jump buttons, the menus' standard buttons
// and the level interfaces' buttons are sprite buttons. The touch rectangle is the frame's
// rectangle at the position, mirrored with the sprite when flipped. Main thread only.
#pragma once

#include "game/controls/CButton.h"

#include <string>

class CSprite;

class CButtonSpr : public CButton
{
public:
    // captionId -1: no caption. anchor: CFont anchor flags of the caption.
    CButtonSpr(int x, int y, CSprite* sprite, int frame, int pressedFrame, int captionId,
               int soundKind, int anchor, int captionOffsetX, int captionOffsetY);

    void Draw(int alpha) override;

    void SetFrame(int frame, int pressedFrame);
    void SetSprite(CSprite* sprite);
    // -1 removes the caption.
    void SetText(int stringId);
    void FlipX(bool on);
    bool HasCaption() const { return m_hasCaption; }

    CSprite* m_sprite = nullptr;
    std::string m_caption;
    bool m_hasCaption = false;
    int m_frame = 0;
    int m_pressedFrame = 0;
    int m_anchor = 0;
    int m_captionOffsetX = 0;
    int m_captionOffsetY = 0;
    bool m_flip = false;

protected:
    // The caption (when there is one) in "menu_font_medium.bsprite" at (x, y) with the anchor.
    void DrawCaption(int x, int y, int anchor) const;
    int RectCentreX() const { return (m_rect.UpperLeftCorner.X + m_rect.LowerRightCorner.X) / 2; }
    int RectCentreY() const { return (m_rect.UpperLeftCorner.Y + m_rect.LowerRightCorner.Y) / 2; }

private:
    void UpdateRect();
};
