/*
 * Lays out and paints a scrolling page in two passes that must agree. The constructor wraps the
 * texts and adds up the block heights to find the lowest scroll offset; Draw walks the same blocks
 * from the top down, shifted by the current scroll. A change to a gap or a block in one pass needs
 * the same change in the other, or the end of the page can no longer be scrolled to exactly.
 */
#include "game/controls/CObjectivesDisplay.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"

#include <algorithm>

namespace {

const int ObjectivesGap = 17;
// The least height a text block takes: a text 40 pixels high still moves the page on by 95.
const int ObjectivesMinBlock = 95;

CFont* ObjectivesFont()
{
    return CSpriteManager::Singleton
               ? CSpriteManager::Singleton->GetFont("menu_font_medium.bsprite")
               : nullptr;
}

// Wraps a level text for the width; its pixel height through height.
std::string ObjectivesWrap(int stringId, int width, int& height)
{
    std::string text;
    if (Application::HasInstance()) {
        Application* app = Application::GetInstance();
        const char* t = app->GetString(stringId);
        text = t ? t : "";
    }
    // Set before the font test, so without a font the caller gets the unwrapped text and height 0.
    height = 0;
    CFont* font = ObjectivesFont();
    if (!font)
        return text;
    // Sized from the text, so long translations fit; the extra 16 keeps the buffer usable for an
    // empty text. Ten characters give 36 bytes.
    std::vector<char> wrapped(text.size() * 2 + 16, '\0');
    font->SplitText(text.c_str(), wrapped.data(), int(wrapped.size()), width, ' ');
    int w = 0;
    font->GetStringSize(wrapped.data(), &w, &height, nullptr);
    return wrapped.data();
}

} // namespace

int CObjectivesDisplay::StatusFrame(int state)
{
    static const int Frames[8] = {51, 52, 53, 54, 55, 56, 57, 50};  // states 2 to 9
    // State 9 breaks the run: 8 gives frame 57 but 9 gives 50. States outside 2 to 9 give 49.
    return state >= 2 && state <= 9 ? Frames[state - 2] : 49;
}

CObjectivesDisplay::CObjectivesDisplay(const vantry::core::rect<short>& r, const SLevelData& level)
    : CButton(0, 0, 0, -1), m_level(level)
{
    SetRect(r);
    // Draw starts the texts 104 pixels from the left edge, so 119 leaves 15 free on the right.
    const int width = r.getWidth() - 119;
    CFont* font = ObjectivesFont();
    const int line = font ? font->GetLineHeight() : 0;
    // Must exist before the first wrap below, because the ids looked up there belong to the
    // level's table.
    const CStringTableScope table(CStringTableScope::LEVEL);  // the objectives' texts
    m_minScroll = -m_level.achievementsHeight;
    if (m_level.panelTextId != -1)
        m_panelText = ObjectivesWrap(m_level.panelTextId, width, m_panelTextHeight);
    m_minScroll -= 5;
    m_minScroll -= ObjectivesGap + line + std::max(m_panelTextHeight, ObjectivesMinBlock);
    m_minScroll -= ObjectivesGap + line;
    m_texts.resize(m_level.objectives.size());
    m_heights.resize(m_level.objectives.size());
    for (std::size_t i = m_level.objectives.size(); i-- > 0;) {
        int sum = 0;
        for (int id : m_level.objectives[i].stringIds) {
            int h = 0;
            m_texts[i].push_back(ObjectivesWrap(id, width, h));
            m_heights[i].push_back(h);
            sum += h;
        }
        m_minScroll -= ObjectivesGap + std::max(sum, ObjectivesMinBlock);
    }
    // Until here m_minScroll is the negated content height. Content of 700 in a panel of 400 gives
    // -300; content of 300 would give 100, which becomes 0, so a short page does not scroll.
    m_minScroll += r.getHeight();
    if (m_minScroll > 0)
        m_minScroll = 0;
    SetEnabled(false);
}

void CObjectivesDisplay::SetScrollPosY(int y)
{
    m_scroll = std::max(m_minScroll, std::min(y, 0));
}

void CObjectivesDisplay::Draw(int alpha)
{
    (void)alpha;
    m_drawnYs.clear();
    m_drawn.clear();
    CFont* font = ObjectivesFont();
    CSprite* sprite = CSpriteManager::Singleton
                          ? CSpriteManager::Singleton->GetSprite("interface.bsprite")
                          : nullptr;
    const int line = font ? font->GetLineHeight() : 0;
    const int left = m_rect.UpperLeftCorner.X;
    const int centre = (m_rect.UpperLeftCorner.X + m_rect.LowerRightCorner.X) / 2;
    const int textX = left + 104;
    CSprite::SetClip(0, m_rect.UpperLeftCorner.Y, m_rect.LowerRightCorner.X - 5, m_rect.getHeight(),
                     false);
    int y = m_rect.UpperLeftCorner.Y + 5 + m_scroll;
    // The returned height moves everything below, while the scroll range was built from
    // achievementsHeight; the two have to be equal.
    if (m_level.drawAchievements)
        y += m_level.drawAchievements(left + 10, y);
    auto header = [&](int id, int at) {
        if (font) {
            font->SetPalette(1);
            font->DrawString(LookUpText(id).c_str(), centre, at, 1);
            font->SetPalette(0);
        }
        if (sprite)
            sprite->PaintFrame(58, centre, at + line, 0, 0, 0, 255);
    };
    header(127, y);
    if (font && !m_panelText.empty())
        font->DrawString(m_panelText.c_str(), textX, y + line + ObjectivesGap, 0);
    y += line + ObjectivesGap + std::max(m_panelTextHeight, ObjectivesMinBlock);
    header(128, y);
    y += line + ObjectivesGap;
    // Stops at the first objective that starts below the screen, so the drawn lists can be shorter
    // than the level's list. Objectives scrolled off the top are still recorded.
    for (std::size_t i = m_texts.size(); i-- > 0 && y < g_ScreenH;) {
        m_drawnYs.push_back(y);
        m_drawn.push_back(int(i));
        if (sprite && y >= -89)
            sprite->PaintFrame(StatusFrame(m_level.objectives[i].state), left + 10, y, 0, 0, 0, 255);
        int ty = y, sum = 0;
        for (std::size_t k = 0; k < m_texts[i].size(); ++k) {
            // A text wholly above the screen is not drawn, but its height still counts, so the
            // ones after it keep their places.
            if (font && ty + m_heights[i][k] > 0)
                font->DrawString(m_texts[i][k].c_str(), textX, ty, 0);
            ty += m_heights[i][k];
            sum += m_heights[i][k];
        }
        y += std::max(sum, ObjectivesMinBlock);
        if (sprite && y >= -16)
            sprite->PaintFrame(58, centre, y, 0, 0, 0, 255);
        y += ObjectivesGap;
    }
    // The clip is set through a static call, not on one sprite, so it has to be lifted before
    // other drawing.
    CSprite::ResetClip();
}
