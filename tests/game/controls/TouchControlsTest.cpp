/*
 * Feeds made-up touches and sensor samples to the on-screen controls and checks the events they
 * raise. A touch enters a ring, is drained from there and offered to the controls registered with
 * the state on top; the control that takes it posts input events, which end up in Recorder.
 * Controls register when they are built, so a state has to be pushed before the controls meant for
 * it, and disabling or destroying a control takes it off the list. Clear separates the events of
 * one step from those of the step before.
 */
#include "ControlsTestSupport.h"

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IReadFile.h"
#include "game/controls/AccelerometerControl.h"
#include "game/controls/AnalogJoystick.h"
#include "game/controls/CButtonShoot.h"

#include <cmath>

using namespace controlstest;

// The sticks and touch areas, and the fire and move buttons: the events each raises for a
// touch run through the ring.
using Pos16 = vantry::core::position2d<short>;

using ControlsSticks = ControlsFixture;

TEST_F(ControlsSticks, LookStickTakesTouchesStrictlyInsideItsDisc)
{
    struct SCase
    {
        Pos16 Touch;
        bool Taken;
    };
    // The disc has a radius of 76 and its rim is outside: 76 pixels to the right is refused, 75 is
    // taken. On the diagonal 54, 54 gives 5832, above 76 * 76 = 5776, while 53, 53 gives 5618.
    const SCase cases[] = {{{176, 400}, false}, {{175, 400}, true}, {{100, 476}, false},
                           {{100, 475}, true},  {{154, 454}, false}, {{153, 453}, true}};
    for (const SCase& c : cases) {
        // A new stick for each case, so no touch held in one case carries over to the next.
        AnalogJoystick stick(100, 400);
        Down(c.Touch.X, c.Touch.Y, 1);
        EXPECT_EQ(c.Taken, stick.IsActive()) << c.Touch.X << "," << c.Touch.Y;
        Up(c.Touch.X, c.Touch.Y, 1);
    }
}

TEST_F(ControlsSticks, StickValuesAreTheDragOverFortyPixelsPerAxis)
{
    struct SCase
    {
        int Dx, Dy;
        float X, Y;
    };
    // Each axis is divided by 40 and limited to -1..1 separately: 20 gives 0.5, -80 would give -2
    // and stops at -1, and 41 already stops at 1.
    const SCase cases[] = {{20, -80, 0.5f, -1.0f}, {-30, 50, -0.75f, 1.0f},
                           {40, -40, 1.0f, -1.0f}, {41, 0, 1.0f, 0.0f}};
    for (const SCase& c : cases) {
        // Both sticks live at once and are held by different touch ids, so a mix-up between them
        // would show in the events.
        AnalogJoystick look(300, 300);
        WalkJoystick walk(700, 300);
        Clear();
        // Lands ten pixels right of the stick's centre. Measured from the centre, a drag of 20
        // would read 30 / 40 = 0.75 instead of the expected 0.5.
        Down(310, 300, 1);
        Move(310 + c.Dx, 300 + c.Dy, 1); // relative to where the finger landed
        Up(310 + c.Dx, 300 + c.Dy, 1);
        Down(700, 300, 2);
        Move(700 + c.Dx, 300 + c.Dy, 2);
        Up(700 + c.Dx, 300 + c.Dy, 2);
        Deliver();
        const auto look9 = Recorder.Of(EV_LOOK_STICK_MOVE);
        const auto walk13 = Recorder.Of(EV_MOVE_STICK_MOVE);
        // One move event per stick: for these two the touch down sends none, unlike the floating
        // stick further down.
        ASSERT_EQ(1u, look9.size());
        ASSERT_EQ(1u, walk13.size());
        EXPECT_FLOAT_EQ(c.X, look9[0].X) << c.Dx;
        EXPECT_FLOAT_EQ(c.Y, look9[0].Y) << c.Dy;
        EXPECT_FLOAT_EQ(c.X, walk13[0].X) << c.Dx;
        EXPECT_FLOAT_EQ(c.Y, walk13[0].Y) << c.Dy;
        EXPECT_EQ(1u, Recorder.Of(EV_LOOK_STICK_RELEASED).size());
        EXPECT_EQ(1u, Recorder.Of(EV_MOVE_STICK_RELEASED).size());
    }
}

TEST_F(ControlsSticks, KnobFollowsTheDragUpToFortyPixels)
{
    struct SCase
    {
        int Dx, Dy, X, Y;
    };
    // The knob is limited by the length of the drag, not per axis as the stick values are: (30,
    // 40) is 50 long and shrinks by 40 / 50 to (24, 32), keeping its direction.
    const SCase cases[] = {{0, 0, 0, 0},   {30, 0, 30, 0},  {-60, 0, -40, 0},
                           {0, 50, 0, 40}, {30, 40, 24, 32}, {-30, -40, -24, -32}};
    for (const SCase& c : cases) {
        const vantry::core::position2d<int> k = AnalogJoystick::KnobOffset(c.Dx, c.Dy);
        EXPECT_EQ(c.X, k.X) << c.Dx << "," << c.Dy;
        EXPECT_EQ(c.Y, k.Y) << c.Dx << "," << c.Dy;
    }
}

