// The environment: creation, focus and hover with refusals, routing of input and GUI events,
// tab navigation, tool-tip timing and placement, clearing and finding elements.
#include "GUITestKit.h"

#include "engine/gui/CGUIFont.h"
#include "engine/gui/IGUISpriteBank.h"
#include "engine/gui/IGUIStaticText.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

typedef core::rect<int> R;

class EnvironmentTest : public ::testing::Test
{
protected:
    CLoggingElement* add(IGUIElement* parent, const char* name, const R& r)
    {
        CLoggingElement* e = new CLoggingElement(F.Env, parent, name, r, &Log);
        e->drop();
        return e;
    }
    SGUIFixture F;
    std::vector<std::string> Log;
};

TEST_F(EnvironmentTest, CreationGivesRootFontSkinAndFactory)
{
    EXPECT_EQ(R(0, 0, 1024, 600), F.Env->getAbsolutePosition());
    EXPECT_EQ(nullptr, F.Env->getTypeName());
    ASSERT_NE(nullptr, F.Env->getSkin());
    EXPECT_EQ(EGST_WINDOWS_METALLIC, F.Env->getSkin()->getType());
    IGUIFont* font = F.Env->getBuiltInFont();
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(font, F.Env->getSkin()->getFont());
    EXPECT_EQ(static_cast<IGUIFontBitmap*>(font)->getSpriteBank(),
              F.Env->getSkin()->getSpriteBank());
    EXPECT_EQ(1u, F.Env->getRegisteredGUIElementFactoryCount());
    EXPECT_EQ(nullptr, F.Env->getGUIElementFactory(1));
    EXPECT_TRUE(F.Env->isTabGroup());
}

TEST_F(EnvironmentTest, FocusSequencesWithRefusals)
{
    CLoggingElement* a = add(F.Env, "a", R(0, 0, 10, 10));
    CLoggingElement* b = add(F.Env, "b", R(20, 0, 30, 10));
    EXPECT_TRUE(F.Env->setFocus(a));
    EXPECT_FALSE(F.Env->setFocus(a)); // already focused
    a->Refuse[EGUI_EVENT_FOCUS_LOST] = true;
    Log.clear();
    EXPECT_FALSE(F.Env->setFocus(b));
    EXPECT_EQ(a, F.Env->getFocus());
    EXPECT_EQ((std::vector<std::string>{"a:0:a"}), Log);

    a->Refuse.clear();
    b->Refuse[EGUI_EVENT_FOCUSED] = true;
    Log.clear();
    EXPECT_FALSE(F.Env->setFocus(b));
    EXPECT_EQ(a, F.Env->getFocus()); // the old focus stays
    EXPECT_EQ((std::vector<std::string>{"a:0:a", "b:1:b"}), Log);

    b->Refuse.clear();
    EXPECT_TRUE(F.Env->setFocus(b));
    EXPECT_TRUE(F.Env->hasFocus(b));
    // The root takes no focus: asking for it clears the focus.
    EXPECT_TRUE(F.Env->setFocus(F.Env));
    EXPECT_EQ(nullptr, F.Env->getFocus());

    // removeFocus of another element clears a third's focus without an event.
    F.Env->setFocus(a);
    Log.clear();
    EXPECT_TRUE(F.Env->removeFocus(b));
    EXPECT_EQ(nullptr, F.Env->getFocus());
    EXPECT_TRUE(Log.empty());
    F.Env->setFocus(a);
    a->Refuse[EGUI_EVENT_FOCUS_LOST] = true;
    EXPECT_FALSE(F.Env->removeFocus(a));
    EXPECT_EQ(a, F.Env->getFocus());
    a->Refuse.clear();
}

