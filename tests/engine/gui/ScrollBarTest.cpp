// The scroll bar: geometry, clamping, keys, wheel, arrows, timed tray steps on the real clock
// and attributes.
#include "GUITestKit.h"

#include "engine/gui/CGUIButton.h"
#include "engine/gui/CGUIScrollBar.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/io/CAttributes.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

// Drives a horizontal bar of 100 by 10 and reads back its position, slider rectangle and the
// change events that reach its logging parent. The slider rectangle is computed while drawing, so
// the bar has to be drawn before its geometry is checked. Holding the mouse in the tray also steps
// during drawing, paced by the real clock, which the timed tests replace with a number they set
// themselves. Such tests must put the real clock back at the end.
typedef core::rect<int> R;

// The clock is installed as a plain function pointer that cannot carry state, so its time lives in
// a global.
u64 RealMicroseconds = 0;
u64 fakeRealClock() { return RealMicroseconds; }

struct ScrollBarTest : ::testing::Test
{
    ScrollBarTest()
    {
        P = new CLoggingElement(F.Env, F.Env, "p", R(0, 0, 1024, 600), &Log);
        P->drop();
        B = static_cast<CGUIScrollBar*>(F.Env->addScrollBar(true, R(0, 0, 100, 10), P));
        F.Env->drawAll(); // computes the slider rectangle
    }
    // Counts the log lines that start with the parent's entry for a scroll bar change.
    int changes() const
    {
        int n = 0;
        for (const std::string& l : Log)
            n += l.find("p:6:") == 0;
        return n;
    }
    SGUIFixture F;
    std::vector<std::string> Log;
    CLoggingElement* P = nullptr;
    CGUIScrollBar* B = nullptr;
};

TEST_F(ScrollBarTest, DefaultsGeometryAndClamping)
{
    IGUIScrollBar* v = F.Env->addScrollBar(false, R(0, 0, 10, 100));
    EXPECT_EQ(0, v->getPos());
    EXPECT_EQ(100, v->getMax());
    EXPECT_EQ(10, v->getSmallStep());
    EXPECT_EQ(50, v->getLargeStep());
    EXPECT_EQ(s32(F.Env->getSkin()->getIcon(EGDI_CURSOR_UP)),
              static_cast<CGUIButton*>(static_cast<CGUIScrollBar*>(v)->getUpButton())
                  ->getSpriteIndex(EGBS_BUTTON_UP));

    EXPECT_EQ(R(10, 0, 20, 10), B->getSliderRect());
    B->setPos(100);
    F.Env->drawAll();
    // Arrows and slider are each 10 long, so the slider's centre travels from 15 to 85. Those two
    // points map to 0 and 100 below.
    EXPECT_EQ(R(80, 0, 90, 10), B->getSliderRect());
    EXPECT_EQ(0, B->getPosFromMousePos(15, 5));
    EXPECT_EQ(100, B->getPosFromMousePos(85, 5));
    B->setPos(-3);
    EXPECT_EQ(0, B->getPos());
    B->setPos(101);
    EXPECT_EQ(100, B->getPos());
    // Zero and negative steps are not taken over; the bar ends with 10 and 50.
    B->setSmallStep(0);
    B->setLargeStep(-5);
    EXPECT_EQ(10, B->getSmallStep());
    EXPECT_EQ(50, B->getLargeStep());
    // A negative maximum leaves no range: the position falls to 0, the arrows are disabled and the
    // slider is not drawn.
    B->setMax(-4);
    EXPECT_EQ(0, B->getPos());
    EXPECT_FALSE(B->getUpButton()->isEnabled());
    F.Driver->Fills.clear();
    B->draw();
    // The tray, no slider, and the two arrow buttons: a pane and an icon each.
    EXPECT_EQ(1u + 2u * (4u + 1u), F.Driver->Fills.size());
    // Moving the bar from code, clamping included, raises no change event; only user input does.
    EXPECT_EQ(0, changes());
    // A bar exactly three thicknesses long maps every point to 0 instead of dividing by zero.
    IGUIScrollBar* tight = F.Env->addScrollBar(true, R(0, 0, 30, 10));
    EXPECT_EQ(0, static_cast<CGUIScrollBar*>(tight)->getPosFromMousePos(25, 5));
    // Shorter bars have no tray either: no point maps to a position, at either end.
    struct SShortCase
    {
        bool horizontal;
        R rect;
        s32 x, y;
    } shortBars[] = {
        {true, R(0, 0, 20, 10), 0, 5},  {true, R(0, 0, 20, 10), 19, 5},
        {false, R(0, 0, 40, 100), 20, 0}, {false, R(0, 0, 40, 100), 20, 99},
        {true, R(0, 0, 0, 10), 0, 5},
    };
    for (const SShortCase& c : shortBars) {
        IGUIScrollBar* bar = F.Env->addScrollBar(c.horizontal, c.rect);
        EXPECT_EQ(0, static_cast<CGUIScrollBar*>(bar)->getPosFromMousePos(c.x, c.y))
            << c.rect.getWidth() << "x" << c.rect.getHeight() << " at " << c.x << "," << c.y;
    }
}