TEST_F(ControlsSticks, WalkStickDoubleTapTimelines)
{
    struct STap
    {
        bool Down;
        int Time;
    };
    // DoubleTaps is the number of EV_DOUBLE_TAP events expected over the whole timeline.
    struct SCase
    {
        const char* What;
        std::vector<STap> Taps;
        size_t DoubleTaps;
    };
    // The second release is timed from the second down: 1300 - 1150 = 150 ms makes a double tap,
    // 1400 - 1150 = 250 ms does not. In the third timeline the down at 1250 comes 250 ms after the
    // first, so it begins a new pair that the tap at 1400 and 1450 completes.
    const SCase cases[] = {
        {"second release within 200 ms", {{1, 1000}, {0, 1080}, {1, 1150}, {0, 1300}}, 1},
        {"second release too late", {{1, 1000}, {0, 1080}, {1, 1150}, {0, 1400}}, 0},
        {"second down too late restarts",
         {{1, 1000}, {0, 1080}, {1, 1250}, {0, 1300}, {1, 1400}, {0, 1450}},
         1},
        {"too late, cleared, then a fresh pair",
         {{1, 1000}, {0, 1050}, {1, 1100}, {0, 1400}, {1, 2000}, {0, 2050}, {1, 2100}, {0, 2150}},
         1},
    };
    for (const SCase& c : cases) {
        WalkJoystick walk(116, 483);
        Clear();
        for (const STap& t : c.Taps) {
            // The taps are timed by the game clock, so it has to be set before each touch; the
            // loop itself takes almost no time.
            m_app->m_gameTime = t.Time;
            if (t.Down)
                Down(116, 483, 1);
            else
                Up(116, 483, 1);
        }
        EXPECT_EQ(c.DoubleTaps, TakeOf(EV_DOUBLE_TAP).size()) << c.What;
    }
}

TEST_F(ControlsSticks, FloatingStickJumpsToTheThumbAndGoesHome)
{
    // At rest this stick covers the left half of the screen and stays hidden; a touch anywhere
    // there makes it appear under the thumb.
    MobileAnalogJoystick stick;
    Clear();
    Down(300, 200, 1);
    Move(320, 150, 1);
    std::vector<SRecorded> e = TakeOf(EV_MOVE_STICK_MOVE);
    // The touch down itself reports a centred stick, (0, 0). The move by (20, -50) then gives 20 /
    // 40 = 0.5 and -50 / 40, limited to -1.
    ASSERT_EQ(2u, e.size());
    EXPECT_EQ(0.0f, e[0].X);
    EXPECT_EQ(0.0f, e[0].Y);
    EXPECT_FLOAT_EQ(0.5f, e[1].X);
    EXPECT_FLOAT_EQ(-1.0f, e[1].Y);
    EXPECT_TRUE(stick.m_shown);
    // The stick stays centred on the landing point (300, 200), 96 pixels to either side and 97
    // above and below, although the thumb has moved on to (320, 150).
    EXPECT_EQ(vantry::core::rect<short>(204, 103, 396, 297), stick.m_rect);
    Up(320, 150, 1);
    EXPECT_EQ(1u, TakeOf(EV_MOVE_STICK_RELEASED).size());
    EXPECT_FALSE(stick.m_shown);
    EXPECT_EQ(vantry::core::rect<short>(0, 0, 512, 600), stick.m_rect);
    // Disabled while held, it also goes back home.
    Down(100, 100, 2);
    stick.SetEnabled(false);
    EXPECT_EQ(vantry::core::rect<short>(0, 0, 512, 600), stick.m_rect);
}

TEST_F(ControlsSticks, DragAndTapAreasReportIncrementsAndEndPoints)
{
    FullScreenRotateJoystick drag;
    Clear();
    Down(100, 100, 1);
    Move(110, 95, 1);
    Move(150, 130, 1);
    Up(150, 130, 1);
    const std::vector<SRecorded> e = TakeOf(EV_DRAG_LOOK);
    // The down reports (0, 0), then each move reports its step from the previous point: (10, -5)
    // and (40, 35). The steps add up to the whole drag, (50, 30), and the release adds none.
    ASSERT_EQ(3u, e.size());
    EXPECT_EQ(0.0f, e[0].X);
    EXPECT_EQ(10.0f, e[1].X);
    EXPECT_EQ(-5.0f, e[1].Y);
    EXPECT_EQ(50.0f, e[1].X + e[2].X);
    EXPECT_EQ(30.0f, e[1].Y + e[2].Y);
    // Takes the drag area off the state's list. It covers the same touches as the tap area, and a
    // new touch goes to a single control.
    drag.SetEnabled(false);

    FullScreenShoot tap;
    Down(200, 300, 1);
    Move(220, 310, 1);
    Move(240, 330, 1);
    Up(999, 999, 1); // the release reports the last point the finger reached
    Deliver();
    const auto p = Recorder.Of(EV_TAP_SHOOT_PRESSED);
    const auto r = Recorder.Of(EV_TAP_SHOOT_RELEASED);
    ASSERT_EQ(1u, p.size());
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(200, p[0].IX);
    EXPECT_EQ(300, p[0].IY);
    EXPECT_EQ(240, r[0].IX);
    EXPECT_EQ(330, r[0].IY);
}

