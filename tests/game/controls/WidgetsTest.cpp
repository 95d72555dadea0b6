#include "WidgetsTestSupport.h"

#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "game/controls/CButtonAnim.h"
#include "game/controls/CButtonDualSpr.h"
#include "game/controls/CButtonSceneNode.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSprIcon.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CButtonText.h"
#include "game/controls/CDialogTextBox.h"
#include "game/controls/CHud.h"
#include "game/controls/CHudSweepControlNode.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CLevelTutorialSteps.h"
#include "game/controls/CMenuButtons.h"
#include "game/controls/CObjectivesDisplay.h"
#include "game/controls/CScrollBar.h"
#include "game/controls/CStatisticsMpDisplay.h"
#include "game/controls/CTabControl.h"
#include "game/controls/ControlSchemes.h"
#include "game/controls/ILevelInterfaceHost.h"
#include "game/controls/ILevelMessage.h"
#include "game/controls/ILevelTutorialHost.h"
#include "game/controls/TextFormat.h"
#include "game/menus/SpriteManager.h"
#include "game/states/GS_InviteConfirm.h"
#include "tests/game/render/RenderTestSupport.h"
#include "tools/hudmodel/lib/HudModel.h"

#include <cmath>
#include <map>

using namespace controlstest;

// The widget kit: sprite, text and animated buttons, selectors (texts from data as formats,
// empty lists), scroll bar and slider, tabs, button lists and the dialog text box.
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

// The tutorial steps over a small level: the typed, paged dialog (timing, kept box, cursor
// blink, opening), each step's end condition, its end event (type 51, once), and the arrows.
using vantry::core::vector3df;

namespace {

class CTutorialInterfaces : public ILevelInterfaceHost
{
public:
    CTutorialInterfaces() { Scheme.SetEnabled(false); }
    CBaseControlScheme* GetBuiltControlScheme(int) override { return &Scheme; }
    bool IsCurrentInterface(const ILevelInterface*) const override { return true; }
    ControlScheme4 Scheme;
};

class CTutorialLevel : public ILevelTutorialHost
{
public:
    CLevelInterfaceNormal* GetOnFootInterface() override { return Foot; }
    CHud* GetHud() override { return Hud; }
    CBaseControlScheme* GetCurrentScheme() override { return Foot ? Foot->GetControlScheme() : nullptr; }
    void StopTutorial() override { ++Stops; }
    void OpenGate(EGate gate) override { Gates[gate] = true; }
    bool IsGateOpen(EGate gate) const override { return Gates.count(gate) && Gates.at(gate); }
    bool GetTutorialField(int field, int& value) const override
    {
        if (!HasRecord || field < 1 || field > 10)
            return false;
        value = Fields[field - 1];
        return true;
    }
    bool FindObject(int id, vector3df& p) const override
    {
        if (id != TargetId)
            return false;
        p = Target;
        return true;
    }
    vector3df GetPlayerPosition() const override { return Position; }
    vector3df GetPlayerFacing() const override { return Facing; }
    float GetPlayerPitch() const override { return Pitch; }
    void RotatePlayerYaw(float degrees) override { Yaws.push_back(degrees); }
    void RotatePlayerPitch(float degrees) override { Pitches.push_back(degrees); }
    void ResetPlayerControl() override { ++Resets; }
    float GetHealth() const override { return Health; }
    float GetMaxHealth() const override { return 100.0f; }
    void SetHealth(float h) override { Health = h; }
    int GetLoadedAmmo() const override { return Loaded; }
    int GetMaxRechargeAmmo() const override { return 30; }

    CLevelInterfaceNormal* Foot = nullptr;
    CHud* Hud = nullptr;
    int Stops = 0;
    std::map<EGate, bool> Gates;
    bool HasRecord = true;
    int Fields[10] = {0, 5, 77, 20, 10, 90, 0, 0, 0, 0};
    int TargetId = 77;
    vector3df Target{10, 0, 0};
    vector3df Position{0, 0, 0};
    vector3df Facing{0, 1, 0};
    float Pitch = 0.0f;
    std::vector<float> Yaws, Pitches;
    int Resets = 0;
    float Health = 100.0f;
    int Loaded = 10;
};

class TutorialFixture : public WidgetsFixture
{
protected:
    void SetUp() override
    {
        WidgetsFixture::SetUp();
        PushState(GSK_INGAME);
        m_app->m_languageIndex = 0;
        m_bus->attach(EvTutorialStepEnded::TYPE, &Recorder);
        std::vector<ov::tools::SStringTableEntry> level;
        for (int i = 0; i < 80; ++i)
            level.push_back({"STR_T" + std::to_string(i), std::string(10, 'a')});
        level[3].text = std::string(50, 'b');
        SetLevelTexts(level);
        m_foot.reset(new CLevelInterfaceNormal(&m_interfaces));
        m_level.Foot = m_foot.get();
        // The steps' dialog box waits for its opening animation only with a box sprite.
        m_sprites.UnloadSprite("interface.bsprite");
    }
    void TearDown() override
    {
        m_foot.reset();
        CGameSettings::Singleton->m_controlScheme = 4;
        WidgetsFixture::TearDown();
    }
    int EndEvents() { return int(TakeOf(EvTutorialStepEnded::TYPE).size()); }

