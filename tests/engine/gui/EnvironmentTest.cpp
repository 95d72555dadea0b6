/*
 * Tests the GUI environment together with what it creates or relies on: elements, skins, sprite
 * banks, fonts, GUI files, factories and the device. Most tests build an SGUIFixture, send input
 * through the environment and then look at what was recorded: log lines from the elements, events
 * at the receiver, rectangles filled by the driver, or logged messages. The clock is set by hand
 * where timing matters. GUI files are tested by saving to memory and loading the bytes into an
 * environment again. Fonts are partly read from small files written to the working folder first.
 */
#include "engine/core/IDevice.h"
#include "engine/gui/CDefaultGUIElementFactory.h"
#include "engine/gui/CGUIFont.h"
#include "engine/gui/CGUIImage.h"
#include "engine/gui/CGUISkin.h"
#include "engine/gui/CGUISpriteBank.h"
#include "engine/gui/GUIMath.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUISpriteBank.h"
#include "engine/gui/IGUIStaticText.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IWriteFile.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "tests/support/CapturingLogger.h"
#include "tools/guidemo/GUIGallery.h"

#include "GUITestKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

// The environment: creation, focus and hover with refusals, routing of input and GUI events,
// tab navigation, tool-tip timing and placement, clearing and finding elements.
using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

typedef core::rect<int> R;

// Elements made through add write their events into one shared Log, so a test can compare the
// order of events across several elements.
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
    // The root has no type name, unlike the elements the factories make.
    EXPECT_EQ(nullptr, F.Env->getTypeName());
    ASSERT_NE(nullptr, F.Env->getSkin());
    EXPECT_EQ(EGST_WINDOWS_METALLIC, F.Env->getSkin()->getType());
    IGUIFont* font = F.Env->getBuiltInFont();
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(font, F.Env->getSkin()->getFont());
    // The skin takes its sprites from the bank of the built-in font, so icons and characters come
    // from the same place.
    EXPECT_EQ(static_cast<IGUIFontBitmap*>(font)->getSpriteBank(),
              F.Env->getSkin()->getSpriteBank());
    EXPECT_EQ(1u, F.Env->getRegisteredGUIElementFactoryCount());
    // Index 0 is the default factory; 1 is already past the end and gives null.
    EXPECT_EQ(nullptr, F.Env->getGUIElementFactory(1));
    // Elements placed directly under the root find a tab group above them and so take part in the
    // tab order.
    EXPECT_TRUE(F.Env->isTabGroup());
}

TEST_F(EnvironmentTest, FocusSequencesWithRefusals)
{
    CLoggingElement* a = add(F.Env, "a", R(0, 0, 10, 10));
    CLoggingElement* b = add(F.Env, "b", R(20, 0, 30, 10));
    EXPECT_TRUE(F.Env->setFocus(a));
    EXPECT_FALSE(F.Env->setFocus(a)); // already focused
    // Makes the element turn down the loss of the focus. Only a is asked in that case; the Log
    // shows that b hears nothing.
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
    // The one losing the focus is asked before the one gaining it. When b then refuses, a keeps
    // the focus although it has already been sent the event of losing it.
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
    // The call above cleared the focus without asking a, so a must be given it anew before its
    // refusal can be tested.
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
    // Event 2 is the pointer coming onto an element and 3 its leaving. The old element is told
    // first, then the new one.
    EXPECT_EQ((std::vector<std::string>{"a:2:a", "a:3:a", "b:2:b"}), Log);
    Log.clear();
    F.Env->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 210, 10));
    EXPECT_EQ(b, F.Env->getFocus());
    EXPECT_EQ(2, b->InputEvents); // the move without a focus, then the press
    // A press on empty screen takes the focus away; the root passes no input to the receiver.
    F.Env->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 500, 500));
    EXPECT_EQ(nullptr, F.Env->getFocus());
    EXPECT_EQ(1, a->InputEvents); // the first move, while nothing had the focus
    // Both presses and moves have gone through the environment by now, so a root that passed its
    // own input on would show up here.
    for (const auto& e : F.Receiver.Events)
        EXPECT_NE(F.Env, e.first);
}

TEST_F(EnvironmentTest, GuiEventsReachTheReceiverButNotFromTheRoot)
{
    CLoggingElement* a = add(F.Env, "a", R(0, 0, 10, 10));
    CLoggingElement* b = add(a, "b", R(0, 0, 5, 5));
    // The call names the base class to get past the logging override. From b the event climbs
    // through a to the root, which hands it to the receiver with b still as its sender.
    b->IGUIElement::onEvent(guiEvent(b, EGUI_EVENT_BUTTON_CLICKED));
    ASSERT_EQ(1u, F.Receiver.Events.size());
    EXPECT_EQ(b, F.Receiver.Events[0].first);
    // An event whose sender is the root itself is not passed on, so the receiver's count stays at
    // 1.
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
    // This element takes input for itself, and still the third step below expects Tab to move on
    // from it.
    e[2]->TakeInput = true;
    F.Env->setFocus(e[0]);
    // The order wraps at both ends: forwards from 2 comes 0, and with shift from 0 comes 2.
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
    // Characters of a fixed 6 px width make the tool tip's rectangle below predictable.
    F.useFixedFont();
    CLoggingElement* a = add(F.Env, "a", R(0, 0, 100, 100));
    CLoggingElement* b = add(F.Env, "b", R(100, 0, 200, 100));
    a->setToolTipText(L"first");
    b->setToolTipText(L"second");

    os::Timer::setTime(10000);
    F.Env->postEventFromUser(mouseEvent(EMIE_MOUSE_MOVED, 50, 50));
    EXPECT_EQ(10000u, F.Env->getToolTipLastTime());
    // 999 ms after the pointer came onto a there is no tool tip yet. At 11000 the full second is
    // over and the next drawing creates it.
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
    // Exactly 2000 ms after the last change, the time only moves on by 500, to 10500. That is
    // already 1500 ms ago, so the second tool tip appears with the very next drawing.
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
        // The times at which the pointer comes onto a and then onto b, and the stored time that
        // must result. 1000800 comes 800 ms later and gives the old time + 500; 1002001 comes 2001
        // ms later and starts the delay at the present time.
        u32 last, now, expected;
    } cases[] = {{10000, 10300, 10500}, {10000, 25000, 25000}, {1000000, 1000800, 1000500},
                 {1000000, 1002001, 1002001}};
    for (const Case& c : cases) {
        // A new environment for each case, because the stored time carries over from one change of
        // hover to the next and would shift the result of the following case.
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
    // 20 characters of 6 px starting at 1020 would run far past the screen, so the tool tip is
    // moved left until it ends at 1024.
    EXPECT_EQ(1024, F.Env->getToolTip()->getAbsolutePosition().LowerRightCorner.X);
}

TEST_F(EnvironmentTest, ResizingTheTargetResizesTheTree)
{
    // Leaves a margin of 10 px on all sides of the 1024 x 600 root. The right and bottom edges are
    // tied to the parent's, so the margin must be the same after the resize.
    CLoggingElement* a = add(F.Env, "a", R(10, 10, 1014, 590));
    a->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    F.Driver->resize(800, 480);
    // The environment notices the new size of the target while drawing; no event tells it.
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
    // With b both focused and under the pointer, clearing has to let go of those pointers too and
    // not just of the children.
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
    // The logging comes first, so the event is recorded even if the action then clears the tree.
    // Counting after the action touches this element once more, which needs whoever delivers the
    // event to hold it until the handler returns.
    bool onEvent(const SEvent& e) override
    {
        const bool taken = CLoggingElement::onEvent(e);
        if (e.EventType == EET_GUI_EVENT && e.GUIEvent.EventType == ActOn && Action) {
            Action();
            ++Acted;
        }
        return taken;
    }
    // An event kind the tests in this file do not raise, so an element left at its defaults only
    // logs.
    EGUI_EVENT_TYPE ActOn = EGUI_EVENT_TABLE_SELECTED_AGAIN;
    std::function<void()> Action;
    int Acted = 0;
};

