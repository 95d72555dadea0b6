/*
 * Steps scene node animators at hand-picked times and compares the resulting positions, rotations,
 * textures or deletions with values worked out by hand. Camera animators receive input through
 * onEvent, built by mouse() and key(), and the movement shows at the next animateNode, so those
 * tests alternate events and steps. Time is passed in as an argument, which lets a test jump,
 * repeat or run backwards at will; the collision tests also freeze the clock. The remaining tests
 * send attributes or clones through a second animator and check that it behaves like the first.
 * Tests share helpers and a constant but no mutable state, so they can run in any order.
 */
#include "SceneTestSupport.h"
#include "engine/gui/ICursorControl.h"
#include "engine/io/CAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneNodeAnimatorCameraFPS.h"
#include "engine/scene/CSceneNodeAnimatorCameraOrbit.h"
#include "engine/scene/CSceneNodeAnimatorCollisionResponse.h"
#include "engine/scene/CSceneNodeAnimatorDelete.h"
#include "engine/scene/CSceneNodeAnimatorFlyCircle.h"
#include "engine/scene/CSceneNodeAnimatorFlyStraight.h"
#include "engine/scene/CSceneNodeAnimatorFollowSpline.h"
#include "engine/scene/CSceneNodeAnimatorRotation.h"
#include "engine/scene/CSceneNodeAnimatorTexture.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tests/support/PlainTexture.h"
#include "tests/support/TriangleListSelector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using namespace vantry;
using namespace vantry::scene;
using core::vector3df;

namespace {

// The tolerance applies to each axis on its own, not to the distance between the points. EXPECT
// rather than ASSERT lets the other axes and the rest of the caller's rows still report after a
// mismatch.
void expectNearPosition(const vector3df& expected, const vector3df& actual, f32 tolerance)
{
    EXPECT_NEAR(expected.X, actual.X, tolerance);
    EXPECT_NEAR(expected.Y, actual.Y, tolerance);
    EXPECT_NEAR(expected.Z, actual.Z, tolerance);
}

// A pointer whose relative position the test sets; setPosition moves it there too.
class CFakeCursor : public gui::ICursorControl
{
public:
    // Visibility, the reference rectangle and the pixel overloads are inert here, so an animator
    // that works through them sees no effect. Only the relative float position carries state.
    void setVisible(bool) override {}
    bool isVisible() const override { return true; }
    // Moves the pointer without counting; only the two-float overload below adds to Recentred.
    void setPosition(const core::position2d<float>& p) override { Relative = p; }
    void setPosition(float x, float y) override
    {
        Relative = core::position2d<float>(x, y);
        ++Recentred;
    }
    void setPosition(const core::position2d<int>&) override {}
    void setPosition(int, int) override {}
    core::position2d<int> getPosition() override { return core::position2d<int>(0, 0); }
    core::position2d<float> getRelativePosition() override { return Relative; }
    void setReferenceRect(core::rect<int>*) override {}

    // Starts in the middle of the screen, which is why the orbit drags below can measure their
    // motion from 0.5 without placing the pointer first.
    core::position2d<float> Relative{0.5f, 0.5f};
    int Recentred = 0;
};

// The kind is a plain s32 so that a test can also pass raw codes, as EventsTaken does. The
// coordinates are pixels and matter only to an animator that has no cursor control.
SEvent mouse(s32 kind, s32 x = 0, s32 y = 0)
{
    SEvent e;
    e.EventType = EET_MOUSE_INPUT_EVENT;
    e.MouseInput.X = x;
    e.MouseInput.Y = y;
    e.MouseInput.Wheel = 0.0f;
    e.MouseInput.Event = kind;
    return e;
}

// Char stays 0 and the modifiers stay false, so an animator can recognise the key by its code
// alone.
SEvent key(u32 code, bool down)
{
    SEvent e;
    e.EventType = EET_KEY_INPUT_EVENT;
    e.KeyInput.Char = 0;
    e.KeyInput.Key = code;
    e.KeyInput.PressedDown = down;
    e.KeyInput.Shift = false;
    e.KeyInput.Control = false;
    return e;
}

// A camera node outside any tree at position looking at target.
intrusive_ptr<CCameraSceneNode> camera(const vector3df& position, const vector3df& target)
{
    // The false passed to intrusive_ptr takes over the reference that new already created instead
    // of adding one. With an added reference the camera would never be freed.
    intrusive_ptr<CCameraSceneNode> c(new CCameraSceneNode(-1, position, target, false), false);
    c->updateAbsolutePosition(false);
    return c;
}

// One animation step as the node's own onAnimate runs it: the animator, then the absolute
// transformation that the next step reads.
void step(ISceneNodeAnimator& a, CCameraSceneNode& c, u32 timeMs)
{
    a.animateNode(&c, timeMs);
    c.updateAbsolutePosition(false);
}

// Yaw (about y, from +z towards +x) and pitch (positive looking down) of the view, degrees.
f32 yawOf(const CCameraSceneNode& c)
{
    // With d = (0, 0, 100) this gives 0 and with d = (100, 0, 0) it gives 90. The result lies
    // between -180 and 180, so a total turn beyond that would come back wrapped; the tests stay
    // within it.
    const vector3df d = c.getTarget() - c.getPosition();
    return std::atan2(d.X, d.Z) * core::RADTODEG;
}

// A target 100 ahead and 100 below gives atan2(100, 100) = 45. The second argument is a length and
// cannot be negative, so the result stays within -90 and 90 whatever the yaw is.
f32 pitchOf(const CCameraSceneNode& c)
{
    const vector3df d = c.getTarget() - c.getPosition();
    return std::atan2(-d.Y, std::sqrt(d.X * d.X + d.Z * d.Z)) * core::RADTODEG;
}

} // namespace

// Each row presses one key, runs one step of 100 ms and releases the key. At 0.5 units per
// millisecond that makes 0.5 x 100 = 50 units along the key's direction.
TEST(CameraFPSAnimator, KeysMoveBySpeedTimesElapsedTime)
{
    intrusive_ptr<CCameraSceneNode> cam = camera({0, 0, 0}, {0, 0, 100});
    // The speed 500 is given in units per second and kept per millisecond, hence the 0.5 read back
    // below. A null key map with count 0 selects the default keys that the rows use.
    CSceneNodeAnimatorCameraFPS a(nullptr, 100, 500, 0, nullptr, 0, false);
    EXPECT_EQ(ESNAT_CAMERA_FPS, a.getType());
    EXPECT_TRUE(a.isEventReceiverEnabled());
    EXPECT_FLOAT_EQ(0.5f, a.getMoveSpeed());
    // The pointer at the centre pixel does not turn the view.
    EXPECT_TRUE(a.onEvent(mouse(EMIE_MOUSE_MOVED, 320, 240)));
    // Also sets the time from which the first row measures: now starts at the same 1000, so that
    // row sees exactly 100 ms.
    step(a, *cam, 1000);
    expectNearPosition({0, 0, 0}, cam->getPosition(), 1e-5f);
    expectNearPosition({0, 0, 100}, cam->getTarget(), 1e-3f);

    struct Row
    {
        u32 key;
        vector3df move;
    } rows[] = {
        {0x26, {0, 0, 50}},  // forward
        {0x28, {0, 0, -50}}, // backward
        {0x25, {50, 0, 0}}, // strafe left along up x look: the screen's left is +x
        {0x27, {-50, 0, 0}},
        {0x4A, {0, 0, 0}},   // jump speed 0
    };
    u32 now = 1000;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        const vector3df before = cam->getPosition();
        EXPECT_TRUE(a.onEvent(key(r.key, true)));
        now += 100;
        step(a, *cam, now);
        // Released before the next row; a key still held would add its own 50 units to the
        // following step.
        EXPECT_TRUE(a.onEvent(key(r.key, false)));
        expectNearPosition(before + r.move, cam->getPosition(), 1e-3f);
        // The target has to travel with the camera. If only the position moved, the view direction
        // would change with each step although the pointer rests.
        expectNearPosition(cam->getPosition() + vector3df(0, 0, 100), cam->getTarget(), 1e-2f);
    }
    EXPECT_FALSE(a.onEvent(key('X', true))) << "unmapped keys go on to the next animator";
    EXPECT_FALSE(a.onEvent(mouse(EMIE_LMOUSE_PRESSED_DOWN)));
    // setMoveSpeed takes units per millisecond as they are.
    a.setMoveSpeed(0.25f);
    a.onEvent(key(0x26, true));
    const vector3df before = cam->getPosition();
    // The last row ended at now, so 40 ms have passed: 0.25 x 40 = 10 units. Were the setter to
    // divide by 1000 as the constructor does, the camera would hardly move.
    step(a, *cam, now + 40);
    expectNearPosition(before + vector3df(0, 0, 10), cam->getPosition(), 1e-3f);
}

