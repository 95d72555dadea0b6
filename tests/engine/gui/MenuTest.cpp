// The context menu and the menu bar: layout sizes, highlighting and sub-menus by pointer,
// selection (also through a sub-menu), closing on focus loss, attributes with checked flags
// and indices past 255.
#include "GUITestKit.h"

#include "engine/gui/CGUIContextMenu.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/io/CAttributes.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

typedef core::rect<int> R;

// Logs selections and the item that was selected while the event was handled.
class CSelectionLog : public CLoggingElement
{
public:
    using CLoggingElement::CLoggingElement;
    bool onEvent(const SEvent& e) override
    {
        if (e.EventType == EET_GUI_EVENT && e.GUIEvent.EventType == EGUI_EVENT_MENU_ITEM_SELECTED) {
            auto* menu = static_cast<IGUIContextMenu*>(e.GUIEvent.Caller);
            Chosen.push_back(menu->getItemCommandId(u32(menu->getSelectedItem())));
            Callers.push_back(menu);
        }
        return CLoggingElement::onEvent(e);
    }
    std::vector<s32> Chosen;
    std::vector<IGUIElement*> Callers;
};

struct MenuTest : ::testing::Test
{
    MenuTest()
    {
        F.useFixedFont();
        P = new CSelectionLog(F.Env, F.Env, "p", R(0, 0, 800, 600), &Log);
        P->drop();
    }
    CGUIContextMenu* menu(s32 x = 100, s32 y = 100)
    {
        return static_cast<CGUIContextMenu*>(F.Env->addContextMenu(R(x, y, x + 300, y + 300), P));
    }
    SGUIFixture F;
    std::vector<std::string> Log;
    CSelectionLog* P = nullptr;
};

TEST_F(MenuTest, LayoutSizes)
{
    // Characters 6 x 10: "abcde" is 30 wide, fifteen characters 90.
    struct Case
    {
        std::vector<const wchar_t*> items; // null: a separator
        s32 width, height;
    } cases[] = {
        {{}, 100, 10},
        {{L"abcde"}, 100, 18},
        {{L"aaaaaaaaaaaaaaa"}, 130, 18},
        {{nullptr}, 100, 18},
        {{L"a", nullptr, L"b"}, 100, 38},
    };
    for (const Case& c : cases) {
        CGUIContextMenu* m = menu();
        for (const wchar_t* t : c.items)
            m->addItem(t, 7);
        EXPECT_EQ(R(100, 100, 100 + c.width, 100 + c.height), m->getRelativePosition())
            << c.items.size();
        m->remove();
    }
    CGUIContextMenu* m = menu();
    m->addItem(L"x", 1);
    m->addSeparator();
    EXPECT_EQ(-1, m->getItemCommandId(1));
    EXPECT_TRUE(m->isItemEnabled(1));
    EXPECT_FALSE(m->isItemChecked(1));
    EXPECT_STREQ(L"", m->getItemText(1));
    EXPECT_EQ(nullptr, m->getItemText(2));
    m->setItemText(0, nullptr); // counts as empty
    EXPECT_STREQ(L"", m->getItemText(0));
    EXPECT_EQ(-1, m->getItemCommandId(9));
    m->removeItem(9);
    EXPECT_EQ(2u, m->getItemCount());
}

TEST_F(MenuTest, PointerOpensSubMenusAndSelects)
{
    CGUIContextMenu* m = menu();
    EXPECT_EQ(m, F.Env->getFocus());
    m->addItem(L"plain", 10);
    m->addItem(L"more", 11, true, true);
    m->addItem(L"off", 12, false);
    m->addSeparator();
    auto* sub = static_cast<CGUIContextMenu*>(m->getSubMenu(1));
    ASSERT_NE(nullptr, sub);
    sub->addItem(L"deep", 20);
    // Items 10 high from 3 within the menu at y = 100: 103, 113, 123, 133.
    m->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 110, 118));
    EXPECT_EQ(1, m->getSelectedItem());
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(R(95, 13, 195, 31), sub->getRelativePosition());
    // Inside the open sub-menu: it stays open and its item in the parent stays highlighted.
    const R subAbs = sub->getAbsolutePosition();
    m->onEvent(mouseEvent(EMIE_MOUSE_MOVED, subAbs.LowerRightCorner.X - 2,
                          subAbs.UpperLeftCorner.Y + 5));
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(1, m->getSelectedItem());
    EXPECT_EQ(0, sub->getSelectedItem());
    // Releases on an item that cannot be chosen change nothing.
    for (s32 y : {118, 128, 138}) {
        m->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 110, y));
        m->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 110, y));
        EXPECT_TRUE(P->Chosen.empty()) << y;
        EXPECT_EQ(m, F.Env->getFocus()) << y;
    }
    EXPECT_FALSE(sub->isVisible()); // a plain item closed it
    // A choice in the sub-menu arrives at the parent with the sub-menu as caller; the menu
    // gives up the focus and removes itself.
    m->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 110, 118));
    m->onEvent(mouseEvent(EMIE_MOUSE_MOVED, subAbs.LowerRightCorner.X - 2,
                          subAbs.UpperLeftCorner.Y + 5));
    m->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, subAbs.LowerRightCorner.X - 2,
                          subAbs.UpperLeftCorner.Y + 5));
    EXPECT_EQ(std::vector<s32>{20}, P->Chosen);
    EXPECT_EQ(std::vector<IGUIElement*>{sub}, P->Callers);
    EXPECT_EQ(nullptr, F.Env->getFocus());
    EXPECT_TRUE(P->getChildren().empty());
}

