// IGUIEnvironment: the GUI. It owns the element tree under its root element, draws it every
// frame over the scene, keeps the focused and hovered elements, shows tool tips, routes mouse
// and key input, hands the GUI events nobody took to the application's receiver, keeps the
// fonts, sprite banks, skin and element factories, and reads and writes GUI files. The add
// operations return the new element without a reference for the caller (it belongs to its
// parent; a null parent means the root). Counted; main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/position2d.h"
#include "engine/core/rect.h"
#include "engine/gui/EGUIElementTypes.h"
#include "engine/gui/IGUISkin.h"
#include "engine/io/IXMLReader.h"

namespace vantry {

class IEventReceiver;
class IOSOperator;
struct SEvent;

namespace io {
class IAttributes;
class IFileSystem;
class IReadFile;
class IWriteFile;
class IXMLWriter;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {
class ITexture;
class IVideoDriver;
} // namespace video

namespace gui {

// These interfaces appear below only as pointers. Code that calls a method on a returned element,
// or passes it on as an IGUIElement, must include that element's own header.
class IGUIButton;
class IGUICheckBox;
class IGUIColorSelectDialog;
class IGUIComboBox;
class IGUIContextMenu;
class IGUIEditBox;
class IGUIElement;
class IGUIElementFactory;
class IGUIFileOpenDialog;
class IGUIFont;
class IGUIImage;
class IGUIInOutFader;
class IGUIListBox;
class IGUIMeshViewer;
class IGUIScrollBar;
class IGUISpinBox;
class IGUISpriteBank;
class IGUIStaticText;
class IGUITab;
class IGUITabControl;
class IGUITable;
class IGUIToolBar;
class IGUIWindow;

// The base is virtual, so an implementation that also reaches IReferenceCounted virtually by
// another path still has a single count.
class IGUIEnvironment : public virtual IReferenceCounted
{
public:
    // Draws the tree (following the render target's size) and shows due tool tips.
    virtual void drawAll() = 0;
    // False when the element is already focused or a party refuses; the root takes no focus.
    virtual bool setFocus(IGUIElement* element) = 0;
    virtual IGUIElement* getFocus() const = 0;
    virtual bool removeFocus(IGUIElement* element) = 0;
    virtual bool hasFocus(IGUIElement* element) const = 0;
    virtual video::IVideoDriver* getVideoDriver() const = 0;
    // Hands out a reference to the smart pointer itself; code that needs the file system for
    // longer than the environment lives should copy it, which takes a reference.
    virtual const intrusive_ptr<io::IFileSystem>& getFileSystem() const = 0;
    virtual IOSOperator* getOSOperator() const = 0;
    // Removes every element under the root.
    virtual void clear() = 0;
    virtual bool postEventFromUser(const SEvent& event) = 0;
    // Events climb from parent to parent through IGUIElement::onEvent, so an element that returns
    // true for one keeps it from this receiver.
    virtual void setUserEventReceiver(IEventReceiver* receiver) = 0;
    virtual IGUISkin* getSkin() const = 0;
    // Takes a plain pointer, so the reference that came with createSkin is still the caller's to
    // drop.
    virtual void setSkin(IGUISkin* skin) = 0;
    // A new skin with one reference for the caller.
    virtual IGUISkin* createSkin(EGUI_SKIN_TYPE type) = 0;
    // The add operations give an id of -1 by default, so many elements can share it; only elements
    // given an id of their own can be told apart this way.
    virtual IGUIElement* getElementById(s32 id, IGUIElement* start = nullptr) = 0;
    virtual IGUIElement* getElementByName(const char* name, IGUIElement* start = nullptr) = 0;
    virtual IGUIFont* getFont(const char* filename) = 0;
    virtual IGUIFont* getTTFont(const char* filename, u32 fontsize) = 0;
    virtual IGUIFont* getTTFont(io::IReadFile* file, u32 fontsize) = 0;
    // Takes the size as well as the font, so it names one size of a face; removeTTFontFace takes
    // no size.
    virtual bool removeTTFont(const char* filename, u32 fontsize) = 0;
    virtual bool removeTTFont(io::IReadFile* file, u32 fontsize) = 0;
    virtual bool removeTTFontFace(const char* filename) = 0;
    virtual bool removeTTFontFace(io::IReadFile* file) = 0;
    virtual IGUIFont* getBuiltInFont() const = 0;
    virtual IGUISpriteBank* getSpriteBank(const char* filename) = 0;
    virtual IGUISpriteBank* addEmptySpriteBank(const char* name) = 0;
    virtual IGUIElement* getRootGUIElement() = 0;