TEST_F(ScrollBarTest, KeysWheelAndArrows)
{
    struct Step
    {
        u32 key;
        int pos;
        // The counter rises only when the position moves. Home at 0 and Page Down at 100 are still
        // handled but raise nothing.
        int changes;
    } steps[] = {{GUIKEY_HOME, 0, 0},  {GUIKEY_NEXT, 50, 1}, {GUIKEY_RIGHT, 60, 2},
                 {GUIKEY_UP, 50, 3},   {GUIKEY_END, 100, 4}, {GUIKEY_NEXT, 100, 4},
                 {GUIKEY_PRIOR, 50, 5}};
    for (const Step& s : steps) {
        EXPECT_TRUE(B->onEvent(keyEvent(s.key, true)));
        EXPECT_EQ(s.pos, B->getPos()) << s.key;
        EXPECT_EQ(s.changes, changes()) << s.key;
    }
    EXPECT_FALSE(B->onEvent(keyEvent(GUIKEY_HOME, false))); // releases go to the parent
    B->setPos(30);
    B->onEvent(mouseEvent(EMIE_MOUSE_WHEEL, 0, 0, 1.f)); // not focused: passed on
    EXPECT_EQ(30, B->getPos());
    F.Env->setFocus(B);
    B->onEvent(mouseEvent(EMIE_MOUSE_WHEEL, 0, 0, 1.f));
    EXPECT_EQ(20, B->getPos());
    B->setPos(0);
    const int before = changes();
    // An arrow click at the end of the range differs from the keys: the position stays at 0, yet
    // the event is sent.
    B->onEvent(guiEvent(B->getUpButton(), EGUI_EVENT_BUTTON_CLICKED));
    EXPECT_EQ(0, B->getPos());
    EXPECT_EQ(before + 1, changes()); // raised even without a change
}

TEST_F(ScrollBarTest, TrayPressStepsOnTheRealClock)
{
    os::Timer::setMicroSecondClock(&fakeRealClock);
    RealMicroseconds = 1000000;
    F.Env->drawAll();
    B->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 85, 5)); // far right in the tray
    struct Frame
    {
        // The large step is 50. The first comes by 1300, 1400 is too soon for another, and 1501
        // brings the second. At 100 the slider has reached the pressed point, so 1800 changes
        // nothing.
        u64 ms;
        int pos;
    } frames[] = {{1300, 50}, {1400, 50}, {1501, 100}, {1800, 100}};
    for (const Frame& f : frames) {
        RealMicroseconds = f.ms * 1000;
        F.Env->drawAll();
        EXPECT_EQ(f.pos, B->getPos()) << f.ms;
    }
    EXPECT_EQ(2, changes());
    // The press began in the tray and not on the slider, so letting go elsewhere must not move the
    // bar there.
    B->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 15, 5)); // released over the tray's start
    EXPECT_EQ(100, B->getPos());
    // The clock is shared by the whole process. A fatal assertion above would return early and
    // leave the fake one in place for later tests.
    os::Timer::setMicroSecondClock(nullptr);
}

TEST_F(ScrollBarTest, HandlersMayRemoveElementsWhileTheTrayStepsInDrawing)
{
    // The tray steps while the bar is drawn; the application's answer to the change removes
    // the bar itself, or the element drawn after it.
    struct CRemovingReceiver : IEventReceiver
    {
        bool onEvent(const SEvent& e) override
        {
            if (e.EventType == EET_GUI_EVENT &&
                e.GUIEvent.EventType == EGUI_EVENT_SCROLL_BAR_CHANGED && Victim) {
                IGUIElement* v = Victim;
                // Cleared before the removal, so an event raised while removing cannot remove the
                // element a second time.
                Victim = nullptr;
                v->remove();
                ++Removed;
            }
            return false;
        }
        IGUIElement* Victim = nullptr;
        int Removed = 0;
    };
    os::Timer::setMicroSecondClock(&fakeRealClock);
    for (bool removeSelf : {true, false}) {
        SCOPED_TRACE(removeSelf ? "the bar removes itself" : "the bar removes its next sibling");
        // This also removes the fixture's own parent and bar, so P and B must not be used in this
        // test.
        F.Env->clear();
        IGUIScrollBar* bar = F.Env->addScrollBar(true, R(0, 0, 100, 10));
        IGUIElement* after = F.Env->addButton(R(0, 20, 10, 30));
        CRemovingReceiver receiver;
        receiver.Victim = removeSelf ? static_cast<IGUIElement*>(bar) : after;
        F.Env->setUserEventReceiver(&receiver);
        RealMicroseconds = 1000000;
        F.Env->drawAll();
        bar->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 85, 5));
        RealMicroseconds = 1300000;
        F.Env->drawAll(); // the tray steps: the handler removes an element
        EXPECT_EQ(1, receiver.Removed);
        // Two elements were added and one removed. The second drawing pass then shows that the
        // remaining tree can still be walked.
        EXPECT_EQ(1u, F.Env->getChildren().size());
        F.Env->drawAll();
        // The receiver ends with this pass of the loop, so the environment must stop pointing to
        // it first.
        F.Env->setUserEventReceiver(&F.Receiver);
    }
    os::Timer::setMicroSecondClock(nullptr);
}

TEST_F(ScrollBarTest, AttributesSwitchTheOrientation)
{
    IGUIScrollBar* v = F.Env->addScrollBar(false, R(0, 0, 10, 100));
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(nullptr), false);
    B->setPos(40);
    B->serializeAttributes(a.get(), nullptr);
    v->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(40, v->getPos());
    // The vertical bar has taken over the horizontal setting, so its first arrow now shows the
    // left cursor instead of the up one.
    EXPECT_EQ(s32(F.Env->getSkin()->getIcon(EGDI_CURSOR_LEFT)),
              static_cast<CGUIButton*>(static_cast<CGUIScrollBar*>(v)->getUpButton())
                  ->getSpriteIndex(EGBS_BUTTON_UP));
    // With no attributes at all the maximum becomes 0 and not the default 100, while the small
    // step ends at 10, as it does after setSmallStep(0).
    intrusive_ptr<io::CAttributes> none(new io::CAttributes(nullptr), false);
    v->deserializeAttributes(none.get(), nullptr);
    EXPECT_EQ(0, v->getMax());
    EXPECT_EQ(10, v->getSmallStep());
}

} // namespace