TEST_F(ControlsSticks, ArcControlTurnsAnglesIntoLookEvents)
{
    // The arc's angles are measured around the bottom right corner of the screen, (1024, 600): 0
    // degrees along the bottom edge, 90 straight up.
    AngularRotateControl arc;
    // Along the bottom edge (angle 0): full left.
    Clear();
    Down(1024 - 100, 599, 1);
    Move(1024 - 110, 599, 1);
    Up(1024 - 110, 599, 1);
    Deliver();
    std::vector<SRecorded> e = Recorder.Of(EV_LOOK_STICK_MOVE);
    // The down and the move send one look event each; the check below reads the one from the move.
    ASSERT_EQ(2u, e.size());
    EXPECT_EQ(-1.0f, e[1].X);
    EXPECT_EQ(Types({EV_LOOK_STICK_MOVE, EV_LOOK_STICK_MOVE, EV_LOOK_STICK_RELEASED}),
              TakeInput());
    // Above the corner (90 degrees): full right.
    Clear();
    // One pixel left of the corner and 130 above it, so the angle is atan(130), about 89.6
    // degrees, near enough to the top of the arc for full right.
    Down(1023, 600 - 130, 1);
    Move(1023, 600 - 131, 1);
    e = TakeOf(EV_LOOK_STICK_MOVE);
    ASSERT_EQ(2u, e.size());
    EXPECT_EQ(1.0f, e[1].X);
    Up(1023, 470, 1);
    // In between: released twice, then the angle change times 0.75.
    Clear();
    Down(1024 - 100, 600 - 100, 1); // 45 degrees, d = 141: radial value 0
    // Drops what the down raised, so the types checked below come from the move alone.
    Clear();
    Move(1024 - 100, 600 - 110, 1);
    Deliver();
    EXPECT_EQ(Types({EV_LOOK_STICK_RELEASED, EV_LOOK_STICK_RELEASED, EV_ARC_ROTATE}),
              TakeInput());
    const std::vector<SRecorded> r = Recorder.Of(EV_ARC_ROTATE);
    ASSERT_EQ(1u, r.size());
    // The last point (924, 490) and its extrapolation by the move (924, 480).
    const float a1 = std::atan(110.0f / 100.0f) * 180.0f / 3.14159265358979f;
    // In numbers: atan(1.1) is 47.73 degrees and atan(1.2) is 50.19, so the event carries about
    // 2.47 * 0.75 = 1.85.
    const float a2 = std::atan(120.0f / 100.0f) * 180.0f / 3.14159265358979f;
    EXPECT_NEAR((a2 - a1) * 0.75f, r[0].X, 1e-4f);
    EXPECT_EQ(0.0f, r[0].Y);
    // Outside the ring nothing is taken.
    Up(924, 490, 1);
    Clear();
    // Four pixels from the corner on both axes, about 5.7 away, which lies in the hole of the
    // ring.
    Down(1020, 596, 2);
    EXPECT_EQ(Types{}, TakeInput());
}

TEST_F(ControlsSticks, FireButtonLooksWhileHeldAndMoveButtonsPairTheirEvents)
{
    CButtonShoot fire(875, 447, 106, 108, EV_FIRE_PRESSED, EV_FIRE_RELEASED);
    Clear();
    Down(875, 447, 1);
    // While the button is held, a move turns the view by its step, here 12 pixels to the right.
    // The release far away at (10, 10) adds no further step, hence exactly one EV_DRAG_LOOK.
    Move(887, 447, 1);
    Up(10, 10, 1); // released anywhere
    EXPECT_EQ(Types({EV_FIRE_PRESSED, EV_DRAG_LOOK, EV_FIRE_RELEASED}), TakeInput());
    const auto d = Recorder.Of(EV_DRAG_LOOK);
    ASSERT_EQ(1u, d.size());
    EXPECT_EQ(12.0f, d[0].X);
    EXPECT_EQ(0.0f, d[0].Y);

    // A width of 0 replaces both sizes with the default 106 x 108, so the height of 50 is dropped
    // as well: 100 - 53 = 47 and 100 - 54 = 46.
    CButtonShoot zero(100, 100, 0, 50, 27, 28);
    EXPECT_EQ(vantry::core::rect<short>(47, 46, 153, 154), zero.m_rect);
    CButtonShoot second(300, 300, 90, 90, 29, 30);
    EXPECT_EQ(vantry::core::rect<short>(255, 255, 345, 345), second.m_rect);

    struct SCase
    {
        CButton* Button;
        Types Events;
    };
    // The move buttons register with this new state, where the three fire buttons above are not
    // listed and cannot take their touches.
    PushState(GSK_INGAME);
    CButtonMoveF f(450, 255);
    CButtonMoveL l(30, 160);
    CButtonMoveR r(450, 160);
    // The numbers are the pressed and released events of each button. The finger lifts 200 pixels
    // away from where it landed, and the release event must still come, or the player would go on
    // walking.
    for (const SCase& c : {SCase{&f, {16, 17}}, SCase{&l, {18, 19}}, SCase{&r, {20, 21}}}) {
        Clear();
        Down(c.Button->m_pos.X, c.Button->m_pos.Y, 3);
        Move(c.Button->m_pos.X + 200, c.Button->m_pos.Y, 3);
        Up(c.Button->m_pos.X + 200, c.Button->m_pos.Y, 3);
        EXPECT_EQ(c.Events, TakeInput());
    }
}

