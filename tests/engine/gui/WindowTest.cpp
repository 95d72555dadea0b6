// The window: title-bar buttons, closing with and without the parent's consent, dragging and
// bringing to front.
#include "GUITestKit.h"

#include "engine/gui/GUIWidgets.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

typedef core::rect<int> R;

TEST(Window, TitleBarButtons)
{
    SGUIFixture f;
    IGUIWindow* w = f.Env->addWindow(R(0, 0, 300, 200), false, L"Title");
    // Buttons are 15 pixels square and placed from the right edge. In a window 300 wide, close
    // ends 4 pixels in, at 296, and each further button starts 17 pixels to the left: 281, 264,
    // 247. The hidden ones are laid out as well.
    EXPECT_EQ(R(281, 3, 296, 18), w->getCloseButton()->getRelativePosition());
    EXPECT_EQ(R(264, 3, 279, 18), w->getMaximizeButton()->getRelativePosition());
    EXPECT_EQ(R(247, 3, 262, 18), w->getMinimizeButton()->getRelativePosition());
    EXPECT_TRUE(w->getCloseButton()->isVisible());
    EXPECT_FALSE(w->getMaximizeButton()->isVisible());
    EXPECT_FALSE(w->getMinimizeButton()->isVisible());
    EXPECT_TRUE(w->getCloseButton()->isSubElement());
    EXPECT_EQ(std::wstring(L"Close"), w->getCloseButton()->getToolTipText().c_str());
    // Resizing keeps the buttons at the right edge.
    w->setRelativePosition(R(0, 0, 400, 200));
    EXPECT_EQ(R(381, 3, 396, 18), w->getCloseButton()->getRelativePosition());
}

TEST(Window, CloseNeedsTheParentsConsent)
{
    // Runs the same click twice, once with a parent that lets the close event through and once
    // with one that takes it.
    for (bool parentTakes : {false, true}) {
        SGUIFixture f;
        std::vector<std::string> log;
        CLoggingElement* p = new CLoggingElement(f.Env, f.Env, "p", R(0, 0, 800, 600), &log);
        p->drop();
        if (parentTakes)
            p->Refuse[EGUI_EVENT_CLOSED] = true;
        IGUIWindow* w = f.Env->addWindow(R(10, 10, 300, 200), false, L"", p);
        // Our own reference keeps the window alive after a successful close detaches it, so
        // getParent() can still be asked below.
        w->grab();
        // The window is 290 wide and starts at x 10, so its close button spans x 281 to 296 and y
        // 13 to 28. The point (290, 15) lies inside it, and a click needs both press and release
        // there.
        w->getCloseButton()->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 290, 15));
        w->getCloseButton()->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 290, 15));
        EXPECT_EQ(parentTakes ? p : nullptr, w->getParent());
        // The parent is asked exactly once in both runs, whatever it answers.
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string("p:4:")), 1);
        w->drop(); // ASan: the window lived through its own close handler
    }
}

TEST(Window, DragAndBringToFront)
{
    SGUIFixture f;
    IGUIWindow* a = f.Env->addWindow(R(50, 50, 300, 200));
    IGUIWindow* b = f.Env->addWindow(R(60, 60, 310, 210));
    EXPECT_EQ(b, f.Env->getChildren().back());
    a->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 100, 100));
    // The last child is the front one. The press alone reorders the list, and it also fixes the
    // point that dragging is measured from.
    EXPECT_EQ(a, f.Env->getChildren().back());
    a->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 110, 95));
    // The mouse went from (100, 100) to (110, 95), so the window shifts by (10, -5) and keeps its
    // size.
    EXPECT_EQ(R(60, 45, 310, 195), a->getAbsolutePosition());
    a->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 0, 95)); // on the parent's border: no move
    EXPECT_EQ(R(60, 45, 310, 195), a->getAbsolutePosition());
    a->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 115, 95));
    // The shift is 5, measured from x 110. The refused move to x 0 must leave the drag point
    // alone, or the window would jump by 115 here.
    EXPECT_EQ(R(65, 45, 315, 195), a->getAbsolutePosition());
    a->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 115, 95));
    EXPECT_FALSE(a->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 130, 95))); // passed on
    // Focus on a child of b brings b to the front.
    f.Env->setFocus(b->getCloseButton());
    EXPECT_EQ(b, f.Env->getChildren().back());
}

TEST(Window, ModalWindowSitsOnAModalScreen)
{
    SGUIFixture f;
    IGUIWindow* w = f.Env->addWindow(R(10, 10, 200, 100), true, L"modal");
    // Fatal on failure, because the next line dereferences the parent.
    ASSERT_NE(nullptr, w->getParent());
    EXPECT_EQ(EGUIET_MODAL_SCREEN, w->getParent()->getType());
    EXPECT_EQ(w, f.Env->getFocus());
    IGUIElement* screen = w->getParent();
    // Removing the window detaches the screen too, so a reference is needed to look at it
    // afterwards. No such reference is held on w, which is not used again after remove().
    screen->grab();
    w->remove();
    EXPECT_EQ(nullptr, screen->getParent()); // the screen went with its window
    screen->drop();
}

} // namespace

namespace {

// Same unnamed namespace as above. Repeating a typedef is legal only while both name the same
// type.
typedef core::rect<int> R;

TEST(ToolBar, StacksAndRunsItsButtons)
{
    SGUIFixture f;
    IGUIToolBar* first = f.Env->addToolBar();
    EXPECT_EQ(R(0, 0, 1024, 30), first->getRelativePosition());
    IGUIToolBar* second = f.Env->addToolBar();
    EXPECT_EQ(R(0, 30, 1024, 60), second->getRelativePosition());
    intrusive_ptr<video::CImage> image(
        new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<int>(16, 16)));
    intrusive_ptr<video::ITexture> t =
        f.Driver->getTextureManager()->addTexture("tool16.png", image, true, video::ETL_LINEAR);
    ASSERT_TRUE(t);
    IGUIButton* a = first->addButton(1, nullptr, L"tip", t);
    // The 16 by 16 image gives a button of 24 by 22, starting 8 pixels in. The next one starts 3
    // pixels after its right edge, at 35.
    EXPECT_EQ(R(8, 2, 32, 24), a->getRelativePosition());
    IGUIButton* b = first->addButton(2, L"no image");
    EXPECT_EQ(35, b->getRelativePosition().UpperLeftCorner.X);
    EXPECT_GT(b->getRelativePosition().getWidth(), 0); // sized from its text
    IGUIButton* c = first->addButton(3);
    EXPECT_EQ(b->getRelativePosition().LowerRightCorner.X + 3,
              c->getRelativePosition().UpperLeftCorner.X);
    // The bar takes a press handed to it directly but passes on a mouse move.
    EXPECT_TRUE(first->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 500, 10)));
    EXPECT_FALSE(first->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 500, 10)));
    f.Driver->resize(800, 480);
    f.Env->drawAll();
    // Read only after a drawAll(), so the test does not promise that the bar follows the new
    // driver width any sooner.
    EXPECT_EQ(R(0, 0, 800, 30), first->getAbsolutePosition());
}

} // namespace