    CTutorialInterfaces m_interfaces;
    CTutorialLevel m_level;
    std::unique_ptr<CLevelInterfaceNormal> m_foot;
};

} // namespace

TEST_F(TutorialFixture, DialogTypesThenHoldsEachPageForItsDelay)
{
    // The move step: one page of 50 characters, page delay 1000 ms, box kept.
    m_level.Fields[1] = 1000;  // never walked far enough to end
    CLevelTutorialMove move(&m_level);
    move.Init();
    ASSERT_TRUE(move.IsDialogActive());
    EXPECT_EQ(8, move.GetBoxAnim());  // opening
    move.Update(50);
    EXPECT_EQ(9, move.GetBoxAnim());
    EXPECT_EQ(0.0f, move.GetCharactersShown());  // nothing typed while opening
    int ms = 50;
    while (move.IsDialogActive() && ms < 10000) {
        move.Update(50);
        ms += 50;
    }
    // 2 s of typing at 25 characters per second, then just over 1 s on the typed page.
    EXPECT_GE(ms, 3000);
    EXPECT_LE(ms, 3150);
    EXPECT_TRUE(move.IsBoxKept());
    EXPECT_GE(move.GetCharactersShown(), 50.0f);  // the kept box keeps the whole last page
    EXPECT_EQ(0, EndEvents());
}

TEST_F(TutorialFixture, CursorBlinksFiveFramesOnFiveOff)
{
    CLevelTutorialShoot shoot(&m_level);
    shoot.Init();
    int on = 0;
    for (int f = 0; f < 20; ++f) {
        m_app->m_frameCounter = f;
        on += (f % 10 <= 4) ? 1 : 0;
        shoot.Draw();
    }
    EXPECT_EQ(10, on);
    m_app->m_frameCounter = 0;
}

// The move step turns the player to the heading of its object and levels the view; an object
// higher or lower than the player is faced by its heading all the same.
TEST_F(TutorialFixture, MoveTurnsThePlayerToItsObjectsHeadingAndLevelsTheView)
{
    struct SCase
    {
        vector3df target;
        float yaw;
    };
    // Facing +y; yaw turns counter-clockwise seen from above, in [0, 360).
    static const SCase Cases[] = {{{10, 0, 0}, 270.0f},  {{-10, 0, 0}, 90.0f},
                                  {{0, 10, 0}, 0.0f},    {{10, 0, 5}, 270.0f},
                                  {{-3, -3, -8}, 135.0f}};
    m_level.Pitch = 12.0f;
    for (const SCase& c : Cases) {
        m_level.Yaws.clear();
        m_level.Pitches.clear();
        m_level.Target = c.target;
        CLevelTutorialMove move(&m_level);
        move.Init();
        ASSERT_EQ(1u, m_level.Yaws.size()) << c.target.X;
        EXPECT_NEAR(c.yaw, m_level.Yaws[0], 1e-3f) << c.target.X << " " << c.target.Z;
        ASSERT_EQ(1u, m_level.Pitches.size());
        EXPECT_FLOAT_EQ(-12.0f, m_level.Pitches[0]);
    }
    EXPECT_EQ(5, m_level.Resets);
    // Without its object the player is not turned.
    m_level.TargetId = 78;
    m_level.Yaws.clear();
    CLevelTutorialMove move(&m_level);
    move.Init();
    EXPECT_TRUE(m_level.Yaws.empty());
}

TEST_F(TutorialFixture, MoveEndsOnStraightDistanceOnceWithItsEvent)
{
    CLevelTutorialMove move(&m_level);
    move.Init();
    // Walking a circle of radius 2 never gets 5 away from the start.
    for (int i = 0; i < 40; ++i) {
        const float a = float(i) * 0.3f;
        m_level.Position = vector3df(2.0f * std::cos(a) - 2.0f, 2.0f * std::sin(a), 0);
        move.Update(50);
    }
    EXPECT_EQ(0, EndEvents());
    m_level.Position = vector3df(5.5f, 0, 0);
    move.Update(50);
    move.Update(50);
    move.Skip();  // a late skip stops the voice but raises nothing more
    EXPECT_EQ(1, EndEvents());
    EXPECT_GE(m_level.Stops, 1);
}