// The input events' sizes, the button base (click latching, sliding, customize mode, saved
// positions) and the tilt and gyroscope controls.

TEST(ControlsEvents, EveryEventReportsItsOwnSize)
{
    const EvTouchScreenPress press(1, 2, 3, true, false);
    const EvTouchScreenMove move(1, 2, 3);
    const EvStickMove stick(EV_LOOK_STICK_MOVE, 1, 2);
    const EvStickReleased released(EV_LOOK_STICK_RELEASED);
    const EvDoubleTap tap;
    const EvTapShoot shoot(EV_TAP_SHOOT_PRESSED, 1, 2);
    const EvAcceleration accel(EV_TILT_MOVE, 1, 2, 3, 4, 5, 6);
    const EvGeneric generic(EV_FIRE_PRESSED);
    // The sizes are taken here, where the concrete types are known; through the IEvent pointer
    // sizeof would give the base's size.
    const struct
    {
        const IEvent* Event;
        size_t Size;
    } rows[] = {{&press, sizeof press}, {&move, sizeof move},   {&stick, sizeof stick},
                {&released, sizeof released}, {&tap, sizeof tap}, {&shoot, sizeof shoot},
                {&accel, sizeof accel}, {&generic, sizeof generic}};
    // GetSize has to agree with the real type, so a new event class needs its own answer, and the
    // event must fit in EVENT_SLOT_SIZE bytes.
    for (const auto& r : rows) {
        EXPECT_EQ(int(r.Size), r.Event->GetSize()) << r.Event->m_type;
        EXPECT_LE(r.Size, EVENT_SLOT_SIZE) << r.Event->m_type;
    }
}

using ControlsButton = ControlsFixture;

TEST_F(ControlsButton, ClickIsLatchedForExactlyOneUpdate)
{
    struct SCase
    {
        const char* What;
        Pos16 UpAt;
        bool ReleaseAnywhere;
        bool Click;
    };
    // The button covers 490 to 510 by 290 to 310, so (510, 310) is its last pixel and still
    // clicks. At (600, 305) the outcome depends on m_releaseAnywhere.
    const SCase cases[] = {{"ends inside", {505, 305}, false, true},
                           {"ends on the edge", {510, 310}, false, true},
                           {"ends outside", {600, 305}, false, false},
                           {"ends outside, release anywhere", {600, 305}, true, true}};
    for (const SCase& c : cases) {
        CButton b(500, 300, 1, -1);
        b.m_releaseAnywhere = c.ReleaseAnywhere;
        Down(500, 300, 2);
        EXPECT_TRUE(b.IsActive()) << c.What;
        Up(c.UpAt.X, c.UpAt.Y, 2);
        EXPECT_FALSE(b.Pressed()) << c.What; // one update late
        // Update turns the finished click into Pressed for one round, and the next Update takes it
        // back, so a click must be read between the two.
        b.Update();
        EXPECT_EQ(c.Click, b.Pressed()) << c.What;
        b.Update();
        EXPECT_FALSE(b.Pressed()) << c.What;
    }
    // The base's rectangle is 21 x 21 around the point, edges included.
    CButton b(100, 100, 0, -1);
    EXPECT_EQ(vantry::core::rect<short>(90, 90, 110, 110), b.m_rect);
    // Disabled: no press even with the click latched.
    b.m_clicked = true;
    b.SetEnabled(false);
    // Latched again after disabling, so that false below comes from the button being disabled and
    // not from SetEnabled having dropped the click.
    b.m_clicked = true;
    EXPECT_FALSE(b.Pressed());
}

TEST_F(ControlsButton, SlidingOntoAButtonPressesItInMenusOnly)
{
    struct SCase
    {
        int StateKind;
        bool Presses;
    };
    for (const SCase c : {SCase{0, true}, SCase{GSK_INGAME, false}}) {
        // Pushed before the button is built, so the button registers with a state of the kind
        // under test.
        PushState(c.StateKind);
        CButtonMoveF b(500, 300);
        Clear();
        Down(300, 300, 1); // beside the button: nobody takes it
        Move(500, 300, 1); // onto it
        EXPECT_EQ(c.Presses, b.IsActive()) << c.StateKind;
        Move(300, 300, 1); // off again: inactive, no click, no release event
        EXPECT_FALSE(b.IsActive());
        Up(300, 300, 1);
        b.Update();
        EXPECT_FALSE(b.Pressed());
        // In the menu state the slide onto the button sends a press, but sliding off again sends
        // no release event. In the game state a press needs a touch down on the button itself.
        EXPECT_EQ(c.Presses ? Types{EV_MOVE_FORWARD_PRESSED} : Types{}, TakeInput())
            << c.StateKind;
    }
}

