// CGameTrophy's drawing: the icons of the rows, the pop-up of an achievement just earned, the
// end-of-level list and the in-game menu's list. Sprites and fonts come from the sprite manager;
// a missing one leaves its part undrawn, never the rest.
#include "game/script/CGameTrophy.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const TrophyInterfaceSprite = "interface.bsprite";
const char* const TrophyMediumFont = "menu_font_medium.bsprite";
const char* const TrophySmallFont = "menu_font_sm.bsprite";
// String ids: the pop-up's heading, the end-of-level headings (one, several), the menu heading.
const int TrophyPopupHeading = 695;
const int TrophyEndLevelHeadingOne = 696;
const int TrophyEndLevelHeadingMany = 697;
const int TrophyMenuHeading = 698;
const int TrophyMenuGap = 17;

// May return null; the text helpers below accept a null font and then draw or measure nothing.
CFont* TrophyFont(const char* name)
{
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetFont(name) : nullptr;
}

// Turns a missing string into an empty one, because callers build std::string from the result and
// that must not be given null.
const char* TrophyText(int id)
{
    const char* text = Application::HasInstance() ? Application::GetInstance()->GetString(id) : nullptr;
    return text ? text : "";
}

// Width and height of frame 0 of an icon; 0 without one.
void TrophyIconSize(const CSprite* icon, int& w, int& h)
{
    // Set first, so the early return already leaves both sizes at 0 for the layout sums.
    w = h = 0;
    if (!icon || icon->GetFrameCount() <= 0)
        return;
    int16_t box[4] = {0, 0, 0, 0};
    icon->GetFrameBox(0, box);
    w = box[2];
    h = box[3];
}

std::string TrophySplit(const CFont* font, const char* text, int width)
{
    if (!font || !text || !*text)
        return text ? text : "";
    // Wrapping adds at most one line break per character: the whole text always fits.
    std::vector<char> out(2 * std::strlen(text) + 2, '\0');
    // A wide icon on a narrow screen can push the width to 0 or below, so it is raised to at least
    // 1.
    font->SplitText(text, out.data(), int(out.size()), std::max(width, 1), ' ');
    return out.data();
}

// Expects text already wrapped by TrophySplit, so that the line breaks count towards the height.
int TrophyTextHeight(const CFont* font, const std::string& text)
{
    if (!font || text.empty())
        return 0;
    int w = 0;
    int h = 0;
    font->GetStringSize(text.c_str(), &w, &h, nullptr);
    return h;
}

void TrophyDraw(CFont* font, const std::string& text, int x, int y, int anchor, int palette)
{
    if (!font || text.empty())
        return;
    font->SetPalette(palette);
    font->DrawString(text.c_str(), x, y, anchor);
    // The font object is shared through the sprite manager, so the palette goes back to 0 for the
    // next text drawn with it.
    font->SetPalette(0);
}

// The width the end-of-level list wraps an achievement's text to.
int TrophyEndLevelTextWidth(int x, int iconW)
{
    // At 1024 by 600 the area is 744 wide; a 1280 wide screen gets 1250. The x and the icon's
    // width are then taken off.
    const int area = g_ScreenW == 1024 && g_ScreenH == 600 ? g_ScreenW - 280 : g_ScreenW - 30;
    return area - x - iconW;
}

// The in-game menu's text column is narrower on the small screens.
int TrophyMenuTextWidth(int x, int iconW)
{
    // With x and iconW at 0, an 800 by 480 screen gives 760 and a 1024 wide one gives 944.
    const int margin = (g_ScreenW == 800 && g_ScreenH == 480) ? 40 : 80;
    return g_ScreenW - margin - x - iconW;
}

} // namespace

// The index must be a valid table row. Row 0 asks for "ACHIEV_LEVEL_MECH_SLAYER.bsprite" with the
// matching ".tga" image.
void CGameTrophy::LoadIcon(int index)
{
    const char* name = ACHIEV_ATTR[index].icon;
    CSpriteManager* sprites = CSpriteManager::Singleton;
    // A row already in m_icons is left alone, so enabling it again costs nothing.
    if (!sprites || !name || !*name || m_icons.count(index))
        return;
    char file[96];
    char image[96];
    std::snprintf(file, sizeof(file), "%s.bsprite", name);
    std::snprintf(image, sizeof(image), "%s.tga", name);
    if (!sprites->GetSprite(file))
        sprites->LoadSprite(file, image, false);
    // Looked up again after the load: if that failed, no entry is stored and a later enabling
    // tries once more.
    if (CSprite* icon = sprites->GetSprite(file))
        m_icons[index] = icon;
}

CSprite* CGameTrophy::GetIcon(int index) const
{
    // Uses find because operator[] would insert a null entry and cannot be called on a const map.
    const auto it = m_icons.find(index);
    return it == m_icons.end() ? nullptr : it->second;
}

