/*
 * Switches between pages of controls by way of a row of header buttons. CTabControl::Update runs
 * over the headers, and a pressed one goes to SetCurrentTab, which turns the old page off,
 * restores its header frame and turns the new page on. m_savedFrame ties these steps together: it
 * holds the unselected frame of the current header, so it has to be read before that header's
 * frame is overwritten. Scrolling moves the controls themselves, in step with m_scroll. Tabs and
 * controls are raw pointers, deleted by the container that still lists them.
 */
#include "game/controls/CTabControl.h"

#include "game/controls/CScrollBar.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"
#include "game/states/GS_InGameMenu.h"

#include <algorithm>

using Rect16 = vantry::core::rect<short>;

// ---- tab ----

CTab::CTab(CSprite* sprite, int frame, int selectedFrame, int captionId, int soundKind)
    : CButton(0, 0, soundKind, -1), m_sprite(sprite), m_frame(frame),
      m_selectedFrame(selectedFrame)
{
    UpdateRect();
    SetText(captionId);
    SetEnabled(false);
}

CTab::~CTab()
{
    for (CButton* c : m_controls)
        delete c;
}

void CTab::UpdateRect()
{
    SetRectFromFrame(m_sprite, m_frame, 0);
}

void CTab::SetFrame(int frame, int selectedFrame)
{
    m_frame = frame;
    m_selectedFrame = selectedFrame;
    UpdateRect();
}

void CTab::SetSprite(CSprite* sprite)
{
    m_sprite = sprite;
    UpdateRect();
}

void CTab::SetText(int stringId)
{
    // -1 stands for a header without a caption; Draw goes by this flag, whatever LookUpText gives
    // for -1.
    m_hasCaption = stringId != -1;
    m_caption = LookUpText(stringId);
}

void CTab::SetEnabled(bool on)
{
    // CButton::SetEnabled is deliberately not called here: the header must go on taking touches
    // while its page is off, or the page could not be chosen again.
    m_current = on;
    for (CButton* c : m_controls)
        c->SetEnabled(on);
    if (m_scrollBar)
        m_scrollBar->SetEnabled(on);
}

void CTab::AddControl(CButton* control)
{
    if (!control)
        return;
    m_controls.push_back(control);
    // Copies the area as it is now; a later SetAreaRect hands the new one to the controls already
    // on the page.
    control->m_clipRect = m_area;
}

bool CTab::RemoveControl(CButton* control)
{
    auto it = std::find(m_controls.begin(), m_controls.end(), control);
    if (it == m_controls.end())
        return false;
    // Erased without a delete: the caller owns the control from here on, and the destructor no
    // longer reaches it.
    m_controls.erase(it);
    return true;
}

void CTab::SetAreaRect(const Rect16& area)
{
    m_area = area;
    for (CButton* c : m_controls)
        c->m_clipRect = area;
}

void CTab::SetMaxScroll(const Rect16& area)
{
    // The limit is the distance from the lowest control edge up to the bottom of the area. With
    // the bottom at 300 and the lowest edge at 420 it is -120, so the page can move up by 120. A
    // page that fits gives a positive value, which Update copes with. Controls added later count
    // only after another call.
    int lowest = 0;
    for (const CButton* c : m_controls)
        lowest = std::max({lowest, int(c->m_rect.UpperLeftCorner.Y),
                           int(c->m_rect.LowerRightCorner.Y)});
    m_minScroll = area.LowerRightCorner.Y - lowest;
}

void CTab::Update()
{
    // The header is updated before the check, since a page that is not current is opened by a
    // press on its header.
    CButton::Update();
    if (!m_current)
        return;
    if (!m_scrollBar) {
        for (CButton* c : m_controls)
            c->Update();
        return;
    }
    m_scrollBar->Update();
    int dy = m_scrollBar->GetDY();
    // Both clamps correct dy along with m_scroll, because dy is what the controls are moved by.
    // From -100 with a limit of -120, a dy of -50 gives -150; the clamp adds 30, so the controls
    // move by -20 and m_scroll ends at -120.
    m_scroll += dy;
    if (m_scroll < m_minScroll) {
        dy += m_minScroll - m_scroll;
        m_scroll = m_minScroll;
    }
    // This clamp must come second. For a page that fits, with a limit of 100, the first clamp
    // pushes m_scroll from 0 to 100 and this one takes it back to 0, leaving dy at 0.
    if (m_scroll > 0) {
        dy -= m_scroll;
        m_scroll = 0;
    }
    for (CButton* c : m_controls) {
        if (dy != 0)
            c->SetPosY(short(c->m_pos.Y + dy));
        c->Update();
    }
}