TEST_F(ControlsButton, DisablingAHeldButtonTellsItsConsumerOnce)
{
    CButtonMoveL b(100, 100);
    Down(100, 100, 1);
    // Drops the press event, leaving the one caused by SetEnabled.
    Clear();
    // The finger is still down here. Without the release event the consumer would take the button
    // as held, since a disabled button gets no more touches.
    b.SetEnabled(false);
    EXPECT_EQ(Types{EV_MOVE_LEFT_RELEASED}, TakeInput());
    EXPECT_FALSE(b.IsActive());
    EXPECT_TRUE(m_app->CurrentState()->m_controls.empty());
}

TEST_F(ControlsButton, CustomizeDragMovesAndThePositionSavesLittleEndian)
{
    CButtonShoot b(875, 447, 106, 108, 27, 28);
    b.EnableCustomizeMode(true);
    Clear();
    Down(875, 447, 1);
    // The button moves with the finger, and the point of the up counts too: grabbed at its centre,
    // it ends centred on (845, 407), not on the last move's (865, 437).
    Move(865, 437, 1);
    Up(845, 407, 1);
    EXPECT_EQ(Types{}, TakeInput()); // no press, drag or release events while customizing
    EXPECT_EQ(Pos16(845, 407), b.m_pos);
    EXPECT_EQ(vantry::core::rect<short>(845 - 53, 407 - 54, 845 + 53, 407 + 54), b.m_rect);

    vantry::io::CMemoryWriteFile out;
    ASSERT_TRUE(b.Save(&out));
    ASSERT_EQ(4u, out.getBufferSize());
    const std::vector<uint8_t> bytes(out.getBuffer(), out.getBuffer() + 4);
    // x then y, 16 bits each with the low byte first: 845 is 0x034D and 407 is 0x0197.
    EXPECT_EQ((std::vector<uint8_t>{0x4D, 0x03, 0x97, 0x01}), bytes);

    // Zero sizes give the default 106 x 108, the same as b's, so after loading the rectangles must
    // match as well as the positions. Load therefore has to move the rectangle along with m_pos.
    CButtonShoot c(100, 100, 0, 0, 27, 28);
    std::vector<uint8_t> data = bytes;
    vantry::intrusive_ptr<vantry::io::IReadFile> in(
        vantry::io::createMemoryReadFile(data.data(), long(data.size()), "pos", false), false);
    ASSERT_TRUE(c.Load(in.get()));
    EXPECT_EQ(Pos16(845, 407), c.m_pos);
    EXPECT_EQ(b.m_rect, c.m_rect);
}

TEST_F(ControlsButton, LoadChecksItsBytesAndKeepsControlsOnTheScreen)
{
    struct SCase
    {
        const char* What;
        std::vector<uint8_t> Bytes;
        bool Loads;
        Pos16 Pos;
    };
    // Coordinates are signed 16-bit values: F6 FF is -10 and becomes 0, 10 27 is 10000 and becomes
    // 1024 for x and 600 for y. With three bytes x is complete and y is not, and neither is
    // applied.
    const SCase cases[] = {
        {"three bytes: kept where it was", {1, 0, 2}, false, {300, 200}},
        {"empty: kept", {}, false, {300, 200}},
        {"negative x clamps to 0", {0xF6, 0xFF, 50, 0}, true, {0, 50}},
        {"far right and below clamp to the screen", {0x10, 0x27, 0x10, 0x27}, true, {1024, 600}},
    };
    for (const SCase& c : cases) {
        CButton b(300, 200, 0, -1);
        std::vector<uint8_t> data = c.Bytes;
        // An empty vector may return a null data(); reserving a byte gives the empty case a real
        // pointer.
        data.reserve(1);
        vantry::intrusive_ptr<vantry::io::IReadFile> in(
            vantry::io::createMemoryReadFile(data.data(), long(data.size()), "pos", false),
            false);
        EXPECT_EQ(c.Loads, b.Load(in.get())) << c.What;
        EXPECT_EQ(c.Pos, b.m_pos) << c.What;
    }
}

// ---- tilt and gyroscope ----

using ControlsSensors = ControlsFixture;