// Without a cursor control the pointer comes from event pixels, with (320, 240) as the middle. The
// offset from the middle is applied again at each step, which lets a resting pointer go on turning
// the view.
TEST(CameraFPSAnimator, PointerTurnsAndPitchStopsShortOfVertical)
{
    intrusive_ptr<CCameraSceneNode> cam = camera({0, 0, 0}, {0, 0, 100});
    CSceneNodeAnimatorCameraFPS a(nullptr, 100, 500, 0, nullptr, 0, false);
    a.onEvent(mouse(EMIE_MOUSE_MOVED, 320, 240));
    step(a, *cam, 0);
    // Without a cursor control, a pointer at the right edge keeps turning: -0.5 x 100 a frame.
    a.onEvent(mouse(EMIE_MOUSE_MOVED, 640, 240));
    // Pixel 640 is the relative position 1.0, half a screen from the centre. The turn is per step
    // and not per millisecond: the 10 ms between the steps do not enter into the 50 degrees.
    step(a, *cam, 10);
    EXPECT_NEAR(-50.0f, yawOf(*cam), 1e-2f);
    step(a, *cam, 20);
    EXPECT_NEAR(-100.0f, yawOf(*cam), 1e-2f);

    // Pointer below the centre turns down 20 degrees a frame and stops at 88; above it turns
    // up and stops at 272 (-88).
    a.onEvent(mouse(EMIE_MOUSE_MOVED, 320, 336));
    // Pixel 336 of 480 is 0.7, so each step adds (0.7 - 0.5) x 100 = 20 degrees. Seven steps would
    // make 140, well past the limit of 88.
    for (u32 t = 30; t < 100; t += 10)
        step(a, *cam, t);
    EXPECT_NEAR(88.0f, pitchOf(*cam), 1e-2f);
    a.onEvent(mouse(EMIE_MOUSE_MOVED, 320, 144));
    // Pixel 144 is 0.3, which is 20 degrees up a step. From 88 to -88 is 176 degrees, reached in
    // the ninth of these ten steps; the tenth shows that the view then stays at the limit.
    for (u32 t = 100; t < 200; t += 10)
        step(a, *cam, t);
    EXPECT_NEAR(-88.0f, pitchOf(*cam), 1e-2f);
}

// With a cursor control the turn follows the distance moved since the last centre, and the pointer
// is then put back so that it cannot run into the screen edge.
TEST(CameraFPSAnimator, CursorControlIsRecentredAfterEachTurn)
{
    intrusive_ptr<CFakeCursor> cursor(new CFakeCursor(), false);
    intrusive_ptr<CCameraSceneNode> cam = camera({0, 0, 0}, {0, 0, 100});
    {
        // The inner block ends the animator's life before the last check: the count goes from 2 to
        // 1 only if the destructor gives back its reference to the cursor.
        CSceneNodeAnimatorCameraFPS a(cursor.get(), 100, 500, 0, nullptr, 0, false);
        EXPECT_EQ(2, cursor->getReferenceCount());
        cursor->Relative = core::position2d<float>(0.3f, 0.5f);
        step(a, *cam, 0); // takes the pointer where it is as the centre
        EXPECT_NEAR(0.0f, yawOf(*cam), 1e-3f);
        cursor->Relative = core::position2d<float>(0.4f, 0.5f);
        // The event keeps its pixel coordinates at 0. The turn of 10 degrees can come only from
        // the cursor's own position: (0.4 - 0.3) x 100.
        a.onEvent(mouse(EMIE_MOUSE_MOVED));
        step(a, *cam, 10);
        EXPECT_NEAR(10.0f, yawOf(*cam), 1e-2f);
        EXPECT_EQ(1, cursor->Recentred);
        // The pointer was put back in the middle: the view holds still.
        step(a, *cam, 20);
        EXPECT_NEAR(10.0f, yawOf(*cam), 1e-2f);
        EXPECT_EQ(1, cursor->Recentred);
    }
    EXPECT_EQ(1, cursor->getReferenceCount());
}

// The last constructor argument, true here, keeps walking level even though the camera looks 45
// degrees down.
TEST(CameraFPSAnimator, HorizontalMovementKeepsTheHeight)
{
    intrusive_ptr<CCameraSceneNode> cam = camera({0, 10, 0}, {0, 10 - 100, 100}); // 45 down
    CSceneNodeAnimatorCameraFPS a(nullptr, 100, 1000, 0, nullptr, 0, true);
    a.onEvent(mouse(EMIE_MOUSE_MOVED, 320, 240));
    step(a, *cam, 0);
    a.onEvent(key(0x26, true));
    step(a, *cam, 10);
    // Speed 1 per millisecond for 10 ms gives the full 10 units along z. The level direction is
    // therefore brought back to unit length; merely dropping the y part would leave 7.07.
    expectNearPosition({0, 10, 10}, cam->getPosition(), 1e-3f);
    a.setVerticalMovement(true);
    step(a, *cam, 20);
    // With vertical movement on, the same 10 units follow the view: 10 x sin 45 = 7.07 down and 10
    // x cos 45 = 7.07 ahead, added to the position of the previous step.
    expectNearPosition({0, 10 - 7.0710678f, 10 + 7.0710678f}, cam->getPosition(), 1e-2f);
}

// The map is written as pairs of action and key code. An entry with an unknown action is dropped
// on construction and the rest keep their order.
TEST(CameraFPSAnimator, KeyMapIsCopiedAndFiltered)
{
    std::unique_ptr<SKeyMap[]> map(new SKeyMap[3]);
    map[0] = {1, 'S'};
    map[1] = {5, 'Q'}; // no such action
    map[2] = {0, 'W'};
    CSceneNodeAnimatorCameraFPS a(nullptr, 100, 500, 0, map.get(), 3, false);
    ASSERT_EQ(2u, a.getKeyMap().size());
    EXPECT_EQ(u32('S'), a.getKeyMap()[0].KeyCode);
    // The second entry kept is the caller's third one, since the entry with action 5 was left out.
    EXPECT_EQ(0, a.getKeyMap()[1].Action);
    // The caller's array is gone before the clone is made.
    map.reset();
    // The clone must build its map from the animator's own copy. Had the animator kept the
    // caller's pointer, both would now read freed memory.
    intrusive_ptr<ISceneNodeAnimator> clone(a.createClone(), false);
    const auto& copy = static_cast<CSceneNodeAnimatorCameraFPS&>(*clone);
    ASSERT_EQ(2u, copy.getKeyMap().size());
    EXPECT_EQ(u32('W'), copy.getKeyMap()[1].KeyCode);
    EXPECT_FLOAT_EQ(0.5f, copy.getMoveSpeed());
    EXPECT_FALSE(a.onEvent(key(0x26, true))) << "the default keys are not mapped";
    EXPECT_TRUE(a.onEvent(key('W', true)));
    // The state is indexed by action, not by key code: 'W' is mapped to action 0.
    EXPECT_TRUE(a.isKeyDown(0));
    a.allKeysUp();
    EXPECT_FALSE(a.isKeyDown(0));
}

TEST(CameraFPSAnimator, OnlyPlainCamerasMove)
{
    // The key is held and the two calls lie 100 ms apart, which would carry a plain camera 50
    // units. The type code is what makes the animator leave this one alone.
    test::CTestCamera other; // a camera of another type code
    CSceneNodeAnimatorCameraFPS a(nullptr, 100, 500, 0, nullptr, 0, false);
    a.onEvent(key(0x26, true));
    a.animateNode(&other, 0);
    a.animateNode(&other, 100);
    EXPECT_EQ(vector3df(0, 0, 0), other.getPosition());
    EXPECT_EQ(vector3df(0, 0, 1), other.Target);
}

