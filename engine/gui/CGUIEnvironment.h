// CGUIEnvironment: the GUI environment and, at the same time, the root element of its tree
// (type 23, over the whole render target, a tab group). Environment and root share one count.
// The game adds no element and sends it no input: every frame draws an empty tree, so the
// element, font and widget operations have no caller in the game.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/gui/IGUIElement.h"
#include "engine/gui/IGUIEnvironment.h"

#include <vector>

namespace vantry {
namespace gui {

class CGUIFont;

class IGUIStaticText;

// Except for UserReceiver, the raw pointers kept here are counted references that the destructor
// gives back. Hovered has one exception, the root, which is stored uncounted.
class CGUIEnvironment : public IGUIEnvironment, public IGUIElement
{
public:
    // Nesting of GUI file elements deeper than this is not created.
    static const u32 MaxFileNesting = 64;

    // Grabs the driver and the operator if they are given. A null driver leaves the root with an
    // empty rectangle.
    CGUIEnvironment(const intrusive_ptr<io::IFileSystem>& fs, video::IVideoDriver* driver,
                    IOSOperator* op);
    ~CGUIEnvironment() override;

    // Meant to run once per frame: besides drawing, it adapts the root to the render target and
    // lets a due tool tip appear.
    void drawAll() override;
    // False means that the focus did not move: a handler refused by returning true, or the element
    // had the focus already. Null or the root clears the focus.
    bool setFocus(IGUIElement* element) override;
    // The caller gets no reference of its own and must grab the element to keep it past an event
    // or a tree change.
    IGUIElement* getFocus() const override { return Focus; }
    // True if nothing has the focus afterwards, including when nothing had it before; false if the
    // focused element refused to lose it.
    bool removeFocus(IGUIElement* element) override;
    // With null this is true exactly when nothing is focused. It is false for the root, since
    // setFocus stores null in its place.
    bool hasFocus(IGUIElement* element) const override { return element == Focus; }
    video::IVideoDriver* getVideoDriver() const override { return Driver; }
    const intrusive_ptr<io::IFileSystem>& getFileSystem() const override { return FileSystem; }
    IOSOperator* getOSOperator() const override { return Operator; }
    // Empties the tree but keeps the skin, fonts, sprite banks and factories, so new elements can
    // be added straight away.
    void clear() override;
    // Handles mouse and key input only; other event types return false without reaching an
    // element.
    bool postEventFromUser(const SEvent& event) override;
    // The receiver is stored without a reference, so it must outlive the environment or be
    // replaced by null before it goes.
    void setUserEventReceiver(IEventReceiver* receiver) override { UserReceiver = receiver; }
    IGUISkin* getSkin() const override { return CurrentSkin; }
    // Takes its own reference, so the caller still has to drop the one it holds. Null is allowed
    // and leaves the environment without a skin, and therefore without new tool tips.
    void setSkin(IGUISkin* skin) override;
    IGUISkin* createSkin(EGUI_SKIN_TYPE type) override;
    // A null start means the root, and the start element itself is compared too.
    IGUIElement* getElementById(s32 id, IGUIElement* start = nullptr) override;
    IGUIElement* getElementByName(const char* name, IGUIElement* start = nullptr) override;
    IGUIFont* getFont(const char* filename) override;
    // TrueType fonts are not supported: both getters give null whatever they are asked for, so
    // callers need another font to fall back on.
    IGUIFont* getTTFont(const char*, u32) override { return nullptr; }
    IGUIFont* getTTFont(io::IReadFile*, u32) override { return nullptr; }
    // The remove functions report success because no TrueType font can be loaded, so none is left
    // behind.
    bool removeTTFont(const char*, u32) override { return true; }
    bool removeTTFont(io::IReadFile*, u32) override { return true; }
    bool removeTTFontFace(const char*) override { return true; }
    bool removeTTFontFace(io::IReadFile*) override { return true; }
    IGUIFont* getBuiltInFont() const override;
    IGUISpriteBank* getSpriteBank(const char* filename) override;
    IGUISpriteBank* addEmptySpriteBank(const char* name) override;
    IGUIElement* getRootGUIElement() override { return this; }

