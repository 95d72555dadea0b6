// A tabbed panel (the in-game menu's pages). CTabControl draws a background frame and a row of
// tab headers; each CTab is a header button that owns a page of controls, drawn clipped to the
// page area and scrolled vertically by an invisible scroll bar. Touching a header makes its
// page current; pages that are not current are disabled (their controls leave the touch
// lists), not updated and not drawn. The tab control owns its tabs and each tab its controls
// and scroll bar. The tab control itself takes no touches. Main thread only.
#pragma once

#include "game/controls/CButton.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CScrollBar;
class CSprite;

class CTab : public CButton
{
public:
    CTab(CSprite* sprite, int frame, int selectedFrame, int captionId, int soundKind);
    ~CTab() override;

    void Update() override;
    void Draw(int alpha) override;
    // The page: sets the current flag and switches every control and the scroll bar; the
    // header's own registration stays as it is.
    void SetEnabled(bool on) override;

    // The tab takes the control; it can be touched only inside the page area.
    void AddControl(CButton* control);
    // Gives the control back to the caller; false when it is not on the page.
    bool RemoveControl(CButton* control);
    void SetAreaRect(const vantry::core::rect<short>& area);
    // How far the page may scroll up for the controls it holds now.
    void SetMaxScroll(const vantry::core::rect<short>& area);
    void SetFrame(int frame, int selectedFrame);
    void SetSprite(CSprite* sprite);
    void SetText(int stringId);
    int GetHeaderWidth() const { return m_rect.LowerRightCorner.X - m_rect.UpperLeftCorner.X; }

    int m_controlCount = 0;
    CSprite* m_sprite = nullptr;
    std::string m_caption;
    bool m_hasCaption = false;
    int m_frame = 0;
    int m_selectedFrame = 0;
    bool m_current = false;
    std::unique_ptr<CScrollBar> m_scrollBar;
    vantry::core::rect<short> m_area;
    std::vector<CButton*> m_controls;
    int m_scroll = 0;
    int m_minScroll = 0;

private:
    void UpdateRect();
};

class CTabControl : public CButton
{
public:
    using ChangeCallback = std::function<void(CTabControl*, int index)>;

    CTabControl(int x, int y, CSprite* sprite, int frame);
    ~CTabControl() override;

    void Update() override;
    void Draw(int alpha) override;

    // Takes the tab; its index.
    int AddTab(CTab* tab);
    // The replaced tab goes back to the caller; an index outside the tabs changes nothing.
    void SetTab(int index, CTab* tab);
    bool RemoveTab(CTab* tab);
    // An index outside the tabs selects tab 0; nothing without tabs.
    void SetCurrentTab(int index);
    int GetCurrentTab() const { return m_current; }
    int GetTabCount() const { return int(m_tabs.size()); }
    CTab* GetTab(int index) const;
    void SetFrame(int frame);
    void SetSprite(CSprite* sprite);
    vantry::core::rect<short> GetContentRect() const;
    vantry::core::rect<short> GetContentRectNoMargins() const;
    vantry::core::rect<short> GetContentRectXMargins() const;
    vantry::core::rect<short> GetContentRectYMargins() const;

    int m_currentControlCount = 0;
    std::vector<CButton*> m_currentControls;
    CSprite* m_sprite = nullptr;
    int m_frame = 0;
    std::vector<CTab*> m_tabs;
    int m_current = 0;
    int m_savedFrame = 0;
    ChangeCallback m_onChange;
    int m_tabSpacing = 5;
    int m_verticalMargin = 0;
    int m_horizontalMargin = 0;
    int m_firstTabX = 0;
    int m_contentOffsetY = 0;
    int m_contentOffsetX = 0;

private:
    void PlaceTab(int index);
    void GiveScrollBar(CTab* tab, const vantry::core::rect<short>& area);
    vantry::core::rect<short> Content(bool xMargins, bool yMargins) const;
    void UpdateRect();
};