TEST_F(EnvironmentTest, HandlersMayClearTheTreeDuringFocusAndHoverEvents)
{
    // The three ways an event reaches the elements here: a hover change, taking the focus away,
    // and a press, which causes both a hover change and a focus change.
    enum EStep { MOVE_ONTO_B, REMOVE_FOCUS_OF_A, PRESS_ON_B };
    struct SCase
    {
        const char* name;
        // Chooses which of the two elements clears the tree; the other one just logs.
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
        // Empties the environment from inside the event, while the code that sent it has not yet
        // returned.
        actor->Action = [this] { F.Env->clear(); };
        // The actor's count is read while it is still alive: the clear drops it.
        int acted = 0;
        actor->grab();
        F.Env->postEventFromUser(mouseEvent(EMIE_MOUSE_MOVED, 10, 10));
        // The pointer and the focus are both on a before the step runs. The Log is cleared after
        // that, so the expected lists hold only what the step itself causes.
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
        // Read before the drop, which may be the one that frees the actor.
        acted = actor->Acted;
        actor->drop();
        EXPECT_EQ(1, acted);
        EXPECT_EQ(c.events, Log);
        // Nothing may come back into the tree after the handler has emptied it, for example by
        // finishing the interrupted focus change.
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
    // Area 0 belongs to the space, which is also what characters without a glyph fall back to.
    EXPECT_EQ(2, font->getAreas()[0].width); // the space
    EXPECT_EQ(247u, font->getSpriteBank()->getSprites().size());
    EXPECT_EQ(1u, font->getSpriteBank()->getTextureCount());
    EXPECT_NE(nullptr, font->getSpriteBank()->getTexture(0).get());
    for (wchar_t c : {L'A', L'z', L'\u00e9', L'\u00ff', wchar_t(278)})
        EXPECT_NE(font->getAreaFromCharacter(L' '), font->getAreaFromCharacter(c)) << int(c);
    // A character outside the map falls back to the space.
    EXPECT_EQ(0, font->getAreaFromCharacter(wchar_t(0x4e00)));
    const wchar_t icon = wchar_t(32 + 233); // the check mark, sprite 233
    // Sprite numbers follow the characters from the space on, so character 32 + 233 gives sprite
    // 233.
    EXPECT_EQ(233u, font->getSpriteNoFromChar(&icon));
    // Empty text has no width but keeps the height of one line.
    EXPECT_EQ(10, font->getDimension(L"").Height);
    EXPECT_EQ(0, font->getDimension(L"").Width);
}

} // namespace

// Skin shapes and tables, sprite bank frames, the bitmap font's marker scan, XML fonts and the
// environment's font and sprite bank registries.
namespace {

typedef video::SColor C;

// Colours as alpha, red, green, blue, as the skin tables list them.
C argb(int a, int r, int g, int b)
{
    // The colour type takes alpha last, so the arguments are turned round here and the expected
    // values can be written in the order of the tables.
    return C(u8(r), u8(g), u8(b), u8(a));
}

struct SkinTest : ::testing::Test
{
    SGUIFixture F;
    // Draws one shape with a new skin of the given type and returns the fills it made. The shape
    // is a plain function pointer, so the lambdas passed in cannot capture and repeat their
    // rectangles as literals. The environment's own skin is not changed.
    std::vector<SGUIFill> draw(EGUI_SKIN_TYPE type, void (*shape)(IGUISkin*))
    {
        intrusive_ptr<IGUISkin> skin(F.Env->createSkin(type), false);
        F.Driver->Fills.clear();
        shape(skin.get());
        return F.Driver->Fills;
    }
};

TEST_F(SkinTest, ButtonPaneFillsPerType)
{
    // The same rectangle as in the lambda below, which cannot capture it.
    const R r(10, 20, 50, 40);
    auto standard = [](IGUISkin* s) { s->draw3DButtonPaneStandard(nullptr, R(10, 20, 50, 40)); };
    // Classic: four fills, the face flat.
    std::vector<SGUIFill> c = draw(EGST_WINDOWS_CLASSIC, standard);
    ASSERT_EQ(4u, c.size());
    EXPECT_EQ(r, c[0].Dest);
    EXPECT_EQ(argb(101, 50, 50, 50), c[0].UL);
    // Each fill covers part of the one before. Leaving out the last pixel row and column here lets
    // the dark first fill show as the shadow at the right and bottom.
    EXPECT_EQ(R(10, 20, 49, 39), c[1].Dest);
    EXPECT_EQ(R(11, 21, 49, 39), c[2].Dest);
    EXPECT_EQ(R(11, 21, 48, 38), c[3].Dest);
    EXPECT_EQ(argb(101, 210, 210, 210), c[3].LL);
    // Metallic: the face is a gradient towards the dark shadow by 0.6 (truncated per channel).
    std::vector<SGUIFill> m = draw(EGST_WINDOWS_METALLIC, standard);
    ASSERT_EQ(4u, m.size());
    EXPECT_EQ(argb(101, 210, 210, 210), m[3].UR);
    // 210 mixed towards 50 by 0.6 is 210 - 96 = 114. Both lower corners share the colour, so the
    // gradient runs straight down.
    EXPECT_EQ(argb(101, 114, 114, 114), m[3].LL);
    EXPECT_EQ(m[3].LL, m[3].LR);
    // Ember: a deep sunken pane one pixel larger, filled with a lightened Window colour.
    std::vector<SGUIFill> e = draw(EGST_EMBER, standard);
    ASSERT_EQ(5u, e.size());
    EXPECT_EQ(R(9, 19, 51, 41), e[0].Dest);
    EXPECT_EQ(argb(64, 199, 204, 220), e[0].UL); // 3DHighlight first
    EXPECT_EQ(R(11, 21, 49, 39), e[4].Dest);
    // 240 + 15 * 0.1 is 241.5, which truncates to 241; rounding would give 242.
    EXPECT_EQ(argb(241, 241, 241, 241), e[4].UL); // Window mixed towards white by 0.100000024
    // Unknown: the second colour table, classic shapes, no gradient.
    std::vector<SGUIFill> u = draw(EGST_UNKNOWN, standard);
    ASSERT_EQ(4u, u.size());
    EXPECT_EQ(argb(96, 118, 121, 130), u[0].UL);
    // Equal colours at the top and the bottom mean that the face is flat.
    EXPECT_EQ(u[3].UL, u[3].LL);
}

TEST_F(SkinTest, SunkenWindowTabAndToolBarShapes)
{
    std::vector<SGUIFill> deep = draw(EGST_WINDOWS_CLASSIC, [](IGUISkin* s) {
        s->draw3DSunkenPane(nullptr, C(1, 2, 3, 4), false, false, R(0, 0, 20, 10));
    });
    ASSERT_EQ(4u, deep.size());
    // Two frame layers of one pixel each lie around the background, so it starts 2 px in on every
    // side of the 20 x 10 pane.
    EXPECT_EQ(R(2, 2, 18, 8), deep[3].Dest);
    EXPECT_EQ(C(1, 2, 3, 4), deep[3].UL); // innermost always the background
    std::vector<SGUIFill> flat = draw(EGST_WINDOWS_CLASSIC, [](IGUISkin* s) {
        s->draw3DSunkenPane(nullptr, C(1, 2, 3, 4), true, true, R(0, 0, 20, 10));
    });
    ASSERT_EQ(5u, flat.size());
    // The flat pane draws its frame as one pixel wide edges; this one is the right edge over the
    // full height.
    EXPECT_EQ(R(19, 0, 20, 10), flat[3].Dest);

    intrusive_ptr<IGUISkin> skin(F.Env->createSkin(EGST_WINDOWS_METALLIC), false);
    F.Driver->Fills.clear();
    const R title = skin->draw3DWindowBackground(nullptr, true, argb(255, 100, 50, 0),
                                                 R(0, 0, 100, 80));
    // The call returns the area left for the title: 2 px inside the frame and 17 px high.
    EXPECT_EQ(R(2, 2, 98, 19), title);
    ASSERT_EQ(8u, F.Driver->Fills.size());
    const SGUIFill& bar = F.Driver->Fills[7];
    EXPECT_EQ(argb(255, 100, 50, 0), bar.UL);
    // A fifth of each channel is left, 100 giving 20 and 50 giving 10. The bar darkens from left
    // to right, as the equal left corners below show.
    EXPECT_EQ(argb(255, 20, 10, 0), bar.UR); // towards opaque black by 0.8
    EXPECT_EQ(bar.UL, bar.LL);

    F.Driver->Fills.clear();
    skin->draw3DTabBody(nullptr, true, true, R(0, 0, 100, 100), nullptr, -1, EGUIA_UPPERLEFT);
    ASSERT_EQ(4u, F.Driver->Fills.size());
    // The body begins below the row of tab buttons. With a height of -1 passed in, the skin's own
    // button height is used.
    EXPECT_EQ(R(0, 32, 1, 100), F.Driver->Fills[0].Dest); // ButtonHeight 30 + 2
    F.Driver->Fills.clear();
    skin->draw3DTabButton(nullptr, true, R(0, 0, 40, 20), nullptr, EGUIA_LOWERRIGHT);
    ASSERT_EQ(5u, F.Driver->Fills.size());
    EXPECT_EQ(R(1, -1, 38, 19), F.Driver->Fills[2].Dest);

    intrusive_ptr<IGUISkin> ember(F.Env->createSkin(EGST_EMBER), false);
    F.Driver->Fills.clear();
    ember->draw3DToolBar(nullptr, R(0, 0, 50, 10));
    ASSERT_EQ(2u, F.Driver->Fills.size());
    // Both alphas come to 240: 192 and 80 set only bits that 0xF0 already has.
    EXPECT_EQ(0xF0 | 192, F.Driver->Fills[1].UL.a);
    EXPECT_EQ(0xF0 | 80, F.Driver->Fills[1].UR.a);
}

TEST_F(SkinTest, NoDriverDrawsNothing)
{
    CGUISkin skin(EGST_WINDOWS_CLASSIC, nullptr);
    // Without a driver the rectangle comes back as it was given, not reduced to a title area.
    EXPECT_EQ(R(1, 2, 3, 4), skin.draw3DWindowBackground(nullptr, true, C(), R(1, 2, 3, 4)));
    skin.draw3DButtonPaneStandard(nullptr, R(0, 0, 10, 10));
    EXPECT_TRUE(F.Driver->Fills.empty());
}

TEST(SkinTables, ColourMixingTruncates)
{
    struct Case
    {
        u8 a, b;
        f32 t;
        u8 expected;
    } cases[] = {{240, 255, 1.f - 0.9f, 241}, {240, 255, 1.f - 0.8f, 243}, {210, 50, 0.6f, 114},
                 {0, 255, 1.f, 255},           {255, 0, 1.f, 0}};
    // All channels hold the same value, so comparing red is enough.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, mixColor(C(c.a, c.a, c.a, c.a), C(c.b, c.b, c.b, c.b), c.t).r);
}

TEST(SkinTables, OutOfRangeIndicesAndFontFallback)
{
    CGUISkin skin(EGST_WINDOWS_CLASSIC, nullptr);
    // Places past the end of the tables read as 0 for sizes and icons and as "OK" for texts. The
    // setters below take such places as well and must not write anywhere.
    EXPECT_EQ(0, skin.getSize(EGUI_DEFAULT_SIZE(10)));
    EXPECT_EQ(0u, skin.getIcon(EGUI_DEFAULT_ICON(23)));
    EXPECT_STREQ(L"OK", skin.getDefaultText(EGUI_DEFAULT_TEXT(8)));
    skin.setSize(EGUI_DEFAULT_SIZE(-1), 5);
    skin.setColor(EGUI_DEFAULT_COLOR(21), C());
    CFixedFont* f0 = new CFixedFont();
    CFixedFont* f1 = new CFixedFont();
    skin.setFont(f0);
    // A font kind with no font of its own uses the default one; a place outside the table does the
    // same further down.
    EXPECT_EQ(f0, skin.getFont(EGDF_BUTTON));
    skin.setFont(f1, EGDF_BUTTON);
    EXPECT_EQ(f1, skin.getFont(EGDF_BUTTON));
    EXPECT_EQ(f0, skin.getFont(EGUI_DEFAULT_FONT(7)));
    f0->drop();
    // The skin holds the only reference now. Letting go of the old font before taking the new one
    // would free the very font being set.
    skin.setFont(f0); // already set and held only by the skin: stays alive
    EXPECT_EQ(1, f0->getReferenceCount());
    f1->drop();
    EXPECT_EQ(EGST_UNKNOWN, CGUISkin(EGUI_SKIN_TYPE(-1), nullptr).getType());
}

// The four changed values and an unchanged colour are followed through the attributes, so that a
// skin's look is carried over whole and not just where it was edited.
TEST(SkinTables, AttributesCarryAllValuesIntoAnotherType)
{
    CGUISkin classic(EGST_WINDOWS_CLASSIC, nullptr);
    classic.setColor(EGDC_WINDOW, C(1, 2, 3, 4));
    classic.setSize(EGDS_MENU_HEIGHT, 77);
    classic.setDefaultText(EGDT_MSG_BOX_NO, L"N\u00f6");
    classic.setIcon(EGDI_FILE, 9);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(nullptr), false);
    classic.serializeAttributes(a.get(), nullptr);
    EXPECT_EQ(62u, a->getAttributeCount());
    CGUISkin ember(EGST_EMBER, nullptr);
    ember.deserializeAttributes(a.get(), nullptr);
    // Only the values move over. The type is fixed when the skin is made, so the shapes are still
    // drawn in its own style.
    EXPECT_EQ(EGST_EMBER, ember.getType());
    EXPECT_EQ(C(1, 2, 3, 4), ember.getColor(EGDC_WINDOW));
    EXPECT_EQ(77, ember.getSize(EGDS_MENU_HEIGHT));
    EXPECT_STREQ(L"N\u00f6", ember.getDefaultText(EGDT_MSG_BOX_NO));
    EXPECT_EQ(9u, ember.getIcon(EGDI_FILE));
    EXPECT_EQ(classic.getColor(EGDC_3D_FACE), ember.getColor(EGDC_3D_FACE));
}

