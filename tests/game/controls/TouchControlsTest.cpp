// The sticks and touch areas, and the fire and move buttons: the events each raises for a
// touch run through the ring.
#include "ControlsTestSupport.h"

#include "game/controls/AnalogJoystick.h"
#include "game/controls/CButtonShoot.h"

#include <cmath>

using namespace controlstest;
using Pos16 = vantry::core::position2d<short>;

using ControlsSticks = ControlsFixture;

TEST_F(ControlsSticks, LookStickTakesTouchesStrictlyInsideItsDisc)
{
    struct SCase
    {
        Pos16 Touch;
        bool Taken;
    };
    const SCase cases[] = {{{176, 400}, false}, {{175, 400}, true}, {{100, 476}, false},
                           {{100, 475}, true},  {{154, 454}, false}, {{153, 453}, true}};
    for (const SCase& c : cases) {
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
    const SCase cases[] = {{20, -80, 0.5f, -1.0f}, {-30, 50, -0.75f, 1.0f},
                           {40, -40, 1.0f, -1.0f}, {41, 0, 1.0f, 0.0f}};
    for (const SCase& c : cases) {
        AnalogJoystick look(300, 300);
        WalkJoystick walk(700, 300);
        Clear();
        Down(310, 300, 1);
        Move(310 + c.Dx, 300 + c.Dy, 1); // relative to where the finger landed
        Up(310 + c.Dx, 300 + c.Dy, 1);
        Down(700, 300, 2);
        Move(700 + c.Dx, 300 + c.Dy, 2);
        Up(700 + c.Dx, 300 + c.Dy, 2);
        Deliver();
        const auto look9 = Recorder.Of(EV_LOOK_STICK_MOVE);
        const auto walk13 = Recorder.Of(EV_MOVE_STICK_MOVE);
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
    struct SCase
    {
        const char* What;
        std::vector<STap> Taps;
        size_t DoubleTaps;
    };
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
    MobileAnalogJoystick stick;
    Clear();
    Down(300, 200, 1);
    Move(320, 150, 1);
    std::vector<SRecorded> e = TakeOf(EV_MOVE_STICK_MOVE);
    ASSERT_EQ(2u, e.size());
    EXPECT_EQ(0.0f, e[0].X);
    EXPECT_EQ(0.0f, e[0].Y);
    EXPECT_FLOAT_EQ(0.5f, e[1].X);
    EXPECT_FLOAT_EQ(-1.0f, e[1].Y);
    EXPECT_TRUE(stick.m_shown);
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
    ASSERT_EQ(3u, e.size());
    EXPECT_EQ(0.0f, e[0].X);
    EXPECT_EQ(10.0f, e[1].X);
    EXPECT_EQ(-5.0f, e[1].Y);
    EXPECT_EQ(50.0f, e[1].X + e[2].X);
    EXPECT_EQ(30.0f, e[1].Y + e[2].Y);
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
    AngularRotateControl arc;
    // Along the bottom edge (angle 0): full left.
    Clear();
    Down(1024 - 100, 599, 1);
    Move(1024 - 110, 599, 1);
    Up(1024 - 110, 599, 1);
    Deliver();
    std::vector<SRecorded> e = Recorder.Of(EV_LOOK_STICK_MOVE);
    ASSERT_EQ(2u, e.size());
    EXPECT_EQ(-1.0f, e[1].X);
    EXPECT_EQ(Types({EV_LOOK_STICK_MOVE, EV_LOOK_STICK_MOVE, EV_LOOK_STICK_RELEASED}),
              TakeInput());
    // Above the corner (90 degrees): full right.
    Clear();
    Down(1023, 600 - 130, 1);
    Move(1023, 600 - 131, 1);
    e = TakeOf(EV_LOOK_STICK_MOVE);
    ASSERT_EQ(2u, e.size());
    EXPECT_EQ(1.0f, e[1].X);
    Up(1023, 470, 1);
    // In between: released twice, then the angle change times 0.75.
    Clear();
    Down(1024 - 100, 600 - 100, 1); // 45 degrees, d = 141: radial value 0
    Clear();
    Move(1024 - 100, 600 - 110, 1);
    Deliver();
    EXPECT_EQ(Types({EV_LOOK_STICK_RELEASED, EV_LOOK_STICK_RELEASED, EV_ARC_ROTATE}),
              TakeInput());
    const std::vector<SRecorded> r = Recorder.Of(EV_ARC_ROTATE);
    ASSERT_EQ(1u, r.size());
    // The last point (924, 490) and its extrapolation by the move (924, 480).
    const float a1 = std::atan(110.0f / 100.0f) * 180.0f / 3.14159265358979f;
    const float a2 = std::atan(120.0f / 100.0f) * 180.0f / 3.14159265358979f;
    EXPECT_NEAR((a2 - a1) * 0.75f, r[0].X, 1e-4f);
    EXPECT_EQ(0.0f, r[0].Y);
    // Outside the ring nothing is taken.
    Up(924, 490, 1);
    Clear();
    Down(1020, 596, 2);
    EXPECT_EQ(Types{}, TakeInput());
}

TEST_F(ControlsSticks, FireButtonLooksWhileHeldAndMoveButtonsPairTheirEvents)
{
    CButtonShoot fire(875, 447, 106, 108, EV_FIRE_PRESSED, EV_FIRE_RELEASED);
    Clear();
    Down(875, 447, 1);
    Move(887, 447, 1);
    Up(10, 10, 1); // released anywhere
    EXPECT_EQ(Types({EV_FIRE_PRESSED, EV_DRAG_LOOK, EV_FIRE_RELEASED}), TakeInput());
    const auto d = Recorder.Of(EV_DRAG_LOOK);
    ASSERT_EQ(1u, d.size());
    EXPECT_EQ(12.0f, d[0].X);
    EXPECT_EQ(0.0f, d[0].Y);

    CButtonShoot zero(100, 100, 0, 50, 27, 28);
    EXPECT_EQ(vantry::core::rect<short>(47, 46, 153, 154), zero.m_rect);
    CButtonShoot second(300, 300, 90, 90, 29, 30);
    EXPECT_EQ(vantry::core::rect<short>(255, 255, 345, 345), second.m_rect);

    struct SCase
    {
        CButton* Button;
        Types Events;
    };
    PushState(GSK_INGAME);
    CButtonMoveF f(450, 255);
    CButtonMoveL l(30, 160);
    CButtonMoveR r(450, 160);
    for (const SCase& c : {SCase{&f, {16, 17}}, SCase{&l, {18, 19}}, SCase{&r, {20, 21}}}) {
        Clear();
        Down(c.Button->m_pos.X, c.Button->m_pos.Y, 3);
        Move(c.Button->m_pos.X + 200, c.Button->m_pos.Y, 3);
        Up(c.Button->m_pos.X + 200, c.Button->m_pos.Y, 3);
        EXPECT_EQ(c.Events, TakeInput());
    }
}