// Follows one drag from press to release. While the button is held the turn is only shown on the
// camera; the stored angle changes once a step sees the button up.
TEST(CameraOrbitAnimator, FirstStepAndTurning)
{
    intrusive_ptr<CFakeCursor> cursor(new CFakeCursor(), false);
    intrusive_ptr<CCameraSceneNode> cam = camera({5, 5, 5}, {0, 0, 0});
    CSceneNodeAnimatorCameraOrbit a(cursor.get(), -1500, 200, 1500);
    EXPECT_EQ(ESNAT_CAMERA_ORBIT, a.getType());
    // The camera's own start at (5, 5, 5) is given up: the first step places it at the animator's
    // distance of 70 and angle 0, which lies on +x from the target.
    a.animateNode(cam.get(), 0);
    expectNearPosition({70, 0, 0}, cam->getPosition(), 1e-4f);
    expectNearPosition({0, 1, 0}, cam->getUpVector(), 1e-5f);

    // Turn: a tenth of the screen to the right changes rotation x by +150 degrees.
    EXPECT_TRUE(a.onEvent(mouse(EMIE_LMOUSE_PRESSED_DOWN)));
    EXPECT_TRUE(a.isMouseKeyDown(0));
    a.animateNode(cam.get(), 1); // the drag starts here
    cursor->Relative = core::position2d<float>(0.6f, 0.5f);
    a.onEvent(mouse(EMIE_MOUSE_MOVED));
    a.animateNode(cam.get(), 2);
    const f32 rx = 150.0f * core::DEGTORAD;
    // The offset is start minus current, 0.5 - 0.6 = -0.1, and -0.1 x -1500 = 150 degrees. The
    // camera goes to about (-60.6, 0, 35), still 70 from the target.
    expectNearPosition({70 * std::cos(rx), 0, 70 * std::sin(rx)}, cam->getPosition(), 1e-2f);
    EXPECT_FLOAT_EQ(0.0f, a.getRotationX()) << "not committed while held";
    a.onEvent(mouse(EMIE_LMOUSE_LEFT_UP));
    a.animateNode(cam.get(), 3);
    EXPECT_NEAR(150.0f, a.getRotationX(), 1e-3f);
    // The same place as while held: committing moves the angle from the drag into the stored total
    // and must not add it a second time.
    expectNearPosition({70 * std::cos(rx), 0, 70 * std::sin(rx)}, cam->getPosition(), 1e-2f);
    // A release without motion commits nothing new.
    a.onEvent(mouse(EMIE_LMOUSE_PRESSED_DOWN));
    a.animateNode(cam.get(), 4);
    a.onEvent(mouse(EMIE_LMOUSE_LEFT_UP));
    a.animateNode(cam.get(), 5);
    EXPECT_NEAR(150.0f, a.getRotationX(), 1e-3f);
    // Read back from the placed camera: the same angles and distance.
    a.updateAnimationState();
    // The angle is recovered from the position: x = -60.6 and z = 35 lie at 150 degrees, at a
    // distance of 70. The wider tolerance allows for the way through cosine, sine and back.
    EXPECT_NEAR(150.0f, a.getRotationX(), 1e-2f);
    EXPECT_NEAR(70.0f, a.getCurrentZoom(), 1e-3f);
}

// Zooming uses the same start-minus-current offset as turning, here times 200. The shown distance
// and the stored one follow different rules near zero, which the three drags tell apart.
TEST(CameraOrbitAnimator, ZoomIsClampedAndCommittedOnRelease)
{
    intrusive_ptr<CFakeCursor> cursor(new CFakeCursor(), false);
    intrusive_ptr<CCameraSceneNode> cam = camera({0, 0, 0}, {0, 0, 0});
    CSceneNodeAnimatorCameraOrbit a(cursor.get(), -1500, 200, 1500);
    a.animateNode(cam.get(), 0);
    // The order matters: the pointer is placed before the press, and a step follows the press so
    // that the drag starts at fromX. The times 1 to 3 repeat with each call, so time runs
    // backwards between drags; the result depends on pointer motion alone.
    auto drag = [&](s32 press, s32 release, f32 fromX, f32 toX, f32* shownWhileHeld) {
        cursor->Relative = core::position2d<float>(fromX, 0.5f);
        a.onEvent(mouse(EMIE_MOUSE_MOVED));
        a.onEvent(mouse(press));
        a.animateNode(cam.get(), 1);
        cursor->Relative = core::position2d<float>(toX, 0.5f);
        a.onEvent(mouse(EMIE_MOUSE_MOVED));
        a.animateNode(cam.get(), 2);
        // The rotation is 0 and the target is the origin, so the camera's x is the shown distance.
        if (shownWhileHeld)
            *shownWhileHeld = cam->getPosition().X;
        a.onEvent(mouse(release));
        a.animateNode(cam.get(), 3);
    };
    f32 shown = 0;
    // Pointer 0.1 to the left: +20.
    drag(EMIE_MMOUSE_PRESSED_DOWN, EMIE_MMOUSE_LEFT_UP, 0.5f, 0.4f, &shown);
    EXPECT_NEAR(90.0f, shown, 1e-3f);
    EXPECT_NEAR(90.0f, a.getCurrentZoom(), 1e-3f);
    // Past zero: shows 0.1 while held, keeps 90 on release (a negative total).
    drag(EMIE_MMOUSE_PRESSED_DOWN, EMIE_MMOUSE_LEFT_UP, 0.5f, 1.0f, &shown);
    // The total is 90 + (0.5 - 1.0) x 200 = -10. The display stops at 0.1 so that the camera does
    // not pass through its target.
    EXPECT_NEAR(0.1f, shown, 1e-5f);
    EXPECT_NEAR(90.0f, a.getCurrentZoom(), 1e-3f);
    // A total of 0.05 is kept on release although it shows 0.1 while held.
    drag(EMIE_MMOUSE_PRESSED_DOWN, EMIE_MMOUSE_LEFT_UP, 0.5f, 0.5f + 89.95f / 200.0f, &shown);
    // The motion is 89.95 / 200 of the screen, so the total is 90 - 89.95 = 0.05. It is positive
    // and therefore kept, although it lies below the smallest distance shown.
    EXPECT_NEAR(0.1f, shown, 1e-4f);
    EXPECT_NEAR(0.05f, a.getCurrentZoom(), 1e-3f);

    // Buttons 0 and 1 together zoom and neither turn nor pan.
    CSceneNodeAnimatorCameraOrbit b(cursor.get(), -1500, 200, 1500);
    intrusive_ptr<CCameraSceneNode> cam2 = camera({0, 0, 0}, {0, 0, 0});
    b.animateNode(cam2.get(), 0);
    cursor->Relative = core::position2d<float>(0.5f, 0.5f);
    b.onEvent(mouse(EMIE_MOUSE_MOVED));
    b.onEvent(mouse(EMIE_LMOUSE_PRESSED_DOWN));
    b.onEvent(mouse(EMIE_RMOUSE_PRESSED_DOWN));
    b.animateNode(cam2.get(), 1);
    cursor->Relative = core::position2d<float>(0.45f, 0.4f);
    b.onEvent(mouse(EMIE_MOUSE_MOVED));
    b.animateNode(cam2.get(), 2);
    // Only the horizontal motion counts: 70 + 0.05 x 200 = 80. A turn would have taken the camera
    // off the x axis and a pan would have moved the target, so both checks are needed.
    expectNearPosition({80, 0, 0}, cam2->getPosition(), 1e-3f);
    expectNearPosition({0, 0, 0}, cam2->getTarget(), 1e-5f);
}

// Panning shifts camera and target by the same vector, so the distance and the view direction stay
// as they were.
TEST(CameraOrbitAnimator, PanMovesTheTargetInTheViewPlane)
{
    intrusive_ptr<CFakeCursor> cursor(new CFakeCursor(), false);
    intrusive_ptr<CCameraSceneNode> cam = camera({0, 0, 0}, {0, 0, 0});
    // The last argument is the pan speed. At 100, a tenth of the screen makes 10 units.
    CSceneNodeAnimatorCameraOrbit a(cursor.get(), -1500, 200, 100);
    a.animateNode(cam.get(), 0); // at (70, 0, 0), looking at the origin along -x
    cam->updateAbsolutePosition(false);
    cam->recalculateMatrices();
    a.onEvent(mouse(EMIE_RMOUSE_PRESSED_DOWN));
    a.animateNode(cam.get(), 1);
    cursor->Relative = core::position2d<float>(0.4f, 0.5f);
    a.onEvent(mouse(EMIE_MOUSE_MOVED));
    a.animateNode(cam.get(), 2);
    // Across = normalise(up x (camera - target)) = (0, 0, -1), times 0.1 x 100.
    expectNearPosition({0, 0, -10}, cam->getTarget(), 1e-3f);
    // The distance of 70 is unchanged: the camera took the same (0, 0, -10) as the target.
    expectNearPosition({70, 0, -10}, cam->getPosition(), 1e-3f);
    a.onEvent(mouse(EMIE_RMOUSE_LEFT_UP));
    a.animateNode(cam.get(), 3);
    // The pointer returns with no button held. If the pan had not been stored on release, the
    // target would be back at the origin after the next step.
    cursor->Relative = core::position2d<float>(0.5f, 0.5f);
    a.onEvent(mouse(EMIE_MOUSE_MOVED));
    a.animateNode(cam.get(), 4);
    expectNearPosition({0, 0, -10}, cam->getTarget(), 1e-3f); // committed on release
}

