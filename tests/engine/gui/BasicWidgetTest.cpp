// Image, button, check box, modal screen and fader: input tables, drawing and attributes.
#include "GUITestKit.h"

#include "engine/gui/CGUIButton.h"
#include "engine/gui/CGUIImage.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/gui/CGUIModalScreen.h"
#include "engine/io/CAttributes.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

typedef core::rect<int> R;

// Test classes derived from this get a new engine fixture and an empty log for each test.
struct WidgetTest : ::testing::Test
{
    SGUIFixture F;
    std::vector<std::string> Log;
    // The creator's reference is dropped at once, so the returned pointer is good only while the
    // element stays in the GUI tree.
    CLoggingElement* parent()
    {
        CLoggingElement* p = new CLoggingElement(F.Env, F.Env, "p", R(0, 0, 1024, 600), &Log);
        p->drop();
        return p;
    }
    // The texture's name is built from the width alone, so two textures of equal width in one test
    // would ask for the same name.
    intrusive_ptr<video::ITexture> texture(int w, int h)
    {
        intrusive_ptr<video::CImage> image(
            new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<int>(w, h)));
        return F.Driver->getTextureManager()->addTexture(("tex" + std::to_string(w)).c_str(),
                                                         image, true, video::ETL_LINEAR);
    }
    int clicks(const char* kind) const
    {
        // Index 2 is the place just after a one-letter name and its colon, as in "p:5:", so this
        // counts only lines of elements with a single-character name. A comparison adds 1 when
        // true and 0 when false.
        int n = 0;
        for (const std::string& l : Log)
            n += l.find(kind) == 2;
        return n;
    }
};

TEST_F(WidgetTest, ImageDrawsScaledOrNot)
{
    IGUIImage* img = F.Env->addImage(R(10, 20, 110, 120));
    F.Env->drawAll();
    ASSERT_EQ(1u, F.Driver->Fills.size()); // no texture: the dark shadow rectangle
    EXPECT_EQ(F.Env->getSkin()->getColor(EGDC_3D_DARK_SHADOW), F.Driver->Fills[0].UL);
    img->setImage(texture(64, 64));
    F.Driver->Fills.clear();
    F.Env->drawAll();
    ASSERT_EQ(1u, F.Driver->Fills.size());
    // Without scaling the texture keeps its own size from the upper left corner: 10 + 64 = 74 and
    // 20 + 64 = 84, inside an element of 100 x 100.
    EXPECT_EQ(R(10, 20, 74, 84), F.Driver->Fills[0].Dest);
    EXPECT_EQ(R(0, 0, 64, 64), F.Driver->Fills[0].Source);
    EXPECT_FALSE(img->isImageScaled());
    img->setScaleImage(true);
    EXPECT_TRUE(img->isImageScaled());
    EXPECT_FALSE(img->isAlphaChannelUsed());
    img->setUseAlphaChannel(true);
    EXPECT_TRUE(img->isAlphaChannelUsed());
    F.Driver->Fills.clear();
    F.Env->drawAll();
    EXPECT_EQ(R(10, 20, 110, 120), F.Driver->Fills[0].Dest);
    EXPECT_EQ(R(10, 20, 110, 120), F.Driver->Fills[0].Clip);
    img->setVisible(false);
    F.Driver->Fills.clear();
    F.Env->drawAll();
    EXPECT_TRUE(F.Driver->Fills.empty());
    // Nothing is stored in this set, so the colour reads back as zero in all four channels.
    intrusive_ptr<io::CAttributes> none(new io::CAttributes(nullptr), false);
    img->deserializeAttributes(none.get(), nullptr);
    EXPECT_EQ(video::SColor(0, 0, 0, 0), static_cast<CGUIImage*>(img)->getColor());
}

