/*
 * Creates GUI elements from a type value or a type name. A name is first turned into a type by
 * scanning GUIElementTypeNames, then a switch on the type calls the matching add operation of the
 * environment with placeholder arguments. The index functions let a caller walk through the types
 * and their names. All name lookups rely on the table being in the order of the enum.
 */
#include "engine/gui/CDefaultGUIElementFactory.h"

#include "engine/gui/GUIWidgets.h"
#include "engine/video/ITexture.h"

#include <cstring>

namespace vantry {
namespace gui {

// Returns null for a type without a case, EGUIET_ELEMENT among them. Environment must not be null
// for a type that has one.
IGUIElement* CDefaultGUIElementFactory::addGUIElement(EGUI_ELEMENT_TYPE type, IGUIElement* parent)
{
    IGUIEnvironment* env = Environment;
    const core::rect<int> R(0, 0, 100, 100);
    switch (type) {
    case EGUIET_BUTTON:
        return env->addButton(R, parent, -1, nullptr, nullptr);
    case EGUIET_CHECK_BOX:
        return env->addCheckBox(false, R, parent, -1, nullptr);
    case EGUIET_COMBO_BOX:
        return env->addComboBox(R, parent, -1);
    case EGUIET_CONTEXT_MENU:
        return env->addContextMenu(R, parent, -1);
    case EGUIET_MENU:
        return env->addMenu(parent, -1);
    case EGUIET_EDIT_BOX:
        return env->addEditBox(nullptr, R, true, parent, -1);
    case EGUIET_FILE_OPEN_DIALOG:
        return env->addFileOpenDialog(nullptr, true, parent, -1);
    case EGUIET_COLOR_SELECT_DIALOG:
        return env->addColorSelectDialog(nullptr, true, parent, -1);
    case EGUIET_IN_OUT_FADER:
        return env->addInOutFader(nullptr, parent, -1);
    case EGUIET_IMAGE:
        return env->addImage(intrusive_ptr<video::ITexture>(), core::position2d<int>(0, 0), true,
                             parent, -1, nullptr);
    case EGUIET_LIST_BOX:
        return env->addListBox(R, parent, -1, false);
    case EGUIET_MESH_VIEWER:
        return env->addMeshViewer(R, parent, -1, nullptr);
    case EGUIET_MESSAGE_BOX:
        return env->addMessageBox(nullptr, nullptr, false, 0, parent, -1);
    case EGUIET_MODAL_SCREEN:
        return env->addModalScreen(parent);
    case EGUIET_SCROLL_BAR:
        return env->addScrollBar(false, R, parent, -1);
    case EGUIET_SPIN_BOX:
        return env->addSpinBox(L"0.0", R, parent, -1);
    case EGUIET_STATIC_TEXT:
        return env->addStaticText(nullptr, R, false, true, parent, -1, false);
    case EGUIET_TAB:
        return env->addTab(R, parent, -1);
    case EGUIET_TAB_CONTROL:
        // Here the two flags stand between parent and id, so the -1 goes last.
        return env->addTabControl(R, parent, false, true, -1);
    case EGUIET_TABLE:
        return env->addTable(R, parent, -1, false);
    case EGUIET_TOOL_BAR:
        return env->addToolBar(parent, -1);
    case EGUIET_WINDOW:
        return env->addWindow(R, false, nullptr, parent, -1);
    default:
        return nullptr;
    }
}

IGUIElement* CDefaultGUIElementFactory::addGUIElement(const char* typeName, IGUIElement* parent)
{
    // An unknown or null name arrives as EGUIET_ELEMENT, which has no case in the switch, so the
    // result is null.
    return addGUIElement(getTypeFromName(typeName), parent);
}

EGUI_ELEMENT_TYPE CDefaultGUIElementFactory::getCreateableGUIElementType(s32 idx) const
{
    // The cast folds both bounds into one test: -1 becomes 4294967295 and fails like an index from
    // EGUIET_COUNT up.
    return u32(idx) < u32(EGUIET_COUNT) ? EGUI_ELEMENT_TYPE(idx) : EGUIET_ELEMENT;
}

const char* CDefaultGUIElementFactory::getCreateableGUIElementTypeName(s32 idx) const
{
    return u32(idx) < u32(EGUIET_COUNT) ? GUIElementTypeNames[idx] : nullptr;
}

const char* CDefaultGUIElementFactory::getCreateableGUIElementTypeName(EGUI_ELEMENT_TYPE type) const
{
    // The cast picks the s32 overload; passing the type as it is would select this function again
    // and recurse without end.
    return getCreateableGUIElementTypeName(s32(type));
}

EGUI_ELEMENT_TYPE CDefaultGUIElementFactory::getTypeFromName(const char* name) const
{
    if (!name)
        return EGUIET_ELEMENT;
    // The table ends with a null pointer, and the position of a match is itself the enum value.
    for (s32 i = 0; GUIElementTypeNames[i]; ++i)
        if (std::strcmp(name, GUIElementTypeNames[i]) == 0)
            return EGUI_ELEMENT_TYPE(i);
    return EGUIET_ELEMENT;
}

} // namespace gui
} // namespace vantry