void CTab::Draw(int alpha)
{
    PaintStateFrame(m_sprite, m_frame, m_selectedFrame, 0, alpha);
    if (m_hasCaption && CSpriteManager::Singleton)
        if (CFont* font = CSpriteManager::Singleton->GetFont("menu_font_medium.bsprite"))
            font->DrawString(m_caption.c_str(),
                             (m_rect.UpperLeftCorner.X + m_rect.LowerRightCorner.X) / 2,
                             (m_rect.UpperLeftCorner.Y + m_rect.LowerRightCorner.Y) / 2, 17, 255,
                             0, CFont::WHOLE_TEXT, nullptr);
    if (!m_current)
        return;
    // SetClip wants a width and a height, not a second corner. The clip is shared by all sprites,
    // so it has to be reset after the controls, or later drawing would be cut to this page.
    CSprite::SetClip(m_area.UpperLeftCorner.X, m_area.UpperLeftCorner.Y,
                     m_area.LowerRightCorner.X - m_area.UpperLeftCorner.X,
                     m_area.LowerRightCorner.Y - m_area.UpperLeftCorner.Y, false);
    for (CButton* c : m_controls)
        c->Draw(alpha);
    m_controlCount = int(m_controls.size());
    CSprite::ResetClip();
}

// ---- tab control ----

CTabControl::CTabControl(int x, int y, CSprite* sprite, int frame)
    : CButton(x, y, 1, -1), m_sprite(sprite), m_frame(frame)
{
    UpdateRect();
    CButton::SetEnabled(false);
}

CTabControl::~CTabControl()
{
    for (CTab* t : m_tabs)
        delete t;
}

void CTabControl::UpdateRect()
{
    SetRectFromFrame(m_sprite, m_frame, 0);
}

void CTabControl::SetFrame(int frame)
{
    m_frame = frame;
    UpdateRect();
}

void CTabControl::SetSprite(CSprite* sprite)
{
    m_sprite = sprite;
    UpdateRect();
}

CTab* CTabControl::GetTab(int index) const
{
    return index >= 0 && index < int(m_tabs.size()) ? m_tabs[std::size_t(index)] : nullptr;
}

Rect16 CTabControl::Content(bool xMargins, bool yMargins) const
{
    const int mx = xMargins ? m_horizontalMargin : 0;
    const int my = yMargins ? m_verticalMargin : 0;
    // The offset shifts both sides, so it moves the area without resizing it; a margin is taken
    // off both sides. For x from 0 to 480, offset 10 and margin 20, the area runs from 30 to 470.
    return Rect16(short(m_rect.UpperLeftCorner.X + m_contentOffsetX + mx),
                  short(m_rect.UpperLeftCorner.Y + m_contentOffsetY + my),
                  short(m_rect.LowerRightCorner.X + m_contentOffsetX - mx),
                  short(m_rect.LowerRightCorner.Y + m_contentOffsetY - my));
}

Rect16 CTabControl::GetContentRect() const { return Content(true, true); }
Rect16 CTabControl::GetContentRectNoMargins() const { return Content(false, false); }
Rect16 CTabControl::GetContentRectXMargins() const { return Content(true, false); }
Rect16 CTabControl::GetContentRectYMargins() const { return Content(false, true); }

void CTabControl::PlaceTab(int index)
{
    // Adds up the widths of the headers to the left. With a spacing of 5 and headers 80 and 90
    // wide, the third one starts at m_firstTabX + 180. Tabs to the right are not moved, so a width
    // that changes later needs them placed again.
    int x = m_firstTabX;
    for (int i = 0; i < index && i < int(m_tabs.size()); ++i)
        x += m_tabSpacing + m_tabs[std::size_t(i)]->GetHeaderWidth();
    CTab* tab = m_tabs[std::size_t(index)];
    tab->SetPosX(short(m_rect.UpperLeftCorner.X + x));
    tab->SetPosY(m_rect.UpperLeftCorner.Y);
}