struct BankTest : ::testing::Test
{
    SGUIFixture F;
    // The width goes into the name, so textures of different widths, such as 64 and 2 in the test
    // below, get separate names in the texture manager.
    intrusive_ptr<video::ITexture> texture(int w, int h)
    {
        intrusive_ptr<video::CImage> image(
            new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<int>(w, h)));
        return F.Driver->getTextureManager()->addTexture(("t" + std::to_string(w)).c_str(),
                                                         image, true, video::ETL_LINEAR);
    }
};

TEST_F(BankTest, FrameChoiceCentringAndMissingParts)
{
    CGUISpriteBank bank(F.Env);
    bank.addTexture(texture(64, 64));
    // Three areas of 16 x 9 px side by side. The left edge of the source rectangle, 0, 16 or 32,
    // tells which frame was drawn.
    for (int i = 0; i < 3; ++i)
        bank.getPositions().push_back(R(i * 16, 0, i * 16 + 16, 9));
    SGUISprite s;
    for (u32 i = 0; i < 3; ++i)
        s.Frames.push_back({0, i});
    s.frameTime = 100;
    bank.getSprites().push_back(s);
    struct Case
    {
        // The animation starts at 1000 with 100 ms a frame. At 1250 frame 2 shows; at 1350 three
        // frames have passed, which is frame 0 when looping and the last frame, 2, when not. 999
        // lies before the start, where the unsigned difference is huge, and ends at the last
        // frame.
        u32 now;
        bool loop;
        int frame;
    } cases[] = {{1250, true, 2}, {1350, true, 0}, {1350, false, 2}, {999, false, 2}};
    for (const Case& c : cases) {
        F.Driver->Fills.clear();
        bank.draw2DSprite(0, core::position2d<int>(100, 100), nullptr, C(255, 255, 255, 255),
                          1000, c.now, c.loop, true);
        ASSERT_EQ(1u, F.Driver->Fills.size());
        EXPECT_EQ(c.frame * 16, F.Driver->Fills[0].Source.UpperLeftCorner.X) << c.now;
        // Centring takes half the size off the position: 100 - 8 = 92 across and 100 - 4 = 96
        // down, with 9 / 2 truncated to 4.
        EXPECT_EQ(R(92, 96, 108, 105), F.Driver->Fills[0].Dest);
    }
    F.Driver->Fills.clear();
    bank.getSprites()[0].Frames[0].textureNumber = 5; // no such texture
    // A frame time of 0 stands for no animation and must not be divided by. The sprite's first
    // frame now names a texture the bank does not have.
    bank.getSprites()[0].frameTime = 0;
    bank.draw2DSprite(0, core::position2d<int>(0, 0), nullptr, C());
    // The bank has only sprite 0, so this number is past the end.
    bank.draw2DSprite(1, core::position2d<int>(0, 0), nullptr, C());
    EXPECT_TRUE(F.Driver->Fills.empty());

    CGUISpriteBank empty(F.Env);
    // Setting place 5 of an empty bank makes it grow to six places, and those before it stay null.
    empty.setTexture(5, texture(2, 2));
    EXPECT_EQ(6u, empty.getTextureCount());
    EXPECT_EQ(nullptr, empty.getTexture(4).get());
    EXPECT_EQ(nullptr, empty.getTexture(6).get());
}

// A marker image: glyph boxes given as (x, y, width) rows of height h.
intrusive_ptr<video::CImage> markerImage(video::E_PIXEL_FORMAT format, int w, int h,
                                         const std::vector<R>& boxes, bool closeAll = true)
{
    // Images start with no reference.
    intrusive_ptr<video::CImage> image(new video::CImage(format, core::dimension2d<int>(w, h)));
    const C yellow(255, 255, 0, 255), red(255, 0, 0, 255), green(24, 255, 0, 255);
    // The background colour goes everywhere first, so that only the marker pixels set below differ
    // from it.
    image->fill(green);
    // Writes nothing for other pixel formats, whose bytes are laid out differently.
    auto set = [&](int x, int y, C c) {
        if (format == video::EPF_A8R8G8B8) {
            u8* p = image->getData() + y * image->getPitch() + x * 4;
            // Alpha, red, green, blue in memory.
            p[0] = c.a, p[1] = c.r, p[2] = c.g, p[3] = c.b;
        }
    };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        set(boxes[i].UpperLeftCorner.X, boxes[i].UpperLeftCorner.Y, yellow);
        // With closeAll false the last box gets no lower corner, which gives one more upper corner
        // than lower ones.
        if (closeAll || i + 1 < boxes.size())
            set(boxes[i].LowerRightCorner.X, boxes[i].LowerRightCorner.Y, red);
    }
    // The first three pixels tell the scan which colours mean upper corner, lower corner and
    // background. They are written last to win over the boxes, so further boxes in row 0 have to
    // start at x 3 or later.
    if (!boxes.empty()) {
        set(0, 0, yellow);
        set(1, 0, red);
        set(2, 0, green);
    }
    return image;
}

struct FontTest : ::testing::Test
{
    SGUIFixture F;
    CCapturingLogger Log;
};