// The return value tells the caller whether the event was used up. Keys and the raw codes 7 and 8
// are passed on, while 9 and pointer moves are taken, the latter even without a cursor control.
TEST(CameraOrbitAnimator, EventsTaken)
{
    CSceneNodeAnimatorCameraOrbit a(nullptr, -1500, 200, 1500);
    EXPECT_FALSE(a.onEvent(key('A', true)));
    EXPECT_FALSE(a.onEvent(mouse(7)));
    EXPECT_FALSE(a.onEvent(mouse(8)));
    EXPECT_TRUE(a.onEvent(mouse(9)));
    EXPECT_TRUE(a.onEvent(mouse(EMIE_MOUSE_MOVED, 999, 999)));
    // Without a cursor control, pointer moves leave the position alone: a turn sees no motion.
    intrusive_ptr<CCameraSceneNode> cam = camera({0, 0, 0}, {0, 0, 0});
    a.animateNode(cam.get(), 0);
    a.onEvent(mouse(EMIE_LMOUSE_PRESSED_DOWN));
    a.animateNode(cam.get(), 1);
    a.onEvent(mouse(EMIE_MOUSE_MOVED, 0, 0));
    a.onEvent(mouse(EMIE_LMOUSE_LEFT_UP));
    a.animateNode(cam.get(), 2);
    // The move to pixel (0, 0) came during the drag. Had it been used, the drag would have seen
    // motion and left an angle behind.
    EXPECT_FLOAT_EQ(0.0f, a.getRotationX());
    EXPECT_TRUE(a.onEvent(mouse(EMIE_MMOUSE_PRESSED_DOWN)));
    EXPECT_TRUE(a.isMouseKeyDown(1)) << "state 1 is button 2";
    a.allKeysUp();
    EXPECT_FALSE(a.isMouseKeyDown(1));
}

// The speed setters scale what the same pointer motion does: the first-person turn per frame,
// and the orbit's turn and zoom per screen fraction.
TEST(CameraAnimators, SpeedSettersScaleTurnsAndZoom)
{
    intrusive_ptr<CCameraSceneNode> fpsCam = camera({0, 0, 0}, {0, 0, 100});
    CSceneNodeAnimatorCameraFPS fps(nullptr, 100, 500, 0, nullptr, 0, false);
    fps.setRotateSpeed(50);
    EXPECT_EQ(50.0f, fps.getRotateSpeed());
    fps.onEvent(mouse(EMIE_MOUSE_MOVED, 320, 240));
    step(fps, *fpsCam, 0);
    fps.onEvent(mouse(EMIE_MOUSE_MOVED, 640, 240));
    // The pointer is half a screen to the right, so the step turns by -0.5 x 50 = -25 degrees.
    step(fps, *fpsCam, 10);
    EXPECT_NEAR(-25.0f, yawOf(*fpsCam), 1e-2f) << "half the speed, half the turn";

    intrusive_ptr<CFakeCursor> cursor(new CFakeCursor(), false);
    intrusive_ptr<CCameraSceneNode> cam = camera({5, 5, 5}, {0, 0, 0});
    CSceneNodeAnimatorCameraOrbit orbit(cursor.get(), -1500, 200, 1500);
    orbit.setRotateSpeed(-750);
    orbit.setZoomSpeed(100);
    EXPECT_EQ(-750.0f, orbit.getRotateSpeed());
    EXPECT_EQ(100.0f, orbit.getZoomSpeed());
    orbit.animateNode(cam.get(), 0);
    // Each drag starts from the middle of the screen and takes three steps from t on: one to begin
    // it, one to show it and one to commit it after the release.
    auto drag = [&](s32 press, s32 release, f32 toX, u32 t) {
        cursor->Relative = core::position2d<float>(0.5f, 0.5f);
        orbit.onEvent(mouse(EMIE_MOUSE_MOVED));
        orbit.onEvent(mouse(press));
        orbit.animateNode(cam.get(), t);
        cursor->Relative = core::position2d<float>(toX, 0.5f);
        orbit.onEvent(mouse(EMIE_MOUSE_MOVED));
        orbit.animateNode(cam.get(), t + 1);
        orbit.onEvent(mouse(release));
        orbit.animateNode(cam.get(), t + 2);
    };
    drag(EMIE_LMOUSE_PRESSED_DOWN, EMIE_LMOUSE_LEFT_UP, 0.6f, 1);
    EXPECT_NEAR(75.0f, orbit.getRotationX(), 1e-3f) << "a tenth of the screen: half of 150";
    drag(EMIE_MMOUSE_PRESSED_DOWN, EMIE_MMOUSE_LEFT_UP, 0.4f, 10);
    // The zoom is read from the animator and not from the camera's x, since the first drag has
    // already turned the camera by 75 degrees. 70 + 0.1 x 100 = 80.
    EXPECT_NEAR(80.0f, orbit.getCurrentZoom(), 1e-3f) << "a tenth of the screen: half of 20";
}

using test::CTestNode;

namespace {

// A quarter turn in radians. Circle speeds are radians per millisecond, so HalfPi / 100 completes
// a quarter every 100 ms and puts the expected points on the axes.
const f32 HalfPi = 1.5707963f;

struct STimedPosition
{
    u32 time;
    vector3df position;
};

// One node goes through all the rows in the given order, and a row may have an earlier time than
// the one before it. Paths checked here must therefore depend on the time alone and not on the
// previous position.
void expectPath(ISceneNodeAnimator& animator, std::initializer_list<STimedPosition> rows,
                f32 tolerance = 1e-3f)
{
    CTestNode node;
    for (const STimedPosition& r : rows) {
        SCOPED_TRACE("time " + std::to_string(r.time));
        animator.animateNode(&node, r.time);
        expectNearPosition(r.position, node.getPosition(), tolerance);
    }
}

// Appends one byte with the value of code, not its digits: code 1 gives the character 1, not '1'.
// A name built with std::to_string would not match.
std::string indexedName(const char* stem, int code)
{
    return std::string(stem) + char(code);
}

} // namespace