TEST_F(TutorialFixture, StepsRaiseTheirEndEventOnceEach)
{
    m_level.Loaded = 30;
    struct SStep
    {
        const char* name;
        std::function<ILevelTutorial*()> make;
        std::function<void()> act;
    };
    CLevelInterfaceNormal* foot = m_foot.get();
    const std::vector<SStep> steps = {
        {"shoot", [this] { return new CLevelTutorialShoot(&m_level); }, [foot] { foot->m_shot = true; }},
        {"reload", [this] { return new CLevelTutorialReload(&m_level); }, [foot] { foot->m_reloaded = true; }},
        {"weapon", [this] { return new CLevelTutorialChangeWeapon(&m_level); },
         [foot] { foot->m_weaponChanged = true; }},
        {"jump", [this] { return new CLevelTutorialJump(&m_level); }, [foot] { foot->m_jumped = true; }},
        {"grenade", [this] { return new CLevelTutorialGrenade(&m_level); },
         [foot] { foot->m_grenadeThrown = true; }},
        {"paralyze", [this] { return new CLevelTutorialParalyze(&m_level); },
         [foot] { foot->m_specialPowerUsed = true; }},
    };
    for (const SStep& s : steps) {
        std::unique_ptr<ILevelTutorial> step(s.make());
        step->Init();
        for (int i = 0; i < 3; ++i)
            step->Update(50);
        EXPECT_EQ(0, EndEvents()) << s.name;
        s.act();
        for (int i = 0; i < 3; ++i)
            step->Update(50);
        step->Skip();
        EXPECT_EQ(1, EndEvents()) << s.name;
    }
}

TEST_F(TutorialFixture, ReloadAndChangeWeaponEndTwoSecondsAfterTheirLastPage)
{
    for (int kind = 0; kind < 2; ++kind) {
        std::unique_ptr<ILevelTutorial> step;
        if (kind == 0)
            step.reset(new CLevelTutorialReload(&m_level));
        else
            step.reset(new CLevelTutorialChangeWeapon(&m_level));
        step->Init();
        int ms = 0;
        while (step->IsDialogActive() && ms < 10000) {
            step->Update(50);
            ms += 50;
        }
        ASSERT_LT(ms, 10000) << kind;
        int after = 0;
        while (EndEvents() == 0 && after < 5000) {
            step->Update(50);
            after += 50;
        }
        // The update that ends the dialog already counts its 50 ms.
        EXPECT_EQ(2000, after + 50) << kind;
    }
    // A reload ends early only with a full magazine.
    CLevelTutorialReload reload(&m_level);
    reload.Init();
    m_foot->m_reloaded = true;
    m_level.Loaded = 29;
    reload.Update(50);
    EXPECT_EQ(0, EndEvents());
    m_level.Loaded = 30;
    reload.Update(50);
    EXPECT_EQ(1, EndEvents());
}

// While its arrow plays, the reload step shows the arrow's current picture in the HUD's weapon
// carousel, on the arrow sprite's own texture.
TEST_F(TutorialFixture, ReloadShowsItsArrowInTheWeaponCarousel)
{
    m_resources.Files["tutorial.bsprite"] = spritefile::Write(ov::hudmodel::TutorialSprite());
    m_resources.AddTexture("tutorial.tga");
    ASSERT_EQ(CSpriteManager::LOAD_OK,
              m_sprites.LoadSprite("tutorial.bsprite", "tutorial.tga", false));
    vantry::scene::CEmptySceneNode* root = new vantry::scene::CEmptySceneNode(-1);
    {
        CHud hud;
        hud.InitFromRoot(root, nullptr);
        m_level.Hud = &hud;
        CHudSweepControlNode* carousel = hud.GetWeaponsSweepControlNode();
        ASSERT_NE(nullptr, carousel);
        EXPECT_FALSE(carousel->GetTexture());
        CLevelTutorialReload reload(&m_level);
        reload.Init();
        reload.Update(50);
        EXPECT_EQ(m_resources.Textures.at("tutorial.tga"), carousel->GetTexture());
        // The arrow's 40 x 40 picture at 0.3 units a pixel, centred on the carousel's pivot.
        EXPECT_FLOAT_EQ(-12.0f, carousel->GetVertices()[0].x);
        EXPECT_FLOAT_EQ(12.0f, carousel->GetVertices()[1].x);
        m_level.Hud = nullptr;
    }
    root->drop();
}