// Characters take the boxes in the order they are found, starting with the space: area 0 is the
// space, 1 the exclamation mark and 2 the quotation mark.
TEST_F(FontTest, MarkerScanFindsGlyphs)
{
    // Box 0 at (0,0)-(2,5) (a 2 px space), then boxes of 3 and 4 px.
    std::vector<R> boxes = {R(0, 0, 2, 5), R(3, 0, 6, 5), R(6, 0, 10, 5)};
    CGUIFont font(F.Env, "scan");
    ASSERT_TRUE(font.loadTexture(markerImage(video::EPF_A8R8G8B8, 16, 8, boxes), "scan"));
    ASSERT_EQ(3u, font.getAreas().size());
    EXPECT_EQ(2, font.getAreas()[0].width);
    EXPECT_EQ(4, font.getAreas()[2].width);
    EXPECT_EQ(5, font.getMaxHeight());
    EXPECT_EQ(2, font.getAreaFromCharacter(L'"'));
    EXPECT_EQ(0, font.getAreaFromCharacter(L'Z')); // the space is the fallback
    // The first line is 3 + 4 = 7 px wide and the second 3. CR LF counts as one break, so there
    // are two lines of 5 px.
    EXPECT_EQ(core::dimension2d<int>(7, 10), font.getDimension(L"!\"\r\n!"));
    // The space covers 0 to 2 and the exclamation mark 2 to 5, so 4 px falls into character 1.
    // Empty text has no character to give and answers -1.
    EXPECT_EQ(1, font.getCharacterFromPos(L" !", 4));
    EXPECT_EQ(-1, font.getCharacterFromPos(L"", 0));
    font.setKerningWidth(1);
    EXPECT_EQ(1 + 0, font.getKerningWidth(nullptr, nullptr));
}

TEST_F(FontTest, MarkerScanFaults)
{
    // An unequal number of corners is only warned about and the font still loads. Fewer than three
    // pixels leave no room for the three marker colours, and loading fails.
    struct Case
    {
        const char* name;
        int w, h;
        std::vector<R> boxes;
        bool closeAll;
        bool ok;
        const char* message;
    } cases[] = {
        {"unequal", 16, 8, {R(0, 0, 2, 5), R(3, 0, 6, 5), R(6, 0, 10, 5)}, false, true,
         "The amount of upper corner pixels and the lower corner pixels is not equal, font "
         "file may be corrupted."},
        {"narrow", 2, 1, {}, true, false, "Either no upper"},
        {"one pixel", 1, 1, {}, true, false, "Either no upper"},
    };
    for (const Case& c : cases) {
        Log.clear();
        CGUIFont font(F.Env, c.name);
        EXPECT_EQ(c.ok, font.loadTexture(markerImage(video::EPF_A8R8G8B8, c.w, c.h, c.boxes,
                                                     c.closeAll),
                                         c.name))
            << c.name;
        bool found = false;
        // The expected text is compared with the start of each message, so a row may give just its
        // first words.
        for (const SLoggedMessage& m : Log.messages())
            found |= m.Text.find(c.message) == 0;
        EXPECT_TRUE(found) << c.name;
    }
    Log.clear();
    CGUIFont font(F.Env, "a4");
    intrusive_ptr<video::CImage> a4(
        new video::CImage(video::EPF_A4R4G4B4, core::dimension2d<int>(8, 8)));
    EXPECT_FALSE(font.loadTexture(a4, "a4"));
    EXPECT_EQ("CGUIFont::loadTexture : unsupported image type", Log.only());
}

// Writes a text file into the test's scratch folder.
void writeText(const char* name, const std::string& text)
{
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the next line reads it. Binary mode writes the line ends as they are.
    std::ofstream(name, std::ios::binary) << text;
}

TEST_F(FontTest, XmlFontDescriptions)
{
    // A small texture the texture manager can load: the marker image is not needed here.
    intrusive_ptr<video::CImage> img(
        new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<int>(16, 16)));
    img->fill(C(255, 255, 255, 255));
    // Registered under the name the font's texture will be looked up by: the description's folder
    // plus "tex.png". No picture file has to exist on disk.
    F.Driver->getTextureManager()->addTexture("fonts/tex.png", img, true, video::ETL_LINEAR);

    // The uneven spaces in the first rectangle must still be read as four numbers. 'A' appears
    // twice to show which of its entries counts.
    std::string body = "<?xml version=\"1.0\"?>\n<font type=\"bitmap\">\n"
                       "<Texture index=\"0\" filename=\"tex.png\" hasAlpha=\"true\"/>\n"
                       "<c c=\"A\" r=\"0, 0,5 ,9\" u=\"1\" o=\"2\" i=\"0\"/>\n"
                       "<c c=\"A\" r=\"5,0,8,9\" i=\"0\"/>\n"
                       "<c c=\" \" r=\"8,0,10,9\" i=\"0\"/>\n</font>\n";
    std::system("mkdir -p fonts");
    writeText("fonts/good.xml", body);
    IGUIFont* font = F.Env->getFont("fonts/good.xml");
    ASSERT_NE(nullptr, font);
    CGUIFont* f = static_cast<CGUIFont*>(font);
    // The second 'A' still gets an area of its own, although the character keeps pointing at the
    // first.
    EXPECT_EQ(3u, f->getAreas().size());
    EXPECT_EQ(0, f->getAreaFromCharacter(L'A')); // the first mapping stays
    EXPECT_EQ(2, f->getAreaFromCharacter(L'Q')); // fallback: the space
    // The glyph's 5 px plus its u of 1 and its o of 2 make 8.
    EXPECT_EQ(5 + 1 + 2, f->getDimension(L"A").Width);
    // Names are compared in lower case, so the loaded font is found again although the folder on
    // disk is not called FONTS.
    EXPECT_EQ(font, F.Env->getFont("FONTS/good.xml")); // the same registry key
    EXPECT_EQ(font, F.Env->getFont("fonts/good.xml"));

    // Numbers past any glyph size are held at the GUI's pixel bound instead of wrapping.
    struct SHugeCase
    {
        const char* glyph;
        // The width of a single 'A'. In the second row u and o are each held at the bound, giving
        // 5 + 2 * MAX_GUI_EXTENT; in the third they cancel out and only the glyph's 5 px remain.
        s32 width;
    } huge[] = {
        {"<c c=\"A\" r=\"0,0,99999999999,9\" i=\"0\"/>", MAX_GUI_EXTENT},
        {"<c c=\"A\" r=\"0,0,5,9\" u=\"2147483647\" o=\"2147483647\" i=\"0\"/>",
         5 + 2 * MAX_GUI_EXTENT},
        {"<c c=\"A\" r=\"0,0,5,9\" u=\"-2147483647\" o=\"2147483647\" i=\"0\"/>", 5},
    };
    for (std::size_t i = 0; i < std::size(huge); ++i) {
        // Each case needs its own file name, because a loaded font is kept under its name and
        // would be returned again.
        const std::string file = "fonts/huge" + std::to_string(i) + ".xml";
        writeText(file.c_str(), std::string("<font type=\"bitmap\">"
                                    "<Texture index=\"0\" filename=\"tex.png\"/>") +
                            huge[i].glyph + "</font>");
        IGUIFont* h = F.Env->getFont(file.c_str());
        ASSERT_NE(nullptr, h) << huge[i].glyph;
        EXPECT_EQ(huge[i].width, h->getDimension(L"A").Width) << huge[i].glyph;
        // Two characters are exactly twice as wide, so the sum over a line does not wrap either.
        EXPECT_EQ(2 * huge[i].width, h->getDimension(L"AA").Width) << huge[i].glyph;
    }

    // Each row stops the loading for one reason: an index that is too large or negative, a name
    // that leads out of the data folder, or a picture that cannot be loaded.
    struct Case
    {
        const char* file;
        const char* texture;
        const char* message;
    } bad[] = {
        {"fonts/huge.xml", "<Texture index=\"2000000000\" filename=\"tex.png\"/>",
         "Font texture index out of range, aborting"},
        {"fonts/negative.xml", "<Texture index=\"-1\" filename=\"tex.png\"/>",
         "Font texture index out of range, aborting"},
        {"fonts/escape.xml", "<Texture index=\"0\" filename=\"../outside.png\"/>",
         "Font texture name leaves the data folder, aborting"},
        {"fonts/absolute.xml", "<Texture index=\"0\" filename=\"/etc/passwd\"/>",
         "Font texture name leaves the data folder, aborting"},
        {"fonts/missing.xml", "<Texture index=\"0\" filename=\"none.png\"/>",
         "Unable to load all textures in the font, aborting"},
    };
    for (const Case& c : bad) {
        writeText(c.file, std::string("<font type=\"bitmap\">") + c.texture + "</font>");
        // Cleared for each row, so that a message from the row before cannot pass for this one's.
        Log.clear();
        EXPECT_EQ(nullptr, F.Env->getFont(c.file)) << c.file;
        bool found = false;
        for (const SLoggedMessage& m : Log.messages())
            found |= m.Text == c.message;
        EXPECT_TRUE(found) << c.file;
        // The failed font's sprite bank is not left behind under its name.
        EXPECT_NE(nullptr, F.Env->addEmptySpriteBank(c.file)) << c.file;
    }
}