TEST_F(MenuTest, PlainChoiceAndClickOutside)
{
    CGUIContextMenu* m = menu();
    m->addItem(L"plain", 10);
    m->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 110, 107));
    m->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 110, 107));
    EXPECT_EQ(std::vector<s32>{10}, P->Chosen);
    EXPECT_TRUE(P->getChildren().empty());
    // A release outside closes without a choice.
    CGUIContextMenu* n = menu();
    n->addItem(L"plain", 10);
    EXPECT_TRUE(n->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 5, 5)));
    n->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 5, 5));
    EXPECT_EQ(1u, P->Chosen.size());
    EXPECT_TRUE(P->getChildren().empty());
    // Without parent and event parent a choice is dropped (still reported as made).
    CGUIContextMenu* orphan =
        new CGUIContextMenu(F.Env, nullptr, -1, R(0, 0, 10, 10), false, false);
    orphan->addItem(L"x", 1);
    orphan->highlight(core::position2d<int>(5, 5), true);
    EXPECT_EQ(1u, orphan->sendClick(core::position2d<int>(5, 5)));
    orphan->drop();
}

TEST_F(MenuTest, VisibilityClosesSubMenus)
{
    CGUIContextMenu* m = menu();
    m->addItem(L"more", 11, true, true);
    m->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 110, 107));
    ASSERT_TRUE(m->getSubMenu(0)->isVisible());
    m->setVisible(false);
    EXPECT_FALSE(m->getSubMenu(0)->isVisible());
    EXPECT_EQ(-1, m->getSelectedItem());
    // Sub-menus refuse the focus.
    EXPECT_FALSE(F.Env->setFocus(m->getSubMenu(0)));
}

TEST_F(MenuTest, AttributesKeepCheckedFlagsAndLongLists)
{
    CGUIContextMenu* m = menu();
    m->addItem(L"one", 1, true, false, true);
    m->addSeparator();
    m->addItem(L"three", 3, false);
    for (int i = 3; i < 300; ++i)
        m->addItem((L"item " + std::to_wstring(i)).c_str(), i);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    m->serializeAttributes(a.get(), nullptr);
    EXPECT_EQ(300, a->getInt("ItemCount"));
    CGUIContextMenu* copy = menu();
    copy->deserializeAttributes(a.get(), nullptr);
    ASSERT_EQ(300u, copy->getItemCount());
    EXPECT_STREQ(L"one", copy->getItemText(0));
    EXPECT_TRUE(copy->isItemChecked(0));
    EXPECT_EQ(-1, copy->getItemCommandId(1));
    EXPECT_FALSE(copy->isItemEnabled(2));
    EXPECT_STREQ(L"item 256", copy->getItemText(256));
    EXPECT_EQ(299, copy->getItemCommandId(299));
    EXPECT_EQ(core::position2d<int>(100, 100), copy->getPosition());
    // A count larger than the set holds is bounded by it.
    intrusive_ptr<io::CAttributes> b(new io::CAttributes(), false);
    b->addInt("ItemCount", 2000000000, false);
    copy->deserializeAttributes(b.get(), nullptr);
    EXPECT_LE(copy->getItemCount(), 2u);
}

// ---- menu bar ----

TEST_F(MenuTest, BarLayoutAndSubMenus)
{
    auto* bar = static_cast<CGUIMenu*>(F.Env->addMenu(P));
    EXPECT_EQ(EGUIET_MENU, bar->getType());
    EXPECT_STREQ("menu", bar->getTypeName());
    EXPECT_EQ(R(0, 0, 800, 15), bar->getRelativePosition()); // "A" is 10 high, + 5
    bar->addItem(L"abc", 1, true, true);                      // 18 + 20
    bar->addSeparator();
    bar->addItem(L"defg", 2, true, true); // 24 + 20
    auto* first = static_cast<CGUIContextMenu*>(bar->getSubMenu(0));
    auto* second = static_cast<CGUIContextMenu*>(bar->getSubMenu(2));
    first->addItem(L"x", 10);
    bar->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 5, 5));
    EXPECT_EQ(bar, F.Env->getFocus());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(0, first->getRelativePosition().UpperLeftCorner.X);
    EXPECT_EQ(15, first->getRelativePosition().UpperLeftCorner.Y);
    // Moving along the bar with a sub-menu open opens the neighbour's.
    bar->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 45, 5));
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(38, second->getRelativePosition().UpperLeftCorner.X);
    // A second release on the bar closes them.
    bar->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 45, 5));
    EXPECT_FALSE(second->isVisible());
    EXPECT_FALSE(bar->hasOpenSubMenu());
    // With none open, moving only changes the highlight.
    bar->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 5, 5));
    EXPECT_EQ(0, bar->getSelectedItem());
    EXPECT_FALSE(first->isVisible());
    // A choice in a sub-menu: reported through the bar, the bar stays.
    bar->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 5, 5));
    ASSERT_TRUE(first->isVisible());
    const R f = first->getAbsolutePosition();
    bar->onEvent(mouseEvent(EMIE_MOUSE_MOVED, f.UpperLeftCorner.X + 30, f.UpperLeftCorner.Y + 5));
    bar->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, f.UpperLeftCorner.X + 30, f.UpperLeftCorner.Y + 5));
    EXPECT_EQ(std::vector<s32>{10}, P->Chosen);
    EXPECT_EQ(bar, P->getChildren().back());
    EXPECT_FALSE(first->isVisible()); // the focus went, the sub-menus closed
    // The bar follows its parent's width.
    P->setRelativePosition(R(0, 0, 640, 480));
    EXPECT_EQ(640, bar->getAbsolutePosition().getWidth());
}

} // namespace
