// The message box: layout from the text, answers by button, close button and keys, removal
// of itself (and of its modal screen), and attributes.
#include "GUITestKit.h"

#include "engine/gui/CGUIMessageBox.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/io/CAttributes.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

// Opens a message box under a logging parent and checks where its parts land, what the parent
// hears when the box is answered, and how the box leaves the element tree. The fixed font and a
// box width of 400 make the expected coordinates computable by hand. Answers arrive as lines in
// the shared log. An answered box takes itself off its parent, so a test that looks at it
// afterwards must hold its own reference.
typedef core::rect<int> R;

// Ten words of 30 pixels and nine spaces of 2 make 318 pixels. The text field is 320 wide and a
// static text breaks at its width less 6, so 318 does not fit into 314 and a second line is
// needed.
const wchar_t* const TwoLines = L"abcde abcde abcde abcde abcde abcde abcde abcde abcde abcde";

struct MessageBoxTest : ::testing::Test
{
    MessageBoxTest()
    {
        F.useFixedFont();
        F.Env->getSkin()->setSize(EGDS_MESSAGE_BOX_WIDTH, 400);
        // The environment, as parent, keeps this element alive after the drop; P is valid as long
        // as the element stays in the tree.
        P = new CLoggingElement(F.Env, F.Env, "p", R(0, 0, 1024, 600), &Log);
        P->drop();
    }
    CGUIMessageBox* box(s32 flags, bool modal = false)
    {
        return static_cast<CGUIMessageBox*>(
            F.Env->addMessageBox(L"Caption", TwoLines, modal, flags, P));
    }
    SGUIFixture F;
    std::vector<std::string> Log;
    CLoggingElement* P = nullptr;
};

TEST_F(MessageBoxTest, LayoutFollowsTheText)
{
    CGUIMessageBox* b = box(EGUI_MESSAGEBOX_FLAG_OK | EGUI_MESSAGEBOX_FLAG_CANCEL);
    ASSERT_EQ(20, b->getStaticText()->getTextHeight());
    EXPECT_EQ(R(40, 32, 360, 52), b->getStaticText()->getRelativePosition());
    // The height is 52 down to the end of the text, 15 of space, 30 of button and 15 more, so 112.
    // Centred in 1024 by 600 this gives (1024 - 400) / 2 = 312 and (600 - 112) / 2 = 244.
    EXPECT_EQ(R(312, 244, 712, 356), b->getRelativePosition());
    // Each button counts as 80 plus a gap of 15, so two take 190 and start at (400 - 190) / 2 =
    // 105.
    EXPECT_EQ(R(105, 67, 185, 97),
              b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_OK)->getRelativePosition());
    EXPECT_EQ(R(200, 67, 280, 97),
              b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_CANCEL)->getRelativePosition());
    EXPECT_EQ(b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_OK), F.Env->getFocus());
    EXPECT_STREQ(L"Cancel", b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_CANCEL)->getText());
    // Only the close button stays in the title bar.
    EXPECT_EQ(nullptr, b->getMaximizeButton()->getParent());
    EXPECT_EQ(nullptr, b->getMinimizeButton()->getParent());
    // Without a skin no message box is made.
    IGUISkin* skin = F.Env->getSkin();
    // Replacing the skin gives up the environment's reference; this one keeps the skin alive until
    // it is set again.
    skin->grab();
    F.Env->setSkin(nullptr);
    EXPECT_EQ(nullptr, F.Env->addMessageBox(L"", L"", false, EGUI_MESSAGEBOX_FLAG_OK));
    F.Env->setSkin(skin);
    skin->drop();
}

