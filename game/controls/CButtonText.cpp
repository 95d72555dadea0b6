/*
 * Builds a button out of a text: both constructors store the text and then measure it, so the
 * touch rectangle follows from the text and position held at construction. Drawing uses that
 * rectangle for the box alone, while the text is placed by the position and the anchor. Measuring
 * and drawing each fetch the font by name and go on without it when there is none.
 */
#include "game/controls/CButtonText.h"

#include "engine/video/SColor.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"

namespace {

CFont* MediumFont()
{
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetFont("menu_font_medium.bsprite")
                                     : nullptr;
}

} // namespace

CButtonText::CButtonText(int x, int y, int stringId, bool outlined, int anchor)
    : CButton(x, y, 1, -1), m_text(LookUpText(stringId)), m_outlined(outlined), m_anchor(anchor)
{
    Measure();
}

CButtonText::CButtonText(int x, int y, const char* text, bool outlined, int anchor)
    : CButton(x, y, 1, -1), m_text(text ? text : ""), m_outlined(outlined), m_anchor(anchor)
{
    Measure();
}

void CButtonText::Measure()
{
    // Without a font both sizes stay 0, which still leaves a 20 by 20 rectangle around the
    // position.
    int w = 0;
    int h = 0;
    if (CFont* font = MediumFont())
        font->GetStringSize(m_text.c_str(), &w, &h, nullptr);
    const int x = m_pos.X;
    const int y = m_pos.Y;
    // The halves are truncated: a text 101 wide at x 200 spans 200 - 50 - 10 = 140 to 260.
    SetRect(vantry::core::rect<short>(short(x - w / 2 - 10), short(y - h / 2 - 10),
                                      short(x + w / 2 + 10), short(y + h / 2 + 10)));
}

void CButtonText::Draw(int alpha)
{
    (void)alpha;
    if (m_outlined) {
        const vantry::core::rect<int> r(m_rect.UpperLeftCorner.X, m_rect.UpperLeftCorner.Y,
                                        m_rect.LowerRightCorner.X, m_rect.LowerRightCorner.Y);
        // The black rectangle goes first and is one pixel larger, so the blue one drawn over it
        // leaves a thin outline.
        CSprite::DrawRectangle(vantry::video::SColor(0, 0, 0, 255),
                               vantry::core::rect<int>(r.UpperLeftCorner.X - 1,
                                                       r.UpperLeftCorner.Y - 1,
                                                       r.LowerRightCorner.X + 1,
                                                       r.LowerRightCorner.Y + 1));
        CSprite::DrawRectangle(vantry::video::SColor(0, 0, 255, 255), r);
    }
    if (CFont* font = MediumFont())
        font->DrawString(m_text.c_str(), m_pos.X, m_pos.Y, m_anchor, 255, 0, CFont::WHOLE_TEXT,
                         nullptr);
}