void CGameTrophy::LoadSprite()
{
    m_interfaceSprite = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(TrophyInterfaceSprite)
                                                  : nullptr;
    // The instance is made even when the sprite is null, so a set m_popupInstance does not prove
    // there is a sprite; Draw2D tests m_interfaceSprite separately. A second call replaces the
    // earlier instance.
    m_popupInstance.reset(new CSpriteInstance(0, 0, m_interfaceSprite));
}

void CGameTrophy::UnloadSprite()
{
    m_popupInstance.reset();
    // Only the pointer is dropped; the interface sprite itself stays with the sprite manager.
    m_interfaceSprite = nullptr;
}

void CGameTrophy::UnloadResources()
{
    if (CSpriteManager* sprites = CSpriteManager::Singleton) {
        char file[96];
        // Walks the table instead of m_icons, so an icon file that is loaded without an entry in
        // the map is unloaded too.
        for (const SAttributes& row : ACHIEV_ATTR) {
            if (!row.icon || !*row.icon)
                continue;
            std::snprintf(file, sizeof(file), "%s.bsprite", row.icon);
            if (sprites->GetSprite(file))
                sprites->UnloadSprite(file);
        }
    }
    // Done even without a sprite manager: the stored pointers must not outlive the sprites they
    // point to.
    m_icons.clear();
}

void CGameTrophy::DrawIcon(CSprite* icon, int frame, int x, int y, int flags, vantry::core::rect<int>& out)
{
    // Gives the caller an empty rectangle at (x, y) when the checks below find nothing to paint.
    out = vantry::core::rect<int>(x, y, x, y);
    if (!icon || frame < 0 || frame >= icon->GetFrameCount())
        return;
    icon->PaintFrame(frame, x, y, flags, 0, 0, 255);
    CSprite::Rect16 r;
    icon->GetFrameRect(r, frame, x, y, flags, 0, 0, false);
    out = vantry::core::rect<int>(r.UpperLeftCorner.X, r.UpperLeftCorner.Y, r.LowerRightCorner.X,
                                  r.LowerRightCorner.Y);
}

// The pop-up: its animated frame across the screen a quarter down, and while it stays open
// (phase 3) the icon, the heading and the achievement's title inside it.
void CGameTrophy::Draw2D()
{
    // The index subscripts the table further down, and it is -1 whenever no achievement has been
    // chosen, as after Init.
    if (!m_popupShowing || m_popupIndex < 0 || m_popupIndex >= ACHIEVEMENT_COUNT)
        return;
    const int top = g_ScreenH / 4;
    if (m_popupInstance)
        m_popupInstance->PaintAnimOnScreen(0, top, 255);
    // In the other phases the frame is opening or closing, so only its animation is painted.
    if (m_popupPhase != 3)
        return;
    int popupW = 0;
    if (m_interfaceSprite && POPUP_WIDTH_FRAME < m_interfaceSprite->GetFrameCount()) {
        int16_t box[4] = {0, 0, 0, 0};
        m_interfaceSprite->GetFrameBox(POPUP_WIDTH_FRAME, box);
        popupW = box[2];
    }
    // Centres the contents: a frame 500 wide on an 800 wide screen starts at 150. If the width is
    // unknown, popupW is 0 and the contents start at the middle.
    const int x0 = (g_ScreenW - popupW) / 2;
    CSprite* icon = GetIcon(m_popupIndex);
    int iconW = 0;
    int iconH = 0;
    TrophyIconSize(icon, iconW, iconH);
    vantry::core::rect<int> iconRect;
    DrawIcon(icon, 0, x0 + 6, top + 46, 0, iconRect);
    CFont* medium = TrophyFont(TrophyMediumFont);
    const std::string heading = TrophySplit(medium, TrophyText(TrophyPopupHeading), 404 - iconW);
    TrophyDraw(medium, heading, x0 + iconW + 12, top + 46, 0, 0);
    // The title goes below the wrapped heading, whose measured height moves it down when the
    // heading takes two lines.
    TrophyDraw(TrophyFont(TrophySmallFont), TrophyText(ACHIEV_ATTR[m_popupIndex].titleId), x0 + iconW + 18,
               top + 46 + TrophyTextHeight(medium, heading), 0, 0);
}

// Must follow the layout of both list-drawing methods, which place the title 6 below the row's top
// and the text one line further. With an icon 64 high, a line of 20 and text 40 high, the row
// takes max(64, 66) = 66.
int CGameTrophy::ListRowHeight(int index, int textWidth) const
{
    int iconW = 0;
    int iconH = 0;
    TrophyIconSize(GetIcon(index), iconW, iconH);
    const CFont* small = TrophyFont(TrophySmallFont);
    const int line = small ? small->GetLineHeight() : 0;
    const std::string text = TrophySplit(small, TrophyText(ACHIEV_ATTR[index].textId), textWidth - iconW);
    // A row without an icon (or with a small one) still keeps its texts apart from the next.
    return std::max(iconH, 6 + line + TrophyTextHeight(small, text));
}

