// The environment's element factories and add operations.
#include "engine/gui/CGUIEnvironment.h"
#include "engine/gui/CGUIButton.h"
#include "engine/gui/CGUICheckBox.h"
#include "engine/gui/CGUIColorSelectDialog.h"
#include "engine/gui/CGUIComboBox.h"
#include "engine/gui/CGUIContextMenu.h"
#include "engine/gui/CGUIEditBox.h"
#include "engine/gui/CGUIFileOpenDialog.h"
#include "engine/gui/CGUIImage.h"
#include "engine/gui/CGUIInOutFader.h"
#include "engine/gui/CGUIListBox.h"
#include "engine/gui/CGUIMeshViewer.h"
#include "engine/gui/CGUIMessageBox.h"
#include "engine/gui/CGUIModalScreen.h"
#include "engine/gui/CGUIScrollBar.h"
#include "engine/gui/CGUISpinBox.h"
#include "engine/gui/CGUIStaticText.h"
#include "engine/gui/CGUITabControl.h"
#include "engine/gui/CGUITable.h"
#include "engine/gui/CGUIToolBar.h"
#include "engine/gui/CGUIWindow.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/gui/IGUIElementFactory.h"
#include "engine/gui/IGUIFontBitmap.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace gui {

namespace {

// The add operations hand the new element to its parent and keep no reference.
template <class T>
T* handOver(T* element)
{
    // The constructor's reference is given up here, so the returned pointer is good for as long as
    // the parent keeps the element. A caller that stores it for longer has to grab it, as keepPart
    // in the file dialog does.
    element->drop();
    return element;
}

} // namespace

// The default factory is the one registered first; before any registration the result is null.
IGUIElementFactory* CGUIEnvironment::getDefaultGUIElementFactory() const
{
    return getGUIElementFactory(0);
}

void CGUIEnvironment::registerGUIElementFactory(IGUIElementFactory* factoryToAdd)
{
    if (!factoryToAdd)
        return;
    // The list holds its own reference, so the caller may drop the factory after registering it.
    // Duplicates are not filtered: a factory registered twice is grabbed twice and asked twice.
    factoryToAdd->grab();
    Factories.push_back(factoryToAdd);
}

IGUIElementFactory* CGUIEnvironment::getGUIElementFactory(u32 index) const
{
    // The index is unsigned, so this one comparison covers every invalid value: -1 arrives as a
    // huge number and gives null as well.
    return index < Factories.size() ? Factories[index] : nullptr;
}

// Asks the factories in order of registration and returns the first element one of them makes, so
// when two factories know the same type name the earlier one wins. Null means that none of them
// made one, which readGUIElement reports as an unknown type.
IGUIElement* CGUIEnvironment::addGUIElement(const char* elementName, IGUIElement* parent)
{
    parent = parentOrRoot(parent);
    for (IGUIElementFactory* f : Factories)
        if (IGUIElement* e = f->addGUIElement(elementName, parent))
            return e;
    return nullptr;
}

IGUIStaticText* CGUIEnvironment::addStaticText(const wchar_t* text,
                                               const core::rect<int>& rectangle, bool border,
                                               bool wordWrap, IGUIElement* parent, s32 id,
                                               bool fillBackground)
{
    CGUIStaticText* t = new CGUIStaticText(text, border, this, parentOrRoot(parent), id,
                                           rectangle, fillBackground);
    // Word wrapping is not a constructor argument, so it has to be set separately while the
    // element is still at hand as its concrete type.
    t->setWordWrap(wordWrap);
    return handOver(t);
}

IGUIButton* CGUIEnvironment::addButton(const core::rect<int>& rectangle, IGUIElement* parent,
                                       s32 id, const wchar_t* text, const wchar_t* tooltiptext)
{
    CGUIButton* b = new CGUIButton(this, parentOrRoot(parent), id, rectangle, false);
    // A null text or tooltip is skipped and leaves what the constructor set, while an empty string
    // is still passed on. The other add operations with an optional text follow the same rule.
    if (text)
        b->setText(text);
    if (tooltiptext)
        b->setToolTipText(tooltiptext);
    return handOver(b);
}

// A modal window is not a direct child of the given parent: a modal screen is put between them and
// becomes the window's parent. The screen therefore has to exist before the window is constructed,
// and the window's rectangle is relative to the screen.
IGUIWindow* CGUIEnvironment::addWindow(const core::rect<int>& rectangle, bool modal,
                                       const wchar_t* text, IGUIElement* parent, s32 id)
{
    parent = parentOrRoot(parent);
    if (modal)
        parent = addModalScreen(parent);
    CGUIWindow* w = new CGUIWindow(this, parent, id, rectangle);
    if (text)
        w->setText(text);
    return handOver(w);
}

