// IGUIElement: the base of every GUI element. An element sits in a tree (one parent, an ordered
// list of children it holds one reference on each), keeps the rectangle it asks for relative to
// its parent and derives from it its screen and clipping rectangles; each edge follows a change
// of the parent's size by its alignment. It draws its children, passes events it does not take
// to its parent, finds the topmost element under a point, takes part in tab navigation and
// writes and reads its settings as an attribute set. Counted (the count lives in the attribute
// exchanging base); main thread only.
#pragma once

#include "engine/core/IEventReceiver.h"
#include "engine/core/SAllocator.h"
#include "engine/core/position2d.h"
#include "engine/core/rect.h"
#include "engine/gui/EGUIElementTypes.h"
#include "engine/io/IAttributeExchangingObject.h"

#include <list>

namespace vantry {
namespace gui {

class IGUIEnvironment;

class IGUIElement : public virtual io::IAttributeExchangingObject, public IEventReceiver
{
public:
    using ChildList = std::list<IGUIElement*>;

    IGUIElement(EGUI_ELEMENT_TYPE type, IGUIEnvironment* environment, IGUIElement* parent,
                s32 id, const core::rect<int>& rectangle);
    ~IGUIElement() override;
    IGUIElement(const IGUIElement&) = delete;
    IGUIElement& operator=(const IGUIElement&) = delete;

    // Passes the event to the parent; false without one.
    bool onEvent(const SEvent& event) override;
    virtual void updateAbsolutePosition();
    virtual bool isPointInside(const core::position2d<int>& point) const;
    virtual void addChild(IGUIElement* child);
    virtual void removeChild(IGUIElement* child);
    virtual void remove();
    virtual void draw();
    virtual void OnPostRender(u32 timeMs);
    virtual void move(core::position2d<int> absoluteMovement);
    virtual bool isVisible() const { return IsVisible; }
    virtual void setVisible(bool visible) { IsVisible = visible; }
    virtual bool isSubElement() const { return IsSubElement; }
    virtual void setSubElement(bool subElement) { IsSubElement = subElement; }
    virtual bool isEnabled() const { return IsEnabled; }
    virtual void setEnabled(bool enabled) { IsEnabled = enabled; }
    // A null text counts as empty.
    virtual void setText(const wchar_t* text);
    virtual const wchar_t* getText() const { return Text.c_str(); }
    virtual void setToolTipText(const wchar_t* text);
    virtual const core::stringw& getToolTipText() const { return ToolTipText; }
    virtual s32 getID() const { return ID; }
    virtual void setID(s32 id) { ID = id; }
    virtual const char* getName() const { return Name.c_str(); }
    virtual void setName(const char* name);
    virtual bool bringToFront(IGUIElement* element);
    virtual const ChildList& getChildren() const { return Children; }
    virtual IGUIElement* getElementFromId(s32 id, bool searchChildren = false) const;
    // Null for a type without a name (the root).
    virtual const char* getTypeName() const;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    void setRelativePosition(const core::rect<int>& r);
    IGUIElement* getElementFromPoint(const core::position2d<int>& point);

    IGUIElement* getParent() const { return Parent; }
    const core::rect<int>& getRelativePosition() const { return RelativeRect; }
    const core::rect<int>& getAbsolutePosition() const { return AbsoluteRect; }
    const core::rect<int>& getAbsoluteClippingRect() const { return AbsoluteClippingRect; }
    EGUI_ELEMENT_TYPE getType() const { return Type; }
    IGUIEnvironment* getEnvironment() const { return Environment; }
    void setNotClipped(bool noClip) { NoClip = noClip; }
    bool isNotClipped() const { return NoClip; }
    void setIgnoreAllClipping(bool ignore) { IgnoreAllClipping = ignore; }
    bool isIgnoringAllClipping() const { return IgnoreAllClipping; }
    void setTabStop(bool enable) { IsTabStop = enable; }
    bool isTabStop() const { return IsTabStop; }
    void setTabGroup(bool isGroup) { IsTabGroup = isGroup; }
    bool isTabGroup() const { return IsTabGroup; }
    s32 getTabOrder() const { return TabOrder; }
    // A negative index takes the next free place in the element's tab group.
    void setTabOrder(s32 index);
    IGUIElement* getTabGroup();
    void setAlignment(EGUI_ALIGNMENT left, EGUI_ALIGNMENT right, EGUI_ALIGNMENT top,
                      EGUI_ALIGNMENT bottom);
    void setMaxSize(core::dimension2d<int> size);
    void setMinSize(core::dimension2d<int> size);
    core::dimension2d<int> getMinSize() const { return MinSize; }
    core::dimension2d<int> getMaxSize() const { return MaxSize; }
    // Depth-first search of the next tab stop after (or before, reverse) startOrder.
    bool getNextElement(s32 startOrder, bool reverse, bool group, IGUIElement*& first,
                        IGUIElement*& closest, bool includeInvisible = false) const;

protected:
    // Detaches without asking the parent (used by the tree operations).
    void setParentNoCheck(IGUIElement* parent) { Parent = parent; }
    // Sends a GUI event of this kind from this element to the parent, if any, holding this
    // element while the parent handles it.
    bool sendGUIEvent(EGUI_EVENT_TYPE kind, IGUIElement* other = nullptr);

    ChildList Children;
    core::stringc Name;
    IGUIElement* Parent = nullptr;
    core::rect<int> RelativeRect;
    core::rect<int> AbsoluteRect;
    core::rect<int> AbsoluteClippingRect;
    core::rect<int> DesiredRect;
    core::rect<int> LastParentRect;
    core::rect<float> ScaleRect;
    core::dimension2d<int> MaxSize = core::dimension2d<int>(0, 0);
    core::dimension2d<int> MinSize = core::dimension2d<int>(1, 1);
    bool IsVisible = true;
    bool IsEnabled = true;
    bool IsSubElement = false;
    bool NoClip = false;
    bool IgnoreAllClipping = false;
    core::stringw Text;
    core::stringw ToolTipText;
    s32 ID = 0;
    bool IsTabStop = false;
    s32 TabOrder = -1;
    bool IsTabGroup = false;
    EGUI_ALIGNMENT AlignLeft = EGUIA_UPPERLEFT;
    EGUI_ALIGNMENT AlignRight = EGUIA_UPPERLEFT;
    EGUI_ALIGNMENT AlignTop = EGUIA_UPPERLEFT;
    EGUI_ALIGNMENT AlignBottom = EGUIA_UPPERLEFT;
    IGUIEnvironment* Environment = nullptr;
    EGUI_ELEMENT_TYPE Type = EGUIET_ELEMENT;
};

} // namespace gui
} // namespace vantry
