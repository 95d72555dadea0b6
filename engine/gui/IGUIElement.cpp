/*
 * Keeps a tree of GUI elements and the rectangles that follow from it. DesiredRect holds what was
 * asked for, RelativeRect is that after the size limits, and AbsoluteRect with its clipping
 * rectangle is the place on screen, worked out from the parent downwards. Drawing walks Children
 * front to back and hit testing back to front, so the last child is topmost in both. Events go the
 * other way, up through Parent. Adding or removing a child moves one reference and recomputes no
 * rectangle, so an element given a new parent needs updateAbsolutePosition before its screen place
 * is right.
 */
#include "engine/gui/IGUIElement.h"

#include "engine/core/SEvent.h"
#include "engine/gui/GUIMath.h"
#include "engine/io/IAttributes.h"

#include <algorithm>
#include <vector>

namespace vantry {
namespace gui {

// Entries stand at the value of their alignment: deserializeAttributes casts the index it gets
// back straight to the enum. The closing null marks the end, as the table is passed without a
// length.
const char* const GUIAlignmentNames[] = {"upperLeft", "lowerRight", "center", "scale", nullptr};

// getTypeName indexes this table with the element's type, so the order must follow the enum.
const char* const GUIElementTypeNames[] = {
    "button",  "checkBox", "comboBox",  "contextMenu", "menu",       "editBox",
    "fileOpenDialog", "colorSelectDialog", "inOutFader", "image",   "listBox",
    "meshViewer", "messageBox", "modalScreen", "scrollBar", "spinBox", "staticText",
    "tab",     "tabControl", "table",   "toolBar",     "window",     nullptr};

namespace {

// Moves one edge coordinate by its alignment after the parent's size changed by delta.
s32 alignEdge(EGUI_ALIGNMENT alignment, s32 edge, s32 delta, f32 parentSize, f32 scale)
{
    // For a parent grown from 100 to 130 pixels, delta is 30: a right edge at 90 goes to 120 with
    // lower-right alignment and to 105 with centre. Scale ignores the old edge: a fraction of 0.25
    // in a parent 200 wide gives 50.
    switch (alignment) {
    case EGUIA_LOWERRIGHT:
        return edge + delta;
    case EGUIA_CENTER:
        return edge + delta / 2;
    case EGUIA_SCALE:
        return truncToInt(parentSize * scale);
    default:
        return edge;
    }
}

// Share of the parent's size at which an edge lies: 50 in a parent of 200 gives 0.25. alignEdge
// multiplies it back.
f32 fraction(s32 coordinate, s32 size)
{
    return f32(coordinate) / f32(size);
}

} // namespace

IGUIElement::IGUIElement(EGUI_ELEMENT_TYPE type, IGUIEnvironment* environment, IGUIElement* parent,
                         s32 id, const core::rect<int>& rectangle)
    : RelativeRect(rectangle), AbsoluteRect(rectangle), AbsoluteClippingRect(rectangle),
      DesiredRect(rectangle), LastParentRect(0, 0, 0, 0), ScaleRect(0.f, 0.f, 0.f, 0.f), ID(id),
      Environment(environment), Type(type)
{
    // Sets Parent and takes the parent's reference. The tests below read the member rather than
    // the argument, because addChild is virtual and is what makes the link.
    if (parent)
        parent->addChild(this);
    if (Parent) {
        // Remembering the parent's present size makes the first update see no growth, so the edges
        // stay as given.
        LastParentRect = Parent->getAbsolutePosition();
        AbsoluteRect += Parent->getAbsolutePosition().UpperLeftCorner;
        AbsoluteClippingRect = AbsoluteRect;
        AbsoluteClippingRect.clipAgainst(Parent->AbsoluteClippingRect);
    }
}

IGUIElement::~IGUIElement()
{
    for (IGUIElement* child : Children) {
        // The link is cut before the reference goes, since a child held elsewhere outlives this
        // element and must not point back at it.
        child->Parent = nullptr;
        child->drop();
    }
}

bool IGUIElement::onEvent(const SEvent& event)
{
    // Overrides call this for events they leave alone, so an event climbs until some ancestor
    // returns true or the top is reached.
    return Parent ? Parent->onEvent(event) : false;
}

bool IGUIElement::sendGUIEvent(EGUI_EVENT_TYPE kind, IGUIElement* other)
{
    if (!Parent)
        return false;
    SEvent e;
    e.EventType = EET_GUI_EVENT;
    e.GUIEvent.Caller = this;
    e.GUIEvent.Element = other;
    e.GUIEvent.EventType = kind;
    // The parent's handler may remove this element: it stays alive until the call returns.
    grab();
    // The answer is kept in a local because drop may destroy this element.
    const bool taken = Parent->onEvent(e);
    drop();
    return taken;
}

// Recomputes this element and then its whole subtree. Each edge is shifted by the parent's growth
// since the last call, the size limits are applied, and the result is offset to the screen and
// clipped.
void IGUIElement::updateAbsolutePosition()
{
    core::rect<int> parentAbsolute(0, 0, 0, 0);
    const core::rect<int>* clipSource = nullptr;
    if (Parent) {
        parentAbsolute = Parent->AbsoluteRect;
        if (NoClip) {
            IGUIElement* top = Parent;
            // An element that is not clipped by its parent is still cut to the topmost ancestor's
            // clipping rectangle.
            while (top->Parent)
                top = top->Parent;
            clipSource = &top->AbsoluteClippingRect;
        } else {
            clipSource = &Parent->AbsoluteClippingRect;
        }
    }

    const s32 dx = parentAbsolute.getWidth() - LastParentRect.getWidth();
    const s32 dy = parentAbsolute.getHeight() - LastParentRect.getHeight();
    const f32 fw = (AlignLeft == EGUIA_SCALE || AlignRight == EGUIA_SCALE)
                       ? f32(parentAbsolute.getWidth())
                       : 0.f;
    const f32 fh = (AlignTop == EGUIA_SCALE || AlignBottom == EGUIA_SCALE)
                       ? f32(parentAbsolute.getHeight())
                       : 0.f;

    DesiredRect.UpperLeftCorner.X =
        alignEdge(AlignLeft, DesiredRect.UpperLeftCorner.X, dx, fw, ScaleRect.UpperLeftCorner.X);
    DesiredRect.LowerRightCorner.X =
        alignEdge(AlignRight, DesiredRect.LowerRightCorner.X, dx, fw, ScaleRect.LowerRightCorner.X);
    DesiredRect.UpperLeftCorner.Y =
        alignEdge(AlignTop, DesiredRect.UpperLeftCorner.Y, dy, fh, ScaleRect.UpperLeftCorner.Y);
    DesiredRect.LowerRightCorner.Y = alignEdge(AlignBottom, DesiredRect.LowerRightCorner.Y, dy, fh,
                                               ScaleRect.LowerRightCorner.Y);

    // Limits are measured on the desired size and change only RelativeRect, moving the right or
    // bottom edge. DesiredRect keeps the request, so a 300 wide element limited to 200 gets its
    // 300 back once the limit is lifted. A maximum of 0 means no limit.
    const s32 w = DesiredRect.getWidth();
    const s32 h = DesiredRect.getHeight();
    RelativeRect = DesiredRect;
    if (w < MinSize.Width)
        RelativeRect.LowerRightCorner.X = RelativeRect.UpperLeftCorner.X + MinSize.Width;
    if (h < MinSize.Height)
        RelativeRect.LowerRightCorner.Y = RelativeRect.UpperLeftCorner.Y + MinSize.Height;
    if (MaxSize.Width != 0 && w > MaxSize.Width)
        RelativeRect.LowerRightCorner.X = RelativeRect.UpperLeftCorner.X + MaxSize.Width;
    if (MaxSize.Height != 0 && h > MaxSize.Height)
        RelativeRect.LowerRightCorner.Y = RelativeRect.UpperLeftCorner.Y + MaxSize.Height;
    RelativeRect.repair();

    AbsoluteRect = RelativeRect + parentAbsolute.UpperLeftCorner;
    AbsoluteClippingRect = AbsoluteRect;
    if (!IgnoreAllClipping && clipSource)
        AbsoluteClippingRect.clipAgainst(*clipSource);

    // Stored so that a second call with an unchanged parent finds a growth of zero; otherwise the
    // same shift would be added again.
    LastParentRect = parentAbsolute;

    // Children come last because they read the AbsoluteRect and clipping rectangle just set.
    for (IGUIElement* child : Children)
        child->updateAbsolutePosition();
}

bool IGUIElement::isPointInside(const core::position2d<int>& point) const
{
    // Tests the clipped rectangle, so a part cut away by an ancestor does not catch the pointer.
    return AbsoluteClippingRect.isPointInside(point);
}

void IGUIElement::addChild(IGUIElement* child)
{
    if (!child)
        return;
    // Grabbed before it leaves its old parent, whose reference may be the last one.
    child->grab();
    child->remove();
    // Taken as the size the child already fits, so joining a parent of another size does not shift
    // its aligned edges.
    child->LastParentRect = AbsoluteRect;
    child->Parent = this;
    Children.push_back(child);
}

// Gives up the parent's reference, which may destroy the child, so the child is not touched after
// drop. An element that is not a direct child is ignored.
void IGUIElement::removeChild(IGUIElement* child)
{
    for (auto it = Children.begin(); it != Children.end(); ++it) {
        if (*it == child) {
            child->Parent = nullptr;
            Children.erase(it);
            child->drop();
            return;
        }
    }
}

// May destroy this element when the parent held the last reference; callers that go on using it
// must hold their own.
void IGUIElement::remove()
{
    if (Parent)
        Parent->removeChild(this);
}

void IGUIElement::draw()
{
    if (!IsVisible)
        return;
    // A child may raise events while it draws (a scroll bar's tray steps), and their handlers
    // may remove children: the walk goes over held copies and skips children that left.
    std::vector<IGUIElement*> children(Children.begin(), Children.end());
    // All are grabbed before the first one draws, because that one's handlers may remove any of
    // the later ones.
    for (IGUIElement* child : children)
        child->grab();
    for (IGUIElement* child : children)
        if (child->Parent == this)
            child->draw();
    for (IGUIElement* child : children)
        child->drop();
}

void IGUIElement::OnPostRender(u32 timeMs)
{
    if (!IsVisible)
        return;
    for (IGUIElement* child : Children)
        child->OnPostRender(timeMs);
}

void IGUIElement::move(core::position2d<int> absoluteMovement)
{
    // Starts from DesiredRect rather than RelativeRect, so a size cut by the limits does not
    // become the requested size.
    setRelativePosition(DesiredRect + absoluteMovement);
}

void IGUIElement::setText(const wchar_t* text)
{
    Text = text ? text : L"";
}

void IGUIElement::setToolTipText(const wchar_t* text)
{
    ToolTipText = text ? text : L"";
}

void IGUIElement::setName(const char* name)
{
    Name = name ? name : "";
}

bool IGUIElement::bringToFront(IGUIElement* element)
{
    for (auto it = Children.begin(); it != Children.end(); ++it) {
        if (*it == element) {
            // Relinks the list node to the end, the topmost place, without touching reference
            // counts.
            Children.splice(Children.end(), Children, it);
            return true;
        }
    }
    return false;
}

// Looks below this element only; its own ID is not tested. A child is checked before its
// descendants and those before the next sibling, so with duplicate IDs the first in that order
// wins, and bringToFront can change which one that is.
IGUIElement* IGUIElement::getElementFromId(s32 id, bool searchChildren) const
{
    for (IGUIElement* child : Children) {
        if (child->getID() == id)
            return child;
        if (searchChildren) {
            if (IGUIElement* e = child->getElementFromId(id, true))
                return e;
        }
    }
    return nullptr;
}

const char* IGUIElement::getTypeName() const
{
    return (Type >= 0 && Type < EGUIET_COUNT) ? GUIElementTypeNames[Type] : nullptr;
}

void IGUIElement::setRelativePosition(const core::rect<int>& r)
{
    // Scaled edges need new fractions first: the update below rebuilds them from ScaleRect and
    // would otherwise put back the old position.
    if (Parent) {
        const core::rect<int>& p = Parent->AbsoluteRect;
        const s32 w = p.getWidth();
        const s32 h = p.getHeight();
        if (AlignLeft == EGUIA_SCALE)
            ScaleRect.UpperLeftCorner.X = fraction(r.UpperLeftCorner.X, w);
        if (AlignRight == EGUIA_SCALE)
            ScaleRect.LowerRightCorner.X = fraction(r.LowerRightCorner.X, w);
        if (AlignTop == EGUIA_SCALE)
            ScaleRect.UpperLeftCorner.Y = fraction(r.UpperLeftCorner.Y, h);
        if (AlignBottom == EGUIA_SCALE)
            ScaleRect.LowerRightCorner.Y = fraction(r.LowerRightCorner.Y, h);
    }
    DesiredRect = r;
    updateAbsolutePosition();
}

// Finds the topmost visible element under the point. Children are asked before this element and
// regardless of its own bounds, so an unclipped child that sticks out is still found. A hidden
// element hides its subtree, while a disabled one is still returned.
IGUIElement* IGUIElement::getElementFromPoint(const core::position2d<int>& point)
{
    if (!IsVisible)
        return nullptr;
    for (auto it = Children.rbegin(); it != Children.rend(); ++it) {
        if (IGUIElement* e = (*it)->getElementFromPoint(point))
            return e;
    }
    return isPointInside(point) ? this : nullptr;
}

void IGUIElement::setAlignment(EGUI_ALIGNMENT left, EGUI_ALIGNMENT right, EGUI_ALIGNMENT top,
                               EGUI_ALIGNMENT bottom)
{
    AlignLeft = left;
    AlignRight = right;
    AlignTop = top;
    AlignBottom = bottom;
    // Fractions are taken from the current edges, so switching to scale keeps the element in place
    // at the next update; ScaleRect starts as zeros, which would pull the edges to 0.
    if (Parent) {
        const core::rect<int>& p = Parent->AbsoluteRect;
        const s32 w = p.getWidth();
        const s32 h = p.getHeight();
        if (AlignLeft == EGUIA_SCALE)
            ScaleRect.UpperLeftCorner.X = fraction(DesiredRect.UpperLeftCorner.X, w);
        if (AlignRight == EGUIA_SCALE)
            ScaleRect.LowerRightCorner.X = fraction(DesiredRect.LowerRightCorner.X, w);
        if (AlignTop == EGUIA_SCALE)
            ScaleRect.UpperLeftCorner.Y = fraction(DesiredRect.UpperLeftCorner.Y, h);
        if (AlignBottom == EGUIA_SCALE)
            ScaleRect.LowerRightCorner.Y = fraction(DesiredRect.LowerRightCorner.Y, h);
    }
}

void IGUIElement::setMaxSize(core::dimension2d<int> size)
{
    MaxSize = size;
    updateAbsolutePosition();
}

void IGUIElement::setMinSize(core::dimension2d<int> size)
{
    MinSize = size;
    // At least 1 each way, so that the update widens an empty or inverted request to one pixel.
    if (MinSize.Width < 1)
        MinSize.Width = 1;
    if (MinSize.Height < 1)
        MinSize.Height = 1;
    updateAbsolutePosition();
}

// Starts with the element itself, so a tab group is its own answer. Null when no ancestor is a
// group.
IGUIElement* IGUIElement::getTabGroup()
{
    IGUIElement* e = this;
    while (e && !e->isTabGroup())
        e = e->Parent;
    return e;
}

void IGUIElement::setTabOrder(s32 index)
{
    if (index >= 0) {
        TabOrder = index;
        return;
    }
    // Reset first, so that its own old place does not count as the highest: beside a neighbour at
    // 2, an element formerly at 9 gets 3, not 10.
    TabOrder = 0;
    IGUIElement* root = nullptr;
    if (!IsTabGroup) {
        root = getTabGroup();
    } else {
        // Groups are numbered across the whole tree, other elements within their own group.
        root = this;
        while (root->Parent)
            root = root->Parent;
    }
    if (root) {
        IGUIElement* first = nullptr;
        IGUIElement* closest = nullptr;
        // A reverse search from -1 leaves the highest order in use in first; orders 0, 1 and 4
        // give 5. Hidden elements count too, so they keep their places. With nothing found the
        // order stays 0.
        if (root->getNextElement(-1, true, IsTabGroup, first, closest, true) || first) {
            if (first)
                TabOrder = saturateToInt(s64(first->getTabOrder()) + 1);
        }
    }
}

// Returns true on an exact neighbour, left in closest. Otherwise closest ends as the nearest order
// beyond startOrder and first as the far end to wrap round to. With orders 1, 3 and 7, going
// forward from 3 wants 4, finds none, and leaves closest at 7 and first at 1. Both pointers must
// start as null, since the recursion carries them from branch to branch.
bool IGUIElement::getNextElement(s32 startOrder, bool reverse, bool group, IGUIElement*& first,
                                 IGUIElement*& closest, bool includeInvisible) const
{
    // Orders come from files too: the neighbour of the int range's ends is formed in 64 bits.
    s64 wanted = s64(startOrder) + (reverse ? -1 : 1);
    if (wanted == -2)
        wanted = 1073741824;

    for (IGUIElement* c : Children) {
        // Skips the whole branch: nothing inside a hidden element is reached, nor inside a nested
        // group when single elements are sought.
        if ((!c->isVisible() && !includeInvisible) || (!group && c->isTabGroup()))
            continue;
        if (c->isTabStop() && c->isTabGroup() == group) {
            const s32 o = c->getTabOrder();
            if (o == wanted) {
                closest = c;
                return true;
            }
            if (!closest) {
                if (reverse ? o < startOrder : o > startOrder)
                    closest = c;
            } else {
                const s32 co = closest->getTabOrder();
                if (reverse ? (startOrder > o && o > co) : (startOrder < o && o < co))
                    closest = c;
            }
            if (!first || (reverse ? first->getTabOrder() < o : first->getTabOrder() > o))
                first = c;
        }
        if (c->getNextElement(startOrder, reverse, group, first, closest, includeInvisible))
            return true;
    }
    return false;
}

void IGUIElement::serializeAttributes(io::IAttributes* out,
                                      io::SAttributeReadWriteOptions*) const
{
    out->addInt("Id", ID, false);
    out->addString("Name", Name.c_str(), false);
    // getText is virtual, and an override may return null.
    const wchar_t* caption = getText();
    out->addString("Caption", caption ? caption : L"", false);
    // The requested rectangle is saved, not the limited one, so loading it again does not fix the
    // limits into it.
    out->addRect("Rect", DesiredRect, false);
    out->addPosition2d("MinSize", core::position2d<int>(MinSize.Width, MinSize.Height), false);
    out->addPosition2d("MaxSize", core::position2d<int>(MaxSize.Width, MaxSize.Height), false);
    out->addBool("NoClip", NoClip, false);
    out->addBool("IgnoreAllClipping", IgnoreAllClipping, false);
    out->addEnum("LeftAlign", AlignLeft, GUIAlignmentNames, false);
    out->addEnum("RightAlign", AlignRight, GUIAlignmentNames, false);
    out->addEnum("TopAlign", AlignTop, GUIAlignmentNames, false);
    out->addEnum("BottomAlign", AlignBottom, GUIAlignmentNames, false);
    out->addBool("Visible", IsVisible, false);
    out->addBool("Enabled", IsEnabled, false);
    out->addBool("TabStop", IsTabStop, false);
    out->addBool("TabGroup", IsTabGroup, false);
    out->addInt("TabOrder", TabOrder, false);
}

void IGUIElement::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    setID(in->getInt("Id"));
    setName(in->getString("Name").c_str());
    setText(in->getStringW("Caption").c_str());
    setVisible(in->getBool("Visible"));
    setEnabled(in->getBool("Enabled"));
    IsTabStop = in->getBool("TabStop");
    IsTabGroup = in->getBool("TabGroup");
    // Assigned directly: setTabOrder would turn a negative value into a search for a free place.
    TabOrder = in->getInt("TabOrder");