TEST_F(EnvironmentTest, MouseRoutingHoverAndFocus)
{
    CLoggingElement* a = add(F.Env, "a", R(0, 0, 100, 100));
    CLoggingElement* b = add(F.Env, "b", R(200, 0, 300, 100));
    F.Env->postEventFromUser(mouseEvent(EMIE_MOUSE_MOVED, 10, 10));
    F.Env->postEventFromUser(mouseEvent(EMIE_MOUSE_MOVED, 210, 10));
    EXPECT_EQ((std::vector<std::string>{"a:2:a", "a:3:a", "b:2:b"}), Log);
    Log.clear();
    F.Env->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 210, 10));
    EXPECT_EQ(b, F.Env->getFocus());
    EXPECT_EQ(2, b->InputEvents); // the move without a focus, then the press
    // A press on empty screen takes the focus away; the root passes no input to the receiver.
    F.Env->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 500, 500));
    EXPECT_EQ(nullptr, F.Env->getFocus());
    EXPECT_EQ(1, a->InputEvents); // the first move, while nothing had the focus
    for (const auto& e : F.Receiver.Events)
        EXPECT_NE(F.Env, e.first);
}

TEST_F(EnvironmentTest, GuiEventsReachTheReceiverButNotFromTheRoot)
{
    CLoggingElement* a = add(F.Env, "a", R(0, 0, 10, 10));
    CLoggingElement* b = add(a, "b", R(0, 0, 5, 5));
    b->IGUIElement::onEvent(guiEvent(b, EGUI_EVENT_BUTTON_CLICKED));
    ASSERT_EQ(1u, F.Receiver.Events.size());
    EXPECT_EQ(b, F.Receiver.Events[0].first);
    F.Env->onEvent(guiEvent(F.Env, EGUI_EVENT_BUTTON_CLICKED));
    EXPECT_EQ(1u, F.Receiver.Events.size());
    EXPECT_FALSE(F.Env->onEvent(keyEvent(GUIKEY_RETURN)));
}

TEST_F(EnvironmentTest, TabMovesTheFocusForwardBackwardAndByGroup)
{
    CLoggingElement* e[3];
    for (int i = 0; i < 3; ++i) {
        e[i] = add(F.Env, "t", R(0, 0, 10, 10));
        e[i]->setTabStop(true);
        e[i]->setTabOrder(i);
    }
    e[2]->TakeInput = true;
    F.Env->setFocus(e[0]);
    struct Step
    {
        bool shift;
        int expected;
    } steps[] = {{false, 1}, {false, 2}, {false, 0}, {true, 2}, {true, 1}};
    for (const Step& s : steps) {
        EXPECT_TRUE(F.Env->postEventFromUser(keyEvent(GUIKEY_TAB, true, 0, s.shift)));
        EXPECT_EQ(e[s.expected], F.Env->getFocus());
    }
    // Control moves between tab groups; with none it ends at the root, which is no focus.
    F.Env->postEventFromUser(keyEvent(GUIKEY_TAB, true, 0, false, true));
    EXPECT_EQ(nullptr, F.Env->getFocus());
}

TEST_F(EnvironmentTest, ToolTipTimesAndPlacement)
{
    F.useFixedFont();
    CLoggingElement* a = add(F.Env, "a", R(0, 0, 100, 100));
    CLoggingElement* b = add(F.Env, "b", R(100, 0, 200, 100));
    a->setToolTipText(L"first");
    b->setToolTipText(L"second");

    os::Timer::setTime(10000);
    F.Env->postEventFromUser(mouseEvent(EMIE_MOUSE_MOVED, 50, 50));
    EXPECT_EQ(10000u, F.Env->getToolTipLastTime());
    os::Timer::setTime(10999);
    F.Env->drawAll();
    EXPECT_EQ(nullptr, F.Env->getToolTip());
    os::Timer::setTime(11000);
    F.Env->drawAll();
    IGUIStaticText* tip = F.Env->getToolTip();
    ASSERT_NE(nullptr, tip);
    EXPECT_STREQ(L"first", tip->getText());
    // Above the pointer (top = y - height - 1), as wide as the text and the text distances,
    // then fitted to the broken text's height: the tool tip's line breaking leaves 6 pixels
    // less than the text, so the text lands on a second line.
    EXPECT_EQ(R(50, 39, 50 + 30 + 4, 59), tip->getAbsolutePosition());

    os::Timer::setTime(12000);
    F.Env->postEventFromUser(mouseEvent(EMIE_MOUSE_MOVED, 150, 50));
    EXPECT_EQ(10500u, F.Env->getToolTipLastTime());
    F.Env->drawAll();
    ASSERT_NE(nullptr, F.Env->getToolTip());
    EXPECT_STREQ(L"second", F.Env->getToolTip()->getText());
}