TEST_F(FontTest, RegistryNamesAndFailures)
{
    Log.clear();
    // The built-in font cannot be fetched by this name. It is treated as a file name like any
    // other and shows up lowercased in the message's hint.
    EXPECT_EQ(nullptr, F.Env->getFont("#DefaultFont"));
    ASSERT_FALSE(Log.messages().empty());
    EXPECT_EQ("Could not load font because the file does not exist", Log.messages()[0].Text);
    EXPECT_EQ("#defaultfont", Log.messages()[0].Hint);

    writeText("vector.xml", "<font type=\"vector\"/>");
    Log.clear();
    EXPECT_EQ(nullptr, F.Env->getFont("vector.xml"));
    EXPECT_EQ("Unable to load font, XML vector fonts are not supported yet",
              Log.messages()[0].Text);

    IGUISpriteBank* bank = F.Env->addEmptySpriteBank("Icons");
    EXPECT_NE(nullptr, bank);
    // A name already taken gives null instead of the bank that has it.
    EXPECT_EQ(nullptr, F.Env->addEmptySpriteBank("Icons"));
    EXPECT_EQ(nullptr, F.Env->getSpriteBank("Icons")); // looked up lowercased
    // Banks are stored with their case but searched for in lower case, so "icons" is a new name
    // and the only one of the two that can be found.
    IGUISpriteBank* lower = F.Env->addEmptySpriteBank("icons");
    EXPECT_EQ(lower, F.Env->getSpriteBank("ICONS"));

    // A font that fails under the name of a bank someone else registered leaves that bank
    // registered and alive.
    writeText("icons", "not a font");
    // Loading the font uses a sprite bank of the same name, so the clean-up after the failure must
    // tell a bank it made itself from one that was there before.
    EXPECT_EQ(nullptr, F.Env->getFont("icons"));
    EXPECT_EQ(lower, F.Env->getSpriteBank("icons"));
    EXPECT_EQ(0u, lower->getTextureCount());
    EXPECT_EQ(nullptr, F.Env->getTTFont("x", 10));
    // Removing a font that was never added answers true.
    EXPECT_TRUE(F.Env->removeTTFont("x", 10));
    EXPECT_TRUE(F.Env->removeTTFontFace("x"));
}

TEST_F(FontTest, SkinWithoutBuiltInFont)
{
    // A skin made directly, not by the environment, has neither a font nor a sprite bank. drawIcon
    // must then draw nothing although there is a driver.
    CGUISkin skin(EGST_WINDOWS_CLASSIC, F.Driver);
    EXPECT_EQ(nullptr, skin.getFont());
    EXPECT_EQ(nullptr, skin.getSpriteBank());
    skin.drawIcon(nullptr, EGDI_FILE, core::position2d<int>(5, 5));
    EXPECT_TRUE(F.Driver->Fills.empty());
}

} // namespace

