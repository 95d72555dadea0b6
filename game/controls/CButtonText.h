// CButtonText: a button that is only a text (the in-game menu's), in "menu_font_medium.bsprite",
// optionally on a blue box with a black outline. Its touch rectangle is the text's size centred
// on the position and grown by 10 pixels on every side, whatever the anchor the text is drawn
// with. Raises no event: owners poll Pressed(). Main thread only.
#pragma once

#include "game/controls/CButton.h"

#include <string>

class CButtonText : public CButton
{
public:
    CButtonText(int x, int y, int stringId, bool outlined, int anchor);
    CButtonText(int x, int y, const char* text, bool outlined, int anchor);

    void Draw(int alpha) override;
    bool isKindOf(int kind) const override { return kind == 74 || CButton::isKindOf(kind); }

    // The rectangle keeps the old text's size.
    void SetText(int stringId) { m_text = LookUpText(stringId); }

    std::string m_text;
    bool m_outlined = false;
    int m_anchor = 0;

private:
    void Measure();
};
