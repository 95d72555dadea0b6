/*
 * Shows a dialog for browsing folders and reports the chosen file, or a cancellation, as a GUI
 * event. Folder holds the current path, and fillListBox turns it into FileList and into list box
 * rows with the same indices; onEvent relies on that match when it looks up the selected row.
 * Selecting a row updates FileName, while selecting a folder again leads through enterFolder back
 * to fillListBox. The OK, Cancel and close buttons end in reportAndRemove, which sends the event
 * and then takes the dialog out of the element tree.
 */
#include "engine/gui/CGUIFileOpenDialog.h"

#include "engine/core/SEvent.h"
#include "engine/gui/GUIDialogParts.h"
#include "engine/gui/GUIText.h"
#include "engine/gui/IGUIButton.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIListBox.h"
#include "engine/gui/IGUIStaticText.h"

#include <cstring>

namespace vantry {
namespace gui {

namespace {

const s32 DialogWidth = 350;
const s32 DialogHeight = 250;

// Prepares a child that the dialog keeps a pointer to. As a sub-element it is left out of saved
// GUI files, and the grab is needed because the add operations return no reference of their own;
// the destructor drops it. Null is passed through, so a part may be missing.
template <class T>
T* keepPart(T* element, EGUI_ALIGNMENT left, EGUI_ALIGNMENT right, EGUI_ALIGNMENT top,
            EGUI_ALIGNMENT bottom)
{
    if (!element)
        return nullptr;
    element->setSubElement(true);
    element->setAlignment(left, right, top, bottom);
    element->grab();
    return element;
}

} // namespace

CGUIFileOpenDialog::CGUIFileOpenDialog(const wchar_t* title, IGUIEnvironment* environment,
                                       IGUIElement* parent, s32 id)
    : IGUIFileOpenDialog(environment, parent, id,
                         dialogRectangleCentredIn(parent, DialogWidth, DialogHeight))
{
    setText(title);
    // The parts are placed from the right edge: with a width of 350 the buttons span 270 to 340,
    // and the list box spans 10 to 260.
    const s32 w = RelativeRect.getWidth();
    CloseButton = addDialogCloseButton(this);
    OKButton = addDialogButton(this, core::rect<int>(w - 80, 30, w - 10, 50), EGDT_MSG_BOX_OK,
                               L"OK");
    CancelButton = addDialogButton(this, core::rect<int>(w - 80, 55, w - 10, 75),
                                   EGDT_MSG_BOX_CANCEL, L"Cancel");
    if (Environment) {
        // The near edges follow the upper left corner and the far ones the lower right, so the
        // list box grows with the dialog in both directions. The path text below keeps its height
        // and grows only in width.
        FileBox = keepPart(
            Environment->addListBox(core::rect<int>(10, 55, w - 90, 230), this, -1, true),
            EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
        FileNameText = keepPart(Environment->addStaticText(nullptr,
                                                           core::rect<int>(10, 30, w - 90, 50),
                                                           true, false, this, -1, false),
                                EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT,
                                EGUIA_UPPERLEFT);
        FileSystem = Environment->getFileSystem();
    }
    setTabGroup(true);
    // Has to come last: fillListBox does nothing until both the list box and the file system are
    // set.
    fillListBox();
}

CGUIFileOpenDialog::~CGUIFileOpenDialog()
{
    for (IGUIElement* part : std::initializer_list<IGUIElement*>{
             CloseButton, OKButton, CancelButton, FileBox, FileNameText})
        if (part)
            part->drop();
    if (FileList)
        FileList->drop();
}

void CGUIFileOpenDialog::fillListBox()
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    // The skin is needed for the row icons. Leaving before anything is released keeps the old list
    // and the old rows together.
    if (!skin || !FileSystem || !FileBox)
        return;
    if (FileList)
        FileList->drop();
    FileBox->clear();
    FileList = FileSystem->createFileList(Folder.c_str());
    // Adds one row for each entry in the same order, since the event handler uses the row number
    // as the index into FileList. If the folder could not be listed, the box stays empty.
    for (u32 i = 0; FileList && i < FileList->getFileCount(); ++i)
        FileBox->addItem(latin1ToWide(FileList->getFileName(i)).c_str(),
                         s32(skin->getIcon(FileList->isDirectory(i) ? EGDI_DIRECTORY : EGDI_FILE)));
    if (FileNameText)
        FileNameText->setText(Folder.empty() ? L"." : latin1ToWide(Folder.c_str()).c_str());
}

// Changes Folder but not the rows, so the caller has to run fillListBox afterwards. From "a/b",
// ".." leads to "a", then to the empty path, and stays there. Entering "maps" from "a" gives
// "a/maps", and from the top just "maps". Empty names, "." and names containing a slash or
// backslash are ignored.
void CGUIFileOpenDialog::enterFolder(const char* name)
{
    if (!name)
        return;
    core::stringc next;
    if (std::strcmp(name, "..") == 0) {
        // Up one folder; the data folder is the top.
        const std::size_t slash = Folder.find_last_of('/');
        next = slash == core::stringc::npos ? core::stringc() : Folder.substr(0, slash);
    } else if (*name && std::strcmp(name, ".") != 0 && !std::strpbrk(name, "/\\")) {
        next = Folder.empty() ? core::stringc(name) : Folder + "/" + name;
    } else {
        return;
    }
    // A folder the file system cannot list is not entered.
    if (io::IFileList* probe = FileSystem->createFileList(next.c_str())) {
        // The list was made only to see whether the folder can be read; fillListBox creates its
        // own from Folder.
        probe->drop();
        Folder = next;
    }
}

void CGUIFileOpenDialog::sendSelectedEvent()
{
    sendGUIEvent(EGUI_EVENT_FILE_SELECTED);
}

void CGUIFileOpenDialog::sendCancelEvent()
{
    sendGUIEvent(EGUI_EVENT_FILE_DIALOG_CANCELLED);
}

bool CGUIFileOpenDialog::reportAndRemove(EGUI_EVENT_TYPE kind)
{
    // Removing the dialog, or a handler of the event, may release the last other reference, so
    // this one keeps it alive until the end. The event goes out before the removal, while the
    // dialog is still in the tree, and no member may be touched after the drop.
    grab();
    if (kind == EGUI_EVENT_FILE_SELECTED)
        sendSelectedEvent();
    else
        sendCancelEvent();
    remove();
    drop();
    return true;
}

bool CGUIFileOpenDialog::onEvent(const SEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::onEvent(event);
    if (event.EventType == EET_GUI_EVENT) {
        const IGUIElement* caller = event.GUIEvent.Caller;
        const s32 s = FileBox ? FileBox->getSelected() : -1;
        switch (event.GUIEvent.EventType) {
        case EGUI_EVENT_FOCUS_LOST:
            // Ends a drag when focus goes elsewhere, so the dialog does not keep following the
            // mouse.
            Drag.Dragging = false;
            break;
        case EGUI_EVENT_BUTTON_CLICKED:
            // The caller is tested for null first because a missing button is null too and would
            // otherwise compare equal.
            if (caller && (caller == CloseButton || caller == CancelButton))
                return reportAndRemove(EGUI_EVENT_FILE_DIALOG_CANCELLED);
            // With no file chosen, OK does not close the dialog and the event goes on to the base
            // class.
            if (caller && caller == OKButton && !FileName.empty())
                return reportAndRemove(EGUI_EVENT_FILE_SELECTED);
            break;
        case EGUI_EVENT_LISTBOX_CHANGED:
            if (FileList && FileSystem) {
                const char* full =
                    FileList->isDirectory(u32(s)) ? nullptr : FileList->getFullFileName(u32(s));
                FileName = latin1ToWide(full);
            }
            break;
        case EGUI_EVENT_LISTBOX_SELECTED_AGAIN:
            if (FileList && FileSystem) {
                if (FileList->isDirectory(u32(s))) {
                    // The name belongs to FileList, which fillListBox drops, so the folder has to
                    // be entered first; enterFolder copies what it needs.
                    enterFolder(FileList->getFileName(u32(s)));
                    fillListBox();
                    // The previous choice belonged to the folder just left, and clearing it keeps
                    // OK from reporting it.
                    FileName.clear();
                    break;
                }
                FileName = latin1ToWide(FileList->getFullFileName(u32(s)));
                // Selecting a file again stores its path and consumes the event, but the dialog
                // stays open until a button is pressed.
                return true;
            }
            break;
        default:
            break;
        }
        return IGUIElement::onEvent(event);
    }
    if (event.EventType == EET_MOUSE_INPUT_EVENT) {
        // The wheel scrolls the list box even when the pointer is over another part of the dialog.
        if (event.MouseInput.Event == EMIE_MOUSE_WHEEL)
            return FileBox ? FileBox->onEvent(event) : false;
        if (Drag.onMouse(this, event)) {
            if (event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN && Environment)
                Environment->setFocus(this);
            return true;
        }
    }
    return IGUIElement::onEvent(event);
}

void CGUIFileOpenDialog::draw()
{
    if (!IsVisible || !Environment || !Environment->getSkin())
        return;
    // The frame is drawn first so that the child elements appear on top of it.
    drawDialogFrame(this, Text.c_str());
    IGUIElement::draw();
}

} // namespace gui
} // namespace vantry