TEST_F(ControlsSensors, TiltToMoveScalesTheForcesAndAppliesTheDeadZone)
{
    MoveAccelerometer tilt;
    struct SCase
    {
        float In[3];
        float Out[3];
    };
    // Each force is negated, divided by ten and then brought 0.1 closer to 0, stopping there: -3
    // gives 0.3 and then 0.2, 9.8 gives -0.98 and then -0.88, and 0.5 gives -0.05, which becomes
    // 0.
    const SCase cases[] = {
        {{-3.0f, 0.0f, 9.8f}, {0.2f, 0.0f, -0.88f}},
        {{-1.0f, 1.0f, 0.5f}, {0.0f, 0.0f, 0.0f}}, // exactly 0.1 and -0.1 become 0
        {{-5.0f, 2.0f, -9.0f}, {0.4f, -0.1f, 0.8f}},
    };
    for (const SCase& c : cases) {
        m_accel->moved(c.In[0], c.In[1], c.In[2]);
        const std::vector<SRecorded> e = TakeOf(EV_TILT_MOVE);
        ASSERT_EQ(1u, e.size());
        EXPECT_NEAR(c.Out[0], e[0].X, 1e-5f);
        EXPECT_NEAR(c.Out[1], e[0].Y, 1e-5f);
        EXPECT_NEAR(c.Out[2], e[0].Z, 1e-5f);
        // The source's three angles travel with the event unscaled, without the dead zone.
        EXPECT_FLOAT_EQ(m_accel->m_a, e[0].A);
        EXPECT_FLOAT_EQ(m_accel->m_b, e[0].B);
        EXPECT_FLOAT_EQ(m_accel->m_c, e[0].C);
    }
}

TEST_F(ControlsSensors, TiltToLookHoldsSmallChangesAndAnglesFallBackToMinusHalfPi)
{
    RotateAccelerometer look;
    // The qualified name calls the base's moved directly, past any override, so the values reach
    // the control as written here.
    m_accel->AccelerometerBase::moved(0.5f, 0.0f, 0.0f);
    m_accel->AccelerometerBase::moved(0.51f, 0.0f, 0.0f); // 0.01: held
    m_accel->AccelerometerBase::moved(0.54f, 0.0f, 0.0f); // 0.03: replaced
    const std::vector<SRecorded> e = TakeOf(EV_TILT_LOOK);
    // A held sample still sends an event, which repeats the old value.
    ASSERT_EQ(3u, e.size());
    EXPECT_FLOAT_EQ(0.5f, e[0].X);
    EXPECT_FLOAT_EQ(0.5f, e[1].X);
    EXPECT_FLOAT_EQ(0.54f, e[2].X);

    // x = 0 on every sample: angle a stays at -pi/2 from construction on.
    AccelerometerAndroid fresh;
    for (float y : {1.0f, -2.0f, 3.0f}) {
        fresh.moved(0.0f, y, 1.0f);
        EXPECT_FLOAT_EQ(-1.5707964f, fresh.m_a) << y;
    }
}

TEST_F(ControlsSensors, OneControlPerSourceAndTheGyroscopeResetIsImmediate)
{
    MoveAccelerometer first;
    RotateAccelerometer second; // replaces the first
    EXPECT_EQ(&second, m_accel->GetControl());
    first.SetEnabled(false); // disabling any control leaves none
    EXPECT_EQ(nullptr, m_accel->GetControl());

    Clear();
    RotateGyroscope gyro;
    // Delivered before the constructor returns, without an UpdateEvents.
    ASSERT_EQ(1u, Recorder.Events.size());
    EXPECT_EQ(EV_GYRO_RESET, Recorder.Events[0].Type);
    EXPECT_EQ(0.0f, Recorder.Events[0].X);
    // Drops the reset, so that index 0 and 1 below are the two samples.
    Recorder.Events.clear();
    m_gyro->moved(0.3f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f);
    m_gyro->moved(0.3f, 0.0f, 0.0f, 1.5f, 2.25f, 3.0f);
    ASSERT_EQ(2u, Recorder.Events.size());
    // The second sample reports the change from the first: the angles go from 1 to 1.5, from 2 to
    // 2.25 and stay at 3. A gets the second angle's 0.25 and B the first one's 0.5.
    EXPECT_EQ(EV_GYRO_LOOK, Recorder.Events[1].Type);
    EXPECT_FLOAT_EQ(0.25f, Recorder.Events[1].A); // ry's change first
    EXPECT_FLOAT_EQ(0.5f, Recorder.Events[1].B);
    EXPECT_FLOAT_EQ(0.0f, Recorder.Events[1].C);
}

// The touch ring and the dispatch to the controls of the state on top: who wins a new touch,
// mirroring, a full ring, and controls that outlive or are outlived by the state they
// registered with.
using Rect16 = vantry::core::rect<short>;

namespace {

// A control that logs the touches it is offered.
class CProbe : public TouchScreenBase
{
public:
    // Registers itself with the state on top, once its rectangle is set. The log is held by
    // reference and has to outlive the probe.
    CProbe(const Rect16& r, int priority, std::vector<std::string>& log, const char* name)
        : TouchScreenBase(E_TouchPriority(priority)), m_log(log), m_name(name)
    {
        m_rect = r;
        RegisterForEvents(this);
    }
    void touchBegan(const Pos16& p, long id) override { Log("began", p, id); }
    void touchMoved(const Pos16& p, long id) override { Log("moved", p, id); }
    void touchEnded(const Pos16& p, long id) override { Log("ended", p, id); }
    void touchCancelled(const Pos16& p, long id) override { Log("cancelled", p, id); }

private:
    void Log(const char* what, const Pos16& p, long id)
    {
        m_log.push_back(m_name + "." + what + " " + std::to_string(p.X) + "," +
                        std::to_string(p.Y) + " #" + std::to_string(id));
    }
    std::vector<std::string>& m_log;
    std::string m_name;
};

struct SProbeSpec
{
    Rect16 Rect;
    int Priority;
};

struct SDispatchCase
{
    const char* What;
    std::vector<SProbeSpec> Probes; // registered in this order, named p0, p1, ...
    Pos16 Touch;
    int Winner; // index into Probes, -1 for nobody
};

// Stick lies wholly inside Screen, so a touch on it is within both and priority or order must
// decide.
const Rect16 Screen(0, 0, 1024, 600);
const Rect16 Stick(20, 200, 120, 300);

} // namespace