int CGameTrophy::DrawEndLevelAchievements(int x, int y, int spacing)
{
    if (!Counting() || m_earnedThisLevel.empty())
        return 0;
    CFont* medium = TrophyFont(TrophyMediumFont);
    CFont* small = TrophyFont(TrophySmallFont);
    const int heading = m_earnedThisLevel.size() > 1 ? TrophyEndLevelHeadingMany : TrophyEndLevelHeadingOne;
    TrophyDraw(medium, TrophyText(heading), x, y, 0, 1);
    const int line = small ? small->GetLineHeight() : 0;
    int rowY = y + spacing;
    for (const std::int32_t index : m_earnedThisLevel) {
        // A row can be disabled again after it was earned, and is then passed over without leaving
        // a gap.
        if (index < 0 || index >= ACHIEVEMENT_COUNT || !m_achievements[index].enabled)
            continue;
        CSprite* icon = GetIcon(index);
        int iconW = 0;
        int iconH = 0;
        TrophyIconSize(icon, iconW, iconH);
        vantry::core::rect<int> iconRect;
        DrawIcon(icon, 0, x, rowY, 0, iconRect);
        const int textX = x + iconW + 10;
        TrophyDraw(small, TrophyText(ACHIEV_ATTR[index].titleId), textX, rowY + 6, 0, 0);
        // Taken with an icon width of 0 because ListRowHeight subtracts the icon itself.
        // Subtracting it here as well would make the measured wrapping differ from the drawn one.
        const int textWidth = TrophyEndLevelTextWidth(x, 0);
        TrophyDraw(small, TrophySplit(small, TrophyText(ACHIEV_ATTR[index].textId), textWidth - iconW), textX,
                   rowY + 6 + line, 0, 0);
        rowY += ListRowHeight(index, textWidth);
    }
    return rowY;
}

// Also used by DrawIngameMenuAchievements, so both must agree on the layout. With a line of 30 and
// rows of 200 in total, the height is 60 + 17 + 200 + 30 + 17 = 324.
int CGameTrophy::GetIngameMenuAchievementsHeight() const
{
    if (!Counting())
        return 0;
    const CFont* medium = TrophyFont(TrophyMediumFont);
    const int line = medium ? medium->GetLineHeight() : 0;
    int rows = 0;
    bool any = false;
    for (int i = 0; i < 20; ++i) {
        if (!m_achievements[i].enabled)
            continue;
        any = true;
        // Measured with x as 0, as the drawing does, so the height does not depend on where the
        // block is placed.
        rows += ListRowHeight(i, TrophyMenuTextWidth(0, 0));
    }
    // Heading and separator, the rows, and a line and gap before the objectives' own heading.
    return any ? 2 * line + TrophyMenuGap + rows + line + TrophyMenuGap : 0;
}

int CGameTrophy::DrawIngameMenuAchievements(int x, int y)
{
    // This also applies the Counting test and the search for an enabled row, so neither is
    // repeated below.
    const int height = GetIngameMenuAchievementsHeight();
    if (height == 0)
        return 0;
    CFont* medium = TrophyFont(TrophyMediumFont);
    CFont* small = TrophyFont(TrophySmallFont);
    const int line = medium ? medium->GetLineHeight() : 0;
    const int smallLine = small ? small->GetLineHeight() : 0;
    TrophyDraw(medium, TrophyText(TrophyMenuHeading), g_ScreenW / 2, y, CFont::ANCHOR_HCENTER, 1);
    if (m_interfaceSprite && MENU_SEPARATOR_FRAME < m_interfaceSprite->GetFrameCount())
        m_interfaceSprite->PaintFrame(MENU_SEPARATOR_FRAME, g_ScreenW / 2, y + line, 0, 0, 0, 255);
    // Leaves room for the heading, the separator and the gap: with y 100 and a line of 30 the
    // first row starts at 177.
    int rowY = y + 2 * line + TrophyMenuGap;
    const int textWidth = TrophyMenuTextWidth(0, 0);
    for (int i = 0; i < 20; ++i) {
        if (!m_achievements[i].enabled)
            continue;
        CSprite* icon = GetIcon(i);
        int iconW = 0;
        int iconH = 0;
        TrophyIconSize(icon, iconW, iconH);
        vantry::core::rect<int> iconRect;
        DrawIcon(icon, 0, x, rowY, 0, iconRect);
        const int textX = x + iconW + 10;
        // Palette 1 marks the title of an achievement already done; the others use palette 0.
        TrophyDraw(small, TrophyText(ACHIEV_ATTR[i].titleId), textX, rowY + 6, 0, m_achievements[i].done ? 1 : 0);
        TrophyDraw(small, TrophySplit(small, TrophyText(ACHIEV_ATTR[i].textId), textWidth - iconW), textX,
                   rowY + 6 + smallLine, 0, 0);
        rowY += ListRowHeight(i, textWidth);
    }
    // Returns the measured height rather than the distance to rowY, because it includes the line
    // and gap kept free after the last row.
    return height;
}
