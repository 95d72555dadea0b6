// CButtonSprIcon: a sprite button with an icon: the icon frame (its own pressed variant while a
// touch is down) comes from a second sprite and is drawn at a fixed screen position, not at the
// button's; the caption is centred horizontally at three quarters of the button's height.
// The touch rectangle is the button frame's. Owners poll Pressed(). Main thread only.
#pragma once

#include "game/controls/CButtonSpr.h"

class CButtonSprIcon : public CButtonSpr
{
public:
    // iconSprite may be null (no icon); captionId -1: no caption.
    CButtonSprIcon(int x, int y, CSprite* sprite, int frame, int pressedFrame, CSprite* iconSprite,
                   int iconFrame, int iconPressedFrame, int iconX, int iconY, int captionId,
                   int soundKind);

    void Draw(int alpha) override;

    CSprite* m_iconSprite = nullptr;
    int m_iconFrame = 0;
    int m_iconPressedFrame = 0;
    int m_iconX = 0;
    int m_iconY = 0;
};