using ControlsDispatch = ControlsFixture;

TEST_F(ControlsDispatch, NewTouchGoesToTheFirstRegisteredOfHighestPriority)
{
    // A higher priority wins wherever its control is hit; among equals the earlier registration
    // wins. The corner (120, 300) belongs to Stick, (121, 300) is one pixel outside.
    const SDispatchCase cases[] = {
        {"equal priority: the first registered", {{Screen, 0}, {Stick, 0}}, {50, 250}, 0},
        {"equal priority, other order", {{Stick, 0}, {Screen, 0}}, {50, 250}, 0},
        {"stick (1) before area (0), on the stick", {{Stick, 1}, {Screen, 0}}, {50, 250}, 0},
        {"stick (1) before area (0), elsewhere", {{Stick, 1}, {Screen, 0}}, {500, 250}, 1},
        {"area (0) before a button (1): the button", {{Screen, 0}, {Stick, 1}}, {50, 250}, 1},
        {"edges are inside", {{Stick, 0}}, {120, 300}, 0},
        {"outside every control", {{Stick, 0}}, {121, 300}, -1},
    };
    for (const SDispatchCase& c : cases) {
        std::vector<std::string> log;
        // Declared after the log, so the probes go first. They are gone at the end of each case,
        // which leaves the state's list empty for the next one.
        std::vector<std::unique_ptr<CProbe>> probes;
        for (size_t i = 0; i < c.Probes.size(); ++i)
            probes.emplace_back(new CProbe(c.Probes[i].Rect, c.Probes[i].Priority, log,
                                           ("p" + std::to_string(i)).c_str()));
        Down(c.Touch.X, c.Touch.Y, 3);
        std::vector<std::string> expected;
        if (c.Winner >= 0)
            expected.push_back("p" + std::to_string(c.Winner) + ".began " +
                               std::to_string(c.Touch.X) + "," + std::to_string(c.Touch.Y) +
                               " #3");
        EXPECT_EQ(expected, log) << c.What;
    }
}

TEST_F(ControlsDispatch, MovesEndsAndStrayUpsReachEveryControlWithTheirEvents)
{
    std::vector<std::string> log;
    CProbe a(Stick, 0, log, "a");
    CProbe b(Screen, 0, log, "b");
    Clear();
    Up(600, 500, 9); // an up whose down was never seen
    Move(601, 501, 9);
    // Unlike a new touch, ends and moves go to both controls, even to a, whose rectangle does not
    // contain the point. A control therefore has to compare the id with the touch it holds.
    const std::vector<std::string> expected = {"a.ended 600,500 #9", "b.ended 600,500 #9",
                                               "a.moved 601,501 #9", "b.moved 601,501 #9"};
    EXPECT_EQ(expected, log);
    // The touch events themselves are sent once per touch, not once per control: two events
    // against four log entries.
    ASSERT_EQ(2u, Recorder.Events.size());
    EXPECT_EQ(EV_TOUCH_PRESS, Recorder.Events[0].Type);
    EXPECT_FALSE(Recorder.Events[0].Pressed);
    EXPECT_FALSE(Recorder.Events[0].Cancelled);
    EXPECT_EQ(EV_TOUCH_MOVE, Recorder.Events[1].Type);
    EXPECT_EQ(501, Recorder.Events[1].IY);
}

TEST_F(ControlsDispatch, TurnedScreenMirrorsTouches)
{
    std::vector<std::string> log;
    CProbe a(Screen, 0, log, "a");
    // Orientation 2 turns the screen by half: (10, 20) becomes (1024 - 10, 600 - 20) = (1014,
    // 580), for the controls and for the event alike.
    CGameSettings::Singleton->m_orientation = 2;
    Clear();
    Down(10, 20, 1);
    EXPECT_EQ(std::vector<std::string>{"a.began 1014,580 #1"}, log);
    ASSERT_EQ(1u, Recorder.Events.size());
    EXPECT_EQ(1014, Recorder.Events[0].IX);
    EXPECT_EQ(580, Recorder.Events[0].IY);
    EXPECT_TRUE(Recorder.Events[0].Pressed);
}