TEST_F(WidgetTest, ButtonInputTable)
{
    // Each step: an event, then the pressed state and the clicks counted so far.
    enum Kind
    {
        Press,
        Release,
        KeyDown,
        KeyUp,
        Lose
    };
    // The x counts only for mouse steps and the key only for key steps. The clicks are the running
    // total since the case began, not the change made by the step.
    struct Step
    {
        Kind kind;
        int x;
        u32 key;
        bool pressed;
        int clicks;
    };
    // With push set, the button toggles. By mouse the state flips at the release and both releases
    // click, giving 1 and then 2. By Return it flips already at key down, and key up clicks only
    // if the button is then pressed, so the second pair adds no click.
    struct Case
    {
        const char* name;
        bool push;
        std::vector<Step> steps;
    } cases[] = {
        {"click", false, {{Press, 20, 0, true, 0}, {Release, 20, 0, false, 1}}},
        {"release outside", false, {{Press, 20, 0, true, 0}, {Release, 500, 0, false, 0}}},
        {"release alone", false, {{Release, 20, 0, false, 0}}},
        {"push twice", true, {{Press, 20, 0, false, 0}, {Release, 20, 0, true, 1},
                              {Press, 20, 0, true, 1}, {Release, 20, 0, false, 2}}},
        {"return", false, {{KeyDown, 0, GUIKEY_RETURN, true, 0}, {KeyUp, 0, GUIKEY_RETURN, false, 1}}},
        {"escape cancels", false, {{KeyDown, 0, GUIKEY_SPACE, true, 0},
                                   {KeyDown, 0, GUIKEY_ESCAPE, false, 0},
                                   {KeyUp, 0, GUIKEY_SPACE, false, 0}}},
        {"push return", true, {{KeyDown, 0, GUIKEY_RETURN, true, 0}, {KeyUp, 0, GUIKEY_RETURN, true, 1},
                               {KeyDown, 0, GUIKEY_RETURN, false, 1}, {KeyUp, 0, GUIKEY_RETURN, false, 1}}},
        {"focus lost", false, {{Press, 20, 0, true, 0}, {Lose, 0, 0, false, 0},
                               {Release, 20, 0, false, 0}}},
    };
    for (const Case& c : cases) {
        // Each case builds its own environment and log, so focus, pressed state and clicks cannot
        // pass from one case to the next.
        SGUIFixture f;
        std::vector<std::string> log;
        CLoggingElement* p = new CLoggingElement(f.Env, f.Env, "p", R(0, 0, 1024, 600), &log);
        p->drop();
        // The button covers x 10 to 50 and y 10 to 30, so x 20 at y 20 hits it and x 500 misses.
        IGUIButton* b = f.Env->addButton(R(10, 10, 50, 30), p, -1, L"ok");
        b->setIsPushButton(c.push);
        int clicks = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            switch (s.kind) {
            // The press goes through the environment, as a user's would. The releases below are
            // handed straight to the button, so that one at x 500 reaches it too.
            case Press: f.Env->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, s.x, 20)); break;
            case Release: b->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, s.x, 20)); break;
            case KeyDown: b->onEvent(keyEvent(s.key, true)); break;
            case KeyUp: b->onEvent(keyEvent(s.key, false)); break;
            case Lose: f.Env->setFocus(nullptr); break;
            }
            // The log is never cleared within a case, so the total is counted afresh after each
            // step.
            clicks = 0;
            for (const std::string& l : log)
                clicks += l == "p:5:";
            EXPECT_EQ(s.pressed, b->isPressed()) << c.name << " step " << i;
            EXPECT_EQ(s.clicks, clicks) << c.name << " step " << i;
        }
    }
}

TEST_F(WidgetTest, ButtonDrawingAndSprites)
{
    CFixedFont* font = F.useFixedFont();
    IGUIButton* b = F.Env->addButton(R(10, 10, 50, 30));
    F.Env->drawAll();
    EXPECT_EQ(4u, F.Driver->Fills.size()); // only the standard pane
    EXPECT_TRUE(font->Draws.empty());
    const intrusive_ptr<video::ITexture> t = texture(8, 8);
    b->setImage(t);
    b->setText(L"x");
    b->setPressed(true);
    F.Driver->Fills.clear();
    F.Env->drawAll();
    // Fill 4 is the image, after the four of the pane. The button's centre is (30, 20), so an 8 x
    // 8 image would cover 26 to 34 and 16 to 24; one pixel of push gives 27, 17, 35, 25.
    ASSERT_EQ(5u, F.Driver->Fills.size());
    // One image for both states: drawn pushed in by one pixel.
    EXPECT_EQ(R(27, 17, 35, 25), F.Driver->Fills[4].Dest);
    ASSERT_EQ(1u, font->Draws.size());
    // While pressed, the caption's rectangle starts two pixels below the button's top at 10.
    EXPECT_EQ(12, font->Draws[0].Position.UpperLeftCorner.Y);
    b->setEnabled(false);
    font->Draws.clear();
    F.Env->drawAll();
    EXPECT_EQ(F.Env->getSkin()->getColor(EGDC_GRAY_TEXT), font->Draws[0].Color);

    CGUIButton* cb = static_cast<CGUIButton*>(b);
    cb->setSprite(EGBS_BUTTON_UP, 3);
    EXPECT_EQ(-1, cb->getSpriteIndex(EGBS_BUTTON_UP)); // no bank yet
    cb->setSpriteBank(F.Env->getSkin()->getSpriteBank());
    cb->setSprite(EGUI_BUTTON_STATE(6), 3); // outside the table: ignored
    cb->setSprite(EGUI_BUTTON_STATE(-1), 3);
    cb->setSprite(EGBS_BUTTON_DOWN, 229);
    EXPECT_EQ(229, cb->getSpriteIndex(EGBS_BUTTON_DOWN));
    // The button has been pressed since earlier in the test. Moving the time first makes it
    // possible to tell a restarted animation from one that kept its start.
    os::Timer::setTime(500);
    const u32 clickTime = cb->getClickTime();
    cb->setPressed(true);
    EXPECT_EQ(clickTime, cb->getClickTime()); // the same state keeps the animation's start
}

