// The GUI's element kinds and edge alignments with their name tables. The names are the type
// names of GUI files and the factory, and the alignment attribute literals.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace gui {

enum EGUI_ELEMENT_TYPE : s32
{
    EGUIET_BUTTON = 0,
    EGUIET_CHECK_BOX,
    EGUIET_COMBO_BOX,
    EGUIET_CONTEXT_MENU,
    EGUIET_MENU,
    EGUIET_EDIT_BOX,
    EGUIET_FILE_OPEN_DIALOG,
    EGUIET_COLOR_SELECT_DIALOG,
    EGUIET_IN_OUT_FADER,
    EGUIET_IMAGE,
    EGUIET_LIST_BOX,
    EGUIET_MESH_VIEWER,
    EGUIET_MESSAGE_BOX,
    EGUIET_MODAL_SCREEN,
    EGUIET_SCROLL_BAR,
    EGUIET_SPIN_BOX,
    EGUIET_STATIC_TEXT,
    EGUIET_TAB,
    EGUIET_TAB_CONTROL,
    EGUIET_TABLE,
    EGUIET_TOOL_BAR,
    EGUIET_WINDOW,
    EGUIET_COUNT,   // 22: no name
    EGUIET_ELEMENT, // 23: the root, and "no such type"
};

// 22 names, then null.
extern const char* const GUIElementTypeNames[];

enum EGUI_ALIGNMENT : s32
{
    EGUIA_UPPERLEFT = 0,
    EGUIA_LOWERRIGHT,
    EGUIA_CENTER,
    EGUIA_SCALE,
};

extern const char* const GUIAlignmentNames[];

// The kinds of GUI event an element raises (the GUI variant of SEvent).
enum EGUI_EVENT_TYPE : s32
{
    EGET_ELEMENT_FOCUS_LOST = 0,
    EGET_ELEMENT_FOCUSED,
    EGET_ELEMENT_HOVERED,
    EGET_ELEMENT_LEFT,
    EGET_ELEMENT_CLOSED,
    EGET_BUTTON_CLICKED,
    EGET_SCROLL_BAR_CHANGED,
    EGET_CHECKBOX_CHANGED,
    EGET_LISTBOX_CHANGED,
    EGET_LISTBOX_SELECTED_AGAIN,
    EGET_FILE_SELECTED,
    EGET_FILE_CHOOSE_DIALOG_CANCELLED,
    EGET_MESSAGEBOX_YES,
    EGET_MESSAGEBOX_NO,
    EGET_MESSAGEBOX_OK,
    EGET_MESSAGEBOX_CANCEL,
    EGET_EDITBOX_ENTER,
    EGET_TAB_CHANGED,
    EGET_MENU_ITEM_SELECTED,
    EGET_COMBO_BOX_CHANGED,
    EGET_SPINBOX_CHANGED,
    EGET_TABLE_CHANGED,
    EGET_TABLE_HEADER_CHANGED,
    EGET_TABLE_SELECTED_AGAIN,
};

// Key codes the GUI tests.
enum EGUI_KEY_CODE : u32
{
    GUIKEY_BACK = 8,
    GUIKEY_TAB = 9,
    GUIKEY_RETURN = 13,
    GUIKEY_SHIFT = 16,
    GUIKEY_ESCAPE = 27,
    GUIKEY_SPACE = 32,
    GUIKEY_PRIOR = 33,
    GUIKEY_NEXT = 34,
    GUIKEY_END = 35,
    GUIKEY_HOME = 36,
    GUIKEY_LEFT = 37,
    GUIKEY_UP = 38,
    GUIKEY_RIGHT = 39,
    GUIKEY_DOWN = 40,
    GUIKEY_DELETE = 46,
    GUIKEY_KEY_A = 65,
    GUIKEY_KEY_C = 67,
    GUIKEY_KEY_N = 78,
    GUIKEY_KEY_V = 86,
    GUIKEY_KEY_X = 88,
    GUIKEY_KEY_Y = 89,
    GUIKEY_F1 = 112,
    GUIKEY_F24 = 135,
};

} // namespace gui
} // namespace vantry