    // Sizes and rectangles from files are bounded, so that the sums the tree and the widgets
    // form of them stay inside int.
    const core::position2d<int> maxSize = in->getPosition2d("MaxSize");
    MaxSize = core::dimension2d<int>(boundedSize(maxSize.X), boundedSize(maxSize.Y));
    updateAbsolutePosition();
    const core::position2d<int> minSize = in->getPosition2d("MinSize");
    MinSize = core::dimension2d<int>(std::max(1, boundedSize(minSize.X)),
                                     std::max(1, boundedSize(minSize.Y)));
    updateAbsolutePosition();

    NoClip = in->getBool("NoClip");
    IgnoreAllClipping = in->getBool("IgnoreAllClipping");
    // Alignment must be set before the rectangle, because setRelativePosition takes fractions only
    // for edges already marked as scaled. Its update also applies the clipping flags read above.
    setAlignment(EGUI_ALIGNMENT(in->getEnum("LeftAlign", GUIAlignmentNames)),
                 EGUI_ALIGNMENT(in->getEnum("RightAlign", GUIAlignmentNames)),
                 EGUI_ALIGNMENT(in->getEnum("TopAlign", GUIAlignmentNames)),
                 EGUI_ALIGNMENT(in->getEnum("BottomAlign", GUIAlignmentNames)));
    setRelativePosition(boundedRect(in->getRect("Rect")));
}

} // namespace gui
} // namespace vantry