TEST_F(EnvironmentTest, HoverChangeDelayCountsTheIdleTime)
{
    // A change soon after the last keeps the tool tip close (+500); after a long idle the
    // delay starts again, also when the program has run for long.
    struct Case
    {
        u32 last, now, expected;
    } cases[] = {{10000, 10300, 10500}, {10000, 25000, 25000}, {1000000, 1000800, 1000500},
                 {1000000, 1002001, 1002001}};
    for (const Case& c : cases) {
        SGUIFixture f;
        CLoggingElement* a = new CLoggingElement(f.Env, f.Env, "a", R(0, 0, 10, 10), nullptr);
        CLoggingElement* b = new CLoggingElement(f.Env, f.Env, "b", R(20, 0, 30, 10), nullptr);
        a->drop();
        b->drop();
        os::Timer::setTime(c.last);
        f.Env->postEventFromUser(mouseEvent(EMIE_MOUSE_MOVED, 5, 5));
        os::Timer::setTime(c.now);
        f.Env->postEventFromUser(mouseEvent(EMIE_MOUSE_MOVED, 25, 5));
        EXPECT_EQ(c.expected, f.Env->getToolTipLastTime()) << c.last << " -> " << c.now;
    }
}

TEST_F(EnvironmentTest, ToolTipNearTheRightEdgeStaysOnScreen)
{
    F.useFixedFont();
    CLoggingElement* a = add(F.Env, "a", R(900, 0, 1024, 100));
    a->setToolTipText(L"a long tool tip text");
    F.Env->postEventFromUser(mouseEvent(EMIE_MOUSE_MOVED, 1020, 50));
    os::Timer::setTime(5000);
    F.Env->drawAll();
    ASSERT_NE(nullptr, F.Env->getToolTip());
    EXPECT_EQ(1024, F.Env->getToolTip()->getAbsolutePosition().LowerRightCorner.X);
}

TEST_F(EnvironmentTest, ResizingTheTargetResizesTheTree)
{
    CLoggingElement* a = add(F.Env, "a", R(10, 10, 1014, 590));
    a->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    F.Driver->resize(800, 480);
    F.Env->drawAll();
    EXPECT_EQ(R(0, 0, 800, 480), F.Env->getAbsolutePosition());
    EXPECT_EQ(R(10, 10, 790, 470), a->getAbsolutePosition());
}

TEST_F(EnvironmentTest, ClearAndLookups)
{
    CLoggingElement* a = add(F.Env, "a", R(0, 0, 10, 10));
    CLoggingElement* b = add(a, "b", R(0, 0, 5, 5));
    b->setID(7);
    EXPECT_EQ(b, F.Env->getElementById(7));
    EXPECT_EQ(b, F.Env->getElementByName("b"));
    EXPECT_EQ(nullptr, F.Env->getElementByName("c"));
    F.Env->setFocus(b);
    F.Env->postEventFromUser(mouseEvent(EMIE_MOUSE_MOVED, 1, 1));
    F.Env->clear();
    EXPECT_TRUE(F.Env->getChildren().empty());
    EXPECT_EQ(nullptr, F.Env->getFocus());
}

// An element that runs an action on one GUI event kind and then still uses itself, as a
// handler that goes on after its action does.
class CActingElement : public CLoggingElement
{
public:
    using CLoggingElement::CLoggingElement;
    bool onEvent(const SEvent& e) override
    {
        const bool taken = CLoggingElement::onEvent(e);
        if (e.EventType == EET_GUI_EVENT && e.GUIEvent.EventType == ActOn && Action) {
            Action();
            ++Acted;
        }
        return taken;
    }
    EGUI_EVENT_TYPE ActOn = EGUI_EVENT_TABLE_SELECTED_AGAIN;
    std::function<void()> Action;
    int Acted = 0;
};

