// CButtonDualSpr: a sprite button whose background frame carries a second frame, from another
// sprite, drawn on top of it at a fixed offset from the button's position. Both frames have a
// pressed variant shown while a touch is down, and the caption is centred on the button.
// The touch rectangle is the background frame's. Owners poll Pressed(). Main thread only.
#pragma once

#include "game/controls/CButtonSpr.h"

class CButtonDualSpr : public CButtonSpr
{
public:
    // overlay may be null (the background alone is drawn); captionId -1: no caption.
    CButtonDualSpr(int x, int y, CSprite* background, int frame, int pressedFrame,
                   CSprite* overlay, int overlayFrame, int overlayPressedFrame, int overlayOffsetX,
                   int overlayOffsetY, int captionId, int soundKind);

    void Draw(int alpha) override;

    CSprite* m_overlay = nullptr;
    int m_overlayFrame = 0;
    int m_overlayPressedFrame = 0;
    int m_overlayOffsetX = 0;
    int m_overlayOffsetY = 0;
};
