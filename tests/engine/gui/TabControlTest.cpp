// The tab control and its tabs: adding, activating and removing pages, entering existing
// tabs (taken numbers, numbers past the end), scroll buttons, pointer selection, drawing
// and attributes.
#include "GUITestKit.h"

#include "engine/gui/CGUITabControl.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/io/CAttributes.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

typedef core::rect<int> R;

struct TabControlTest : ::testing::Test
{
    TabControlTest()
    {
        Font = F.useFixedFont();
        P = new CLoggingElement(F.Env, F.Env, "p", R(0, 0, 1024, 600), &Log);
        P->drop();
        T = static_cast<CGUITabControl*>(F.Env->addTabControl(R(10, 10, 210, 110), P));
    }
    int changes() const { return int(std::count(Log.begin(), Log.end(), std::string("p:17:"))); }
    std::vector<bool> visible() const
    {
        std::vector<bool> v;
        for (s32 i = 0; i < T->getTabCount(); ++i)
            v.push_back(T->getTab(i)->isVisible());
        return v;
    }
    SGUIFixture F;
    CFixedFont* Font = nullptr;
    std::vector<std::string> Log;
    CLoggingElement* P = nullptr;
    CGUITabControl* T = nullptr;
};

TEST_F(TabControlTest, PagesActivateAndRenumber)
{
    IGUITab* a = T->addTab(L"a");
    IGUITab* b = T->addTab(L"b");
    IGUITab* c = T->addTab(L"c");
    EXPECT_EQ(0, T->getActiveTab());
    EXPECT_EQ((std::vector<bool>{true, false, false}), visible());
    EXPECT_EQ(0, changes());
    const s32 h = T->getTabHeight();
    EXPECT_EQ(R(1, h, 199, 99), a->getRelativePosition());

    struct Step
    {
        s32 index;
        bool accepted;
        s32 active;
        int changes;
    } steps[] = {{2, true, 2, 1}, {2, true, 2, 1}, {-1, false, 2, 1}, {3, false, 2, 1},
                 {0, true, 0, 2}};
    for (const Step& s : steps) {
        EXPECT_EQ(s.accepted, T->setActiveTab(s.index)) << s.index;
        EXPECT_EQ(s.active, T->getActiveTab()) << s.index;
        EXPECT_EQ(s.changes, changes()) << s.index;
    }
    EXPECT_EQ(nullptr, T->getTab(-1));
    EXPECT_EQ(nullptr, T->getTab(3));
    EXPECT_TRUE(T->setActiveTab(static_cast<IGUIElement*>(c)));
    EXPECT_FALSE(T->setActiveTab(static_cast<IGUIElement*>(P)));
    // Removing renumbers the rest and keeps the active index.
    b->remove();
    EXPECT_EQ(2, T->getTabCount());
    EXPECT_EQ(c, T->getTab(1));
    EXPECT_EQ(1, c->getNumber());
    EXPECT_EQ(2, T->getActiveTab());
    EXPECT_EQ(0, a->getNumber());
}

TEST_F(TabControlTest, EnteringTabsNeverLeavesGaps)
{
    T->addTab(L"first");
    // A taken number: the former holder moves to the end.
    CGUITab* taken = new CGUITab(0, F.Env, T, R(0, 0, 10, 10), -1);
    T->addTab(taken);
    EXPECT_EQ(taken, T->getTab(0));
    EXPECT_EQ(1, T->getTab(1)->getNumber());
    EXPECT_TRUE(taken->isVisible()); // it took the active number
    // A number far past the end: appended, renumbered; no empty entries.
    CGUITab* far = new CGUITab(1000000000, F.Env, T, R(0, 0, 10, 10), -1);
    T->addTab(far);
    EXPECT_EQ(3, T->getTabCount());
    EXPECT_EQ(2, far->getNumber());
    T->addTab(far); // already listed
    T->addTab(static_cast<CGUITab*>(nullptr));
    EXPECT_EQ(3, T->getTabCount());
    taken->drop();
    far->drop();
    // A tab read from a file with a huge number joins its control the same way.
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    a->addBool("Visible", true, false);
    a->addInt("TabNumber", 2147483647, false);
    IGUITab* loaded = F.Env->addTab(R(0, 0, 10, 10), T);
    loaded->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(4, T->getTabCount());
    EXPECT_EQ(3, loaded->getNumber());
    EXPECT_EQ(3, T->getActiveTab());
    for (s32 i = 0; i < T->getTabCount(); ++i)
        EXPECT_NE(nullptr, T->getTab(i)) << i;
    T->draw();
}