TEST_F(EnvironmentTest, HandlersMayClearTheTreeDuringFocusAndHoverEvents)
{
    enum EStep { MOVE_ONTO_B, REMOVE_FOCUS_OF_A, PRESS_ON_B };
    struct SCase
    {
        const char* name;
        bool actorIsA;
        EGUI_EVENT_TYPE actOn;
        EStep step;
        std::vector<std::string> events; // after the first move onto a
    } cases[] = {
        {"clear when the pointer leaves a", true, EGUI_EVENT_LEFT, MOVE_ONTO_B, {"a:3:a"}},
        {"clear when b is hovered", false, EGUI_EVENT_HOVERED, MOVE_ONTO_B, {"a:3:a", "b:2:b"}},
        {"clear when removeFocus takes a's focus", true, EGUI_EVENT_FOCUS_LOST,
         REMOVE_FOCUS_OF_A, {"a:0:a"}},
        {"clear when a press moves the focus", true, EGUI_EVENT_FOCUS_LOST, PRESS_ON_B,
         {"a:3:a", "b:2:b", "a:0:a", "b:1:b"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CActingElement* a = new CActingElement(F.Env, F.Env, "a", R(0, 0, 100, 100), &Log);
        CActingElement* b = new CActingElement(F.Env, F.Env, "b", R(200, 0, 300, 100), &Log);
        a->drop();
        b->drop();
        CActingElement* actor = c.actorIsA ? a : b;
        actor->ActOn = c.actOn;
        actor->Action = [this] { F.Env->clear(); };
        // The actor's count is read while it is still alive: the clear drops it.
        int acted = 0;
        actor->grab();
        F.Env->postEventFromUser(mouseEvent(EMIE_MOUSE_MOVED, 10, 10));
        F.Env->setFocus(a);
        Log.clear();
        switch (c.step) {
        case MOVE_ONTO_B:
            F.Env->postEventFromUser(mouseEvent(EMIE_MOUSE_MOVED, 210, 10));
            break;
        case REMOVE_FOCUS_OF_A:
            EXPECT_TRUE(F.Env->removeFocus(a));
            break;
        case PRESS_ON_B:
            F.Env->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 210, 10));
            break;
        }
        acted = actor->Acted;
        actor->drop();
        EXPECT_EQ(1, acted);
        EXPECT_EQ(c.events, Log);
        EXPECT_TRUE(F.Env->getChildren().empty());
        F.Env->clear();
        Log.clear();
    }
}

TEST_F(EnvironmentTest, BuiltInFontMetrics)
{
    CGUIFont* font = static_cast<CGUIFont*>(F.Env->getBuiltInFont());
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(247u, font->getAreas().size());
    EXPECT_EQ(247u, font->getMappedCharacterCount());
    EXPECT_EQ(10, font->getMaxHeight());
    EXPECT_EQ(2, font->getAreas()[0].width); // the space
    EXPECT_EQ(247u, font->getSpriteBank()->getSprites().size());
    EXPECT_EQ(1u, font->getSpriteBank()->getTextureCount());
    EXPECT_NE(nullptr, font->getSpriteBank()->getTexture(0).get());
    for (wchar_t c : {L'A', L'z', L'\u00e9', L'\u00ff', wchar_t(278)})
        EXPECT_NE(font->getAreaFromCharacter(L' '), font->getAreaFromCharacter(c)) << int(c);
    // A character outside the map falls back to the space.
    EXPECT_EQ(0, font->getAreaFromCharacter(wchar_t(0x4e00)));
    const wchar_t icon = wchar_t(32 + 233); // the check mark, sprite 233
    EXPECT_EQ(233u, font->getSpriteNoFromChar(&icon));
    EXPECT_EQ(10, font->getDimension(L"").Height);
    EXPECT_EQ(0, font->getDimension(L"").Width);
}

} // namespace