// Also used by the window, message box and dialog operations, which pass a parent they have
// already resolved. The screen is handed over like other elements, so the pointer those operations
// build on is held by the parent and not by them.
IGUIElement* CGUIEnvironment::addModalScreen(IGUIElement* parent)
{
    return handOver(new CGUIModalScreen(this, parentOrRoot(parent), -1));
}

IGUIWindow* CGUIEnvironment::addMessageBox(const wchar_t* caption, const wchar_t* text,
                                           bool modal, s32 flags, IGUIElement* parent, s32 id)
{
    // The box takes its size from the skin, so without a skin none is made and the caller gets
    // null.
    if (!CurrentSkin)
        return nullptr;
    parent = parentOrRoot(parent);
    const s32 w = CurrentSkin->getSize(EGDS_MESSAGE_BOX_WIDTH);
    const s32 h = CurrentSkin->getSize(EGDS_MESSAGE_BOX_HEIGHT);
    // The size is taken from the requested parent before a modal screen can replace it, so that
    // the box is centred in the element the caller named.
    const s32 pw = parent->getAbsolutePosition().getWidth();
    const s32 ph = parent->getAbsolutePosition().getHeight();
    if (modal)
        parent = addModalScreen(parent);
    // Centres the box: in a parent of 800 by 600, a box of 300 by 120 gets the rectangle (250,
    // 240) to (550, 360). The far edges are the near edges plus the size, so rounding an odd
    // difference never changes the box's size. A parent smaller than the box gives negative near
    // edges, and the box sticks out on both sides.
    const core::rect<int> r((pw - w) / 2, (ph - h) / 2, (pw - w) / 2 + w, (ph - h) / 2 + h);
    return handOver(new CGUIMessageBox(this, caption, text, flags, parent, id, r));
}

IGUIScrollBar* CGUIEnvironment::addScrollBar(bool horizontal, const core::rect<int>& rectangle,
                                             IGUIElement* parent, s32 id)
{
    return handOver(
        new CGUIScrollBar(horizontal, this, parentOrRoot(parent), id, rectangle, false));
}

IGUIImage* CGUIEnvironment::addImage(const intrusive_ptr<video::ITexture>& image,
                                     core::position2d<int> pos, bool useAlphaChannel,
                                     IGUIElement* parent, s32 id, const wchar_t* text)
{
    // Without a texture the element is still made, with an empty rectangle at pos. With one, it
    // takes the texture's size: 64 by 32 at (10, 20) reaches to (74, 52).
    core::dimension2d<int> size(0, 0);
    if (image)
        size = core::dimension2d<int>(image->getWidth(), image->getHeight());
    CGUIImage* img = new CGUIImage(this, parentOrRoot(parent), id, core::rect<int>(pos, size));
    if (text)
        img->setText(text);
    // Passing false does not switch alpha off explicitly; it leaves the constructor's setting
    // alone.
    if (useAlphaChannel)
        img->setUseAlphaChannel(true);
    if (image)
        img->setImage(image);
    return handOver(img);
}

// This overload sets no texture; the rectangle fixes the size, and the caller assigns an image to
// the returned element.
IGUIImage* CGUIEnvironment::addImage(const core::rect<int>& rectangle, IGUIElement* parent, s32 id,
                                     const wchar_t* text)
{
    CGUIImage* img = new CGUIImage(this, parentOrRoot(parent), id, rectangle);
    if (text)
        img->setText(text);
    return handOver(img);
}

IGUICheckBox* CGUIEnvironment::addCheckBox(bool checked, const core::rect<int>& rectangle,
                                           IGUIElement* parent, s32 id, const wchar_t* text)
{
    CGUICheckBox* c = new CGUICheckBox(checked, this, parentOrRoot(parent), id, rectangle);
    if (text)
        c->setText(text);
    return handOver(c);
}

IGUIListBox* CGUIEnvironment::addListBox(const core::rect<int>& rectangle, IGUIElement* parent,
                                         s32 id, bool drawBackground)
{
    CGUIListBox* b =
        new CGUIListBox(this, parentOrRoot(parent), id, rectangle, true, drawBackground, false);
    // The icons come from the skin's sprite bank if it has one. With no skin, or a skin without a
    // bank, the built-in font's bank is used instead; if that is missing too, the list box is left
    // without a bank from here.
    if (CurrentSkin && CurrentSkin->getSpriteBank()) {
        b->setSpriteBank(CurrentSkin->getSpriteBank());
    } else if (IGUIFont* font = getBuiltInFont()) {
        // Only a bitmap font has a sprite bank, and the cast below is valid only after this check.
        if (font->getType() == EGFT_BITMAP)
            b->setSpriteBank(static_cast<IGUIFontBitmap*>(font)->getSpriteBank());
    }
    return handOver(b);
}