TEST_F(MessageBoxTest, AnswersByKeysButtonsAndCloseButton)
{
    struct Case
    {
        const char* name;
        s32 flags;
        std::vector<std::pair<u32, bool>> keys; // key, pressed down
        const char* answer;                      // the parent's log line, or "" for none
    } cases[] = {
        {"yes by Y", EGUI_MESSAGEBOX_FLAG_YES | EGUI_MESSAGEBOX_FLAG_NO,
         {{GUIKEY_KEY_Y, true}, {GUIKEY_KEY_Y, false}}, "p:12:"},
        {"no by N", EGUI_MESSAGEBOX_FLAG_YES | EGUI_MESSAGEBOX_FLAG_NO,
         {{GUIKEY_KEY_N, true}, {GUIKEY_KEY_N, false}}, "p:13:"},
        {"ok by return", EGUI_MESSAGEBOX_FLAG_OK,
         {{GUIKEY_RETURN, true}, {GUIKEY_RETURN, false}}, "p:14:"},
        {"escape without buttons", 0, {{GUIKEY_ESCAPE, true}, {GUIKEY_ESCAPE, false}}, "p:15:"},
        {"escape cancels a press", EGUI_MESSAGEBOX_FLAG_OK,
         {{GUIKEY_RETURN, true}, {GUIKEY_ESCAPE, true}, {GUIKEY_RETURN, false}}, ""},
    };
    for (const Case& c : cases) {
        Log.clear();
        CGUIMessageBox* b = box(c.flags);
        // An answer removes the box from its parent, which could destroy it; the extra reference
        // keeps getParent() below valid.
        b->grab();
        for (const auto& k : c.keys)
            b->onEvent(keyEvent(k.first, k.second));
        const bool answered = !std::string(c.answer).empty();
        EXPECT_EQ(answered ? 1 : 0, std::count(Log.begin(), Log.end(), std::string(c.answer)))
            << c.name;
        EXPECT_EQ(answered ? nullptr : P, b->getParent()) << c.name;
        if (!answered)
            b->remove();
        b->drop();
    }
    Log.clear();
    CGUIMessageBox* b = box(EGUI_MESSAGEBOX_FLAG_OK);
    b->getCloseButton()->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 700, 250));
    b->getCloseButton()->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 700, 250));
    EXPECT_EQ(1, std::count(Log.begin(), Log.end(), std::string("p:15:")));
    EXPECT_EQ(0, std::count(Log.begin(), Log.end(), std::string("p:4:")));
}

TEST_F(MessageBoxTest, ModalBoxTakesItsScreenAlong)
{
    CGUIMessageBox* b = box(EGUI_MESSAGEBOX_FLAG_OK, true);
    IGUIElement* screen = b->getParent();
    ASSERT_EQ(EGUIET_MODAL_SCREEN, screen->getType());
    screen->grab();
    b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_OK)->onEvent(keyEvent(GUIKEY_RETURN, true));
    // The release gives the answer and removes the box, so b must not be used after this line.
    b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_OK)->onEvent(keyEvent(GUIKEY_RETURN, false));
    EXPECT_EQ(nullptr, screen->getParent()); // box answered, screen went with it (ASan)
    EXPECT_EQ(1, std::count(Log.begin(), Log.end(), std::string("p:14:")));
    screen->drop();
}

TEST_F(MessageBoxTest, AttributesAddAndRemoveButtons)
{
    CGUIMessageBox* b = box(EGUI_MESSAGEBOX_FLAG_OK | EGUI_MESSAGEBOX_FLAG_CANCEL);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(nullptr), false);
    b->serializeAttributes(a.get(), nullptr);
    a->setAttribute("OkayButton", false);
    a->setAttribute("NoButton", true);
    b->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(nullptr, b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_OK));
    ASSERT_NE(nullptr, b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_NO));
    const auto left = [b](EGUI_MESSAGEBOX_FLAG flag) {
        return b->getAnswerButton(flag)->getRelativePosition().UpperLeftCorner.X;
    };
    // The Cancel button keeps its attribute and survives; the added No button must be laid out to
    // its right.
    EXPECT_GT(left(EGUI_MESSAGEBOX_FLAG_NO), left(EGUI_MESSAGEBOX_FLAG_CANCEL));
}

} // namespace