TEST_F(WidgetTest, ButtonAttributesKeepImageRectangles)
{
    IGUIButton* b = F.Env->addButton(R(0, 0, 10, 10));
    b->setIsPushButton(true);
    b->setPressed(true);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(F.Driver), false);
    b->serializeAttributes(a.get(), nullptr);
    EXPECT_TRUE(a->existsAttribute("Pressed"));
    // A new button begins without push mode or pressed state, so both can only have come from the
    // attribute set.
    IGUIButton* c = F.Env->addButton(R(0, 0, 10, 10));
    c->deserializeAttributes(a.get(), nullptr);
    EXPECT_TRUE(c->isPushButton());
    EXPECT_TRUE(c->isPressed());
    EXPECT_TRUE(c->isDrawingBorder());

    // Image rectangles from a file are held at the GUI's pixel bound.
    struct SRectCase
    {
        // The rectangle put into the set, and below it the one expected after a pass through the
        // button. Values inside the bound come back unchanged, while the smallest and largest int
        // become -32767 and 32767. The smallest int is written as a subtraction because 2147483648
        // does not fit an int literal.
        R stored;
        R read;
    } rects[] = {
        {R(1, 2, 30, 40), R(1, 2, 30, 40)},
        {R(-2147483647 - 1, 0, 2147483647, 10), R(-32767, 0, 32767, 10)},
        {R(0, -2147483647 - 1, 5, 2147483647), R(0, -32767, 5, 32767)},
    };
    for (const SRectCase& rc : rects) {
        for (const char* name : {"ImageRect", "PressedImageRect"}) {
            intrusive_ptr<io::CAttributes> in(new io::CAttributes(F.Driver), false);
            // Starting from the button's own attributes means that only the rectangle under test
            // differs when the set is read back.
            c->serializeAttributes(in.get(), nullptr);
            in->setAttribute(name, rc.stored);
            c->deserializeAttributes(in.get(), nullptr);
            // A second, empty set makes sure that the value compared was written by the button and
            // is not the one stored above.
            intrusive_ptr<io::CAttributes> out(new io::CAttributes(F.Driver), false);
            c->serializeAttributes(out.get(), nullptr);
            EXPECT_EQ(rc.read, out->getRect(name)) << name << " " << rc.stored.UpperLeftCorner.X;
        }
    }
}

TEST_F(WidgetTest, CheckBoxToggles)
{
    CLoggingElement* p = parent();
    IGUICheckBox* c = F.Env->addCheckBox(false, R(10, 10, 100, 30), p, 4, L"check");
    F.Env->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 20, 20));
    // The box reaches to x 100, so 90 is still inside although the press was at 20: the release
    // may land elsewhere on the element.
    c->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 90, 20));
    EXPECT_TRUE(c->isChecked());
    EXPECT_EQ(1, clicks("7"));
    c->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 20, 20));
    c->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 500, 20)); // outside: nothing
    EXPECT_TRUE(c->isChecked());
    // The release outside has already ended the press, so a release inside on its own must not
    // toggle.
    c->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 20, 20)); // no press before
    EXPECT_TRUE(c->isChecked());
    c->onEvent(keyEvent(GUIKEY_RETURN, true));
    // Escape between key down and key up cancels the press, so the later key up changes nothing.
    c->onEvent(keyEvent(GUIKEY_ESCAPE, true));
    c->onEvent(keyEvent(GUIKEY_RETURN, false));
    EXPECT_TRUE(c->isChecked());
    c->onEvent(keyEvent(GUIKEY_SPACE, true));
    c->onEvent(keyEvent(GUIKEY_SPACE, false));
    EXPECT_FALSE(c->isChecked());
    EXPECT_EQ(2, clicks("7"));
    F.Driver->Fills.clear();
    c->setChecked(true);
    F.Env->drawAll();
    // The sunken box (5 fills), the check mark from the built-in font's icons, then the
    // five glyphs of the caption.
    ASSERT_EQ(5u + 1u + 5u, F.Driver->Fills.size());
    EXPECT_FALSE(F.Driver->Fills[4].isImage());
    EXPECT_TRUE(F.Driver->Fills[5].isImage());
}