    // C++ takes default arguments from the static type of the pointer, so the defaults of these
    // add functions must match those of IGUIEnvironment, or the same call would mean different
    // things through the two types.
    IGUIButton* addButton(const core::rect<int>& rectangle, IGUIElement* parent = nullptr,
                          s32 id = -1, const wchar_t* text = nullptr,
                          const wchar_t* tooltiptext = nullptr) override;
    IGUIWindow* addWindow(const core::rect<int>& rectangle, bool modal = false,
                          const wchar_t* text = nullptr, IGUIElement* parent = nullptr,
                          s32 id = -1) override;
    IGUIElement* addModalScreen(IGUIElement* parent) override;
    IGUIWindow* addMessageBox(const wchar_t* caption, const wchar_t* text = nullptr,
                              bool modal = true, s32 flags = 1, IGUIElement* parent = nullptr,
                              s32 id = -1) override;
    IGUIScrollBar* addScrollBar(bool horizontal, const core::rect<int>& rectangle,
                                IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUIImage* addImage(const intrusive_ptr<video::ITexture>& image, core::position2d<int> pos,
                        bool useAlphaChannel = true, IGUIElement* parent = nullptr, s32 id = -1,
                        const wchar_t* text = nullptr) override;
    IGUIImage* addImage(const core::rect<int>& rectangle, IGUIElement* parent = nullptr,
                        s32 id = -1, const wchar_t* text = nullptr) override;
    IGUICheckBox* addCheckBox(bool checked, const core::rect<int>& rectangle,
                              IGUIElement* parent = nullptr, s32 id = -1,
                              const wchar_t* text = nullptr) override;
    IGUIListBox* addListBox(const core::rect<int>& rectangle, IGUIElement* parent = nullptr,
                            s32 id = -1, bool drawBackground = false) override;
    IGUIMeshViewer* addMeshViewer(const core::rect<int>& rectangle, IGUIElement* parent = nullptr,
                                  s32 id = -1, const wchar_t* text = nullptr) override;
    IGUIFileOpenDialog* addFileOpenDialog(const wchar_t* title = nullptr, bool modal = true,
                                          IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUIColorSelectDialog* addColorSelectDialog(const wchar_t* title = nullptr, bool modal = true,
                                                IGUIElement* parent = nullptr,
                                                s32 id = -1) override;
    IGUIStaticText* addStaticText(const wchar_t* text, const core::rect<int>& rectangle,
                                  bool border = false, bool wordWrap = true,
                                  IGUIElement* parent = nullptr, s32 id = -1,
                                  bool fillBackground = false) override;
    IGUIEditBox* addEditBox(const wchar_t* text, const core::rect<int>& rectangle,
                            bool border = true, IGUIElement* parent = nullptr,
                            s32 id = -1) override;
    IGUISpinBox* addSpinBox(const wchar_t* text, const core::rect<int>& rectangle,
                            IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUIInOutFader* addInOutFader(const core::rect<int>* rectangle = nullptr,
                                  IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUITabControl* addTabControl(const core::rect<int>& rectangle, IGUIElement* parent = nullptr,
                                  bool fillbackground = false, bool border = true,
                                  s32 id = -1) override;
    IGUITab* addTab(const core::rect<int>& rectangle, IGUIElement* parent = nullptr,
                    s32 id = -1) override;
    IGUIContextMenu* addContextMenu(const core::rect<int>& rectangle,
                                    IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUIContextMenu* addMenu(IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUIToolBar* addToolBar(IGUIElement* parent = nullptr, s32 id = -1) override;
    IGUIComboBox* addComboBox(const core::rect<int>& rectangle, IGUIElement* parent = nullptr,
                              s32 id = -1) override;
    IGUITable* addTable(const core::rect<int>& rectangle, IGUIElement* parent = nullptr,
                        s32 id = -1, bool drawBackground = false) override;

    IGUIElementFactory* getDefaultGUIElementFactory() const override;
    void registerGUIElementFactory(IGUIElementFactory* factoryToAdd) override;
    u32 getRegisteredGUIElementFactoryCount() const override { return u32(Factories.size()); }
    IGUIElementFactory* getGUIElementFactory(u32 index) const override;
    IGUIElement* addGUIElement(const char* elementName, IGUIElement* parent = nullptr) override;

    bool saveGUI(const char* filename, IGUIElement* start = nullptr) override;
    bool saveGUI(io::IWriteFile* file, IGUIElement* start = nullptr) override;
    bool loadGUI(const char* filename, IGUIElement* parent = nullptr) override;
    bool loadGUI(io::IReadFile* file, IGUIElement* parent = nullptr) override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeGUIElement(io::IXMLWriter* writer, IGUIElement* node) override;
    void readGUIElement(io::IXMLReader* reader, IGUIElement* node) override;

    // The root element's overrides.
    bool onEvent(const SEvent& event) override;
    // Creates the tool tip when it is due, then passes the time on to the children if the root is
    // visible.
    void OnPostRender(u32 time) override;

    // Tab navigation from the focus.
    IGUIElement* getNextElement(bool reverse = false, bool group = false);
    // The tool tip shown now, or null.
    IGUIStaticText* getToolTip() const { return ToolTip; }
    // Not purely a time stamp: hover changes in quick succession move it on by 500 instead of
    // setting it to the current time.
    u32 getToolTipLastTime() const { return ToolTipLastTime; }

private:
    // The font reference is released by hand in the destructor. Copying an entry does not change
    // the count, so code that erases or duplicates one must drop or grab the font itself.
    struct SFont
    {
        core::stringc Name;
        IGUIFont* Font = nullptr;
    };
    // Follows the same rule as SFont: the entry does not count its bank by itself.
    struct SSpriteBank
    {
        core::stringc Name;
        IGUISpriteBank* Bank = nullptr;
    };

    // Sends the left and hovered events, so handlers run inside this call and Hovered may have
    // changed again by the time it returns.
    void updateHoveredElement(core::position2d<int> mousePos);
    // Called by the constructor before the skin is created.
    void loadBuiltInFont();
    // Drops a font that failed to load, with the sprite bank it registered for itself.
    void dropFailedFont(CGUIFont* font);
    // The depth separates this from the public form with two parameters and is the level that
    // MaxFileNesting limits.
    void readGUIElement(io::IXMLReader* reader, IGUIElement* node, u32 depth);
    // Zero in both directions when there is no driver or render target.
    core::dimension2d<int> screenSize() const;
    // The parent an add operation uses: the given one or the root.
    IGUIElement* parentOrRoot(IGUIElement* parent) { return parent ? parent : this; }

    // Start of the current hover delay; a tip is due once the timer is ToolTipLaunchTime past it.
    u32 ToolTipLastTime = 0;
    u32 ToolTipLaunchTime = 1000;
    // Holds a reference beside the one of the tree, so hiding the tip takes both remove and drop.
    // While it is not null, no second tip is made.
    IGUIStaticText* ToolTip = nullptr;
    // Each entry owns one reference, dropped in the destructor.
    std::vector<IGUIElementFactory*> Factories;
    std::vector<SFont> Fonts;
    std::vector<SSpriteBank> Banks;
    // May be null; drawAll then skips the size check.
    video::IVideoDriver* Driver = nullptr;
    // The element under the mouse at the last mouse event, or null. Any code that replaces it must
    // drop the old one unless it is the root.
    IGUIElement* Hovered = nullptr;
    // Counted whenever it is not null, with no exception to watch for, because the root is never
    // stored here.
    IGUIElement* Focus = nullptr;
    // Updated by each mouse event, also while the hovered element stays the same, so a tip appears
    // at the latest mouse position and not where the element was entered.
    core::position2d<int> LastHoveredMousePos = core::position2d<int>(0, 0);
    // May be null after setSkin(nullptr), so users of it have to check.
    IGUISkin* CurrentSkin = nullptr;
    // Reset by hand at the end of the destructor, after the children are gone, instead of being
    // left to the order of the members.
    intrusive_ptr<io::IFileSystem> FileSystem;
    // Not counted and not touched by the destructor; null means that events reaching the root are
    // not taken.
    IEventReceiver* UserReceiver = nullptr;
    IOSOperator* Operator = nullptr;
};

} // namespace gui
} // namespace vantry