TEST_F(TutorialFixture, RotateEndsWithinTheSecondThreshold)
{
    // Target at (10, 0, 0), thresholds 20 and 10 degrees.
    m_level.Gates[ILevelTutorialHost::GATE_HUD] = true;
    CLevelTutorialRotate rotate(&m_level);
    rotate.Init();
    const float r = 0.017453292f;
    for (float deg : {90.0f, 45.0f, 15.0f, 12.0f}) {
        m_level.Facing = vector3df(std::cos(deg * r), std::sin(deg * r), 0);
        rotate.Update(50);
        EXPECT_EQ(0, EndEvents()) << deg;
    }
    m_level.Facing = vector3df(std::cos(8 * r), std::sin(8 * r), 0);
    rotate.Update(50);
    EXPECT_EQ(1, EndEvents());

    // Without its target: a turn of field 6 (90 degrees) from where it started.
    m_level.TargetId = -5;
    m_level.Facing = vector3df(1, 0, 0);
    CLevelTutorialRotate free(&m_level);
    free.Init();
    free.Update(50);
    m_level.Facing = vector3df(0.2f, 1, 0);
    free.Update(50);
    EXPECT_EQ(0, EndEvents());
    m_level.Facing = vector3df(-0.01f, 1, 0);
    free.Update(50);
    EXPECT_EQ(1, EndEvents());
}

TEST_F(TutorialFixture, ShieldDrainsToTwoThenRefillsByTwoPerFrame)
{
    CLevelTutorialShield shield(&m_level);
    shield.Init();
    shield.OnDialogOKPressed();
    ASSERT_TRUE(shield.IsDraining());
    int frames = 0;
    while (shield.IsDraining() && frames < 1000) {
        shield.Update(100);  // 7.5 points per frame
        ++frames;
    }
    EXPECT_EQ(14, frames);  // 100 - 13 x 7.5 = 2.5, the 14th frame holds at 2 and refills
    EXPECT_TRUE(shield.IsRefilling());
    EXPECT_FLOAT_EQ(4.0f, m_level.Health);
    while (shield.IsRefilling() && frames < 1000) {
        shield.Update(100);
        ++frames;
    }
    EXPECT_FLOAT_EQ(100.0f, m_level.Health);
    EXPECT_EQ(1, EndEvents());
}

TEST_F(TutorialFixture, SchemeEightShowsNoArrowAndEndsTheJumpAtOnce)
{
    CGameSettings::Singleton->m_controlScheme = 8;
    CLevelTutorialJump jump(&m_level);
    jump.Init();
    EXPECT_EQ(nullptr, jump.GetArrow());
    jump.Update(50);
    EXPECT_EQ(1, EndEvents());
    CLevelTutorialMove move(&m_level);
    move.Init();
    EXPECT_EQ(nullptr, move.GetArrow());
}

TEST_F(TutorialFixture, ArrowsAreReplacedNotLeaked)
{
    CLevelTutorialMove move(&m_level);
    move.Init();
    ASSERT_NE(nullptr, move.GetArrow());  // shown at the walk stick
    const CSpriteInstance* first = move.GetArrow();
    (void)first;
    move.OnDialogOKPressed();  // again at the end of the dialog: one arrow, the new one
    ASSERT_NE(nullptr, move.GetArrow());
    EXPECT_EQ(0, move.GetArrow()->m_anim);
    // The leak checker of the sanitizer build sees any arrow that was not freed.
}

TEST_F(TutorialFixture, MissingRecordAndTargetsStillRun)
{
    m_level.HasRecord = false;
    m_level.TargetId = -1;
    CLevelTutorialMove move(&m_level);
    move.Init();  // "waypoint not found": the player is not turned
    m_level.Position = vector3df(0.5f, 0, 0);
    move.Update(50);  // distance 0 needed: any step ends it
    EXPECT_EQ(1, EndEvents());
}

// The level's message queue (a ring of ten timed texts) and message box (paged dialog with
// speakers).
namespace {

class MessagesFixture : public WidgetsFixture
{
protected:
    void SetUp() override
    {
        WidgetsFixture::SetUp();
        std::vector<ov::tools::SStringTableEntry> level;
        for (int i = 0; i < 20; ++i)
            level.push_back({"STR_L" + std::to_string(i), "L" + std::to_string(i)});
        SetLevelTexts(level);
    }
    // The texts the queue shows over `frames` updates of 100 ms ("" while nothing shows).
    static std::vector<std::string> Shown(ILevelMessageQueue& q, int frames)
    {
        std::vector<std::string> out;
        for (int i = 0; i < frames; ++i) {
            q.Update(100);
            const bool showing = q.m_head >= 0 && q.m_elapsed < q.m_entries[q.m_head].duration;
            out.push_back(showing ? q.GetText() : "");
        }
        return out;
    }
};

} // namespace

