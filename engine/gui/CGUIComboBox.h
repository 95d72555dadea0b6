// CGUIComboBox: the combo box widget; its drop-down is a list box made while it is open.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/gui/IGUIComboBox.h"

#include <vector>

namespace vantry {
namespace gui {

class IGUIButton;
class IGUIListBox;
class IGUIStaticText;

// Entries and selection live here; the list box holds a copy of the texts while it is open.
class CGUIComboBox : public IGUIComboBox
{
public:
    CGUIComboBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                 const core::rect<int>& rectangle);

    u32 getItemCount() const override { return u32(Items.size()); }
    const wchar_t* getItem(u32 idx) const override;
    u32 addItem(const wchar_t* text) override;
    void removeItem(u32 idx) override;
    void clear() override;
    s32 getSelected() const override { return Selected; }
    void setSelected(s32 idx) override;
    void setTextAlignment(EGUI_ALIGNMENT horizontal, EGUI_ALIGNMENT vertical) override;
    bool onEvent(const SEvent& event) override;
    void draw() override;
    // With no selection the cast turns -1 into 4294967295, which getItem rejects, so the result is
    // null and not an empty string.
    const wchar_t* getText() const override { return getItem(u32(Selected)); }
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // Opens the drop-down if it is closed and closes it if it is open.
    void openCloseMenu();
    IGUIListBox* getListBox() const { return ListBox; }
    IGUIButton* getListButton() const { return ListButton; }
    IGUIStaticText* getSelectedText() const { return SelectedText; }

private:
    void sendSelectionChangedEvent();
    // Brings Selected back into range after a step and sends the changed event if it differs from
    // old.
    void clampAndReport(s32 old);
    static bool isInside(const IGUIElement* element, const IGUIElement* ancestor);
    // The attribute name of entry i in GUI files.
    static core::stringc itemName(u32 i);

    IGUIButton* ListButton = nullptr;
    IGUIStaticText* SelectedText = nullptr;
    // Null while the menu is closed; the menu state is read from this pointer.
    IGUIListBox* ListBox = nullptr;
    std::vector<core::stringw> Items;
    // Either -1 or an index into Items.
    s32 Selected = -1;
    bool HasFocus = false;
    // Used by draw for comparison only and not dereferenced.
    IGUIElement* LastFocus = nullptr;
    EGUI_ALIGNMENT HAlign = EGUIA_UPPERLEFT;
    EGUI_ALIGNMENT VAlign = EGUIA_CENTER;
};

} // namespace gui
} // namespace vantry
