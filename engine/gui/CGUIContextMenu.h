// CGUIContextMenu: the pop-up menu, and CGUIMenu, the menu bar that lays the same items out
// in a row along the top of its parent. A menu holds one reference on each item's sub-menu
// and on the font it last laid out with. A menu that allows focus removes itself from its
// parent when it loses the focus (it holds itself while it does). Main thread only.
#pragma once

#include "engine/gui/IGUIContextMenu.h"

#include <vector>

namespace vantry {
namespace gui {

class IGUIFont;

class CGUIContextMenu : public IGUIContextMenu
{
public:
    CGUIContextMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                    const core::rect<int>& rectangle, bool getFocus = true,
                    bool allowFocus = true);
    ~CGUIContextMenu() override;

    u32 getItemCount() const override { return u32(Items.size()); }
    u32 addItem(const wchar_t* text, s32 commandId = -1, bool enabled = true,
                bool hasSubMenu = false, bool checked = false) override;
    void addSeparator() override;
    const wchar_t* getItemText(u32 idx) const override;
    void setItemText(u32 idx, const wchar_t* text) override;
    bool isItemEnabled(u32 idx) const override;
    void setItemEnabled(u32 idx, bool enabled) override;
    void setItemChecked(u32 idx, bool checked) override;
    bool isItemChecked(u32 idx) const override;
    void removeItem(u32 idx) override;
    void removeAllItems() override;
    s32 getSelectedItem() const override { return HighLighted; }
    s32 getItemCommandId(u32 idx) const override;
    void setItemCommandId(u32 idx, s32 id) override;
    IGUIContextMenu* getSubMenu(u32 idx) const override;

    bool onEvent(const SEvent& event) override;
    void draw() override;
    void setVisible(bool visible) override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    struct SItem
    {
        core::stringw Text;
        bool IsSeparator = false;
        bool Enabled = true;
        bool Checked = false;
        core::dimension2d<int> Dim = core::dimension2d<int>(0, 0);
        s32 PosY = 0;
        CGUIContextMenu* SubMenu = nullptr;
        s32 CommandId = -1;
    };

    virtual void setSubMenu(u32 index, CGUIContextMenu* menu);
    virtual void recalculateSize();
    // True when an item here or in an open sub-menu lies under p.
    virtual bool highlight(const core::position2d<int>& p, bool canOpenSubMenu);
    // 0: nothing chosen; 1: an item was chosen and reported; 2: the item cannot be chosen.
    virtual u32 sendClick(const core::position2d<int>& p);
    virtual core::rect<int> getHRect(const SItem& item, const core::rect<int>& absolute) const;
    virtual core::rect<int> getRect(const SItem& item, const core::rect<int>& absolute) const;

    void setEventParent(IGUIElement* parent);
    bool hasOpenSubMenu() const;
    void closeAllSubMenus();
    const core::position2d<int>& getPosition() const { return Pos; }

protected:
    // The skin's menu font, or null without a skin.
    IGUIFont* menuFont() const;
    // Takes the font's reference and lays out again when the skin's menu font changed.
    void followFont();
    bool passOn(const SEvent& event);

    s32 HighLighted = -1;
    std::vector<SItem> Items;
    core::position2d<int> Pos = core::position2d<int>(0, 0);
    u32 ChangeTime = 0;
    IGUIElement* EventParent = nullptr;
    bool AllowFocus = true;
    IGUIFont* LastFont = nullptr;
};

class CGUIMenu : public CGUIContextMenu
{
public:
    CGUIMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
             const core::rect<int>& rectangle);

    bool onEvent(const SEvent& event) override;
    void updateAbsolutePosition() override;
    void draw() override;
    void recalculateSize() override;
    core::rect<int> getHRect(const SItem& item, const core::rect<int>& absolute) const override;
    core::rect<int> getRect(const SItem& item, const core::rect<int>& absolute) const override;
};

} // namespace gui
} // namespace vantry