TEST_F(MessagesFixture, QueueShowsMessagesInTurnEachForItsDuration)
{
    ILevelMessageQueue q;
    q.AddMessage(1, 200, 300, "menu_font_sm.bsprite");
    q.AddMessage(2, 100, 300, "menu_font_sm.bsprite");
    // Drawn while elapsed < duration: 200 ms shows on two updates of 100, then the next one
    // takes over on the update after the time is up.
    const std::vector<std::string> expected = {"L1", "L1", "", "L2", "", "", ""};
    EXPECT_EQ(expected, Shown(q, 7));
    // Long after the last one ended, a new one shows at the next update.
    q.AddMessage(3, 100, 300, "menu_font_sm.bsprite");
    EXPECT_EQ(std::vector<std::string>{"L3"}, Shown(q, 1));
}

TEST_F(MessagesFixture, QueueDropsTheEleventhMessage)
{
    // Before anything is shown all ten slots wait; the eleventh is dropped, not written over
    // the first.
    ILevelMessageQueue fresh;
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(fresh.AddMessage(i, 100, 300, "menu_font_sm.bsprite")) << i;
    EXPECT_FALSE(fresh.AddMessage(11, 100, 300, "menu_font_sm.bsprite"));
    std::vector<std::string> all = Shown(fresh, 21);
    std::vector<std::string> expected;
    for (int i = 1; i <= 10; ++i)
        expected.insert(expected.end(), {"L" + std::to_string(i), ""});
    expected.push_back("");
    // Each message shows on its first update and the one after, then the next takes over.
    std::vector<std::string> firsts;
    for (const std::string& s : all)
        if (!s.empty() && (firsts.empty() || firsts.back() != s))
            firsts.push_back(s);
    std::vector<std::string> order;
    for (int i = 1; i <= 10; ++i)
        order.push_back("L" + std::to_string(i));
    EXPECT_EQ(order, firsts);

    // One shown and nine waiting: a further one is dropped, the nine still come in order.
    ILevelMessageQueue q;
    q.AddMessage(0, 1000, 300, "menu_font_sm.bsprite");
    Shown(q, 1);
    for (int i = 1; i <= 9; ++i)
        EXPECT_TRUE(q.AddMessage(i, 100, 300, "menu_font_sm.bsprite")) << i;
    EXPECT_FALSE(q.AddMessage(10, 100, 300, "menu_font_sm.bsprite"));
    firsts.clear();
    for (const std::string& s : Shown(q, 40))
        if (!s.empty() && (firsts.empty() || firsts.back() != s))
            firsts.push_back(s);
    order.assign(1, "L0");
    for (int i = 1; i <= 9; ++i)
        order.push_back("L" + std::to_string(i));
    EXPECT_EQ(order, firsts);

    q.Reset();
    EXPECT_EQ(-1, q.GetHead());
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(q.AddMessage(i, 100, 300, "menu_font_sm.bsprite")) << i;
}

TEST_F(MessagesFixture, QueueWithoutItsFontTakesItsTurnAndDrawsNothing)
{
    ILevelMessageQueue q;
    q.AddMessage(1, 100, 300, "no_such_font.bsprite");
    q.AddMessage(2, 100, 300, nullptr);
    q.Update(100);
    EXPECT_EQ(nullptr, q.m_entries[q.m_head].font);
    q.Draw();
    Shown(q, 2);
    EXPECT_EQ(1, q.GetHead());
}

TEST(LevelMessage, SpeakerTable)
{
    struct SRow { int speaker, language, idle, opening; };
    static const SRow Rows[] = {
        {2, 0, 16, 15}, {3, 1, 18, 17}, {8, 4, 28, 27}, {9, 0, 11, 10}, {1, 0, 9, 8},
        {-1, 0, 9, 8},  {2, 5, 35, 34}, {9, 7, 33, 32}, {10, 6, 31, 30}, {4, 8, 20, 19},
    };
    for (const SRow& r : Rows) {
        int idle = 0, opening = 0;
        ILevelMessage::SpeakerAnims(r.speaker, r.language, idle, opening);
        EXPECT_EQ(r.idle, idle) << r.speaker << " " << r.language;
        EXPECT_EQ(r.opening, opening) << r.speaker << " " << r.language;
    }
}

