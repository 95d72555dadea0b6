// Sliders and switches from records: the value and the knob's place (ends, centre, outside the
// range), dragging kept on the bar, keys by 0.05, a bar with no room or an empty range; switches
// toggled by touch with their handlers, and silently by events.
#include "MenuTestFixture.h"

#include "game/menus/MenuSlider.h"

namespace {

using menutest::MakeScreen;
using menutest::MenuFixture;

// Places one slider, id 30, on the start screen over a sprite built in memory, so that knob
// positions can be worked out by hand. m_slider stays null until LoadSlider has run, which each
// test does first.
class SliderFixture : public MenuFixture
{
protected:
    void LoadSlider(float minimum, float maximum, const std::string& script = "")
    {
        // A layout sprite for the slider: a 400 x 20 bar at (100, 100) and a 40 x 40 knob.
        spritefile::Sprite s;
        spritefile::Module bar;
        bar.width = 400;
        bar.height = 20;
        spritefile::Module knob;
        knob.width = 40;
        knob.height = 40;
        s.modules = {bar, knob};
        spritefile::FrameModule fb;
        fb.target = 0;
        fb.x = 100;
        fb.y = 100;
        spritefile::FrameModule fk;
        fk.target = 1;
        fk.x = 100;
        // A 40-pixel knob at y 90 is centred on the 20-pixel bar at y 100: both have their middle
        // at 110.
        fk.y = 90;
        spritefile::FrameModule fl;
        fl.target = 1;
        fl.x = 100;
        fl.y = 60;
        // The slider record below names no frame modules, so this order matters: the bar, the
        // knob, then a 40 x 40 place above them.
        s.fmodules = {fb, fk, fl};
        spritefile::Frame f;
        f.count = 3;
        s.frames = {f};
        s.images = 1;
        // The sprite and its texture have to be in place before LoadAndEnter reads a record that
        // uses them.
        m_resources.Files["2D_menu_elements.bsprite"] = spritefile::Write(s);
        m_resources.AddTexture("2D_menu_elements.tga");
        menufile::MenuFile file;
        file.Add(MakeScreen(10, true));
        menufile::Slider slider;
        slider.id = 30;
        slider.parentId = 10;
        slider.layoutSprite = 1;
        slider.animationSprite = 1;
        slider.label = "STR_ONE";
        slider.minimum = minimum;
        slider.maximum = maximum;
        slider.script = script;
        file.Add(slider);
        LoadAndEnter(file);
        m_slider = dynamic_cast<CMenuSlider*>(m_menus->FindObject(30));
        ASSERT_NE(m_slider, nullptr);
    }
    CMenuSlider* m_slider = nullptr;
};

TEST_F(SliderFixture, ValueAndKnobPlace)
{
    LoadSlider(0.0f, 1.0f);
    // Bar 100..500, knob 40 wide: the knob's x runs from 120 to 480.
    struct SCase
    {
        float value;
        int knobX;
    };
    // The knob's x is 120 + 360 * value in this range: 0.5 gives 300, and 1.5 gives 660, beyond
    // the bar.
    for (SCase c : {SCase{0.0f, 120}, SCase{0.5f, 300}, SCase{1.0f, 480}, SCase{1.5f, 660}}) {
        m_slider->SetValue(c.value);
        EXPECT_EQ(m_slider->GetKnobSprite()->m_posX, c.knobX) << c.value;
        EXPECT_FLOAT_EQ(m_slider->GetValue(), c.value) << "values outside are not clamped";
    }
    // The event takes the same path as the method: the knob stood at 660 after the last case and
    // returns to 300.
    m_menus->SendEventToObject(30, "SetValue", 0.5f);
    EXPECT_EQ(m_slider->GetKnobSprite()->m_posX, 300);
}

TEST_F(SliderFixture, DraggingKeepsTheKnobOnTheBarAndCallsTheHandler)
{
    // Lua finds the handler by the object's id in its name, and Slides hands the count back to
    // C++.
    LoadSlider(0.0f, 10.0f,
               "slides = 0\nfunction Obj30_OnSlide() slides = slides + 1 end\n"
               "function Slides() return slides end");
    Frames(2);
    Touch(true, 300, 110, 1); // on the bar, away from the knob
    EXPECT_EQ(m_slider->m_state, 1);
    EXPECT_EQ(m_slider->GetKnobSprite()->m_posX, 300) << "the knob jumps under the finger";
    // Dragging is limited by the knob's rectangle, not by the value: at x 100 the value is (100 -
    // 120) / 360 * 10 = -0.5555556.
    Move(20, 110, 1);
    EXPECT_EQ(m_slider->GetKnobSprite()->GetCollisionRect().UpperLeftCorner.X, 100);
    EXPECT_FLOAT_EQ(m_slider->GetValue(), -0.5555556f)
        << "the left edge on the bar's edge: the knob's x is 100, left of the value range";
    Move(900, 110, 1);
    EXPECT_EQ(m_slider->GetKnobSprite()->GetCollisionRect().LowerRightCorner.X, 500);
    Touch(false, 900, 110, 1);
    EXPECT_EQ(m_slider->m_state, 0);
    // Press, two moves and release are four touch events, but the handler runs three times.
    EXPECT_EQ(CLuaScriptManager::Singleton->CallFunction("Slides", 0, nullptr), 3);
}

TEST_F(SliderFixture, KeysStepAndStopAtTheEnds)
{
    LoadSlider(0.0f, 1.0f);
    m_slider->SetValue(0.5f);
    m_slider->OnKeyReleased(1);
    // The tolerance is just over one pixel of the 360-pixel way, 1 / 360 = 0.0028.
    EXPECT_NEAR(m_slider->GetValue(), 0.55f, 0.003f);
    m_slider->SetValue(1.0f);
    m_slider->OnKeyReleased(1);
    EXPECT_FLOAT_EQ(m_slider->GetValue(), 1.0f);
    // A full step down from 0.02 would give -0.03; it stops at the minimum.
    m_slider->SetValue(0.02f);
    m_slider->OnKeyReleased(0);
    EXPECT_FLOAT_EQ(m_slider->GetValue(), 0.0f);
}

TEST_F(SliderFixture, AnEmptyRangeRestsAtTheLeftEnd)
{
    // With minimum and maximum equal, a share of the range would mean dividing by zero. The value
    // 7 is therefore not kept, unlike values outside an ordinary range.
    LoadSlider(3.0f, 3.0f);
    m_slider->SetValue(7.0f);
    EXPECT_EQ(m_slider->GetKnobSprite()->m_posX, 120);
    EXPECT_FLOAT_EQ(m_slider->GetValue(), 3.0f);
    m_slider->SetEnabled(false);
    EXPECT_EQ(m_slider->GetKnobSprite()->m_color, vantry::video::SColor(0, 0, 0, 255))
        << "a disabled slider is black";
}

TEST_F(MenuFixture, SwitchesToggleWithTheirHandlersAndEventsAreSilent)
{
    menufile::MenuFile file;
    file.Add(MakeScreen(10, true));
    menufile::Switch sw;
    sw.id = 31;
    sw.parentId = 10;
    sw.layoutFrame = 1;
    sw.layoutFrameModule = 0; // the fixture's hyper cell at (100, 100)
    sw.onIdle = 0;
    sw.offIdle = 0;
    sw.onPressed = 0;
    sw.offPressed = 0;
    sw.label = "STR_ONE";
    sw.onText = "STR_TWO";
    sw.offText = "STR_THREE";
    // Count packs both counters into one number: 11 means one call of each handler, where two
    // calls of the first and none of the second would give 20.
    sw.script = "ons = 0 offs = 0\nfunction Obj31_OnSwitchOn() ons = ons + 1 end\n"
                "function Obj31_OnSwitchOff() offs = offs + 1 end\n"
                "function Count() return ons * 10 + offs end";
    file.Add(sw);
    LoadAndEnter(file);
    CMenuSwitch* s = dynamic_cast<CMenuSwitch*>(m_menus->FindObject(31));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->m_enabled);
    // Two frames match the two ticks of the animation with which the screen enters.
    Frames(2);
    Touch(true, 150, 120, 1);
    EXPECT_EQ(s->m_state, 2);
    Touch(false, 150, 120, 1);
    EXPECT_TRUE(s->m_on);
    EXPECT_EQ(s->m_state, 1);
    Touch(true, 150, 120, 1);
    Touch(false, 150, 120, 1);
    EXPECT_FALSE(s->m_on);
    EXPECT_EQ(CLuaScriptManager::Singleton->CallFunction("Count", 0, nullptr), 11);
    m_menus->SendEventToObject(31, "SwitchOn", 0.0f);
    EXPECT_TRUE(s->m_on);
    EXPECT_EQ(CLuaScriptManager::Singleton->CallFunction("Count", 0, nullptr), 11)
        << "events change the position silently";
    menutest::CRecordingOutput out;
    s->Render();
    // The count also tells which text is shown: the off text "AA" would make four draws.
    EXPECT_EQ(out.Draws.size(), 1u + 1u + 1u) << "the face, the label \"A\", the on text \"B\"";
}

} // namespace
