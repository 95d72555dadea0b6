// The widget kit: sprite, text and animated buttons, selectors (texts from data as formats,
// empty lists), scroll bar and slider, tabs, button lists and the dialog text box.
#include "WidgetsTestSupport.h"

#include "game/controls/CButtonAnim.h"
#include "game/controls/CButtonDualSpr.h"
#include "game/controls/CButtonSceneNode.h"
#include "game/controls/CButtonSprIcon.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CButtonText.h"
#include "game/controls/CDialogTextBox.h"
#include "game/controls/CMenuButtons.h"
#include "game/controls/CScrollBar.h"
#include "game/controls/CTabControl.h"
#include "game/controls/TextFormat.h"
#include "tests/game/render/RenderTestSupport.h"

#include "engine/scene/CSceneManager.h"

using namespace controlstest;
using Pos16 = vantry::core::position2d<short>;
using Rect16 = vantry::core::rect<short>;

TEST(ControlsTextFormat, TextsFromDataTakeOneIntegerAtMost)
{
    struct SCase
    {
        const char* Text;
        const char* Out;
    };
    const SCase cases[] = {
        {"Slot %d", "Slot 3"},     {"%03d left", "003 left"}, {"100%% of %i", "100% of 3"},
        {"%x", "3"},               {"plain", "plain"},        {"Name %s", "Name %s"},
        {"%n", "%n"},              {"%d and %d", "%d and %d"}, {"%ld", "%ld"},
        {"%*d", "%*d"},            {"%9999d", "%9999d"},      {"cut %", "cut %"},
        {"%f", "%f"},              {"%hd", "3"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(std::string(c.Out), FormatWithOneInteger(c.Text, 3)) << c.Text;
    EXPECT_EQ("", FormatWithOneInteger(nullptr, 3));
}

using ControlsWidgets = WidgetsFixture;

TEST_F(ControlsWidgets, SpriteAndTextButtonsTakeTheirRectangles)
{
    CButtonSpr spr(300, 200, m_sprite, 0, 1, 5, 1, 17, 0, 0);
    EXPECT_EQ(Rect16(250, 180, 350, 220), spr.m_rect);
    EXPECT_TRUE(spr.HasCaption());
    spr.FlipX(true); // the frame is symmetric: the rectangle stays
    EXPECT_EQ(Rect16(250, 180, 350, 220), spr.m_rect);
    spr.SetText(-1);
    EXPECT_FALSE(spr.HasCaption());
    spr.SetFrame(1, 1);
    EXPECT_EQ(Rect16(200, 190, 400, 210), spr.m_rect);

    // "AB": 8 + 7 pixels wide, 10 high, centred and grown by 10 whatever the anchor.
    CButtonText text(500, 300, "AB", true, 0);
    int w = 0, h = 0;
    m_sprites.GetFont("menu_font_medium.bsprite")->GetStringSize("AB", &w, &h, nullptr);
    EXPECT_EQ(Rect16(short(500 - w / 2 - 10), short(300 - h / 2 - 10), short(500 + w / 2 + 10),
                     short(300 + h / 2 + 10)),
              text.m_rect);
    EXPECT_TRUE(text.isKindOf(74));
    m_output.Draws.clear();
    text.Draw(255);
    ASSERT_GE(m_output.Draws.size(), 2u);
    EXPECT_EQ(vantry::video::SColor(0, 0, 0, 255), m_output.Draws[0].Colour);
}

// The bounding rectangle of the draws from index first on (a caption's glyphs).
static vantry::core::rect<int> DrawsBounds(const std::vector<menutest::SDraw>& draws, size_t first)
{
    vantry::core::rect<int> r = draws.at(first).Destination;
    for (size_t i = first; i < draws.size(); ++i) {
        r.UpperLeftCorner.X = std::min(r.UpperLeftCorner.X, draws[i].Destination.UpperLeftCorner.X);
        r.UpperLeftCorner.Y = std::min(r.UpperLeftCorner.Y, draws[i].Destination.UpperLeftCorner.Y);
        r.LowerRightCorner.X = std::max(r.LowerRightCorner.X, draws[i].Destination.LowerRightCorner.X);
        r.LowerRightCorner.Y = std::max(r.LowerRightCorner.Y, draws[i].Destination.LowerRightCorner.Y);
    }
    return r;
}

// Two-sprite buttons, drawn at rest and with a finger on them: the dual button's second frame
// rides at its offset from the button, the icon button's icon stays at its screen position, and
// the captions sit at the centre and at three quarters of the height.
TEST_F(ControlsWidgets, TwoSpriteButtonsDrawBothFramesAndTheirCaptions)
{
    using R = vantry::core::rect<int>;
    struct SCase
    {
        bool dual;
        bool pressed;
        R first, second;
    };
    // Frame 0: 100 x 40, frame 1: 200 x 20, frame 2: 20 x 20, each centred on its point.
    const SCase cases[] = {
        {true, false, R(250, 180, 350, 220), R(320, 185, 340, 205)},
        {true, true, R(200, 190, 400, 210), R(280, 175, 380, 215)},
        {false, false, R(250, 180, 350, 220), R(40, 50, 60, 70)},
        {false, true, R(200, 190, 400, 210), R(-50, 50, 150, 70)},
    };
    for (const SCase& c : cases) {
        std::unique_ptr<CButtonSpr> b;
        if (c.dual)
            b.reset(new CButtonDualSpr(300, 200, m_sprite, 0, 1, m_sprite, 2, 0, 30, -5, 7, 1));
        else
            b.reset(new CButtonSprIcon(300, 200, m_sprite, 0, 1, m_sprite, 2, 1, 50, 60, 7, 1));
        EXPECT_EQ(Rect16(250, 180, 350, 220), b->m_rect);
        if (c.pressed)
            Down(300, 200, 1);
        m_output.Draws.clear();
        b->Draw(255);
        ASSERT_EQ(4u, m_output.Draws.size()) << c.dual << c.pressed; // two frames, "M7"
        EXPECT_EQ(c.first, m_output.Draws[0].Destination) << c.dual << c.pressed;
        EXPECT_EQ(c.second, m_output.Draws[1].Destination) << c.dual << c.pressed;
        const R caption = DrawsBounds(m_output.Draws, 2);
        EXPECT_NEAR(300, caption.getCenter().X, 1) << c.dual << c.pressed;
        if (c.dual)
            EXPECT_NEAR(200, caption.getCenter().Y, 1) << c.pressed;
        else
            EXPECT_EQ(180 + 40 * 3 / 4, caption.UpperLeftCorner.Y) << c.pressed;
        if (c.pressed)
            Up(300, 200, 1);
        b->Update();
        EXPECT_EQ(c.pressed, b->Pressed()) << c.dual;
    }
}

// A button in the 3D scene: it keeps the texture (bound to its material) and the label that
// initNode gives; without a driver it has no material but still keeps both.
TEST(ControlsSceneButton, InitNodeBindsTheTextureAndKeepsTheLabel)
{
    using namespace vantry;
    vantry::init();
    intrusive_ptr<test::CTargetDriver> driver(new test::CTargetDriver(), false);
    scene::CSceneManager* manager =
        new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr);
    auto* node = new CButtonSceneNode(manager->getRootSceneNode());
    ASSERT_EQ(1u, node->getMaterialCount());
    intrusive_ptr<video::CMaterial> material = node->getMaterial(0);
    ASSERT_TRUE(material && material->getMaterialRenderer());
    video::STextureDesc desc;
    desc.PixelFormat = video::EPF_R8G8B8A8;
    desc.Width = desc.Height = 4;
    intrusive_ptr<video::ITexture> texture = driver->createTexture("button", desc);
    ASSERT_TRUE(texture);
    node->initNode(texture, L"Play");
    EXPECT_EQ(std::wstring(L"Play"), node->GetLabel());
    EXPECT_EQ(texture, node->GetTexture());
    // The recording driver's built-in materials may offer no sampler; where one is offered,
    // the texture is bound to it.
    const u16 id = material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
    intrusive_ptr<video::ITexture> bound;
    if (id != 0xFFFF && material->getParameter(id, 0u, bound)) {
        EXPECT_EQ(texture, bound);
    }
    node->initNode(texture, nullptr);
    EXPECT_TRUE(node->GetLabel().empty());
    manager->drop();

    CButtonSceneNode bare(nullptr);
    bare.initNode(texture, L"Back");
    EXPECT_FALSE(bare.getMaterial(0));
    EXPECT_EQ(texture, bare.GetTexture());
}

TEST_F(ControlsWidgets, AnimatedButtonClicksOnlyFromRest)
{
    CButtonAnim b(300, 200, m_sprite, 0, 1, 2, -1, 2, -1, -1, 7);
    EXPECT_EQ(Rect16(250, 180, 350, 220), b.m_rect);
    Down(300, 200, 1);
    b.Update();
    EXPECT_EQ(1, b.GetCurrentAnim()); // held
    Up(300, 200, 1);
    b.Update(); // still playing the held animation: the click waits
    EXPECT_EQ(0, b.GetCurrentAnim());
    EXPECT_FALSE(b.PressedAnimFinished());
    b.Update(); // back at rest: the click registers and the pressed animation starts
    EXPECT_EQ(2, b.GetCurrentAnim());
    int updates = 0;
    while (!b.PressedAnimFinished() && updates < 10) {
        b.Update();
        ++updates;
    }
    EXPECT_TRUE(b.PressedAnimFinished());
    b.SetPosX(100);
    b.Reset();
    EXPECT_EQ(0, b.GetCurrentAnim());
    EXPECT_EQ(Pos16(300, 200), b.m_pos);
    // A finger lifted outside goes back to rest without a click.
    Down(300, 200, 2);
    b.Update();
    Up(600, 500, 2);
    b.Update();
    b.Update();
    EXPECT_EQ(0, b.GetCurrentAnim());
    EXPECT_FALSE(b.Pressed());
    b.m_pressAnimFinished = true;
    EXPECT_TRUE(b.PressedAnimFinished());
}

TEST_F(ControlsWidgets, SelectorsWithoutOptionsOnlyFollowTheTouch)
{
    CButtonMultiOption multi(300, 200, m_sprite, 0, 0, 0, nullptr, 1, -1, 0, 0, 0);
    EXPECT_EQ(-1, multi.GetSelectedOptionStrID());
    const int none[] = {1};
    multi.SetOptions(-3, none);
    Down(300, 200, 1);
    Up(300, 200, 1);
    multi.Update();
    multi.Draw(255);
    EXPECT_EQ(-1, multi.GetSelectedOptionStrID());

    int calls = 0;
    CButtonSweep sweep(500, 300, m_sprite, 0, 0, 1);
    sweep.m_onChange = [&](CButtonSweep*, int, const SweepData&) { ++calls; };
    sweep.m_onTap = [&](CButtonSweep*) { ++calls; };
    sweep.SetCurrentSelection(4); // the owner sets 0 on an empty list
    EXPECT_EQ(0, sweep.m_current);
    EXPECT_EQ(-1, sweep.GetCurrentSelection()); // out of range: repaired
    sweep.m_current = 0;
    Down(500, 300, 2);
    Move(300, 300, 2);
    sweep.Update();
    sweep.Draw(255);
    Up(300, 300, 2);
    for (int i = 0; i < 20; ++i) {
        sweep.Update();
        sweep.Draw(255);
    }
    sweep.CallSweepCallbackForce();
    EXPECT_EQ(0, calls);
}

TEST_F(ControlsWidgets, SweepThresholdDecidesBetweenTapAndChange)
{
    struct SCase
    {
        const char* What;
        int Drag;
        int Current;
        int Changes;
        int Taps;
    };
    // A 100-pixel rectangle: threshold 25; margins 10, so the content is 80 wide.
    const SCase cases[] = {
        {"a tap", 0, 1, 0, 1},
        {"one pixel short of the threshold", 24, 1, 0, 1},
        {"at the threshold", 25, 0, 1, 0},
        {"left at the threshold", -25, 2, 1, 0},
        {"two widths left", -170, 3, 2, 0},
    };
    PushState(GSK_INGAME); // where the selector lives: no press by sliding
    for (const SCase& c : cases) {
        CButtonSweep sweep(500, 300, m_sprite, 0, 0, 1);
        sweep.m_leftMargin = sweep.m_rightMargin = 10;
        for (int i = 0; i < 4; ++i)
            sweep.AddFrame(m_sprite, 2, 2, 10 + i, -1, nullptr, -1);
        sweep.SetCurrentSelection(11);
        int changes = 0, taps = 0;
        sweep.m_onChange = [&](CButtonSweep*, int, const SweepData&) { ++changes; };
        sweep.m_onTap = [&](CButtonSweep*) { ++taps; };
        Down(500, 300, 1);
        for (int step = 1; step <= 4; ++step) {
            Move(500 + c.Drag * step / 4, 300, 1);
            sweep.Update();
        }
        Up(500 + c.Drag, 300, 1);
        for (int i = 0; i < 40; ++i)
            sweep.Update();
        EXPECT_EQ(c.Current, sweep.m_current) << c.What;
        EXPECT_EQ(c.Changes, changes) << c.What;
        EXPECT_EQ(c.Taps, taps) << c.What;
        EXPECT_EQ(0, sweep.m_offset) << c.What;
    }
}

TEST_F(ControlsWidgets, EntryTextsFromDataAreNeverFormatsBeyondOneInteger)
{
    CButtonScroll scroll(500, 300, m_sprite, 0, 0, 1);
    CFont* font = m_sprites.GetFont("menu_font_sm.bsprite");
    scroll.AddFrame(m_sprite, 2, 2, 1, 5, font, 7); // "Slot %d"
    scroll.AddFrame(m_sprite, 2, 2, 2, 6, font, 7); // "Name %s%n"
    EXPECT_EQ("Slot 7", CButtonSweep::EntryText(scroll.m_entries[0]));
    EXPECT_EQ("Name %s%n", CButtonSweep::EntryText(scroll.m_entries[1]));
    scroll.SetCurrentSelection(2);
    scroll.Update();
    scroll.Draw(255);
}

TEST_F(ControlsWidgets, MultiOptionRepeatsWhileHeld)
{
    const int ids[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    CButtonMultiOption multi(300, 200, m_sprite, 0, 0, 10, ids, 1, -1, 0, 0, 0);
    Down(300, 200, 1);
    for (int i = 0; i < 30; ++i) // 1.5 s of 50 ms frames
        multi.Update();
    EXPECT_EQ(15, multi.GetSelectedOptionStrID()); // after 1.05, 1.15, ... 1.45 s
    Up(300, 200, 1);
    multi.Update();
    EXPECT_EQ(16, multi.GetSelectedOptionStrID()); // the click of the release
    multi.SetSelectedOptionFromStrID(99);
    EXPECT_EQ(16, multi.GetSelectedOptionStrID());
    multi.SetSelectedOptionFromStrID(12);
    EXPECT_EQ(12, multi.GetSelectedOptionStrID());
}

TEST_F(ControlsWidgets, ScrollBarReportsDistancesOnce)
{
    CScrollBar bar(500, 300, m_sprite, 0, 0, 0);
    Down(500, 300, 1);
    Move(510, 330, 1);
    EXPECT_EQ(30, bar.GetDY());
    EXPECT_EQ(0, bar.GetDY());
    EXPECT_EQ(10, bar.GetDX());
    Move(515, 340, 1);
    EXPECT_EQ(40, bar.GetDY()); // from where the finger went down
    EXPECT_EQ(5, bar.GetDX());  // since the previous call
    CScrollBar none(100, 100, m_sprite, -1, -1, 0);
    EXPECT_EQ(Rect16(90, 90, 110, 110), none.m_rect);
}

TEST_F(ControlsWidgets, SliderMapsItsRangeOntoTheTrack)
{
    // Horizontal: the 200 x 20 bar at (500, 300), margin 20: the track runs 420 .. 580.
    CSlider h(500, 300, m_sprite, 1, 1, 2, 2, 0.0f, 10.0f, 5.0f, 0, 20);
    EXPECT_FALSE(h.IsVertical());
    EXPECT_EQ(500, h.GetsliderPosX());
    Down(595, 300, 1); // beyond the right end of the track
    EXPECT_EQ(580, h.GetsliderPosX());
    EXPECT_FLOAT_EQ(10.0f, h.m_value);
    Move(405, 300, 1);
    EXPECT_FLOAT_EQ(0.0f, h.m_value);
    Up(405, 300, 1);
    h.SetPosX(600); // moved, same value
    h.CalculateValueFromPosition();
    EXPECT_FLOAT_EQ(0.0f, h.m_value);
    EXPECT_EQ(520, h.GetsliderPosX());

    // Square: vertical. Zoom from 60 down to 10: 60 at the bottom, 10 at the top.
    CSlider v(100, 300, m_sprite, 2, 2, 2, 2, 60.0f, 10.0f, 60.0f, 0, 0);
    EXPECT_TRUE(v.IsVertical());
    EXPECT_EQ(310, v.GetsliderPosY());
    v.m_value = 10.0f;
    v.CalculatePositionFromValue();
    EXPECT_EQ(290, v.GetsliderPosY());
    // An empty range does not divide by zero.
    CSlider flat(100, 100, m_sprite, 1, 1, 2, 2, 5.0f, 5.0f, 5.0f, 0, 0);
    EXPECT_EQ(0, flat.GetsliderPosX() - flat.m_track.UpperLeftCorner.X);
}

TEST_F(ControlsWidgets, TabsScrollTheirPagesWithinLimits)
{
    // The 100 x 40 frame at (300, 100): content (250, 80) .. (350, 120); each page's scroll
    // bar is that frame centred on the content's top-left corner: (200, 60) .. (300, 100).
    // Headers are the 20 x 20 square.
    CButton* low = new CButton(300, 410, 0, -1); // ends 300 pixels below the page bottom
    CTabControl tabs(300, 100, m_sprite, 0);
    CTab* first = new CTab(m_sprite, 2, 2, -1, 1);
    CTab* second = new CTab(m_sprite, 2, 2, -1, 1);
    second->AddControl(low);
    EXPECT_EQ(0, tabs.AddTab(first));
    EXPECT_EQ(1, tabs.AddTab(second));
    EXPECT_EQ(-300, second->m_minScroll);
    EXPECT_GT(first->m_minScroll, 0); // the content fits: the page never scrolls
    // Headers side by side, 5 pixels apart.
    EXPECT_EQ(first->m_rect.LowerRightCorner.X + 5, second->m_rect.UpperLeftCorner.X);
    // Not current: the page's control is not registered.
    EXPECT_FALSE(low->IsEnabled());
    tabs.SetCurrentTab(1);
    EXPECT_TRUE(low->IsEnabled());
    tabs.SetCurrentTab(-1);
    EXPECT_EQ(0, tabs.GetCurrentTab());
    tabs.SetCurrentTab(2);
    EXPECT_EQ(0, tabs.GetCurrentTab());
    // Tapping the second header makes it current.
    const Pos16 header((second->m_rect.UpperLeftCorner.X + second->m_rect.LowerRightCorner.X) / 2,
                       (second->m_rect.UpperLeftCorner.Y + second->m_rect.LowerRightCorner.Y) / 2);
    Down(header.X, header.Y, 5);
    Up(header.X, header.Y, 5);
    tabs.Update();
    EXPECT_EQ(1, tabs.GetCurrentTab());

    // Drag up: the page scrolls up by 300 at most, then back down to 0, never further.
    Down(210, 95, 1);
    for (int i = 0; i < 40; ++i) {
        Move(210, 80, 1);
        tabs.Update();
    }
    EXPECT_EQ(-300, second->m_scroll);
    EXPECT_EQ(110, low->m_pos.Y);
    for (int i = 0; i < 100; ++i) {
        Move(210, 99, 1);
        tabs.Update();
    }
    EXPECT_EQ(0, second->m_scroll);
    EXPECT_EQ(410, low->m_pos.Y);
    Up(210, 99, 1);
    // The control cannot be touched outside the page area.
    low->SetPosY(200);
    EXPECT_FALSE(low->IsTouchInside(Pos16(300, 200)));
    tabs.Draw(255);
    EXPECT_EQ(1, tabs.m_currentControlCount);
}

TEST_F(ControlsWidgets, MenuButtonListsReportAtOnceOrAfterTheExit)
{
    {
        CMenuButtons list;
        list.AddButton(new CButtonAnim(300, 200, m_sprite, 0, 1, 2, -1, 2, -1, -1, 0));
        list.AddButton(new CButtonAnim(300, 400, m_sprite, 0, 1, 2, -1, 2, -1, -1, 1));
        EXPECT_EQ(ETP_HIGH, list.GetButton(0)->m_priority);
        Down(300, 400, 1);
        Up(300, 400, 1);
        int frames = 0;
        while (!list.Pressed(1) && frames < 10) {
            list.Update();
            ++frames;
        }
        EXPECT_TRUE(list.Pressed(1));
        EXPECT_TRUE(list.GetButton(0)->IsEnabled());
        EXPECT_FALSE(list.IsExiting());
        EXPECT_EQ(300, list.GetButton(0)->m_pos.X);
        EXPECT_FALSE(list.Pressed(5));
        EXPECT_EQ(nullptr, list.GetButton(-1));
    }
    CMenuButtons list;
    list.AddButton(new CButtonAnim(300, 200, m_sprite, 0, 1, 2, -1, 1, -1, -1, 0));
    list.AddButton(new CButtonAnim(300, 400, m_sprite, 0, 1, 2, -1, 1, -1, -1, 1));
    Down(300, 400, 1);
    Up(300, 400, 1);
    int frames = 0;
    while (!list.Pressed(1) && frames < 100) {
        list.Update();
        ++frames;
    }
    EXPECT_TRUE(list.Pressed(1));
    EXPECT_TRUE(list.IsExiting());
    EXPECT_LT(list.GetButton(1)->m_rect.LowerRightCorner.X, -25);
    EXPECT_FALSE(list.GetButton(0)->IsEnabled());
    EXPECT_LT(list.GetButton(0)->m_pos.X, 0);
}

TEST_F(ControlsWidgets, DialogTypesEachPageWholeAndKeepsItForItsHoldTime)
{
    // Pages of 10, 20 and 1400 characters; no voice can play, so each page stays the
    // requested hold time (400 ms) after it is typed.
    SetLevelTexts({{"STR_P0", std::string(10, 'A')},
                   {"STR_P1", std::string(20, 'B')},
                   {"STR_P2", std::string(1400, 'A')}});
    CDialogTextBox box(512, 100, nullptr, 0, 0);
    EXPECT_FALSE(box.IsOpen());
    EXPECT_TRUE(box.Init({}, 25.0f, 400.0f, 0, 0));
    EXPECT_FALSE(box.IsOpen());
    ASSERT_TRUE(box.Init({0, 1, 2}, 25.0f, 400.0f, 0, 0));
    EXPECT_TRUE(box.IsOpen());
    EXPECT_EQ(std::string(10, 'A'), box.GetText());
    EXPECT_EQ(m_main.get(), m_app->m_currentStrings); // the main table is current again
    // 10 characters at 50 per second: typed after 200 ms, then held 400 ms.
    int frames = 0;
    while (box.GetPage() == 0 && frames < 100) {
        box.Update();
        ++frames;
        if (box.GetPage() == 0) { // never before it is typed
            EXPECT_TRUE(frames * 50 <= 200 || box.GetShown() >= 10.0f) << frames;
        }
    }
    EXPECT_EQ(13, frames); // 4 frames to type past 10, 9 to pass 400 ms of holding
    // Skippable: a tap while typing shows the page, a second tap ends it.
    box.m_skippable = true;
    Down(512, 100, 1);
    Up(512, 100, 1);
    box.Update();
    EXPECT_EQ(float(CDialogTextBox::ShowAll), box.GetShown());
    Down(512, 100, 1);
    Up(512, 100, 1);
    box.Update();
    box.Update();
    EXPECT_EQ(2, box.GetPage());
    EXPECT_EQ(1400u, box.GetText().size() - std::count(box.GetText().begin(),
                                                      box.GetText().end(), '\n'));
    box.Draw(255);
    box.Reset();
    EXPECT_FALSE(box.IsOpen());
}

TEST(ControlsDialog, VoiceFilesAreNamedOnlyByPlainStringNames)
{
    const struct
    {
        const char* Name;
        bool Ok;
    } cases[] = {{"STR_HELLO", true}, {"STR_", false},         {"HELLO", false},
                 {"STR", false},      {"STR_../save", false},  {"STR_a/b", false},
                 {"STR_a\\b", false}, {"STR_x..y", false},     {nullptr, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.Ok, CDialogTextBox::IsVoiceName(c.Name)) << (c.Name ? c.Name : "null");
}
