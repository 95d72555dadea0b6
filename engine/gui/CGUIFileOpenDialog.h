// CGUIFileOpenDialog: the file open dialog: a title bar with a close button, the folder being
// browsed, a list of its entries and the OK and Cancel buttons. Choosing a folder entry twice
// enters it (".." goes up, never above the data folder); choosing a file remembers its name.
// The folder is the dialog's own: the file system lists it on request and no working
// directory changes. Main thread only.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/gui/GUIDialogParts.h"
#include "engine/gui/IGUIFileOpenDialog.h"
#include "engine/io/IFileSystem.h"

namespace vantry {
namespace gui {

class IGUIButton;
class IGUIListBox;
class IGUIStaticText;

class CGUIFileOpenDialog : public IGUIFileOpenDialog
{
public:
    // A null title counts as empty; the dialog centres itself in its parent.
    CGUIFileOpenDialog(const wchar_t* title, IGUIEnvironment* environment, IGUIElement* parent,
                       s32 id);
    ~CGUIFileOpenDialog() override;

    const wchar_t* getFileName() const override { return FileName.c_str(); }
    bool onEvent(const SEvent& event) override;
    void draw() override;

    // The folder being browsed, under the data folder ("" for the data folder itself).
    const core::stringc& getFolder() const { return Folder; }
    IGUIListBox* getFileListBox() const { return FileBox; }
    IGUIStaticText* getPathText() const { return FileNameText; }
    IGUIButton* getOKButton() const { return OKButton; }
    IGUIButton* getCancelButton() const { return CancelButton; }
    IGUIButton* getCloseButton() const { return CloseButton; }

private:
    void fillListBox();
    // Enters the named entry of the current folder; the folder stays when it cannot be listed.
    void enterFolder(const char* name);
    void sendSelectedEvent();
    void sendCancelEvent();
    // Reports, then takes the dialog out of its parent; the dialog lives until the call ends.
    bool reportAndRemove(EGUI_EVENT_TYPE kind);

    SDialogDrag Drag;
    core::stringw FileName;
    IGUIButton* CloseButton = nullptr;
    IGUIButton* OKButton = nullptr;
    IGUIButton* CancelButton = nullptr;
    IGUIListBox* FileBox = nullptr;
    IGUIStaticText* FileNameText = nullptr;
    intrusive_ptr<io::IFileSystem> FileSystem;
    io::IFileList* FileList = nullptr;
    core::stringc Folder;
};

} // namespace gui
} // namespace vantry