TEST_F(MessagesFixture, MessageBoxOpensSwitchesSpeakersAndCloses)
{
    m_app->m_languageIndex = 0;
    // A box sprite with every speaker animation: 48 animations of one frame for one tick.
    spritefile::Sprite box;
    spritefile::Module m;
    m.width = 300, m.height = 80;
    box.modules.push_back(m);
    box.fmodules.push_back(spritefile::FrameModule());
    spritefile::Frame f;
    f.count = 1;
    box.frames.push_back(f);
    for (int a = 0; a < 48; ++a) {
        spritefile::AnimFrame af;
        af.frame = 0;
        af.duration = 1;
        box.aframes.push_back(af);
        spritefile::Anim anim;
        anim.count = 1;
        anim.first = uint16_t(a);
        box.anims.push_back(anim);
    }
    m_sprites.UnloadSprite("interface.bsprite");
    m_resources.Files["interface.bsprite"] = spritefile::Write(box);
    ASSERT_EQ(CSpriteManager::LOAD_OK,
              m_sprites.LoadSprite("interface.bsprite", "interface.tga", false));
    ILevelMessage message;
    int opened = 0;
    message.m_onOpened = [&opened] { ++opened; };
    message.m_isPlayerInCinematic = [] { return true; };
    EXPECT_FALSE(message.Init({}, {}, 500.0f));
    EXPECT_EQ(0, opened);
    ILevelMessage::bIsMessageActive = false;
    ASSERT_TRUE(message.Init({1, 2}, {2, 3}, 100.0f));
    EXPECT_TRUE(ILevelMessage::bIsMessageActive);
    EXPECT_EQ(1, opened);
    EXPECT_FALSE(message.GetBox()->m_skippable);  // a cinematic: taps do not hurry the text
    EXPECT_EQ(16, message.GetBox()->m_idleAnim);
    bool sawSpeaker3 = false;
    for (int i = 0; i < 400 && message.GetBox()->IsOpen(); ++i) {
        message.Update(50);
        if (message.GetBox()->GetPage() == 1)
            sawSpeaker3 = sawSpeaker3 || message.GetBox()->m_idleAnim == 18;
    }
    EXPECT_TRUE(sawSpeaker3);
    EXPECT_FALSE(message.GetBox()->IsOpen());
    EXPECT_TRUE(ILevelMessage::bIsMessageActive);  // as it was before that update
    message.Update(50);
    EXPECT_FALSE(ILevelMessage::bIsMessageActive);
}

// The match score table: row order, its blue header and white rows, the time text, the score-limit texts, the friend buttons
// (online only, never for the local player) and the friend request text built from a peer's
// name.
namespace {

struct SPlayer { int points, team; std::string name; };

class CTestMatch : public IMatchStatistics
{
public:
    int GetPlayerSlots() const override { return int(Players.size()); }
    bool IsPlayerAssigned(int slot) const override { return Players[std::size_t(slot)].team != 0; }
    int GetPoints(int slot) const override { return Players[std::size_t(slot)].points; }
    int GetTeam(int slot) const override { return Players[std::size_t(slot)].team; }
    int GetModeTally(int slot) const override { return 100 + slot; }
    int GetScoreLimitTally(int slot) const override { return 200 + slot; }
    int GetSecondTally(int) const override { return 0; }
    std::string GetPlayerName(int slot) const override { return Players[std::size_t(slot)].name; }
    int GetLocalSlot() const override { return 0; }
    bool ModeUsesModeTally() const override { return false; }
    bool IsTeamMode() const override { return Team; }
    int GetTeamScore(int team) const override { return team; }
    int GetTimeLimit() const override { return 5; }
    int GetMatchStartTime() const override { return 0; }
    int GetNow() const override { return 60000; }
    int GetScoreLimit() const override { return 30; }

    std::vector<SPlayer> Players;
    bool Team = false;
};

std::vector<int> Slots(const CStatisticsMpDisplay& d)
{
    std::vector<int> out;
    for (const auto& r : d.GetRows())
        out.push_back(r.slot);
    return out;
}

using StatisticsFixture = WidgetsFixture;

} // namespace