// GUI files: the header, the root's skin attributes, round trips, the encodings the reader
// takes, unknown types and elements, nesting limits and bad skin names.
namespace {

// Returns the saved document as raw bytes. Without a start element the whole tree is saved, with
// one only that element and what is under it.
std::string save(IGUIEnvironment* env, IGUIElement* start = nullptr)
{
    intrusive_ptr<io::CMemoryWriteFile> file(new io::CMemoryWriteFile(), false);
    EXPECT_TRUE(env->saveGUI(file.get(), start));
    return std::string(reinterpret_cast<const char*>(file->getBuffer()), file->getBufferSize());
}

bool load(IGUIEnvironment* env, const std::string& bytes, IGUIElement* parent = nullptr)
{
    // The file reads straight from the string's memory without owning it, so it is dropped before
    // the string can go away. The cast is needed only because the parameter is not const.
    io::IReadFile* file = io::createMemoryReadFile(const_cast<char*>(bytes.data()),
                                                   long(bytes.size()), "gui.xml", false);
    const bool ok = env->loadGUI(file, parent);
    file->drop();
    return ok;
}

// The text as 4-byte little-endian characters, as the engine's writer writes them.
std::string utf32(const std::string& ascii)
{
    // Adds no byte order mark; callers put one in front where a whole file is wanted. The zero
    // bytes are built with a count, as a literal of zeros would end at its first.
    std::string out;
    for (char c : ascii) {
        out += c;
        out += std::string(3, '\0');
    }
    return out;
}

std::string utf16(const std::string& ascii)
{
    // Begins with the little-endian mark, unlike utf32 above, so its result can be loaded as it
    // is.
    std::string out = "\xff\xfe";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// A single static text with id 9. Tests find it again by that id, and can load it several times to
// count how many were made.
const char* const StaticTextFile =
    "<?xml version=\"1.0\"?>\n<vantry_gui>\n"
    "<element type=\"staticText\">\n<attributes>\n"
    "<string name=\"Caption\" value=\"hello\" />\n<int name=\"Id\" value=\"9\" />\n"
    "<bool name=\"Visible\" value=\"true\" />\n<rect name=\"Rect\" value=\"1, 2, 30, 40\" />\n"
    "</attributes>\n</element>\n</vantry_gui>\n";

struct GUIFileTest : ::testing::Test
{
    SGUIFixture F;
    CCapturingLogger Log;
};

TEST_F(GUIFileTest, EmptyTreeWritesHeaderAndSkin)
{
    const std::string bytes = save(F.Env);
    ASSERT_GE(bytes.size(), 4u);
    // The length 4 is given because the mark contains zero bytes, at which a plain literal would
    // end.
    EXPECT_EQ(std::string("\xff\xfe\0\0", 4), bytes.substr(0, 4));
    EXPECT_EQ(0u, bytes.find(std::string("\xff\xfe\0\0", 4) + utf32("<?xml version=\"1.0\"?>")));
    EXPECT_NE(std::string::npos, bytes.find(utf32("<vantry_gui>")));
    EXPECT_NE(std::string::npos, bytes.find(utf32("value=\"windowsMetallic\"")));
    // The root's attributes are written directly in the document and not inside an element, so an
    // empty tree has no element at all.
    EXPECT_EQ(std::string::npos, bytes.find(utf32("<element")));
}

TEST_F(GUIFileTest, EncodingsAllLoad)
{
    const std::string encodings[] = {StaticTextFile, utf16(StaticTextFile),
                                     std::string("\xff\xfe\0\0", 4) + utf32(StaticTextFile)};
    for (const std::string& bytes : encodings) {
        // The element of the round before has the same id, and without clearing it could be found
        // in place of the new one.
        F.Env->clear();
        ASSERT_TRUE(load(F.Env, bytes));
        IGUIElement* e = F.Env->getElementById(9);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(EGUIET_STATIC_TEXT, e->getType());
        EXPECT_STREQ(L"hello", e->getText());
        EXPECT_EQ(R(1, 2, 30, 40), e->getRelativePosition());
    }
}

TEST_F(GUIFileTest, SaveLoadSaveIsByteIdentical)
{
    // One character inside Latin-1 and one far outside it check that the text keeps its full width
    // on the way through the file.
    IGUIStaticText* t = F.Env->addStaticText(L"text \u00e9\u4e2d", R(10, 10, 200, 40), true);
    t->setID(3);
    t->setToolTipText(L"tip");
    F.Env->addStaticText(L"child", R(1, 1, 50, 20), false, false, t, 4);
    const std::string first = save(F.Env);
    SGUIFixture other;
    ASSERT_TRUE(load(other.Env, first));
    // Comparing the bytes covers each attribute written for both elements, including those the
    // test does not name.
    EXPECT_EQ(first, save(other.Env));
    // A subtree saved from an element is created under the given parent.
    const std::string sub = save(F.Env, t);
    EXPECT_EQ(std::string::npos, sub.find(utf32("vantry_gui")));
    IGUIStaticText* holder = other.Env->addStaticText(L"", R(0, 0, 10, 10));
    // A subtree has no document element around it, and its topmost element becomes a child of the
    // holder, not of the root.
    ASSERT_TRUE(load(other.Env, sub, holder));
    ASSERT_EQ(1u, holder->getChildren().size());
    EXPECT_STREQ(L"text \u00e9\u4e2d", holder->getChildren().front()->getText());
}

TEST_F(GUIFileTest, UnknownTypesAndElements)
{
    // "Button" with a capital is not a known type, so this element cannot be made. The static text
    // inside it and the unknown tag behind it must not stop the loading.
    const std::string file = "<vantry_gui><element type=\"Button\"><element type=\"staticText\">"
                             "<attributes><int name=\"Id\" value=\"5\"/></attributes></element>"
                             "</element><other/></vantry_gui>";
    ASSERT_TRUE(load(F.Env, file));
    IGUIElement* e = F.Env->getElementById(5);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(F.Env, e->getParent()); // children of an unknown element go under the root
    bool unknownType = false, unknownElement = false;
    // Both messages are searched for over the whole log, since their order and any others between
    // them do not matter.
    for (const SLoggedMessage& m : Log.messages()) {
        unknownType |= m.Text == "Could not create GUI element of unknown type" && m.Hint == "Button";
        unknownElement |= m.Text == "Found unknown element in vantry GUI file" && m.Hint == "other";
    }
    EXPECT_TRUE(unknownType);
    EXPECT_TRUE(unknownElement);
    // Loading twice adds twice.
    ASSERT_TRUE(load(F.Env, StaticTextFile));
    ASSERT_TRUE(load(F.Env, StaticTextFile));
    int count = 0;
    for (IGUIElement* c : F.Env->getChildren())
        count += c->getID() == 9;
    // Loading adds to the tree and replaces nothing, not even elements with the same id.
    EXPECT_EQ(2, count);
}

TEST_F(GUIFileTest, DeepNestingIsCutAtTheLimit)
{
    std::string deep = "<vantry_gui>";
    // Far deeper than the limit. Each level that was followed would nest the reader once more, so
    // an unlimited one could run out of stack.
    for (int i = 0; i < 5000; ++i)
        deep += "<element type=\"staticText\">";
    for (int i = 0; i < 5000; ++i)
        deep += "</element>";
    deep += "</vantry_gui>";
    ASSERT_TRUE(load(F.Env, deep));
    int depth = 0;
    // Each element here has one child at most, so following the first child down measures the
    // depth.
    for (IGUIElement* e = F.Env; !e->getChildren().empty(); e = e->getChildren().front())
        ++depth;
    EXPECT_GT(depth, 10);
    EXPECT_LT(depth, int(CGUIEnvironment::MaxFileNesting));
    // Empty elements nest too when nothing closes them.
    std::string empties = "<vantry_gui>";
    for (int i = 0; i < 5000; ++i)
        empties += "<element type=\"staticText\"/>";
    empties += "</vantry_gui>";
    // Only a normal return is asked for here; how many of the elements are kept is left open.
    EXPECT_TRUE(load(F.Env, empties));
}

TEST_F(GUIFileTest, SkinNamesAndRootRectangle)
{
    const std::string ember = "<vantry_gui><attributes><enum name=\"Skin\" value=\"ember\"/>"
                              "<int name=\"MenuHeight\" value=\"40\"/></attributes></vantry_gui>";
    ASSERT_TRUE(load(F.Env, ember));
    EXPECT_EQ(EGST_EMBER, F.Env->getSkin()->getType());
    // The size stands in the same attributes as the skin's name and must be applied to the new
    // skin, not to the one it replaces.
    EXPECT_EQ(40, F.Env->getSkin()->getSize(EGDS_MENU_HEIGHT));
    IGUISkin* before = F.Env->getSkin();
    // An unknown skin name keeps the skin (and never makes one of an unknown type).
    const std::string bad = "<vantry_gui><attributes><enum name=\"Skin\" value=\"chrome\"/>"
                            "<int name=\"MenuHeight\" value=\"41\"/></attributes></vantry_gui>";
    ASSERT_TRUE(load(F.Env, bad));
    // The very same object stays in place, yet the menu height given next to the bad name is still
    // applied to it.
    EXPECT_EQ(before, F.Env->getSkin());
    EXPECT_EQ(41, F.Env->getSkin()->getSize(EGDS_MENU_HEIGHT));
    // The files above name no rectangle, and the root keeps the size of the screen.
    EXPECT_EQ(R(0, 0, 1024, 600), F.Env->getRelativePosition());
}

namespace {

// A file that takes at most `Room` bytes: a full disk.
class CShortWriteFile : public io::IWriteFile
{
public:
    // Room is the space still left and shrinks with each write.
    explicit CShortWriteFile(u32 room) : Room(room) {}
    s32 write(const void*, u32 size) override
    {
        // Takes what still fits and says so in the result. With a room of 4 a write of 8 bytes
        // returns 4, and each one after it returns 0.
        const u32 taken = size < Room ? size : Room;
        Room -= taken;
        Pos += s32(taken);
        return s32(taken);
    }
    void flush() override {}
    bool seek(long, bool) override { return false; }
    s32 getPos() const override { return Pos; }
    const char* getFileName() const override { return "full.xml"; }
    const char* getFullPath() const override { return "full.xml"; }
    u32 Room;
    s32 Pos = 0;
};

} // namespace

// Saving answers false (with a log line) when the file does not take the whole document.
TEST_F(GUIFileTest, SavingReportsAFileThatTakesTooLittle)
{
    // The full length is measured from a normal save, so the limits below stay right when the
    // document's content changes.
    const u32 whole = u32(save(F.Env).size());
    // Keeps the four limits apart: whole - 4 has to be more than the 4 of the row before it.
    ASSERT_GT(whole, 8u);
    struct SCase { u32 room; bool saved; };
    // Nothing fits, only the first four bytes fit, only the last four are missing, and everything
    // fits exactly.
    const SCase cases[] = {{0, false}, {4, false}, {whole - 4, false}, {whole, true}};
    for (const SCase& c : cases) {
        Log.clear();
        intrusive_ptr<CShortWriteFile> file(new CShortWriteFile(c.room), false);
        EXPECT_EQ(c.saved, F.Env->saveGUI(file.get())) << c.room << " of " << whole;
        // A message appears exactly when the saving fails.
        EXPECT_EQ(c.saved, Log.messages().empty()) << c.room << " of " << whole;
    }
}

TEST_F(GUIFileTest, LoadFailures)
{
    // The cast picks the overload that takes a file; a bare nullptr would fit the one that takes a
    // name as well.
    EXPECT_FALSE(F.Env->loadGUI(static_cast<io::IReadFile*>(nullptr)));
    EXPECT_EQ("Unable to open GUI file", Log.only());
    Log.clear();
    EXPECT_FALSE(F.Env->loadGUI("no/such/file.xml"));
    EXPECT_EQ("Unable to open gui file", Log.only());
    EXPECT_FALSE(F.Env->saveGUI(static_cast<io::IWriteFile*>(nullptr)));
}

} // namespace

namespace {

TEST_F(GUIFileTest, TextureNamesGoThroughTheTextureManager)
{
    video::CTextureManager* manager = F.Driver->getTextureManager();
    ASSERT_NE(nullptr, manager);
    intrusive_ptr<video::CImage> image =
        adopt(new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<int>(4, 4)));
    intrusive_ptr<video::ITexture> tex =
        manager->addTexture("gui-picture", image, false, video::ETL_LINEAR);
    ASSERT_TRUE(tex);
    IGUIImage* img = F.Env->addImage(R(1, 1, 5, 5));
    img->setImage(tex);
    const std::string bytes = save(F.Env);
    // The name of the texture is written behind a semicolon, and the loading uses it to ask the
    // texture manager again.
    EXPECT_NE(std::string::npos, bytes.find(utf32(";gui-picture")));
    F.Env->clear();
    ASSERT_TRUE(load(F.Env, bytes));
    ASSERT_EQ(1u, F.Env->getChildren().size());
    // The same object comes back, so the picture was found among the textures already there and
    // was not loaded a second time.
    EXPECT_EQ(tex, static_cast<CGUIImage*>(F.Env->getChildren().front())->getImage());
    // Names that leave the data folder are not opened.
    for (const char* name : {"/etc/passwd", "../outside.bmp", "a/../../b.bmp"}) {
        F.Env->clear();
        const std::string file = std::string("<vantry_gui><element type=\"image\"><attributes>"
                                             "<texture name=\"Texture\" value=\"") +
                                 name + ";x\"/></attributes></element></vantry_gui>";
        // The loading as a whole succeeds and the image element is made; it just stays without a
        // picture.
        ASSERT_TRUE(load(F.Env, file)) << name;
        ASSERT_EQ(1u, F.Env->getChildren().size()) << name;
        EXPECT_FALSE(static_cast<CGUIImage*>(F.Env->getChildren().front())->getImage()) << name;
        bool logged = false;
        // Messages from earlier names are still in the log, so the refused name itself is looked
        // for in the hint.
        for (const SLoggedMessage& m : Log.messages())
            logged |= m.Hint == name;
        EXPECT_TRUE(logged) << name;
    }
}

} // namespace