TEST_F(TabControlTest, ScrollButtonsAppearWhenTabsDoNotFit)
{
    // Each button: 6 px per character + 20; the row has 200 - 2 px.
    T->addTab(L"aaaaaaaaaa");
    T->addTab(L"bbbbbbbbbb");
    EXPECT_FALSE(T->isScrollControlShown());
    EXPECT_FALSE(T->getScrollLeftButton()->isVisible());
    T->addTab(L"cccccccccc");
    EXPECT_TRUE(T->isScrollControlShown());
    EXPECT_TRUE(T->getScrollRightButton()->isVisible());
    EXPECT_TRUE(T->onEvent(guiEvent(T->getScrollRightButton(), EGUI_EVENT_BUTTON_CLICKED)));
    EXPECT_EQ(1, T->getFirstShownTab());
    EXPECT_TRUE(T->onEvent(guiEvent(T->getScrollRightButton(), EGUI_EVENT_BUTTON_CLICKED)));
    EXPECT_EQ(1, T->getFirstShownTab()); // the rest fits beside the buttons
    // Still shown while scrolled, even once everything fits.
    T->setTabExtraWidth(-1);
    EXPECT_EQ(0, T->getTabExtraWidth());
    EXPECT_TRUE(T->isScrollControlShown());
    T->onEvent(guiEvent(T->getScrollLeftButton(), EGUI_EVENT_BUTTON_CLICKED));
    T->onEvent(guiEvent(T->getScrollLeftButton(), EGUI_EVENT_BUTTON_CLICKED));
    EXPECT_EQ(0, T->getFirstShownTab());
    EXPECT_FALSE(T->isScrollControlShown());
    T->setTabHeight(-5);
    EXPECT_EQ(0, T->getTabHeight());
}

TEST_F(TabControlTest, PointerSelectsOnRelease)
{
    T->addTab(L"ab"); // 12 + 20 = 32 px from x = 12
    T->addTab(L"cd"); // from 44 to 76
    const s32 y = 10 + 2 + 5;
    EXPECT_TRUE(T->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 50, y)));
    EXPECT_EQ(0, T->getActiveTab());
    EXPECT_TRUE(T->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 50, y)));
    EXPECT_EQ(1, T->getActiveTab());
    EXPECT_EQ(1, changes());
    EXPECT_FALSE(T->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 150, y))); // past the buttons
    EXPECT_FALSE(T->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 20, 90)));  // in the body
    EXPECT_TRUE(T->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 12, y)));
    EXPECT_EQ(0, T->getActiveTab());
    T->setEnabled(false);
    EXPECT_FALSE(T->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 50, y)));
}

TEST_F(TabControlTest, DrawsButtonsActiveLastAndTheBody)
{
    F.Driver->Fills.clear();
    T->draw(); // empty: filled with 3DHighlight, then the full-width line and the body
    ASSERT_FALSE(F.Driver->Fills.empty());
    EXPECT_EQ(R(10, 10, 210, 110), F.Driver->Fills[0].Dest);
    EXPECT_EQ(F.Env->getSkin()->getColor(EGDC_3D_HIGH_LIGHT), F.Driver->Fills[0].UL);
    T->addTab(L"ab");
    T->addTab(L"cd");
    Font->Draws.clear();
    T->draw();
    ASSERT_EQ(2u, Font->Draws.size());
    EXPECT_EQ(L"cd", Font->Draws[0].Text); // inactive buttons first
    EXPECT_EQ(L"ab", Font->Draws[1].Text);
    EXPECT_EQ(R(10, 10, 46, 12 + T->getTabHeight()), Font->Draws[1].Position);
    EXPECT_TRUE(Font->Draws[1].HCenter);
    // No skin: nothing at all; no font: only the fill of an empty control.
    F.Env->getSkin()->setFont(nullptr);
    Font = nullptr;
    F.Driver->Fills.clear();
    IGUITabControl* empty = F.Env->addTabControl(R(0, 0, 50, 50));
    empty->draw();
    EXPECT_EQ(1u, F.Driver->Fills.size());
    F.Env->setSkin(nullptr);
    F.Driver->Fills.clear();
    T->draw();
    EXPECT_TRUE(F.Driver->Fills.empty());
    EXPECT_EQ(nullptr, T->addTab(L"x"));
}

TEST_F(TabControlTest, AttributesRoundTrip)
{
    T->addTab(L"a");
    T->addTab(L"b");
    T->setActiveTab(1);
    T->setTabHeight(25);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    T->serializeAttributes(a.get(), nullptr);
    EXPECT_EQ(1, a->getInt("ActiveTab"));
    EXPECT_EQ(25, a->getInt("TabHeight"));
    IGUITabControl* copy = F.Env->addTabControl(R(0, 0, 100, 100));
    copy->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(25, copy->getTabHeight());
    EXPECT_EQ(EGUIA_UPPERLEFT, copy->getTabVerticalAlignment());
    EXPECT_EQ(-1, copy->getActiveTab()); // no tabs yet
    // Without the alignment the row goes to the bottom.
    intrusive_ptr<io::CAttributes> b(new io::CAttributes(), false);
    b->addBool("Visible", true, false);
    copy->deserializeAttributes(b.get(), nullptr);
    EXPECT_EQ(EGUI_ALIGNMENT(-1), copy->getTabVerticalAlignment());
    IGUITab* tab = T->getTab(0);
    tab->setDrawBackground(true);
    tab->setBackgroundColor(video::SColor(1, 2, 3, 4));
    tab->setTextColor(video::SColor(5, 6, 7, 8));
    intrusive_ptr<io::CAttributes> c(new io::CAttributes(), false);
    tab->serializeAttributes(c.get(), nullptr);
    IGUITab* other = F.Env->addTab(R(0, 0, 5, 5));
    other->deserializeAttributes(c.get(), nullptr);
    EXPECT_EQ(0, other->getNumber());
    EXPECT_TRUE(other->isDrawingBackground());
    EXPECT_EQ(video::SColor(1, 2, 3, 4), other->getBackgroundColor());
    EXPECT_EQ(video::SColor(5, 6, 7, 8), other->getTextColor());
}

} // namespace