TEST_F(ControlsDispatch, RegistryKeepsOneEntryAndTheRingSkipsUnknownKinds)
{
    std::vector<std::string> log;
    CProbe a(Screen, 0, log, "a");
    // The probe's constructor has registered it already; a second entry would offer it the same
    // touch twice.
    TouchScreenBase::RegisterForEvents(&a);
    EXPECT_EQ(1u, m_app->CurrentState()->m_controls.size());
    // The kinds in use are 0 for down, 1 for move and 2 for up. Kind 7 is passed over without
    // stopping the drain, so the down behind it still arrives.
    Ring(7, 5, 5, 0);
    Down(5, 5, 0);
    EXPECT_EQ(std::vector<std::string>{"a.began 5,5 #0"}, log);
    // A touch down outside the source's own rectangle is dropped without an event.
    Clear();
    m_source->setRect(Rect16(0, 0, 100, 100));
    // x = 200 is beyond the source's right edge at 100. The log keeps its one entry from the touch
    // before.
    Down(200, 50, 0);
    EXPECT_EQ(1u, log.size());
    EXPECT_TRUE(Recorder.Events.empty());
}

TEST_F(ControlsDispatch, OnlyTheTopStatesControlsAreOffered)
{
    std::vector<std::string> log;
    CProbe a(Screen, 0, log, "a");
    // The probe stays registered with the state below, which gets no touches while it is covered.
    PushState(0);
    Down(5, 5, 0);
    EXPECT_TRUE(log.empty());
    m_app->PopState();
    Down(6, 6, 0);
    EXPECT_EQ(std::vector<std::string>{"a.began 6,6 #0"}, log);
}

// 512 entries between two drains used to make the ring look empty and lose the touch-up,
// leaving the stick held. The up must arrive whatever floods the ring.
TEST_F(ControlsDispatch, FullRingKeepsTouchUps)
{
    struct SFlood
    {
        const char* What;
        int Moves;
    };
    // 510 moves plus the down and the up are 512 entries.
    const SFlood floods[] = {{"exactly a ring of entries", 510}, {"far more", 3000}};
    for (const SFlood& f : floods) {
        AnalogJoystick stick(100, 400);
        Clear();
        // Entries are added directly with no drain in between, which is what lets them pile up.
        TouchScreenBase::AddTouchEvent(0, 100, 400, 4);
        for (int i = 0; i < f.Moves; ++i)
            TouchScreenBase::AddTouchEvent(1, 100 + (i % 30), 400, 4);
        TouchScreenBase::AddTouchEvent(2, 110, 400, 4);
        Drain();
        // An inactive stick and a single release event show that the up survived the moves dropped
        // around it.
        EXPECT_FALSE(stick.IsActive()) << f.What;
        EXPECT_EQ(1u, TakeOf(EV_LOOK_STICK_RELEASED).size()) << f.What;
    }
    // Without moves to drop, the oldest entries give way: the last up still arrives.
    AnalogJoystick stick(100, 400);
    // Even steps are downs and odd ones ups, so the last entry, step 599, is an up and must leave
    // the stick free.
    for (int i = 0; i < 600; ++i)
        TouchScreenBase::AddTouchEvent(i % 2 ? 2 : 0, 100, 400, 4);
    Drain();
    EXPECT_FALSE(stick.IsActive());
}

// A control registered with a state that another state covers, then disabled or destroyed:
// it must not stay listed there (the state would hand touches to freed memory once it is on
// top again). A state destroyed first must not stay remembered by its controls.
TEST_F(ControlsDispatch, ControlsAndStatesForgetEachOther)
{
    vqGameState* below = m_app->CurrentState();
    std::unique_ptr<CButtonShoot> disabled(new CButtonShoot(500, 300, 0, 0, 27, 28));
    std::unique_ptr<CButtonShoot> destroyed(new CButtonShoot(200, 300, 0, 0, 29, 30));
    EXPECT_EQ(2u, below->m_controls.size());
    PushState(0);
    // Both buttons are listed with the covered state, not with the one on top, so leaving just the
    // top state's list would not be enough.
    disabled->SetEnabled(false);
    destroyed.reset();
    EXPECT_TRUE(below->m_controls.empty());
    m_app->PopState();
    Clear();
    // Touches the place of the destroyed button, now that its former state is on top again.
    Down(200, 300, 1);
    Up(200, 300, 1);
    EXPECT_EQ(Types{}, TakeInput());

    // Registered with two states; the upper one goes first, then the control.
    std::unique_ptr<CButtonShoot> fire(new CButtonShoot(500, 300, 0, 0, 27, 28));
    vqGameState* upper = PushState(0);
    // Enabling again registers with the state now on top as well and keeps the earlier
    // registration, so the button is listed twice, once per state.
    fire->SetEnabled(true);
    EXPECT_EQ((std::vector<vqGameState*>{below, upper}), fire->GetRegisteredStates());
    m_app->PopState();
    EXPECT_EQ(std::vector<vqGameState*>{below}, fire->GetRegisteredStates());
    // Takes away the last state while the button still lives. The button must forget it, or its
    // destructor below would reach into a state that no longer exists.
    m_app->ClearStateStack();
    EXPECT_TRUE(fire->GetRegisteredStates().empty());
    fire.reset();
}
