// The element base: rectangles, alignment, clipping, tree operations, tab order and the
// attribute exchange.
#include "GUITestKit.h"

#include "engine/io/CAttributes.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::gui;
using vantry::test::CLoggingElement;

namespace {

typedef core::rect<int> R;

// Works without an environment: the root is a member with no parent, and the rectangles used by
// the tests are relative to its 200 x 100 area.
class ElementTest : public ::testing::Test
{
protected:
    ElementTest() : Root(nullptr, nullptr, "root", R(0, 0, 200, 100), nullptr) {}
    CLoggingElement* add(IGUIElement* parent, const char* name, const R& r)
    {
        CLoggingElement* e = new CLoggingElement(nullptr, parent, name, r, nullptr);
        // The parent holds the child, so dropping here makes it the only owner. The returned
        // pointer is good for as long as the element stays in a tree.
        e->drop();
        return e;
    }
    CLoggingElement Root;
};

TEST_F(ElementTest, ChildIsPlacedAndClippedByItsParent)
{
    IGUIElement* a = add(&Root, "a", R(10, 10, 110, 60));
    IGUIElement* b = add(a, "b", R(50, 20, 200, 100));
    // The parent's corner is added to each edge: 10 + 50 = 60, 10 + 20 = 30, 10 + 200 = 210. The
    // clipping rectangle is then cut back to the parent's 110 and 60.
    EXPECT_EQ(R(60, 30, 210, 110), b->getAbsolutePosition());
    EXPECT_EQ(R(60, 30, 110, 60), b->getAbsoluteClippingRect());
    // Edges of the clipping rectangle are inside.
    EXPECT_TRUE(b->isPointInside(core::position2d<int>(110, 60)));
    EXPECT_FALSE(b->isPointInside(core::position2d<int>(111, 60)));
}

TEST_F(ElementTest, AlignmentMovesEdgesWhenTheParentResizes)
{
    // When the parent grows by 11, the lower right alignment moves the left edge by all of it and
    // the centre by half, 11 / 2 = 5. Scaling keeps the share, 20 of 200 becoming 30 of 300, and
    // an unknown value leaves the edge in place.
    struct Case
    {
        EGUI_ALIGNMENT align;
        int grow;
        int expectedLeft;
    } cases[] = {
        {EGUIA_UPPERLEFT, 11, 20},  {EGUIA_LOWERRIGHT, 11, 31}, {EGUIA_CENTER, 11, 25},
        {EGUIA_CENTER, -11, 15},    {EGUIA_SCALE, 100, 30},     {EGUI_ALIGNMENT(-1), 11, 20},
    };
    for (const Case& c : cases) {
        CLoggingElement root(nullptr, nullptr, "r", R(0, 0, 200, 100), nullptr);
        IGUIElement* e = add(&root, "e", R(20, 10, 150, 50));
        // Only the alignment of the left edge varies. The right edge follows the parent's in each
        // case, which is why it is expected at 150 plus the growth throughout.
        e->setAlignment(c.align, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
        root.setRelativePosition(R(0, 0, 200 + c.grow, 100));
        EXPECT_EQ(c.expectedLeft, e->getRelativePosition().UpperLeftCorner.X)
            << "alignment " << c.align << " grow " << c.grow;
        EXPECT_EQ(150 + c.grow, e->getRelativePosition().LowerRightCorner.X);
    }
}

TEST_F(ElementTest, SizeLimitsAndCornerRepair)
{
    IGUIElement* e = add(&Root, "e", R(10, 10, 10, 40));
    e->updateAbsolutePosition();
    EXPECT_EQ(R(10, 10, 11, 40), e->getRelativePosition()); // minimum width 1
    e->setRelativePosition(R(50, 10, 20, 40));
    // A negative width is below the minimum: the right edge lands one past the left.
    EXPECT_EQ(R(50, 10, 51, 40), e->getRelativePosition());
    // A maximum of 0 means no limit in that direction, so the width is cut to 5 while the height
    // of 30 stays.
    e->setMaxSize(core::dimension2d<int>(5, 0));
    e->setRelativePosition(R(0, 0, 100, 30));
    EXPECT_EQ(R(0, 0, 5, 30), e->getRelativePosition());
    // A minimum takes effect at once (the desired width comes back without the maximum, the
    // height grows to the minimum); zero stands for the smallest minimum, 1.
    e->setMaxSize(core::dimension2d<int>(0, 0));
    e->setMinSize(core::dimension2d<int>(20, 50));
    EXPECT_EQ(R(0, 0, 100, 50), e->getRelativePosition());
    e->setMinSize(core::dimension2d<int>(0, -3));
    EXPECT_EQ(core::dimension2d<int>(1, 1), e->getMinSize());
    e->setRelativePosition(R(0, 0, 0, 0));
    EXPECT_EQ(R(0, 0, 1, 1), e->getRelativePosition());
}

TEST_F(ElementTest, ClippingFlags)
{
    IGUIElement* small = add(&Root, "small", R(10, 10, 30, 30));
    IGUIElement* free = add(small, "free", R(-5, -5, 100, 100));
    EXPECT_FALSE(free->isNotClipped());
    free->setNotClipped(true);
    EXPECT_TRUE(free->isNotClipped());
    free->updateAbsolutePosition();
    // Placed at 5 to 110, the element ignores its small parent but is still cut by the root, whose
    // bottom is at 100. Only ignoring all clipping lets it pass the root as well.
    EXPECT_EQ(R(5, 5, 110, 100), free->getAbsoluteClippingRect());
    free->setIgnoreAllClipping(true);
    free->setRelativePosition(R(-50, -50, 500, 500));
    EXPECT_EQ(R(-40, -40, 510, 510), free->getAbsoluteClippingRect());
}

TEST_F(ElementTest, HitTestPrefersTheLastVisibleChild)
{
    IGUIElement* a = add(&Root, "a", R(0, 0, 100, 100));
    IGUIElement* b = add(&Root, "b", R(50, 50, 150, 100));
    // Both cover this point, and b was added later, so it lies on top.
    EXPECT_EQ(b, Root.getElementFromPoint(core::position2d<int>(60, 60)));
    EXPECT_EQ(a, Root.getElementFromPoint(core::position2d<int>(10, 10)));
    b->setVisible(false);
    EXPECT_EQ(a, Root.getElementFromPoint(core::position2d<int>(60, 60)));
    IGUIElement* inner = add(b, "inner", R(0, 0, 10, 10));
    // The inner element is visible itself and lies under the point, but its hidden parent takes it
    // out of the search.
    EXPECT_NE(inner, Root.getElementFromPoint(core::position2d<int>(55, 55)));
}

TEST_F(ElementTest, TreeOperationsKeepReferenceCounts)
{
    CLoggingElement other(nullptr, nullptr, "other", R(0, 0, 10, 10), nullptr);
    IGUIElement* e = add(&Root, "e", R(0, 0, 10, 10));
    EXPECT_EQ(1, e->getReferenceCount());
    // The old parent holds the only reference, so the move has to take one before the old parent
    // lets go, or the element would be freed on the way.
    other.addChild(e); // moves it
    EXPECT_EQ(1, e->getReferenceCount());
    EXPECT_EQ(&other, e->getParent());
    EXPECT_TRUE(Root.getChildren().empty());
    other.addChild(nullptr);
    EXPECT_FALSE(Root.bringToFront(e));
    IGUIElement* f = add(&other, "f", R(0, 0, 10, 10));
    EXPECT_TRUE(other.bringToFront(e));
    EXPECT_EQ(e, other.getChildren().back());
    EXPECT_EQ(f, other.getChildren().front());
    other.removeChild(f); // frees f; ASan would catch a later use
    EXPECT_EQ(1u, other.getChildren().size());
}

TEST_F(ElementTest, TabOrderTakesTheNextFreePlaceInTheGroup)
{
    Root.setTabGroup(true);
    for (int order : {0, 3, 7}) {
        IGUIElement* e = add(&Root, "t", R(0, 0, 1, 1));
        e->setTabStop(true);
        e->setTabOrder(order);
    }
    IGUIElement* n = add(&Root, "n", R(0, 0, 1, 1));
    n->setTabStop(true);
    // -1 asks for a place behind the highest order in use, 7 + 1 = 8. The gaps at 1 and 2 are not
    // filled.
    n->setTabOrder(-1);
    EXPECT_EQ(8, n->getTabOrder());

    CLoggingElement lone(nullptr, nullptr, "lone", R(0, 0, 10, 10), nullptr);
    IGUIElement* x = add(&lone, "x", R(0, 0, 1, 1));
    x->setTabOrder(-1);
    EXPECT_EQ(0, x->getTabOrder()); // no tab group above it

    // Orders at the ends of the int range, as a GUI file may give them.
    IGUIElement* top = add(&Root, "top", R(0, 0, 1, 1));
    top->setTabStop(true);
    top->setTabOrder(2147483647);
    IGUIElement* after = add(&Root, "after", R(0, 0, 1, 1));
    after->setTabStop(true);
    after->setTabOrder(-1);
    EXPECT_EQ(2147483647, after->getTabOrder()); // held at the end instead of wrapping
    struct SEndCase
    {
        s32 start;
        bool reverse;
        s32 found; // the closest order, or the first one to wrap round to
    } ends[] = {
        {2147483647, false, 0},
        {-2147483647 - 1, true, 2147483647},
        {-2147483647 - 1, false, 0},
        {7, false, 8},
    };
    for (const SEndCase& c : ends) {
        // getNextElement gives the nearest order beyond the start in closest and the one to wrap
        // round to in first. From 2147483647 onwards there is nothing nearer, so first, with order
        // 0, is the answer.
        IGUIElement* first = nullptr;
        IGUIElement* closest = nullptr;
        Root.getNextElement(c.start, c.reverse, false, first, closest, false);
        IGUIElement* found = closest ? closest : first;
        ASSERT_NE(nullptr, found) << c.start;
        EXPECT_EQ(c.found, found->getTabOrder()) << c.start << (c.reverse ? " back" : " on");
    }
}

TEST_F(ElementTest, AttributesRoundTripAndDefaults)
{
    IGUIElement* e = add(&Root, "named", R(5, 6, 70, 80));
    e->setID(42);
    e->setText(L"caption \u00e9");
    e->setAlignment(EGUIA_CENTER, EGUIA_SCALE, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT);
    e->setTabStop(true);
    e->setTabOrder(3);
    e->setEnabled(false);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(nullptr), false);
    e->serializeAttributes(a.get(), nullptr);
    EXPECT_EQ(17u, a->getAttributeCount());

    // Starts out different from the source in name, size and state, so each value checked below
    // must come from the attributes.
    IGUIElement* copy = add(&Root, "", R(0, 0, 1, 1));
    copy->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(42, copy->getID());
    EXPECT_STREQ("named", copy->getName());
    EXPECT_STREQ(L"caption \u00e9", copy->getText());
    EXPECT_EQ(R(5, 6, 70, 80), copy->getRelativePosition());
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_EQ(3, copy->getTabOrder());

    // An empty set: invisible, minimum size 1 x 1, unknown alignments act as upperLeft.
    intrusive_ptr<io::CAttributes> empty(new io::CAttributes(nullptr), false);
    IGUIElement* blank = add(&Root, "b", R(0, 0, 1, 1));
    blank->deserializeAttributes(empty.get(), nullptr);
    EXPECT_FALSE(blank->isVisible());
    EXPECT_EQ(core::dimension2d<int>(1, 1), blank->getMinSize());
}

} // namespace