void CTabControl::GiveScrollBar(CTab* tab, const Rect16& area)
{
    // Only its touch rectangle matters: the bar is never drawn.
    tab->m_scrollBar.reset(new CScrollBar(area.UpperLeftCorner.X, area.UpperLeftCorner.Y,
                                          m_sprite, m_frame, m_frame, 0));
}

int CTabControl::AddTab(CTab* tab)
{
    if (!tab)
        return -1;
    // The tab is listed first because PlaceTab looks it up by index.
    m_tabs.push_back(tab);
    const int index = int(m_tabs.size()) - 1;
    PlaceTab(index);
    const Rect16 area = GetContentRectYMargins();
    // The bar must exist before SetEnabled below, which switches it together with the page.
    GiveScrollBar(tab, area);
    tab->SetAreaRect(area);
    tab->SetMaxScroll(area);
    if (index > 0) {
        tab->SetEnabled(false);
    } else {
        tab->SetEnabled(true);
        // The first tab becomes current at once, without m_onChange being called.
        m_savedFrame = tab->m_frame;
        tab->SetFrame(tab->m_selectedFrame, tab->m_selectedFrame);
    }
    return index;
}

void CTabControl::SetTab(int index, CTab* tab)
{
    if (index < 0 || index >= int(m_tabs.size()) || !tab)
        return;
    CTab* old = m_tabs[std::size_t(index)];
    old->SetEnabled(false);
    // The line above switches only the page; the qualified call takes the replaced header itself
    // out of use.
    old->CButton::SetEnabled(false);
    m_tabs[std::size_t(index)] = tab;
    PlaceTab(index);
    const Rect16 area = GetContentRect();
    tab->SetAreaRect(area);
    tab->CButton::SetEnabled(true);
    // A tab that brings its own scroll bar keeps both the bar and its scroll limit.
    if (!tab->m_scrollBar) {
        GiveScrollBar(tab, GetContentRectYMargins());
        tab->SetMaxScroll(area);
    }
}

bool CTabControl::RemoveTab(CTab* tab)
{
    auto it = std::find(m_tabs.begin(), m_tabs.end(), tab);
    if (it == m_tabs.end())
        return false;
    m_tabs.erase(it);
    if (m_current >= int(m_tabs.size()))
        m_current = 0;
    return true;
}

void CTabControl::SetCurrentTab(int index)
{
    if (m_tabs.empty())
        return;
    // The old header gets its normal frame back before m_savedFrame is reused. This also makes
    // choosing the current tab again work: with frames 3 and 4, the header returns to 3, and 3 is
    // saved again instead of 4.
    if (CTab* old = GetTab(m_current)) {
        old->SetEnabled(false);
        old->SetFrame(m_savedFrame, old->m_selectedFrame);
    }
    if (index < 0 || index >= int(m_tabs.size()))
        index = 0;
    // Set before the callback, which therefore sees the new index in GetCurrentTab while the new
    // page is not yet enabled.
    m_current = index;
    if (m_onChange)
        m_onChange(this, index);
    CTab* tab = m_tabs[std::size_t(index)];
    tab->SetEnabled(true);
    m_savedFrame = tab->m_frame;
    tab->SetFrame(tab->m_selectedFrame, tab->m_selectedFrame);
    // The in-game menu's key focus indexes the current page's controls: a new page drops it.
    GS_InGameMenu::s_IGMCurrentMenuid = -2;
}

void CTabControl::Update()
{
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        CTab* tab = m_tabs[i];
        tab->Update();
        // A press on the current header is ignored, so it neither calls m_onChange nor drops the
        // key focus.
        if (tab->Pressed() && int(i) != m_current)
            SetCurrentTab(int(i));
    }
}

void CTabControl::Draw(int alpha)
{
    // In customize mode the background moves by one pixel on every other frame.
    if (m_sprite)
        m_sprite->PaintFrame(m_frame, m_pos.X + m_contentOffsetX,
                             m_pos.Y + m_contentOffsetY +
                                 (m_customizeMode ? GetFrameCount() % 2 : 0),
                             0, 0, 0, alpha);
    for (CTab* tab : m_tabs)
        tab->Draw(alpha);
    // This follows the drawing loop because CTab::Draw refreshes m_controlCount. The list is a
    // copy, as of the last Draw.
    if (CTab* tab = GetTab(m_current)) {
        m_currentControlCount = tab->m_controlCount;
        m_currentControls = tab->m_controls;
    }
}