TEST(FlyCircleAnimator, PositionOverTime)
{
    struct Row
    {
        const char* what;
        vector3df centre;
        f32 radius;
        f32 speed;
        vector3df direction;
        std::initializer_list<STimedPosition> path;
    } rows[] = {
        {"vertical axis starts at -x and turns towards -z", {0, 0, 0}, 10, HalfPi / 100,
         {0, 1, 0},
         {{1000, {-10, 0, 0}}, {1100, {0, 0, -10}}, {1200, {10, 0, 0}}, {1400, {-10, 0, 0}}}},
        {"unnormalised direction and an offset centre", {5, 5, 5}, 2, HalfPi / 100, {0, 7, 0},
         {{1000, {3, 5, 5}}, {1100, {5, 5, 3}}}},
        {"axis along x uses the other helper axis", {0, 0, 0}, 1, HalfPi / 100, {1, 0, 0},
         {{1000, {0, -1, 0}}, {1100, {0, 0, 1}}}},
        {"zero direction keeps the node at the centre", {1, 2, 3}, 10, 0.01f, {0, 0, 0},
         {{1000, {1, 2, 3}}, {1077, {1, 2, 3}}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The start time is 1000, so the first point in each path is phase zero. With the vertical
        // axis, 1100 is a quarter turn, 1200 is half and 1400 is the full circle back to the
        // start.
        CSceneNodeAnimatorFlyCircle animator(1000, r.centre, r.radius, r.speed, r.direction);
        EXPECT_EQ(ESNAT_FLY_CIRCLE, animator.getType());
        expectPath(animator, r.path);
        // Every point stays on the circle: distance from the centre is the radius.
        CTestNode node;
        // Away from the quarter points: 234 ms make 2.34 quarters, so both parts of the circle
        // formula contribute to the length.
        animator.animateNode(&node, 1234);
        // A zero direction leaves the node at the centre itself, where the distance is 0 and not
        // the radius.
        if (r.direction.getLengthSQ() != 0) {
            EXPECT_NEAR(r.radius, (node.getPosition() - r.centre).getLength(), 1e-3f);
        }
    }
}

TEST(FlyCircleAnimator, AttributesCloneAndNullNode)
{
    CSceneNodeAnimatorFlyCircle animator(500, {1, 0, 0}, 3, HalfPi / 10, {0, 2, 0});
    animator.animateNode(nullptr, 600); // no crash, nothing to move

    io::CAttributes attributes;
    animator.serializeAttributes(&attributes, nullptr);
    // The start time is not among the four, so a reader cannot restore the phase that the saved
    // animator had.
    ASSERT_EQ(4u, attributes.getAttributeCount());
    const char* names[] = {"Center", "Radius", "Speed", "Direction"};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_STREQ(names[i], attributes.getAttributeName(s32(i)));
    // The direction is stored at unit length: (0, 2, 0) went in and (0, 1, 0) comes out.
    expectNearPosition({0, 1, 0}, attributes.getVector3d("Direction"), 1e-6f);

    // Reading restarts the phase at time 0.
    CSceneNodeAnimatorFlyCircle loaded(0, {}, 0, 0, {0, 0, 1});
    loaded.deserializeAttributes(&attributes, nullptr);
    // Centre (1, 0, 0) and radius 3 put the start at x = 1 - 3 = -2. Ten milliseconds at HalfPi /
    // 10 are a quarter turn, which leads to (1, 0, -3).
    expectPath(loaded, {{0, {-2, 0, 0}}, {10, {1, 0, -3}}});

    // A zero direction read from a file means "up".
    attributes.setAttribute("Direction", vector3df(0, 0.0000005f, 0));
    loaded.deserializeAttributes(&attributes, nullptr);
    expectPath(loaded, {{0, {-2, 0, 0}}});

    intrusive_ptr<ISceneNodeAnimator> copy(animator.createClone(), false);
    CTestNode a, b;
    for (u32 t : {500u, 517u, 900u}) {
        animator.animateNode(&a, t);
        copy->animateNode(&b, t);
        // Compared exactly rather than within a tolerance: a clone with the same start, axis and
        // speed runs the same arithmetic.
        EXPECT_EQ(a.getPosition(), b.getPosition());
    }
}

TEST(FlyStraightAnimator, PositionOverTime)
{
    struct Row
    {
        const char* what;
        vector3df start, end;
        u32 timeForWay;
        bool loop;
        std::initializer_list<STimedPosition> path;
    } rows[] = {
        {"once: halfway then the end for good", {0, 0, 0}, {100, 100, 100}, 10000, false,
         {{0, {0, 0, 0}}, {5000, {50, 50, 50}}, {10000, {100, 100, 100}},
          {25000, {100, 100, 100}}}},
        {"loop: back at the start after each way", {0, 0, 0}, {100, 100, 100}, 10000, true,
         {{5000, {50, 50, 50}}, {10000, {0, 0, 0}}, {12500, {25, 25, 25}}}},
        {"equal points stay put", {3, 3, 3}, {3, 3, 3}, 1000, false,
         {{0, {3, 3, 3}}, {500, {3, 3, 3}}, {1000, {3, 3, 3}}}},
        // A way of no time has no speed: the node is at the end at once instead of NaN.
        {"no time, loop", {0, 0, 0}, {10, 0, 0}, 0, true, {{0, {10, 0, 0}}, {7, {10, 0, 0}}}},
        {"no time, once", {0, 0, 0}, {10, 0, 0}, 0, false, {{0, {10, 0, 0}}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The position is start + (end - start) x elapsed / timeForWay, so 5000 of 10000 gives 50.
        // When looping, only the remainder counts: 12500 leaves 2500, which gives 25.
        CSceneNodeAnimatorFlyStraight animator(r.start, r.end, r.timeForWay, r.loop, 0);
        EXPECT_EQ(ESNAT_FLY_STRAIGHT, animator.getType());
        expectPath(animator, r.path, 1e-2f);
        CTestNode node;
        animator.animateNode(&node, 3);
        EXPECT_FALSE(std::isnan(node.getPosition().X));
    }
}

TEST(FlyStraightAnimator, TimeBeforeStartWrapsAndAttributesRoundTrip)
{
    // A time before the start time is a huge elapsed time, not a negative one.
    CSceneNodeAnimatorFlyStraight once({0, 0, 0}, {10, 0, 0}, 1000, false, 5000);
    // In u32, 4000 - 5000 is 4294966296. That is far past the 1000 ms of the way, so the flight
    // counts as finished and the node is at the end.
    expectPath(once, {{4000, {10, 0, 0}}});

    io::CAttributes attributes;
    CSceneNodeAnimatorFlyStraight saved({1, 2, 3}, {1, 2, 13}, 2000, true, 100);
    saved.serializeAttributes(&attributes, nullptr);
    EXPECT_EQ(2000, attributes.getInt("TimeForWay"));
    EXPECT_TRUE(attributes.getBool("Loop"));

    // The start time of the reader stays.
    CSceneNodeAnimatorFlyStraight loaded({}, {}, 1, false, 1000);
    loaded.deserializeAttributes(&attributes, nullptr);
    // The reader keeps its start at 1000 and takes over the way of 2000 ms: at 2000 it is halfway,
    // z = 3 + 5 = 8, and at 3000 the loop is back at the start.
    expectPath(loaded, {{1000, {1, 2, 3}}, {2000, {1, 2, 8}}, {3000, {1, 2, 3}}});

    // A file with "TimeForWay" 0 does not poison the position.
    attributes.setAttribute("TimeForWay", 0);
    loaded.deserializeAttributes(&attributes, nullptr);
    expectPath(loaded, {{1500, {1, 2, 13}}});

    intrusive_ptr<ISceneNodeAnimator> copy(saved.createClone(), false);
    // A clone, unlike a reader of the attributes, also keeps the start time: 100 is the start and
    // 1100 is halfway.
    expectPath(*copy, {{100, {1, 2, 3}}, {1100, {1, 2, 8}}});
}

TEST(FollowSplineAnimator, PositionOverTime)
{
    const vector3df a(0, 0, 0), b(10, 20, 0);
    struct Row
    {
        const char* what;
        std::vector<vector3df> points;
        // Counted in points per second: at speed 1 the next point is reached after 1000 ms, at
        // speed 2 after 500 ms. After the last point the curve leads back to the first.
        f32 speed;
        std::initializer_list<STimedPosition> path;
    } rows[] = {
        {"two points: ends and midpoint", {a, b}, 1,
         {{0, a}, {500, {5, 10, 0}}, {1000, b}, {2000, a}, {2500, {5, 10, 0}}}},
        {"one point holds at every time", {{4, 5, 6}}, 1, {{0, {4, 5, 6}}, {777, {4, 5, 6}}}},
        {"four points pass each control point and close the loop",
         {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
         2,
         {{0, {0, 0, 0}}, {500, {10, 0, 0}}, {1000, {10, 10, 0}}, {1500, {0, 10, 0}},
          {2000, {0, 0, 0}}, {250, {5, -1.25f, 0}}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // At 250 ms the four-point row is halfway from (0, 0, 0) to (10, 0, 0). The tangents are
        // half the difference of the neighbours, (5, -5, 0) and (5, 5, 0), and enter with 1/8 and
        // -1/8. This gives (5, 0, 0) + (0, -1.25, 0), so the curve swings outside the straight
        // edge.
        CSceneNodeAnimatorFollowSpline animator(0, r.points, r.speed, 0.5f);
        EXPECT_EQ(ESNAT_FOLLOW_SPLINE, animator.getType());
        expectPath(animator, r.path);
    }

    // No points: the node is not moved.
    CSceneNodeAnimatorFollowSpline empty(0, {}, 1, 0.5f);
    CTestNode node("n", nullptr, -1, {7, 7, 7});
    empty.animateNode(&node, 300);
    EXPECT_EQ(vector3df(7, 7, 7), node.getPosition());

    // Very late times and huge speeds stay finite and on a control point or between them.
    CSceneNodeAnimatorFollowSpline fast(0, {a, b}, 1e9f, 0.5f);
    // 4294967280 ms at this speed is a segment time of about 4.3e15, still finite in f32, so
    // wrapping to a point index has to cope with it.
    fast.animateNode(&node, 0xFFFFFFF0u);
    EXPECT_FALSE(std::isnan(node.getPosition().X));
}

TEST(FollowSplineAnimator, TimesNoSegmentCanHoldLeaveTheNodeInPlace)
{
    // A speed read from a scene file may be so large that the segment time overflows to
    // infinity, or not a number at all: no segment holds such a time, and the node keeps its
    // place instead of taking a position that is not a number.
    struct Row
    {
        const char* what;
        f32 speed;
        u32 time;
    } rows[] = {
        {"finite speed, time overflows", 1e38f, 100000},
        {"infinite speed", INFINITY, 1000},
        {"infinite speed at the start", INFINITY, 0},
        {"speed not a number", NAN, 1000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // 1e38 x 100000 exceeds the largest f32 of about 3.4e38 and becomes infinity. Infinity at
        // elapsed time 0 is 0 x infinity, which is not a number, so comparisons with it are false.
        // Both kinds have to be turned away.
        CSceneNodeAnimatorFollowSpline animator(0, {{0, 0, 0}, {10, 20, 0}, {5, 5, 5}}, r.speed,
                                                0.5f);
        // None of the control points is (7, 8, 9), so a node moved to one of them by mistake would
        // show up.
        CTestNode node("n", nullptr, -1, {7, 8, 9});
        animator.animateNode(&node, r.time);
        EXPECT_EQ(vector3df(7, 8, 9), node.getPosition());
    }
}

TEST(FollowSplineAnimator, PointNamesAndEditorEntry)
{
    const std::vector<vector3df> points{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    io::CAttributes attributes;
    CSceneNodeAnimatorFollowSpline saved(0, points, 2, 0.25f);
    saved.serializeAttributes(&attributes, nullptr);
    // Two values come first, then the three points at indexes 2 to 4, numbered from 1.
    ASSERT_EQ(5u, attributes.getAttributeCount());
    EXPECT_EQ(indexedName("Point", 1), attributes.getAttributeName(2));
    EXPECT_EQ(indexedName("Point", 3), attributes.getAttributeName(4));

    struct Row
    {
        const char* what;
        // Flag value 2 is the editor option. A writer with it adds an extra point entry and a
        // reader with it drops the last one, so both sides have to agree to get the list back
        // unchanged.
        u32 writeFlags;
        u32 readFlags;
        size_t count;
    } rows[] = {
        {"plain round trip", 0, 0, 3},
        {"editor entry written and dropped", 2, 2, 3},
        {"editor entry kept by a plain reader", 2, 0, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        io::CAttributes out;
        io::SAttributeReadWriteOptions write, read;
        write.Flags = r.writeFlags;
        read.Flags = r.readFlags;
        saved.serializeAttributes(&out, &write);
        CSceneNodeAnimatorFollowSpline loaded(0, {}, 0, 0);
        loaded.deserializeAttributes(&out, &read);
        ASSERT_EQ(r.count, loaded.getPoints().size());
        // Only the three real points are compared; in the last case the fourth is the editor's
        // extra entry.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(points[i], loaded.getPoints()[i]);
        EXPECT_EQ(2.0f, out.getFloat("Speed"));
    }

    // Reading stops at the first missing name.
    io::CAttributes gap;
    gap.addFloat("Speed", 1, false);
    gap.addFloat("Tightness", 0.5f, false);
    for (int code : {1, 2, 4})
        gap.addVector3d(indexedName("Point", code).c_str(), vector3df(f32(code), 0, 0), false);
    // Starts with three points and ends with two, which also shows that reading replaces the list
    // instead of adding to it. Number 3 is missing, so number 4 is not reached.
    CSceneNodeAnimatorFollowSpline loaded(0, points, 0, 0);
    loaded.deserializeAttributes(&gap, nullptr);
    EXPECT_EQ(2u, loaded.getPoints().size());

    intrusive_ptr<ISceneNodeAnimator> copy(saved.createClone(), false);
    // Speed 2 reaches the second point after 500 ms, so the clone took over the speed as well as
    // the points.
    expectPath(*copy, {{0, {1, 0, 0}}, {500, {2, 0, 0}}});
}

namespace {

// A quaternion that stands for a pure rotation has length 1; any other length would show as a
// scale in a matrix built from it.
f32 lengthOf(const core::quaternion& q)
{
    return std::sqrt(q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W);
}

} // namespace

// A step adds the rotation times the milliseconds since the previous step and then normalises the
// sum. The animator keeps the last time, so the result depends on the order and spacing of the
// steps, unlike the paths above.
TEST(RotationAnimator, StepsAddScaledRotationAndStayUnitLength)
{
    struct Row
    {
        const char* what;
        core::quaternion rotation;
        std::initializer_list<u32> times;
        core::quaternion expected;
    } rows[] = {
        // (0,0,0,1) + 10 x (0.1,0,0,0) = (1,0,0,1), normalised.
        {"one step of 100 ms", {0.1f, 0, 0, 0}, {100}, {0.70710678f, 0, 0, 0.70710678f}},
        {"same time twice changes nothing more", {0.1f, 0, 0, 0}, {100, 100},
         {0.70710678f, 0, 0, 0.70710678f}},
        {"zero rotation leaves the node alone", {0, 0, 0, 0}, {50, 5000}, {0, 0, 0, 1}},
        {"the start time itself does nothing", {0.1f, 0, 0, 0}, {0}, {0, 0, 0, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CSceneNodeAnimatorRotation animator(0, r.rotation);
        EXPECT_EQ(ESNAT_ROTATION, animator.getType());
        CTestNode node;
        // With {100, 100} the second step sees 0 ms elapsed and adds nothing. Measured from the
        // start time instead, it would add the full 100 ms again.
        for (u32 t : r.times)
            animator.animateNode(&node, t);
        const core::quaternion& q = node.getRotation();
        EXPECT_NEAR(r.expected.X, q.X, 1e-5f);
        EXPECT_NEAR(r.expected.Y, q.Y, 1e-5f);
        EXPECT_NEAR(r.expected.Z, q.Z, 1e-5f);
        EXPECT_NEAR(r.expected.W, q.W, 1e-5f);
    }

    // A long run keeps a pure rotation: no growing scale in the node's matrix.
    CSceneNodeAnimatorRotation spin(0, core::quaternion(0, 0.01f, 0, 0));
    CTestNode node;
    // 3749 steps, each adding up to 16 x 0.01 = 0.16 to the components. Without normalising after
    // each step the length would grow steadily.
    for (u32 t = 16; t < 60000; t += 16)
        spin.animateNode(&node, t);
    EXPECT_NEAR(1.0f, lengthOf(node.getRotation()), 1e-4f);
    // The scale is checked separately because a length error in the quaternion would reach the
    // children of the node through this matrix.
    EXPECT_NEAR(1.0f, node.getRelativeTransformation().getScale().X, 1e-3f);
    spin.animateNode(nullptr, 70000); // no crash
}

TEST(RotationAnimator, AttributesAndClone)
{
    io::CAttributes attributes;
    CSceneNodeAnimatorRotation saved(40, core::quaternion(0, 0, 0.2f, 0));
    saved.serializeAttributes(&attributes, nullptr);
    ASSERT_EQ(1u, attributes.getAttributeCount());
    EXPECT_EQ(0.2f, attributes.getQuaternion("Rotation").Z);

    // Built with the same start time of 40 as the saved one, since the start time is not an
    // attribute. Both animators then see 50 ms at time 90.
    CSceneNodeAnimatorRotation loaded(40, core::quaternion(0, 0, 0, 0));
    loaded.deserializeAttributes(&attributes, nullptr);
    intrusive_ptr<ISceneNodeAnimator> copy(saved.createClone(), false);
    CTestNode a, b;
    loaded.animateNode(&a, 90);
    copy->animateNode(&b, 90);
    EXPECT_NEAR(a.getRotation().Z, b.getRotation().Z, 1e-6f);
    // Guards against two nodes that agree only because neither turned. 50 x 0.2 = 10 against w = 1
    // gives about 0.995 after normalising.
    EXPECT_GT(a.getRotation().Z, 0.5f);
}

// The comparison is strict: at exactly 1000 the node is still kept. The editor parameter of the
// scene manager outranks the time.
TEST(DeleteAnimator, QueuesAfterTheDeletionTimeUnlessEditing)
{
    struct Row
    {
        const char* what;
        bool editor;
        u32 time;
        bool queued;
    } rows[] = {
        {"before", false, 999, false},
        {"at the deletion time", false, 1000, false},
        {"one millisecond later", false, 1001, true},
        {"editor keeps its nodes", true, 5000, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Declared before the fixture: a node the fixture tears down still reports to it.
        bool gone = false;
        test::SSceneFixture f;
        f.Manager->getParameters()->addBool("VANTRY_Editor", r.editor, false);
        CTestNode* node = f.add("doomed");
        node->OnDestroy = [&gone] { gone = true; };
        CSceneNodeAnimatorDelete animator(f.Manager.get(), 1000);
        EXPECT_EQ(ESNAT_DELETION, animator.getType());
        animator.animateNode(node, r.time);
        // The animator only queues the node and the manager destroys it when the list is cleared.
        // An animator that deleted the node at once would pull it away while its own animation is
        // still running.
        EXPECT_EQ(r.queued ? 1u : 0u, f.Manager->getDeletionQueueSize());
        f.Manager->clearDeletionList();
        // In the queued case node now points to freed memory, so the flag set by OnDestroy is read
        // instead of the node.
        EXPECT_EQ(r.queued, gone);
    }

    // No manager or no node: nothing happens.
    CSceneNodeAnimatorDelete orphan(nullptr, 0);
    CTestNode node;
    orphan.animateNode(&node, 10);
    intrusive_ptr<ISceneNodeAnimator> copy(orphan.createClone(), false);
    copy->animateNode(nullptr, 10);
    EXPECT_EQ(ESNAT_DELETION, copy->getType());
}

using test::CTriangleListSelector;

namespace {

// A floor at height y facing up.
intrusive_ptr<CTriangleListSelector> floorAt(f32 y)
{
    intrusive_ptr<CTriangleListSelector> s(new CTriangleListSelector(), false);
    s->addQuad({-1000, y, -1000}, {1000, y, -1000}, {1000, y, 1000}, {-1000, y, 1000});
    return s;
}

} // namespace

// Traces a fall step by step. The pull grows with the time spent falling, and landing ends the
// fall.
TEST(CollisionResponseAnimator, GravityGrowsWithFallTimeAndLandingStopsIt)
{
    // Frozen before the animator is built, so the elapsed times do not depend on how fast the test
    // runs.
    test::SFrozenTime time(1000);
    test::SSceneFixture f;
    intrusive_ptr<CTriangleListSelector> world = floorAt(-100);
    CTestNode* node = f.add("body", nullptr, vector3df(0, 5, 0));
    intrusive_ptr<CSceneNodeAnimatorCollisionResponse> a(
        new CSceneNodeAnimatorCollisionResponse(f.Manager.get(), world.get(), node, {1, 1, 1},
                                                {0, -10, 0}, {0, 0, 0}, 0.0005f),
        false);
    // The animator holds a reference to its world; setWorld(nullptr) below has to give it back.
    EXPECT_EQ(2, world->getReferenceCount());
    EXPECT_EQ(ESNAT_COLLISION_RESPONSE, a->getType());
    // The constructor takes gravity per second and keeps it per millisecond: -10 / 1000 = -0.01.
    expectNearPosition({0, -0.01f, 0}, a->getGravity(), 1e-7f);

    // Not moving and not falling: one millisecond's pull. The step finds nothing below: falling.
    a->animateNode(node, 1030);
    expectNearPosition({0, 4.99f, 0}, node->getPosition(), 1e-4f);
    EXPECT_TRUE(a->isFalling());
    // Falling: the pull is gravity x step time x fall time: 30 x 30 = 900, then 30 x 60.
    a->animateNode(node, 1060);
    // The fall began at 1030, so the fall time is 30 and the step is 30: 900 x 0.01 = 9 units.
    expectNearPosition({0, 4.99f - 9.0f, 0}, node->getPosition(), 1e-3f);
    a->animateNode(node, 1090);
    // The step is again 30, but the fall time is now 60: 1800 x 0.01 = 18 units, twice the
    // previous pull.
    expectNearPosition({0, 4.99f - 9.0f - 18.0f, 0}, node->getPosition(), 1e-3f);
    // dt 30 after 300 ms of falling: factor 9000, a pull of 90 that lands on the floor.
    node->setPosition(vector3df(0, -10, 0));
    a->animateNode(node, 1360);
    EXPECT_FALSE(a->isFalling());
    // The centre comes to rest one radius above the floor: -100 + 1 = -99. The tolerance leaves
    // room for the small gap of about 0.0005 kept to the surface.
    EXPECT_NEAR(-99.0f, node->getPosition().Y, 2e-3f);
    // After landing the next fall starts its clock again.
    a->setWorld(nullptr);
    EXPECT_EQ(1, world->getReferenceCount());
    node->setPosition(vector3df(0, 50, 0));
    a->animateNode(node, 1400);
    EXPECT_EQ(vector3df(0, 50, 0), node->getPosition()) << "no world: nothing at all";
}

// What the setters change: a body of radius 1 at 3.0005 over a floor at 0 falls; a larger
// radius, an ellipsoid moved down by its translation or a floor moved up holds it where it is,
// and a stronger pull (per millisecond) takes it further in the first step.
TEST(CollisionResponseAnimator, SettersChangeWhatHoldsTheBodyAndHowItFalls)
{
    struct SCase
    {
        const char* what;
        // Receives the animator under test and the higher floor, which only the world case uses.
        // It runs after construction and before the first step.
        std::function<void(CSceneNodeAnimatorCollisionResponse&, ITriangleSelector*)> set;
        bool falling;
        f32 y;
    };
    // A floor at 2 carries a body of radius 1 at 3, so a start at 3.0005 is already at rest on it.
    intrusive_ptr<CTriangleListSelector> higher = floorAt(2);
    const SCase cases[] = {
        {"as built", [](CSceneNodeAnimatorCollisionResponse&, ITriangleSelector*) {}, true,
         2.9905f},
        {"radius", [](CSceneNodeAnimatorCollisionResponse& a, ITriangleSelector*) {
             a.setEllipsoidRadius({1, 3, 1});
         }, false, 3.0005f},
        {"translation", [](CSceneNodeAnimatorCollisionResponse& a, ITriangleSelector*) {
             a.setEllipsoidTranslation({0, 2, 0});
         }, false, 3.0005f},
        {"world", [](CSceneNodeAnimatorCollisionResponse& a, ITriangleSelector* w) {
             a.setWorld(w);
         }, false, 3.0005f},
        {"gravity", [](CSceneNodeAnimatorCollisionResponse& a, ITriangleSelector*) {
             a.setGravity({0, -0.05f, 0});
         }, true, 2.9505f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::SFrozenTime time(1000);
        test::SSceneFixture f;
        intrusive_ptr<CTriangleListSelector> world = floorAt(0);
        CTestNode* node = f.add("body", nullptr, vector3df(0, 3.0005f, 0));
        // Scene, floor and animator are built anew for each case, so a setter's effect cannot leak
        // into the next one.
        CSceneNodeAnimatorCollisionResponse a(f.Manager.get(), world.get(), node, {1, 1, 1},
                                              {0, -10, 0}, {0, 0, 0}, 0.0005f);
        c.set(a, higher.get());
        a.animateNode(node, 1030);
        EXPECT_EQ(c.falling, a.isFalling());
        // As built, one millisecond's pull of 0.01 gives 2.9905. The gravity setter takes its
        // value per millisecond, so -0.05 is used as it stands and gives 2.9505. Radius 3 touches
        // the floor at 0, and a translation of 2 puts the ellipsoid's centre at 1.0005, so both
        // hold the body.
        EXPECT_NEAR(c.y, node->getPosition().Y, 2e-3f);
    }
}

// The animator remembers one node and its last position. On another node that position would mean
// nothing, so the first step only records the new one.
TEST(CollisionResponseAnimator, FirstStepOnANodeOnlyBindsIt)
{
    test::SFrozenTime time(500);
    test::SSceneFixture f;
    intrusive_ptr<CTriangleListSelector> world = floorAt(0);
    CTestNode* a1 = f.add("a", nullptr, vector3df(0, 1.0005f, 0));
    CTestNode* b1 = f.add("b", nullptr, vector3df(0, 30, 0));
    CSceneNodeAnimatorCollisionResponse a(f.Manager.get(), world.get(), a1, {1, 1, 1},
                                          {0, -10, 0}, {0, 0, 0}, 0.0005f);
    EXPECT_EQ(a1, a.getNode());
    a.animateNode(b1, 600);
    EXPECT_EQ(b1, a.getNode());
    // The body hangs in the air and would fall if this step had been a full one; it is left
    // exactly where it was.
    EXPECT_EQ(vector3df(0, 30, 0), b1->getPosition());
    // A clone starts on the same node.
    intrusive_ptr<ISceneNodeAnimator> clone(a.createClone(), false);
    auto& c = static_cast<CSceneNodeAnimatorCollisionResponse&>(*clone);
    EXPECT_EQ(b1, c.getNode());
    expectNearPosition(a.getGravity(), c.getGravity(), 1e-7f);
    // Walking into nothing on a floor: the node stays on it and moves along.
    a.animateNode(a1, 600);
    a1->setPosition(vector3df(5, 1.0005f, 0));
    // The motion since the recorded position, 5 units along x, is what gets tested against the
    // world. The height 1.0005 is radius 1 plus the small gap, so the floor holds the body.
    a.animateNode(a1, 620);
    expectNearPosition({5, 1.0005f, 0}, a1->getPosition(), 2e-3f);
    EXPECT_FALSE(a.isFalling());
}

// The camera jumps from z = 0 through a wall at z = 5. The ellipsoid of radius 1 is stopped on the
// near side, which gives z = 4.
TEST(CollisionResponseAnimator, CameraTargetFollowsTheCorrection)
{
    test::SFrozenTime time(0);
    test::SSceneFixture f;
    intrusive_ptr<CTriangleListSelector> wall(new CTriangleListSelector(), false);
    wall->addQuad({-100, -100, 5}, {100, -100, 5}, {100, 100, 5}, {-100, 100, 5});
    CCameraSceneNode* cam = new CCameraSceneNode(-1, {0, 0, 0}, {0, 0, 100}, false);
    f.Manager->getRootSceneNode()->addChild(cam);
    // The scene tree now holds the camera, so the creator's reference is given back. The raw
    // pointer stays valid as long as the fixture keeps the tree.
    cam->drop();
    CSceneNodeAnimatorCollisionResponse a(f.Manager.get(), wall.get(), cam, {1, 1, 1}, {0, 0, 0},
                                          {0, 0, 0}, 0.0005f);
    cam->setPosition(vector3df(0, 0, 10));
    cam->setTarget(vector3df(0, 0, 110));
    a.animateNode(cam, 10);
    EXPECT_NEAR(4.0f, cam->getPosition().Z, 2e-3f);
    // The correction is 4 - 10 = -6 and the target gets the same, 110 - 6 = 104. The camera
    // therefore keeps looking the same way.
    expectNearPosition(cam->getPosition() + vector3df(0, 0, 100), cam->getTarget(), 2e-3f);
    a.setAnimateCameraTarget(false);
    cam->setPosition(vector3df(0, 0, 10));
    cam->setTarget(vector3df(0, 0, 110));
    a.animateNode(cam, 20);
    // With the option off only the position is corrected, and the target stays exactly where the
    // test put it.
    EXPECT_EQ(vector3df(0, 0, 110), cam->getTarget());
}

TEST(CollisionResponseAnimator, AttributesRoundTrip)
{
    test::SSceneFixture f;
    CSceneNodeAnimatorCollisionResponse a(f.Manager.get(), nullptr, nullptr, {1, 2, 3},
                                          {0, -100, 0}, {0, 0.5f, 0}, 0.0005f);
    a.setAnimateCameraTarget(false);
    intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(nullptr), false);
    a.serializeAttributes(attributes.get(), nullptr);
    ASSERT_EQ(4u, attributes->getAttributeCount());
    EXPECT_STREQ("Radius", attributes->getAttributeName(0));
    EXPECT_STREQ("AnimateCameraTarget", attributes->getAttributeName(3));
    // Built with values that differ from the saved ones, so each comparison below can succeed only
    // if that attribute was read.
    CSceneNodeAnimatorCollisionResponse b(f.Manager.get(), nullptr, nullptr, {9, 9, 9}, {0, 0, 0},
                                          {0, 0, 0}, 0.0005f);
    b.deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(vector3df(1, 2, 3), b.getEllipsoidRadius());
    // -100 per second is -0.1 per millisecond. Converting at only one end of the round trip would
    // leave the value wrong by a factor of 1000.
    expectNearPosition({0, -0.1f, 0}, b.getGravity(), 1e-7f);
    EXPECT_EQ(vector3df(0, 0.5f, 0), b.getEllipsoidTranslation());
    EXPECT_FALSE(b.getAnimateCameraTarget());
    // The sliding speed is not an attribute: it stays as built or as set.
    EXPECT_EQ(0.0005f, b.getSlidingSpeed());
    b.setSlidingSpeed(0.25f);
    EXPECT_EQ(0.25f, b.getSlidingSpeed());
}

namespace {

// A node whose first material has one texture parameter.
class CMaterialNode : public CTestNode
{
public:
    intrusive_ptr<video::CMaterial> getMaterial(unsigned int i) const override
    {
        return i == 0 ? Material : nullptr;
    }
    u32 getMaterialCount() const override { return Material ? 1 : 0; }
    intrusive_ptr<video::CMaterial> Material;
};

// Registers a renderer whose shader has a single texture parameter, then gives the node a material
// made from it. The begin and end calls have to nest as written, and the id returned by the last
// one is needed to fetch the renderer.
struct STextureFixture
{
    STextureFixture()
        : Driver(new test::CRecordingDriver(), false),
          Textures{test::MakePlainTexture("t0", 4, 4), test::MakePlainTexture("t1", 4, 4),
                   test::MakePlainTexture("t2", 4, 4)}
    {
        video::CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
        intrusive_ptr<video::IShader> shader =
            test::addShader(Driver.get(), "texture animator test",
                            {{"tex", video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D, 1, 0}});
        video::detail::renderpass::SRenderState state;
        video::detail::material::SRenderState materialState;
        m.beginMaterialRenderer("texture animator test", true);
        m.beginTechnique("main", true);
        m.addRenderPass(intrusive_ptr<const video::IShader>(shader), state, materialState);
        m.endTechnique(true, 0);
        const u16 id = m.endMaterialRenderer();
        Node.Material = video::CMaterial::allocate(m.get(id), "textured", 0);
        // Looked up by type, as the first texture parameter, rather than by the name "tex".
        Parameter = m.get(id)->getParameterID(video::ESPT_TEXTURE, 0);
    }
    // The local reference is gone on return, so the pointer stays valid only because Textures and
    // the material still hold the texture. It is meant for comparing.
    video::ITexture* shown() const
    {
        intrusive_ptr<video::ITexture> t;
        Node.Material->getParameter(Parameter, 0, t);
        return t.get();
    }

    // Declared first and so destroyed last: the textures and the node's material go before the
    // driver.
    intrusive_ptr<test::CRecordingDriver> Driver;
    std::vector<intrusive_ptr<video::ITexture>> Textures;
    CMaterialNode Node;
    // 0xFFFF stands for not found. FramesOverTime asserts against it before relying on the id.
    u16 Parameter = 0xFFFF;
};

} // namespace

// The frame is (time - 1000) / 250 in whole numbers. Looping takes the remainder by the three
// textures, while the other animator stays on the last texture from the end time on.
TEST(TextureAnimator, FramesOverTime)
{
    STextureFixture f;
    ASSERT_NE(0xFFFF, f.Parameter);
    struct Row
    {
        u32 time;
        int loop;    // texture index with loop
        int once;    // without
    } rows[] = {
        {1000, 0, 0}, {1249, 0, 0}, {1250, 1, 1}, {1500, 2, 2},
        {1749, 2, 2}, {1750, 0, 2}, {2000, 1, 2}, {99999, 2, 2}, // 395 frames in
    };
    CSceneNodeAnimatorTexture loop(f.Textures, 250, true, 1000);
    CSceneNodeAnimatorTexture once(f.Textures, 250, false, 1000);
    EXPECT_EQ(ESNAT_TEXTURE, loop.getType());
    // 1000 + 3 x 250: the last texture also gets its full 250 ms before the end.
    EXPECT_EQ(1750u, once.getEndTime());
    // The fixture's own reference is subtracted; the two left belong to the two animators.
    EXPECT_EQ(2, f.Textures[0]->getReferenceCount() - 1) << "each animator holds each texture";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.time);
        // At 99999, 98999 / 250 is 395 and 395 % 3 = 2. Both animators write to the same node, so
        // the shown texture has to be read right after each of them.
        loop.animateNode(&f.Node, r.time);
        EXPECT_EQ(f.Textures[size_t(r.loop)].get(), f.shown());
        once.animateNode(&f.Node, r.time);
        EXPECT_EQ(f.Textures[size_t(r.once)].get(), f.shown());
    }
}

TEST(TextureAnimator, EdgeCasesLeaveTheMaterialAlone)
{
    STextureFixture f;
    // Set to the third texture so that a write of the first one by the empty animator would be
    // noticed.
    f.Node.Material->setParameter(f.Parameter, 0, f.Textures[2]);
    CSceneNodeAnimatorTexture empty({}, 250, true, 0);
    empty.animateNode(&f.Node, 100);
    EXPECT_EQ(f.Textures[2].get(), f.shown());
    // A time per frame of 0 (as a scene file may give) shows the first texture.
    CSceneNodeAnimatorTexture still(f.Textures, 0, true, 0);
    // A frame time of 0 cannot be used as a divisor, so it has to be handled before the frame is
    // computed.
    still.animateNode(&f.Node, 12345);
    EXPECT_EQ(f.Textures[0].get(), f.shown());
    // A node without material, and a material without texture parameter.
    CTestNode bare;
    still.animateNode(&bare, 0);
    test::SMaterials plain(f.Driver.get());
    CMaterialNode untextured;
    untextured.Material = plain.solid();
    still.animateNode(&untextured, 0);
}

TEST(TextureAnimator, AttributesAndClone)
{
    STextureFixture f;
    CSceneNodeAnimatorTexture a(f.Textures, 250, false, 1000);
    intrusive_ptr<io::CAttributes> out(new io::CAttributes(f.Driver.get()), false);
    a.serializeAttributes(out.get(), nullptr);
    // Time per frame and loop flag, then the three textures, numbered from 1 by a single byte as
    // with the spline points.
    ASSERT_EQ(5u, out->getAttributeCount());
    EXPECT_STREQ("TimePerFrame", out->getAttributeName(0));
    EXPECT_STREQ("Loop", out->getAttributeName(1));
    EXPECT_EQ(std::string("Texture") + char(1), out->getAttributeName(2));
    EXPECT_EQ(std::string("Texture") + char(3), out->getAttributeName(4));
    // Editors get one empty entry more.
    io::SAttributeReadWriteOptions editor;
    editor.Flags = 2;
    intrusive_ptr<io::CAttributes> edited(new io::CAttributes(f.Driver.get()), false);
    a.serializeAttributes(edited.get(), &editor);
    EXPECT_EQ(6u, edited->getAttributeCount());

    // Reading replaces the list and stops at the first gap; the end time follows the count.
    intrusive_ptr<io::CAttributes> in(new io::CAttributes(f.Driver.get()), false);
    in->addInt("TimePerFrame", 100, false);
    in->addBool("Loop", true, false);
    in->addTexture((std::string("Texture") + char(1)).c_str(), f.Textures[2], false);
    in->addTexture((std::string("Texture") + char(2)).c_str(), f.Textures[1], false);
    in->addTexture((std::string("Texture") + char(4)).c_str(), f.Textures[0], false);
    a.deserializeAttributes(in.get(), nullptr);
    // Numbers 1 and 2 are present and 3 is missing, so the texture under number 4 is not read. The
    // three textures from the constructor are gone.
    ASSERT_EQ(2u, a.getTextures().size());
    // The order follows the numbers in the names, not the order in the fixture: the third texture
    // was stored under number 1.
    EXPECT_EQ(f.Textures[2], a.getTextures()[0]);
    EXPECT_TRUE(a.getLoop());
    // The start time of 1000 is kept and the end is computed anew from two textures of 100 ms. An
    // end left at 1750 would not match the new list.
    EXPECT_EQ(1000u + 200u, a.getEndTime());

    intrusive_ptr<ISceneNodeAnimator> clone(a.createClone(), false);
    auto& c = static_cast<CSceneNodeAnimatorTexture&>(*clone);
    // Compares pointers, so the clone shares the textures instead of copying them.
    EXPECT_EQ(a.getTextures(), c.getTextures());
    EXPECT_EQ(100u, c.getTimePerFrame());
    EXPECT_EQ(1000u, c.getStartTime());
}
