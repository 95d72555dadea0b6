// IGUIFileOpenDialog: a dialog choosing a file of the engine's file system. It browses the
// folders under the file system's working directory (the data folder) on its own, without
// changing any process-wide directory, and reports the choice to its parent with a
// file-selected or a cancelled event before it removes itself.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIFileOpenDialog : public IGUIElement
{
public:
    IGUIFileOpenDialog(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_FILE_OPEN_DIALOG, environment, parent, id, rectangle)
    {
    }

    // The chosen file's name under the data folder ("levels/a.lvc"), empty while none is
    // chosen; valid until the choice changes or the dialog goes.
    virtual const wchar_t* getFileName() const = 0;
};

} // namespace gui
} // namespace vantry