namespace {

// Rectangles and sizes from a file are bounded to +-32767 pixels, so that the sums the tree
// and the widgets form of them stay in range (UBSan checks the drawing and routing below).
TEST_F(GUIFileTest, HugeGeometryFromFilesIsBounded)
{
    // Holds the ends of the int range in each kind of number: edges, minimum and maximum size, tab
    // height, and the scroll bar's range, value and steps.
    const std::string file =
        "<?xml version=\"1.0\"?>\n<vantry_gui>\n"
        "<element type=\"tabControl\"><attributes><int name=\"Id\" value=\"1\"/>"
        "<rect name=\"Rect\" value=\"-2147483648, 0, 2147483647, 2147483647\"/>"
        "<position name=\"MinSize\" value=\"2147483647, -5\"/>"
        "<position name=\"MaxSize\" value=\"2147483647, 2147483647\"/>"
        "<int name=\"TabHeight\" value=\"2147483647\"/><bool name=\"Visible\" value=\"true\"/>"
        "</attributes>"
        "<element type=\"tab\"><attributes><string name=\"Caption\" value=\"tab\"/>"
        "<bool name=\"Visible\" value=\"true\"/></attributes></element></element>\n"
        "<element type=\"scrollBar\"><attributes><int name=\"Id\" value=\"2\"/>"
        "<int name=\"Max\" value=\"2147483647\"/><int name=\"Value\" value=\"2147483647\"/>"
        "<int name=\"LargeStep\" value=\"2147483647\"/>"
        "<int name=\"SmallStep\" value=\"2147483647\"/><bool name=\"Visible\" value=\"true\"/>"
        "</attributes></element>\n</vantry_gui>\n";
    ASSERT_TRUE(load(F.Env, file));
    IGUIElement* tabs = F.Env->getElementById(1);
    ASSERT_NE(nullptr, tabs);
    // The edges are first held at -32767 and 32767, which is 65534 px wide. The maximum size then
    // allows 32767, so the right edge lands at -32767 + 32767 = 0.
    EXPECT_EQ(R(-32767, 0, 0, 32767), tabs->getRelativePosition()); // no wider than MaxSize
    // A minimum of -5 is raised to 1, the smallest allowed.
    EXPECT_EQ(core::dimension2d<int>(32767, 1), tabs->getMinSize());
    EXPECT_EQ(core::dimension2d<int>(32767, 32767), tabs->getMaxSize());
    EXPECT_EQ(32767, static_cast<IGUITabControl*>(tabs)->getTabHeight());
    auto* bar = static_cast<IGUIScrollBar*>(F.Env->getElementById(2));
    ASSERT_NE(nullptr, bar);
    // This bound is about half the int range, so a position at the maximum plus a large step is
    // 2147483646 and still fits.
    EXPECT_EQ(0x3FFFFFFF, bar->getMax());
    EXPECT_EQ(0x3FFFFFFF, bar->getLargeStep());
    F.Env->drawAll();
    F.Env->setFocus(bar);
    for (u32 key : {GUIKEY_NEXT, GUIKEY_DOWN, GUIKEY_PRIOR})
        bar->onEvent(keyEvent(key));
    // A turn of -3e9 is itself outside the int range and has to be held before it becomes one. The
    // position still ends exactly at the maximum.
    bar->onEvent(mouseEvent(EMIE_MOUSE_WHEEL, 0, 0, -3e9f));
    EXPECT_EQ(0x3FFFFFFF, bar->getPos());
    tabs->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 10, 10));
    // A skin's sizes from a file are bounded too.
    const std::string skinFile =
        "<?xml version=\"1.0\"?>\n<vantry_gui>\n<attributes>"
        "<enum name=\"Skin\" value=\"unknown\"/><int name=\"ScrollBarSize\" value=\"2147483647\"/>"
        "<int name=\"ButtonHeight\" value=\"-2147483648\"/></attributes>\n</vantry_gui>\n";
    ASSERT_TRUE(load(F.Env, skinFile));
    EXPECT_EQ(32767, F.Env->getSkin()->getSize(EGDS_SCROLLBAR_SIZE));
    // The lowest int has no positive counterpart, so the bound must not be reached by negating the
    // value.
    EXPECT_EQ(-32767, F.Env->getSkin()->getSize(EGDS_BUTTON_HEIGHT));
    // Draws once more with the extreme sizes in place, so that sums of them are formed as well.
    F.Env->drawAll();
}

} // namespace

// The element base: rectangles, alignment, clipping, tree operations, tab order and the
// attribute exchange.
using vantry::test::CLoggingElement;

namespace {

// Checks elements on their own, with no environment behind them. The root is part of the fixture,
// and the children it still holds are let go with it.
class ElementTest : public ::testing::Test
{
protected:
    ElementTest() : Root(nullptr, nullptr, "root", R(0, 0, 200, 100), nullptr) {}
    CLoggingElement* add(IGUIElement* parent, const char* name, const R& r)
    {
        CLoggingElement* e = new CLoggingElement(nullptr, parent, name, r, nullptr);
        // Leaves the parent as the only holder, which the checks of the reference counts below
        // start from.
        e->drop();
        return e;
    }
    CLoggingElement Root;
};

TEST_F(ElementTest, ChildIsPlacedAndClippedByItsParent)
{
    IGUIElement* a = add(&Root, "a", R(10, 10, 110, 60));
    IGUIElement* b = add(a, "b", R(50, 20, 200, 100));
    EXPECT_EQ(R(60, 30, 210, 110), b->getAbsolutePosition());
    // The part inside the parent only: the child would reach to 210 and 110, the parent ends at
    // 110 and 60.
    EXPECT_EQ(R(60, 30, 110, 60), b->getAbsoluteClippingRect());
    // Edges of the clipping rectangle are inside.
    EXPECT_TRUE(b->isPointInside(core::position2d<int>(110, 60)));
    EXPECT_FALSE(b->isPointInside(core::position2d<int>(111, 60)));
}

TEST_F(ElementTest, AlignmentMovesEdgesWhenTheParentResizes)
{
    // The centre moves by half the growth, and that half is cut towards zero: 11 gives 5 and -11
    // gives -5, so the left edge at 20 becomes 25 or 15.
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
        // A new root for each row, so that a resize does not carry over into the next.
        CLoggingElement root(nullptr, nullptr, "r", R(0, 0, 200, 100), nullptr);
        IGUIElement* e = add(&root, "e", R(20, 10, 150, 50));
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
    // The width of 0 is corrected when the absolute position is worked out, so it is asked for
    // here by hand.
    e->updateAbsolutePosition();
    EXPECT_EQ(R(10, 10, 11, 40), e->getRelativePosition()); // minimum width 1
    e->setRelativePosition(R(50, 10, 20, 40));
    // A negative width is below the minimum: the right edge lands one past the left.
    EXPECT_EQ(R(50, 10, 51, 40), e->getRelativePosition());
    e->setMaxSize(core::dimension2d<int>(5, 0));
    e->setRelativePosition(R(0, 0, 100, 30));
    // Only the width is cut; the 0 given for the height sets no maximum.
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
    // Brings the clipping rectangle up to date after the flag was changed.
    free->updateAbsolutePosition();
    EXPECT_EQ(R(5, 5, 110, 100), free->getAbsoluteClippingRect());
    free->setIgnoreAllClipping(true);
    free->setRelativePosition(R(-50, -50, 500, 500));
    // The parent's corner at 10 still counts for the place, 10 - 50 = -40, while neither the
    // parent nor the root cuts anything off.
    EXPECT_EQ(R(-40, -40, 510, 510), free->getAbsoluteClippingRect());
}

TEST_F(ElementTest, HitTestPrefersTheLastVisibleChild)
{
    IGUIElement* a = add(&Root, "a", R(0, 0, 100, 100));
    IGUIElement* b = add(&Root, "b", R(50, 50, 150, 100));
    EXPECT_EQ(b, Root.getElementFromPoint(core::position2d<int>(60, 60)));
    EXPECT_EQ(a, Root.getElementFromPoint(core::position2d<int>(10, 10)));
    b->setVisible(false);
    // A hidden element is passed over, and the one below it is found at the same point.
    EXPECT_EQ(a, Root.getElementFromPoint(core::position2d<int>(60, 60)));
    IGUIElement* inner = add(b, "inner", R(0, 0, 10, 10));
    EXPECT_NE(inner, Root.getElementFromPoint(core::position2d<int>(55, 55)));
}

TEST_F(ElementTest, TreeOperationsKeepReferenceCounts)
{
    CLoggingElement other(nullptr, nullptr, "other", R(0, 0, 10, 10), nullptr);
    IGUIElement* e = add(&Root, "e", R(0, 0, 10, 10));
    EXPECT_EQ(1, e->getReferenceCount());
    other.addChild(e); // moves it
    EXPECT_EQ(1, e->getReferenceCount());
    EXPECT_EQ(&other, e->getParent());
    EXPECT_TRUE(Root.getChildren().empty());
    // Adding null is allowed and changes nothing, as the counts further down show.
    other.addChild(nullptr);
    EXPECT_FALSE(Root.bringToFront(e));
    IGUIElement* f = add(&other, "f", R(0, 0, 10, 10));
    // The front on the screen is the end of the child list, since later children are drawn over
    // earlier ones.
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
    // Asks for the next place in the group by itself, and gets one more than the highest order
    // there.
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
        IGUIElement* first = nullptr;
        IGUIElement* closest = nullptr;
        Root.getNextElement(c.start, c.reverse, false, first, closest, false);
        // The closest element counts if there is one; only otherwise does the search wrap round to
        // the first.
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
    // Ties the number of base attributes down, so one added or dropped by mistake is noticed.
    EXPECT_EQ(17u, a->getAttributeCount());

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
    // Nothing in the set means that Visible reads as false. An element loaded from a file
    // therefore has to say that it is visible.
    EXPECT_FALSE(blank->isVisible());
    EXPECT_EQ(core::dimension2d<int>(1, 1), blank->getMinSize());
}

} // namespace