TEST_F(WidgetTest, ModalScreenKeepsTheFocusAndGoesWithItsChild)
{
    IGUIButton* outside = F.Env->addButton(R(500, 500, 550, 520));
    IGUIElement* modal = F.Env->addModalScreen(nullptr);
    EXPECT_EQ(R(0, 0, 1024, 600), modal->getAbsolutePosition());
    IGUIButton* inside = F.Env->addButton(R(10, 10, 50, 30), modal);
    // Adding the button to the modal screen has already given it the focus, with no call to
    // setFocus().
    EXPECT_EQ(inside, F.Env->getFocus());
    os::Timer::setTime(1000);
    // The button lies outside the modal screen, so the request is refused and the focus stays. The
    // screen notes the time, 1000, from which the flash is measured.
    EXPECT_FALSE(F.Env->setFocus(outside));
    EXPECT_EQ(inside, F.Env->getFocus());
    EXPECT_EQ(1000u, static_cast<CGUIModalScreen*>(modal)->getMouseDownTime());
    // The flash: odd 70 ms slices within 300 ms.
    struct Case
    {
        // Slices are counted on the timer's own value, not from the refusal: 1000 / 70 = 14 is
        // even, 1050 / 70 = 15 odd, 1120 / 70 = 16 even and 1190 / 70 = 17 odd. 1330 / 70 = 19 is
        // odd too, but 330 ms have passed, more than 300.
        u32 now;
        bool flash;
    } cases[] = {{1000, false}, {1050, true}, {1120, false}, {1190, true}, {1330, false}};
    for (const Case& c : cases) {
        os::Timer::setTime(c.now);
        F.Driver->Fills.clear();
        F.Env->drawAll();
        // Each of the two buttons takes 4 fills, and the flash adds one more.
        EXPECT_EQ(c.flash ? 4u + 1u + 4u : 4u + 4u, F.Driver->Fills.size()) << c.now;
    }
    // The extra reference keeps the screen alive for the checks: removing its only child takes it
    // out of the tree as well, which leaves a count of 1, the test's own.
    modal->grab();
    inside->remove();
    EXPECT_EQ(nullptr, modal->getParent());
    EXPECT_EQ(1, modal->getReferenceCount());
    modal->drop();
    // Under a parent away from the origin, the screen covers the parent exactly.
    IGUIElement* window = F.Env->addImage(R(100, 100, 300, 200));
    IGUIElement* m2 = F.Env->addModalScreen(window);
    EXPECT_EQ(R(100, 100, 300, 200), m2->getAbsolutePosition());
}

TEST_F(WidgetTest, FaderColoursOverTime)
{
    IGUIInOutFader* fader = F.Env->addInOutFader();
    EXPECT_EQ(R(0, 0, 1024, 600), fader->getAbsolutePosition());
    F.Env->drawAll();
    EXPECT_TRUE(F.Driver->Fills.empty()); // never faded: nothing
    fader->setColor(video::SColor(200, 100, 50, 7));
    // The fader keeps the red, green and blue it was given but not the alpha of 7, which becomes
    // 0.
    EXPECT_EQ(video::SColor(200, 100, 50, 0), fader->getColor());
    os::Timer::setTime(1000);
    fader->fadeIn(1000);
    struct Case
    {
        // The end time still belongs to the fade: at 2000 a fill with alpha 0 is drawn and the
        // fader is not ready, and only at 2001 does drawing stop. Halfway, 255 x 0.5 = 127.5,
        // which the tolerance of 1 below allows for.
        u32 now;
        int alpha; // -1: nothing drawn
        bool ready;
    } cases[] = {{1000, 255, false}, {1500, 127, false}, {2000, 0, false}, {2001, -1, true}};
    for (const Case& c : cases) {
        os::Timer::setTime(c.now);
        F.Driver->Fills.clear();
        F.Env->drawAll();
        if (c.alpha < 0) {
            EXPECT_TRUE(F.Driver->Fills.empty()) << c.now;
        } else {
            ASSERT_EQ(1u, F.Driver->Fills.size()) << c.now;
            EXPECT_NEAR(c.alpha, F.Driver->Fills[0].UL.a, 1) << c.now;
        }
        EXPECT_EQ(c.ready, fader->isReady()) << c.now;
    }
    // The timer stands at 2001, so this fade ends at 2101 and 5000 is well past it.
    fader->fadeOut(100);
    os::Timer::setTime(5000);
    F.Driver->Fills.clear();
    F.Env->drawAll();
    ASSERT_EQ(1u, F.Driver->Fills.size());
    EXPECT_EQ(255, F.Driver->Fills[0].UL.a); // a finished fade out stays opaque
}

} // namespace
