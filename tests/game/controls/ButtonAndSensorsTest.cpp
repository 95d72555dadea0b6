// The input events' sizes, the button base (click latching, sliding, customize mode, saved
// positions) and the tilt and gyroscope controls.
#include "ControlsTestSupport.h"

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IReadFile.h"
#include "game/controls/AccelerometerControl.h"
#include "game/controls/CButtonShoot.h"

#include <cmath>

using namespace controlstest;
using Pos16 = vantry::core::position2d<short>;

// Drives single controls with made-up touches and motion samples, then checks what they send and
// the state they keep. The touch tests use the fixture's Down, Move and Up, which pass a touch
// through the source and the bus before returning, and compare the recorded events, the button's
// position or its click. A click needs one step more, since Pressed answers only after the
// button's own Update. The motion tests call moved on a source; where they read the recorder
// without delivering first, they show that the event did not wait in the queue.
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
    const struct
    {
        // GetSize is called through the base pointer and compared with the size of the concrete
        // type, so a class that reports the size of some other event is caught.
        const IEvent* Event;
        size_t Size;
    } rows[] = {{&press, sizeof press}, {&move, sizeof move},   {&stick, sizeof stick},
                {&released, sizeof released}, {&tap, sizeof tap}, {&shoot, sizeof shoot},
                {&accel, sizeof accel}, {&generic, sizeof generic}};
    for (const auto& r : rows) {
        EXPECT_EQ(int(r.Size), r.Event->GetSize()) << r.Event->m_type;
        // Each event must also fit in one slot, so a field added to an event class can fail here
        // even when GetSize is right.
        EXPECT_LE(r.Size, EVENT_SLOT_SIZE) << r.Event->m_type;
    }
}

using ControlsButton = ControlsFixture;

TEST_F(ControlsButton, ClickIsLatchedForExactlyOneUpdate)
{
    struct SCase
    {
        const char* What;
        // The button below covers 490 to 510 across and 290 to 310 down, so (510, 310) is its last
        // corner still inside and x = 600 is well outside.
        Pos16 UpAt;
        bool ReleaseAnywhere;
        bool Click;
    };
    const SCase cases[] = {{"ends inside", {505, 305}, false, true},
                           {"ends on the edge", {510, 310}, false, true},
                           {"ends outside", {600, 305}, false, false},
                           {"ends outside, release anywhere", {600, 305}, true, true}};
    for (const SCase& c : cases) {
        // A new button for each case, so no click or release setting carries over from the case
        // before.
        CButton b(500, 300, 1, -1);
        b.m_releaseAnywhere = c.ReleaseAnywhere;
        Down(500, 300, 2);
        EXPECT_TRUE(b.IsActive()) << c.What;
        Up(c.UpAt.X, c.UpAt.Y, 2);
        EXPECT_FALSE(b.Pressed()) << c.What; // one update late
        b.Update();
        EXPECT_EQ(c.Click, b.Pressed()) << c.What;
        // The second Update drops the click again: it has to be read between two updates or it is
        // lost.
        b.Update();
        EXPECT_FALSE(b.Pressed()) << c.What;
    }
    // The base's rectangle is 21 x 21 around the point, edges included.
    CButton b(100, 100, 0, -1);
    EXPECT_EQ(vantry::core::rect<short>(90, 90, 110, 110), b.m_rect);
    // Disabled: no press even with the click latched.
    b.m_clicked = true;
    b.SetEnabled(false);
    // Set again after SetEnabled, so the check does not lean on disabling having cleared the flag:
    // Pressed itself has to refuse while the button is disabled.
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
        // The state is pushed before the button is built, because a control registers with the
        // state on top. The second round stacks its state on the first one's, and TearDown clears
        // them.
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
        EXPECT_EQ(c.Presses ? Types{EV_MOVE_FORWARD_PRESSED} : Types{}, TakeInput())
            << c.StateKind;
    }
}

TEST_F(ControlsButton, DisablingAHeldButtonTellsItsConsumerOnce)
{
    CButtonMoveL b(100, 100);
    Down(100, 100, 1);
    // Throws the press away, so the list below holds only what disabling causes.
    Clear();
    b.SetEnabled(false);
    // Without this release the consumer would have seen a press with no end, as the finger is
    // still down when the button goes dead.
    EXPECT_EQ(Types{EV_MOVE_LEFT_RELEASED}, TakeInput());
    EXPECT_FALSE(b.IsActive());
    // The fixture's state starts without controls, so an empty list means that the disabled button
    // took itself off it.
    EXPECT_TRUE(m_app->CurrentState()->m_controls.empty());
}