    // As with every element, the rectangle is relative to the parent, not to the window. Parent
    // comes before id and text here, an order that several operations below do not share.
    virtual IGUIButton* addButton(const core::rect<int>& rectangle, IGUIElement* parent = nullptr,
                                  s32 id = -1, const wchar_t* text = nullptr,
                                  const wchar_t* tooltiptext = nullptr) = 0;
    // The second argument is modal, not the parent. A parent pointer passed there converts to true
    // without an error, giving a modal window under the root.
    virtual IGUIWindow* addWindow(const core::rect<int>& rectangle, bool modal = false,
                                  const wchar_t* text = nullptr, IGUIElement* parent = nullptr,
                                  s32 id = -1) = 0;
    // Parent has no default here, so a caller who wants the root must pass null explicitly.
    virtual IGUIElement* addModalScreen(IGUIElement* parent) = 0;
    // Modal unless told otherwise, the opposite of addWindow.
    virtual IGUIWindow* addMessageBox(const wchar_t* caption, const wchar_t* text = nullptr,
                                      bool modal = true, s32 flags = 1,
                                      IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual IGUIScrollBar* addScrollBar(bool horizontal, const core::rect<int>& rectangle,
                                        IGUIElement* parent = nullptr, s32 id = -1) = 0;
    // This form takes a picture and a corner position, the next one a rectangle and no picture.
    virtual IGUIImage* addImage(const intrusive_ptr<video::ITexture>& image,
                                core::position2d<int> pos, bool useAlphaChannel = true,
                                IGUIElement* parent = nullptr, s32 id = -1,
                                const wchar_t* text = nullptr) = 0;
    virtual IGUIImage* addImage(const core::rect<int>& rectangle, IGUIElement* parent = nullptr,
                                s32 id = -1, const wchar_t* text = nullptr) = 0;
    virtual IGUICheckBox* addCheckBox(bool checked, const core::rect<int>& rectangle,
                                      IGUIElement* parent = nullptr, s32 id = -1,
                                      const wchar_t* text = nullptr) = 0;
    virtual IGUIListBox* addListBox(const core::rect<int>& rectangle, IGUIElement* parent = nullptr,
                                    s32 id = -1, bool drawBackground = false) = 0;
    virtual IGUIMeshViewer* addMeshViewer(const core::rect<int>& rectangle,
                                          IGUIElement* parent = nullptr, s32 id = -1,
                                          const wchar_t* text = nullptr) = 0;
    // Takes no rectangle, and is modal by default, as is the colour dialog below.
    virtual IGUIFileOpenDialog* addFileOpenDialog(const wchar_t* title = nullptr,
                                                  bool modal = true, IGUIElement* parent = nullptr,
                                                  s32 id = -1) = 0;
    virtual IGUIColorSelectDialog* addColorSelectDialog(const wchar_t* title = nullptr,
                                                        bool modal = true,
                                                        IGUIElement* parent = nullptr,
                                                        s32 id = -1) = 0;
    // Two flags stand before the parent. A pointer given as the third argument becomes border =
    // true and the text lands under the root; addEditBox has the same trap with its one flag.
    virtual IGUIStaticText* addStaticText(const wchar_t* text, const core::rect<int>& rectangle,
                                          bool border = false, bool wordWrap = true,
                                          IGUIElement* parent = nullptr, s32 id = -1,
                                          bool fillBackground = false) = 0;
    virtual IGUIEditBox* addEditBox(const wchar_t* text, const core::rect<int>& rectangle,
                                    bool border = true, IGUIElement* parent = nullptr,
                                    s32 id = -1) = 0;
    virtual IGUISpinBox* addSpinBox(const wchar_t* text, const core::rect<int>& rectangle,
                                    IGUIElement* parent = nullptr, s32 id = -1) = 0;
    // The rectangle is a pointer, unlike in the other add operations, so that it can be left out.
    virtual IGUIInOutFader* addInOutFader(const core::rect<int>* rectangle = nullptr,
                                          IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual IGUITabControl* addTabControl(const core::rect<int>& rectangle,
                                          IGUIElement* parent = nullptr,
                                          bool fillbackground = false, bool border = true,
                                          s32 id = -1) = 0;
    virtual IGUITab* addTab(const core::rect<int>& rectangle, IGUIElement* parent = nullptr,
                            s32 id = -1) = 0;
    virtual IGUIContextMenu* addContextMenu(const core::rect<int>& rectangle,
                                            IGUIElement* parent = nullptr, s32 id = -1) = 0;
    // Menu and tool bar take no rectangle, only the parent they belong to.
    virtual IGUIContextMenu* addMenu(IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual IGUIToolBar* addToolBar(IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual IGUIComboBox* addComboBox(const core::rect<int>& rectangle,
                                      IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual IGUITable* addTable(const core::rect<int>& rectangle, IGUIElement* parent = nullptr,
                                s32 id = -1, bool drawBackground = false) = 0;

    virtual IGUIElementFactory* getDefaultGUIElementFactory() const = 0;
    // Factories are asked in the order they were registered and return null for what they cannot
    // make, so for a name that two of them know, the earlier one wins.
    virtual void registerGUIElementFactory(IGUIElementFactory* factoryToAdd) = 0;
    virtual u32 getRegisteredGUIElementFactoryCount() const = 0;
    // Indices run from 0 to getRegisteredGUIElementFactoryCount() - 1, in registration order.
    virtual IGUIElementFactory* getGUIElementFactory(u32 index) const = 0;
    // Takes a type name, the kind of string IGUIElement::getTypeName returns, not the name given
    // with setName.
    virtual IGUIElement* addGUIElement(const char* elementName, IGUIElement* parent = nullptr) = 0;

    // A null start saves the whole tree.
    virtual bool saveGUI(const char* filename, IGUIElement* start = nullptr) = 0;
    virtual bool saveGUI(io::IWriteFile* file, IGUIElement* start = nullptr) = 0;
    // Parent says where the loaded elements go; as with the add operations, null means the root.
    virtual bool loadGUI(const char* filename, IGUIElement* parent = nullptr) = 0;
    virtual bool loadGUI(io::IReadFile* file, IGUIElement* parent = nullptr) = 0;
    // Settings of the environment itself, apart from those of the elements. The pair is declared
    // here because the class does not derive from the attribute exchanging base that elements use.
    virtual void serializeAttributes(io::IAttributes* out,
                                     io::SAttributeReadWriteOptions* options = nullptr) const = 0;
    virtual void deserializeAttributes(io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options = nullptr) = 0;
    // An element's own serializeAttributes writes its settings but not its children, so the
    // nesting of the tree has to be written at this level.
    virtual void writeGUIElement(io::IXMLWriter* writer, IGUIElement* node) = 0;
    // Counterpart of writeGUIElement, working from the reader's current place in the file.
    virtual void readGUIElement(io::IXMLReader* reader, IGUIElement* node) = 0;
};

// A new environment (one reference for the caller).
IGUIEnvironment* createGUIEnvironment(const intrusive_ptr<io::IFileSystem>& fileSystem,
                                      video::IVideoDriver* driver, IOSOperator* op);

} // namespace gui
} // namespace vantry