// The element factory and the gallery of every kind it makes: type names, defaults, the
// registry, and a tree of every kind saved, loaded and saved again byte for byte.
namespace {

TEST(Factory, TypeNamesAndDefaults)
{
    SGUIFixture f;
    IGUIElementFactory* factory = f.Env->getDefaultGUIElementFactory();
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(22, factory->getCreatableGUIElementTypeCount());
    // One place before the first kind and one past the last: the type falls back to the plain
    // element and the name to null.
    EXPECT_EQ(EGUIET_ELEMENT, factory->getCreateableGUIElementType(-1));
    EXPECT_EQ(nullptr, factory->getCreateableGUIElementTypeName(22));
    EXPECT_STREQ("window", factory->getCreateableGUIElementTypeName(EGUIET_WINDOW));
    EXPECT_EQ(nullptr, f.Env->addGUIElement("Button")); // names are compared with their case
    EXPECT_EQ(nullptr, f.Env->addGUIElement(nullptr));

    // Every kind the environment makes: its type, the root as parent, id -1, the default
    // rectangle (or the screen for the fader).
    struct Case
    {
        const char* name;
        EGUI_ELEMENT_TYPE type;
        // The rectangle after the minimum size has been applied.
        R rect;
    } cases[] = {
        {"button", EGUIET_BUTTON, R(0, 0, 100, 100)},
        {"checkBox", EGUIET_CHECK_BOX, R(0, 0, 100, 100)},
        {"inOutFader", EGUIET_IN_OUT_FADER, R(0, 0, 1024, 600)},
        {"image", EGUIET_IMAGE, R(0, 0, 1, 1)}, // no texture: 0 x 0, at least 1 x 1
        {"modalScreen", EGUIET_MODAL_SCREEN, R(0, 0, 1024, 600)},
        {"scrollBar", EGUIET_SCROLL_BAR, R(0, 0, 100, 100)},
        {"staticText", EGUIET_STATIC_TEXT, R(0, 0, 100, 100)},
        {"window", EGUIET_WINDOW, R(0, 0, 100, 100)},
    };
    for (const Case& c : cases) {
        IGUIElement* e = f.Env->addGUIElement(c.name);
        ASSERT_NE(nullptr, e) << c.name;
        EXPECT_EQ(c.type, e->getType()) << c.name;
        EXPECT_STREQ(c.name, e->getTypeName());
        EXPECT_EQ(f.Env, e->getParent()) << c.name;
        EXPECT_EQ(-1, e->getID()) << c.name;
        // The limits on the size are applied here; without it the image would still have its 0 x 0
        // rectangle.
        e->updateAbsolutePosition();
        EXPECT_EQ(c.rect, e->getRelativePosition()) << c.name;
        EXPECT_EQ(1, e->getReferenceCount()) << c.name; // only the parent holds it
    }
    IGUIStaticText* t = static_cast<IGUIStaticText*>(f.Env->addGUIElement("staticText"));
    EXPECT_TRUE(t->isWordWrapEnabled());
}

// Knows a single name and counts how often it is asked, which shows when the environment turns to
// a later factory.
struct CNamedFactory : IGUIElementFactory
{
    explicit CNamedFactory(IGUIEnvironment* env) : Env(env) {}
    IGUIElement* addGUIElement(EGUI_ELEMENT_TYPE, IGUIElement*) override { return nullptr; }
    IGUIElement* addGUIElement(const char* name, IGUIElement* parent) override
    {
        ++Asked;
        // A null name is replaced by an empty one, because a string cannot be made from a null
        // pointer.
        return std::string(name ? name : "") == "special"
                   ? Env->addStaticText(L"special", R(0, 0, 5, 5), false, false, parent)
                   : nullptr;
    }
    s32 getCreatableGUIElementTypeCount() const override { return 1; }
    EGUI_ELEMENT_TYPE getCreateableGUIElementType(s32) const override { return EGUIET_ELEMENT; }
    const char* getCreateableGUIElementTypeName(s32) const override { return "special"; }
    const char* getCreateableGUIElementTypeName(EGUI_ELEMENT_TYPE) const override
    {
        return "special";
    }
    // A plain pointer on purpose of ownership: the environment holds the factory, and a counted
    // pointer back would keep both alive for ever.
    IGUIEnvironment* Env;
    int Asked = 0;
};

TEST(Factory, LaterFactoriesAreAskedForUnknownNamesOnly)
{
    SGUIFixture f;
    CNamedFactory* named = new CNamedFactory(f.Env);
    f.Env->registerGUIElementFactory(named);
    // The environment holds the factory now, so the pointer can still be read below.
    named->drop();
    EXPECT_EQ(2u, f.Env->getRegisteredGUIElementFactoryCount());
    EXPECT_NE(nullptr, f.Env->addGUIElement("button"));
    // The default factory knows buttons, so the search ended before it came to this one.
    EXPECT_EQ(0, named->Asked);
    IGUIElement* s = f.Env->addGUIElement("special");
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ(L"special", s->getText());
    EXPECT_EQ(1, named->Asked);
}

std::string saveToString(IGUIEnvironment* env)
{
    intrusive_ptr<io::CMemoryWriteFile> file(new io::CMemoryWriteFile(), false);
    env->saveGUI(file.get());
    return std::string(reinterpret_cast<const char*>(file->getBuffer()), file->getBufferSize());
}

TEST(Factory, GalleryOfEveryKindRoundTripsByteForByte)
{
    SGUIFixture f;
    const int made = guidemo::build(f.Env);
    EXPECT_GE(made, 8);
    // The bytes of the first tree are both the input for the second environment and what its own
    // saving is compared with.
    const std::string first = saveToString(f.Env);
    SGUIFixture g;
    io::IReadFile* file = io::createMemoryReadFile(const_cast<char*>(first.data()),
                                                   long(first.size()), "gallery.xml", false);
    ASSERT_TRUE(g.Env->loadGUI(file));
    file->drop();
    EXPECT_EQ(first, saveToString(g.Env));
    // The same picture: the loaded tree draws the same fill list, once the selections (which
    // GUI files do not keep) are applied to both.
    guidemo::applyRuntimeState(f.Env);
    guidemo::applyRuntimeState(g.Env);
    f.Driver->Fills.clear();
    g.Driver->Fills.clear();
    f.Env->drawAll();
    g.Env->drawAll();
    // An assertion, because the loop below uses one list's length to go through both.
    ASSERT_EQ(f.Driver->Fills.size(), g.Driver->Fills.size());
    for (std::size_t i = 0; i < f.Driver->Fills.size(); ++i) {
        EXPECT_EQ(f.Driver->Fills[i].Dest, g.Driver->Fills[i].Dest) << i;
        EXPECT_EQ(f.Driver->Fills[i].UL, g.Driver->Fills[i].UL) << i;
    }
}

} // namespace

// The device makes the GUI environment and routes input to it after the user receiver.
namespace {

// Takes only F1 for itself. GUI events are counted but not taken, so they go on as if nobody had
// listened.
struct CSelectiveReceiver : IEventReceiver
{
    bool onEvent(const SEvent& e) override
    {
        if (e.EventType == EET_GUI_EVENT)
            ++GuiEvents;
        return e.EventType == EET_KEY_INPUT_EVENT && e.KeyInput.Key == GUIKEY_F1;
    }
    int GuiEvents = 0;
};

TEST(DeviceGUI, TheDeviceMakesTheEnvironmentAndRoutesInputToIt)
{
    // Declared before the device is made and dropped after it, as the device keeps a pointer to
    // it.
    CSelectiveReceiver receiver;
    // The null driver needs no window, so the whole device can be tested without a screen.
    IDevice* device = createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16, false,
                                   false, false, &receiver);
    ASSERT_NE(nullptr, device);
    IGUIEnvironment* env = device->getGUIEnvironment();
    ASSERT_NE(nullptr, env);
    EXPECT_EQ(core::rect<int>(0, 0, 1024, 600), env->getRootGUIElement()->getAbsolutePosition());
    ASSERT_NE(nullptr, env->getBuiltInFont());
    ASSERT_NE(nullptr, env->getSkin());
    EXPECT_EQ(EGST_WINDOWS_METALLIC, env->getSkin()->getType());
    EXPECT_EQ(env->getBuiltInFont(), env->getSkin()->getFont());
    // The scene manager is handed the same environment.
    ASSERT_NE(nullptr, device->getSceneManager());
    EXPECT_EQ(env, device->getSceneManager()->getGUIEnvironment());

    std::vector<std::string> log;
    CLoggingElement* e = new CLoggingElement(env, env->getRootGUIElement(), "e",
                                             core::rect<int>(0, 0, 100, 100), &log);
    // Makes the element answer that it took the input, which is what the results of
    // postEventFromUser below report.
    e->TakeInput = true;
    e->drop();
    // A press over the element gives it the focus; the receiver sees its focus event.
    EXPECT_TRUE(device->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 10, 10), false));
    EXPECT_EQ(e, env->getFocus());
    EXPECT_TRUE(device->postEventFromUser(keyEvent(GUIKEY_RETURN), false));
    // The press and the Return key. The F1 below must leave this number as it is.
    EXPECT_EQ(2, e->InputEvents);
    // The user receiver is asked first: a key it takes never reaches the GUI.
    EXPECT_TRUE(device->postEventFromUser(keyEvent(GUIKEY_F1), false));
    EXPECT_EQ(2, e->InputEvents);
    // A receiver set later is handed to the environment too.
    CSelectiveReceiver later;
    device->setEventReceiver(&later);
    // Sent through the base class, so that the event climbs to the root and out to whichever
    // receiver the environment now has.
    e->IGUIElement::onEvent(guiEvent(e, EGUI_EVENT_BUTTON_CLICKED));
    EXPECT_EQ(1, later.GuiEvents);
    device->drop();
}

} // namespace