IGUIMeshViewer* CGUIEnvironment::addMeshViewer(const core::rect<int>& rectangle,
                                               IGUIElement* parent, s32 id, const wchar_t* text)
{
    CGUIMeshViewer* v = new CGUIMeshViewer(this, parentOrRoot(parent), id, rectangle);
    if (text)
        v->setText(text);
    return handOver(v);
}

// No rectangle is passed because the dialog centres itself in the parent it is given. For a modal
// dialog that is the modal screen, unlike addMessageBox, which measures the original parent.
IGUIFileOpenDialog* CGUIEnvironment::addFileOpenDialog(const wchar_t* title, bool modal,
                                                       IGUIElement* parent, s32 id)
{
    parent = parentOrRoot(parent);
    if (modal)
        parent = addModalScreen(parent);
    return handOver(new CGUIFileOpenDialog(title, this, parent, id));
}

IGUIColorSelectDialog* CGUIEnvironment::addColorSelectDialog(const wchar_t* title, bool modal,
                                                             IGUIElement* parent, s32 id)
{
    parent = parentOrRoot(parent);
    // The screen has to be made first, since the dialog receives its parent in the constructor and
    // is not moved to another one afterwards.
    if (modal)
        parent = addModalScreen(parent);
    return handOver(new CGUIColorSelectDialog(title, this, parent, id));
}

IGUIEditBox* CGUIEnvironment::addEditBox(const wchar_t* text, const core::rect<int>& rectangle,
                                         bool border, IGUIElement* parent, s32 id)
{
    return handOver(new CGUIEditBox(text, border, this, parentOrRoot(parent), id, rectangle));
}

IGUISpinBox* CGUIEnvironment::addSpinBox(const wchar_t* text, const core::rect<int>& rectangle,
                                         IGUIElement* parent, s32 id)
{
    return handOver(new CGUISpinBox(text, this, parentOrRoot(parent), id, rectangle));
}

IGUIInOutFader* CGUIEnvironment::addInOutFader(const core::rect<int>* rectangle,
                                               IGUIElement* parent, s32 id)
{
    // A null rectangle means the whole screen, at its size at the time of this call. A given
    // rectangle is copied, so the caller's need not outlive the call.
    core::rect<int> r(0, 0, 0, 0);
    if (rectangle) {
        r = *rectangle;
    } else {
        const core::dimension2d<int> s = screenSize();
        r = core::rect<int>(0, 0, s.Width, s.Height);
    }
    return handOver(new CGUIInOutFader(this, parentOrRoot(parent), id, r));
}

IGUITabControl* CGUIEnvironment::addTabControl(const core::rect<int>& rectangle,
                                               IGUIElement* parent, bool fillbackground,
                                               bool border, s32 id)
{
    return handOver(new CGUITabControl(this, parentOrRoot(parent), rectangle, fillbackground,
                                       border, id));
}

IGUITab* CGUIEnvironment::addTab(const core::rect<int>& rectangle, IGUIElement* parent, s32 id)
{
    return handOver(new CGUITab(-1, this, parentOrRoot(parent), rectangle, id));
}

IGUIContextMenu* CGUIEnvironment::addContextMenu(const core::rect<int>& rectangle,
                                                 IGUIElement* parent, s32 id)
{
    return handOver(
        new CGUIContextMenu(this, parentOrRoot(parent), id, rectangle, true, true));
}

IGUIContextMenu* CGUIEnvironment::addMenu(IGUIElement* parent, s32 id)
{
    parent = parentOrRoot(parent);
    // The new rectangle is relative to the parent, so it starts at (0, 0) and takes over just the
    // width and height: a parent at (100, 50) to (740, 530) gives (0, 0) to (640, 480).
    const core::rect<int>& a = parent->getAbsolutePosition();
    return handOver(new CGUIMenu(this, parent, id, core::rect<int>(0, 0, a.getWidth(), a.getHeight())));
}

IGUIToolBar* CGUIEnvironment::addToolBar(IGUIElement* parent, s32 id)
{
    return handOver(new CGUIToolBar(this, parentOrRoot(parent), id, core::rect<int>(0, 0, 10, 10)));
}

IGUIComboBox* CGUIEnvironment::addComboBox(const core::rect<int>& rectangle, IGUIElement* parent,
                                           s32 id)
{
    return handOver(new CGUIComboBox(this, parentOrRoot(parent), id, rectangle));
}

IGUITable* CGUIEnvironment::addTable(const core::rect<int>& rectangle, IGUIElement* parent,
                                     s32 id, bool drawBackground)
{
    return handOver(
        new CGUITable(this, parentOrRoot(parent), id, rectangle, true, drawBackground, false));
}

} // namespace gui
} // namespace vantry