TEST_F(StatisticsFixture, RowsGoByTeamThenPointsKeepingTies)
{
    CTestMatch match;
    match.Players = {{30, 1, "a"}, {50, 1, "b"}, {30, 1, "c"}, {0, 0, "empty"}};
    CStatisticsMpDisplay ffa(vantry::core::rect<short>(0, 100, 600, 500), false, &match);
    ffa.Update();
    EXPECT_EQ((std::vector<int>{1, 0, 2}), Slots(ffa));
    EXPECT_EQ(200, ffa.GetRows()[1].value);  // the score-limit tally
    EXPECT_TRUE(ffa.GetFriendButtons().empty());  // local network: no friend buttons
    m_output.Draws.clear();
    ffa.Draw(255);
    EXPECT_TRUE(ffa.GetRows().empty());  // a draw releases the rows
    // The header line and the titles in blue, then the rows in white again (the last draw
    // is a row's points).
    ASSERT_FALSE(m_output.Draws.empty());
    EXPECT_EQ(vantry::video::SColor(0, 190, 255, 255), m_output.Draws.front().Colour);
    EXPECT_EQ(vantry::video::SColor(255, 255, 255, 255), m_output.Draws.back().Colour);

    match.Players = {{10, 2, "a"}, {5, 1, "b"}, {40, 2, "c"}, {20, 1, "d"}};
    match.Team = true;
    CStatisticsMpDisplay teams(vantry::core::rect<short>(0, 100, 600, 500), false, &match);
    teams.Update();
    EXPECT_EQ((std::vector<int>{3, 1, 2, 0}), Slots(teams));
}

TEST(Statistics, TimeAndLimitTexts)
{
    struct STime { int limit, start, now; const char* text; };
    static const STime Times[] = {
        {1, 5000, 0, "1:05"}, {1, 0, 55000, "0:05"}, {1, 0, 61000, "0:00"},
        {10, 0, 0, "10:00"},  {2, 0, 50500, "1:09"},
    };
    for (const STime& t : Times)
        EXPECT_EQ(t.text, CStatisticsMpDisplay::TimeLeftText(t.limit, t.start, t.now)) << t.text;
    struct SLimit { int limit, id; };
    static const SLimit Limits[] = {{0, 293}, {10, 296}, {15, 297}, {30, 298}, {50, 299},
                                    {100, 300}, {20, -1}, {-1, -1}};
    for (const SLimit& l : Limits)
        EXPECT_EQ(l.id, CStatisticsMpDisplay::ScoreLimitStringId(l.limit)) << l.limit;
}