TEST_F(ControlsButton, CustomizeDragMovesAndThePositionSavesLittleEndian)
{
    CButtonShoot b(875, 447, 106, 108, 27, 28);
    b.EnableCustomizeMode(true);
    Clear();
    // The finger lands on the button's exact centre, so the button's position follows the
    // finger's. The last step, from (865, 437) to (845, 407), comes only with the release and has
    // to count too.
    Down(875, 447, 1);
    Move(865, 437, 1);
    Up(845, 407, 1);
    EXPECT_EQ(Types{}, TakeInput()); // no press, drag or release events while customizing
    EXPECT_EQ(Pos16(845, 407), b.m_pos);
    EXPECT_EQ(vantry::core::rect<short>(845 - 53, 407 - 54, 845 + 53, 407 + 54), b.m_rect);

    vantry::io::CMemoryWriteFile out;
    ASSERT_TRUE(b.Save(&out));
    // Two 16-bit values, x then y, low byte first: 845 is 0x034D, stored as 4D 03, and 407 is
    // 0x0197, stored as 97 01.
    ASSERT_EQ(4u, out.getBufferSize());
    const std::vector<uint8_t> bytes(out.getBuffer(), out.getBuffer() + 4);
    EXPECT_EQ((std::vector<uint8_t>{0x4D, 0x03, 0x97, 0x01}), bytes);

    // Built with 0 for both sizes, while the record holds only a position. The rectangles can
    // match at the end only if such a button gets the same 106 x 108 size as b.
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
    // Positions are read as signed 16-bit values: F6 FF is -10 and becomes 0, and 10 27 is 10000
    // and becomes 1024 or 600, the screen's full width or height, not one less. The three-byte
    // record has a whole x and half a y, and then not even the x may be taken over.
    const SCase cases[] = {
        {"three bytes: kept where it was", {1, 0, 2}, false, {300, 200}},
        {"empty: kept", {}, false, {300, 200}},
        {"negative x clamps to 0", {0xF6, 0xFF, 50, 0}, true, {0, 50}},
        {"far right and below clamp to the screen", {0x10, 0x27, 0x10, 0x27}, true, {1024, 600}},
    };
    for (const SCase& c : cases) {
        CButton b(300, 200, 0, -1);
        std::vector<uint8_t> data = c.Bytes;
        // An empty vector may return null from data(); reserving a byte gives the empty case a
        // real buffer with length 0.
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
    // Each force is divided by -10 and then brought 0.1 closer to 0. So -3 gives 0.3 and then 0.2,
    // 9.8 gives -0.98 and then -0.88, and 0.5 gives -0.05, which is inside the dead zone and
    // becomes 0.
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
        // The angles are passed on as the source holds them, with neither the scale nor the dead
        // zone applied.
        EXPECT_FLOAT_EQ(m_accel->m_a, e[0].A);
        EXPECT_FLOAT_EQ(m_accel->m_b, e[0].B);
        EXPECT_FLOAT_EQ(m_accel->m_c, e[0].C);
    }
}

TEST_F(ControlsSensors, TiltToLookHoldsSmallChangesAndAnglesFallBackToMinusHalfPi)
{
    RotateAccelerometer look;
    // The qualified name calls the base's moved directly, past any override in the derived source.
    m_accel->AccelerometerBase::moved(0.5f, 0.0f, 0.0f);
    m_accel->AccelerometerBase::moved(0.51f, 0.0f, 0.0f); // 0.01: held
    m_accel->AccelerometerBase::moved(0.54f, 0.0f, 0.0f); // 0.03: replaced
    const std::vector<SRecorded> e = TakeOf(EV_TILT_LOOK);
    ASSERT_EQ(3u, e.size());
    EXPECT_FLOAT_EQ(0.5f, e[0].X);
    // A held sample still sends its event, with the old value in it, so three samples make three
    // events.
    EXPECT_FLOAT_EQ(0.5f, e[1].X);
    EXPECT_FLOAT_EQ(0.54f, e[2].X);

    // x = 0 on every sample: angle a stays at -pi/2 from construction on.
    AccelerometerAndroid fresh;
    // y changes both sign and size, so an angle that depended on it while x is 0 would show.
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

    // Empties the queue first, so that the single event found after the constructor can only be
    // the gyroscope's reset.
    Clear();
    RotateGyroscope gyro;
    // Delivered before the constructor returns, without an UpdateEvents.
    ASSERT_EQ(1u, Recorder.Events.size());
    EXPECT_EQ(EV_GYRO_RESET, Recorder.Events[0].Type);
    EXPECT_EQ(0.0f, Recorder.Events[0].X);
    Recorder.Events.clear();
    m_gyro->moved(0.3f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f);
    m_gyro->moved(0.3f, 0.0f, 0.0f, 1.5f, 2.25f, 3.0f);
    ASSERT_EQ(2u, Recorder.Events.size());
    EXPECT_EQ(EV_GYRO_LOOK, Recorder.Events[1].Type);
    // The last three arguments of moved are sent as changes since the sample before, the first two
    // of them swapped: 2.25 - 2.0 = 0.25 goes to A, 1.5 - 1.0 = 0.5 to B, and the unchanged 3.0
    // gives 0 in C.
    EXPECT_FLOAT_EQ(0.25f, Recorder.Events[1].A); // ry's change first
    EXPECT_FLOAT_EQ(0.5f, Recorder.Events[1].B);
    EXPECT_FLOAT_EQ(0.0f, Recorder.Events[1].C);
}