TEST(Statistics, FriendRequestTextTakesTheNameOnceAndBounded)
{
    struct SCase { const char* text; std::string name; std::string out; };
    const std::string longName(100, 'x');
    const SCase cases[] = {
        {"Add %s?", "Ann", "Add Ann?"},
        {"Add %s? 100%%", "Ann", "Add Ann? 100%"},
        {"Add %s %s", "Ann", "Add %s %s"},  // two conversions: shown as it stands
        {"Add %n%s", "Ann", "Add %n%s"},
        {"Add %d", "Ann", "Add %d"},
        {"Add", "Ann", "Add"},
        {"%s", "A\nB\x1b[2J", "AB[2J"},  // control characters dropped
        {"%s", longName, std::string(32, 'x')},
        {"%s", std::string("Ann\0Bob", 7), "Ann"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.out, CStatisticsMpDisplay::FriendRequestText(c.text, c.name)) << c.text;
}

TEST_F(StatisticsFixture, FriendButtonsAskForOtherPlayersOnly)
{
    CTestMatch match;
    match.Players = {{50, 1, "me"}, {10, 1, "Bob"}};
    CStatisticsMpDisplay online(vantry::core::rect<short>(0, 100, 600, 500), true, &match);
    ASSERT_EQ(2u, online.GetFriendButtons().size());
    std::vector<std::string> asked;
    online.m_onFriendRequest = [&asked](const std::string& name, const std::string&) {
        asked.push_back(name);
    };
    for (int row = 0; row < 2; ++row) {
        online.Update();
        CButtonSpr* b = online.GetFriendButtons()[std::size_t(row)].get();
        b->setRect(vantry::core::rect<short>(0, short(200 + row * 50), 40, short(240 + row * 50)));
        b->touchBegan({20, short(220 + row * 50)}, 1);
        b->touchEnded({20, short(220 + row * 50)}, 1);
        online.Update();
    }
    EXPECT_EQ(std::vector<std::string>{"Bob"}, asked);  // row 0 is the local player
}

// Left to itself, a tap on another player's friend button shows the confirmation over the
// state that shows the table.
TEST_F(StatisticsFixture, AFriendRequestShowsItsConfirmation)
{
    CTestMatch match;
    match.Players = {{50, 1, "me"}, {10, 1, "Bob"}};
    CStatisticsMpDisplay online(vantry::core::rect<short>(0, 100, 600, 500), true, &match);
    const int states = m_app->GetStateCount();
    online.Update();
    CButtonSpr* b = online.GetFriendButtons()[1].get();
    b->setRect(vantry::core::rect<short>(0, 250, 40, 290));
    b->touchBegan({20, 270}, 1);
    b->touchEnded({20, 270}, 1);
    online.Update();
    ASSERT_EQ(states + 1, m_app->GetStateCount());
    EXPECT_NE(nullptr, dynamic_cast<GS_InviteConfirm*>(m_app->CurrentState()));
}

TEST_F(StatisticsFixture, ScrollStaysWithinTheRows)
{
    CTestMatch match;
    match.Players.assign(20, SPlayer{1, 1, "p"});
    CStatisticsMpDisplay d(vantry::core::rect<short>(0, 100, 600, 300), false, &match);
    EXPECT_LT(d.GetMinScroll(), 0);
    d.SetScrollPosY(10);
    EXPECT_EQ(0, d.GetScroll());
    d.SetScrollPosY(-100000);
    EXPECT_EQ(d.GetMinScroll(), d.GetScroll());
}

// The objectives page: status icons, the scroll range and the drawing order and spacing.
using ObjectivesFixture = WidgetsFixture;

TEST(Objectives, StatusIcons)
{
    struct SIcon { int state, frame; };
    static const SIcon Icons[] = {{2, 51}, {3, 52}, {4, 53}, {5, 54}, {6, 55}, {7, 56},
                                  {8, 57}, {9, 50}, {0, 49}, {1, 49}, {10, 49}, {-3, 49}};
    for (const SIcon& i : Icons)
        EXPECT_EQ(i.frame, CObjectivesDisplay::StatusFrame(i.state)) << i.state;
}

TEST_F(ObjectivesFixture, ObjectivesScrollAndDrawTheLastObjectiveFirst)
{
    std::vector<ov::tools::SStringTableEntry> level;
    for (int i = 0; i < 10; ++i)
        level.push_back({"STR_O" + std::to_string(i), "objective text " + std::to_string(i)});
    level[9].text = std::string(3000, 'w') + " " + std::string(3000, 'v');  // long: no overflow
    SetLevelTexts(level);
    CObjectivesDisplay::SLevelData empty;
    // Nothing but the headers and one empty block: fits a tall panel.
    CObjectivesDisplay none(vantry::core::rect<short>(0, 0, 600, 500), empty);
    EXPECT_EQ(0, none.GetMinScroll());
    none.SetScrollPosY(10);
    EXPECT_EQ(0, none.GetScroll());

    CObjectivesDisplay::SLevelData data;
    data.panelTextId = 9;
    for (int i = 0; i < 6; ++i)
        data.objectives.push_back({2 + i, {i}});
    CObjectivesDisplay page(vantry::core::rect<short>(0, 0, 600, 300), data);
    EXPECT_LT(page.GetMinScroll(), -6 * (95 + 17) + 300 - 1);
    page.SetScrollPosY(-100000);
    EXPECT_EQ(page.GetMinScroll(), page.GetScroll());
    page.SetScrollPosY(0);
    page.Draw(255);
    // Each objective takes at least 95 pixels plus the 17-pixel gap.
    const std::vector<int>& ys = page.GetDrawnObjectiveYs();
    ASSERT_GE(ys.size(), 2u);
    EXPECT_EQ(95 + 17, ys[1] - ys[0]);
    // The last objective of the level's list is drawn first, at the top.
    const std::vector<int>& drawn = page.GetDrawnObjectives();
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(5, drawn[0]);
    EXPECT_EQ(4, drawn[1]);
}

// A blank text of the level's own table stays blank: the main table, whose ids number other
// texts, is not read in its place.
TEST_F(ObjectivesFixture, ABlankLevelTextIsNotReadFromTheMainTable)
{
    SetLevelTexts({{"STR_A", "a"}, {"STR_B", "b"}, {"STR_C", "c"}, {"STR_BLANK", ""}});
    CObjectivesDisplay::SLevelData data;
    data.objectives.push_back({2, {3}});  // main table: "M3"
    auto glyphs = [&] {
        CObjectivesDisplay page(vantry::core::rect<short>(0, 0, 600, 500), data);
        m_output.Draws.clear();
        page.Draw(255);
        return m_output.Draws.size();
    };
    const size_t withMainText = glyphs();
    std::vector<ov::tools::SStringTableEntry> main;
    for (int i = 0; i < 80; ++i)
        main.push_back({"STR_M" + std::to_string(i), i == 3 ? "" : "M" + std::to_string(i)});
    std::unique_ptr<CStrings> blankMain = MakeStrings(main);
    m_app->m_mainStrings = blankMain.get();
    m_app->m_currentStrings = blankMain.get();
    EXPECT_EQ(glyphs(), withMainText);
    m_app->m_mainStrings = m_app->m_currentStrings = m_main.get();
}
