#include "SceneTestSupport.h"

#include "engine/gui/ICursorControl.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneNodeAnimatorCameraFPS.h"
#include "engine/scene/CSceneNodeAnimatorCameraOrbit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vantry;
using namespace vantry::scene;
using core::vector3df;

namespace {

void expectNearCamera(const vector3df& expected, const vector3df& actual, f32 tolerance)
{
    EXPECT_NEAR(expected.X, actual.X, tolerance);
    EXPECT_NEAR(expected.Y, actual.Y, tolerance);
    EXPECT_NEAR(expected.Z, actual.Z, tolerance);
}

// A pointer whose relative position the test sets; setPosition moves it there too.
class CFakeCursor : public gui::ICursorControl
{
public:
    void setVisible(bool) override {}
    bool isVisible() const override { return true; }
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

    core::position2d<float> Relative{0.5f, 0.5f};
    int Recentred = 0;
};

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
    const vector3df d = c.getTarget() - c.getPosition();
    return std::atan2(d.X, d.Z) * core::RADTODEG;
}

f32 pitchOf(const CCameraSceneNode& c)
{
    const vector3df d = c.getTarget() - c.getPosition();
    return std::atan2(-d.Y, std::sqrt(d.X * d.X + d.Z * d.Z)) * core::RADTODEG;
}

} // namespace

TEST(CameraFPSAnimator, KeysMoveBySpeedTimesElapsedTime)
{
    intrusive_ptr<CCameraSceneNode> cam = camera({0, 0, 0}, {0, 0, 100});
    CSceneNodeAnimatorCameraFPS a(nullptr, 100, 500, 0, nullptr, 0, false);
    EXPECT_EQ(ESNAT_CAMERA_FPS, a.getType());
    EXPECT_TRUE(a.isEventReceiverEnabled());
    EXPECT_FLOAT_EQ(0.5f, a.getMoveSpeed());
    // The pointer at the centre pixel does not turn the view.
    EXPECT_TRUE(a.onEvent(mouse(EMIE_MOUSE_MOVED, 320, 240)));
    step(a, *cam, 1000);
    expectNearCamera({0, 0, 0}, cam->getPosition(), 1e-5f);
    expectNearCamera({0, 0, 100}, cam->getTarget(), 1e-3f);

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
        EXPECT_TRUE(a.onEvent(key(r.key, false)));
        expectNearCamera(before + r.move, cam->getPosition(), 1e-3f);
        expectNearCamera(cam->getPosition() + vector3df(0, 0, 100), cam->getTarget(), 1e-2f);
    }
    EXPECT_FALSE(a.onEvent(key('X', true))) << "unmapped keys go on to the next animator";
    EXPECT_FALSE(a.onEvent(mouse(EMIE_LMOUSE_PRESSED_DOWN)));
    // setMoveSpeed takes units per millisecond as they are.
    a.setMoveSpeed(0.25f);
    a.onEvent(key(0x26, true));
    const vector3df before = cam->getPosition();
    step(a, *cam, now + 40);
    expectNearCamera(before + vector3df(0, 0, 10), cam->getPosition(), 1e-3f);
}

TEST(CameraFPSAnimator, PointerTurnsAndPitchStopsShortOfVertical)
{
    intrusive_ptr<CCameraSceneNode> cam = camera({0, 0, 0}, {0, 0, 100});
    CSceneNodeAnimatorCameraFPS a(nullptr, 100, 500, 0, nullptr, 0, false);
    a.onEvent(mouse(EMIE_MOUSE_MOVED, 320, 240));
    step(a, *cam, 0);
    // Without a cursor control, a pointer at the right edge keeps turning: -0.5 x 100 a frame.
    a.onEvent(mouse(EMIE_MOUSE_MOVED, 640, 240));
    step(a, *cam, 10);
    EXPECT_NEAR(-50.0f, yawOf(*cam), 1e-2f);
    step(a, *cam, 20);
    EXPECT_NEAR(-100.0f, yawOf(*cam), 1e-2f);

    // Pointer below the centre turns down 20 degrees a frame and stops at 88; above it turns
    // up and stops at 272 (-88).
    a.onEvent(mouse(EMIE_MOUSE_MOVED, 320, 336));
    for (u32 t = 30; t < 100; t += 10)
        step(a, *cam, t);
    EXPECT_NEAR(88.0f, pitchOf(*cam), 1e-2f);
    a.onEvent(mouse(EMIE_MOUSE_MOVED, 320, 144));
    for (u32 t = 100; t < 200; t += 10)
        step(a, *cam, t);
    EXPECT_NEAR(-88.0f, pitchOf(*cam), 1e-2f);
}

TEST(CameraFPSAnimator, CursorControlIsRecentredAfterEachTurn)
{
    intrusive_ptr<CFakeCursor> cursor(new CFakeCursor(), false);
    intrusive_ptr<CCameraSceneNode> cam = camera({0, 0, 0}, {0, 0, 100});
    {
        CSceneNodeAnimatorCameraFPS a(cursor.get(), 100, 500, 0, nullptr, 0, false);
        EXPECT_EQ(2, cursor->getReferenceCount());
        cursor->Relative = core::position2d<float>(0.3f, 0.5f);
        step(a, *cam, 0); // takes the pointer where it is as the centre
        EXPECT_NEAR(0.0f, yawOf(*cam), 1e-3f);
        cursor->Relative = core::position2d<float>(0.4f, 0.5f);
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

TEST(CameraFPSAnimator, HorizontalMovementKeepsTheHeight)
{
    intrusive_ptr<CCameraSceneNode> cam = camera({0, 10, 0}, {0, 10 - 100, 100}); // 45 down
    CSceneNodeAnimatorCameraFPS a(nullptr, 100, 1000, 0, nullptr, 0, true);
    a.onEvent(mouse(EMIE_MOUSE_MOVED, 320, 240));
    step(a, *cam, 0);
    a.onEvent(key(0x26, true));
    step(a, *cam, 10);
    expectNearCamera({0, 10, 10}, cam->getPosition(), 1e-3f);
    a.setVerticalMovement(true);
    step(a, *cam, 20);
    expectNearCamera({0, 10 - 7.0710678f, 10 + 7.0710678f}, cam->getPosition(), 1e-2f);
}

TEST(CameraFPSAnimator, KeyMapIsCopiedAndFiltered)
{
    std::unique_ptr<SKeyMap[]> map(new SKeyMap[3]);
    map[0] = {1, 'S'};
    map[1] = {5, 'Q'}; // no such action
    map[2] = {0, 'W'};
    CSceneNodeAnimatorCameraFPS a(nullptr, 100, 500, 0, map.get(), 3, false);
    ASSERT_EQ(2u, a.getKeyMap().size());
    EXPECT_EQ(u32('S'), a.getKeyMap()[0].KeyCode);
    EXPECT_EQ(0, a.getKeyMap()[1].Action);
    // The caller's array is gone before the clone is made.
    map.reset();
    intrusive_ptr<ISceneNodeAnimator> clone(a.createClone(), false);
    const auto& copy = static_cast<CSceneNodeAnimatorCameraFPS&>(*clone);
    ASSERT_EQ(2u, copy.getKeyMap().size());
    EXPECT_EQ(u32('W'), copy.getKeyMap()[1].KeyCode);
    EXPECT_FLOAT_EQ(0.5f, copy.getMoveSpeed());
    EXPECT_FALSE(a.onEvent(key(0x26, true))) << "the default keys are not mapped";
    EXPECT_TRUE(a.onEvent(key('W', true)));
    EXPECT_TRUE(a.isKeyDown(0));
    a.allKeysUp();
    EXPECT_FALSE(a.isKeyDown(0));
}

TEST(CameraFPSAnimator, OnlyPlainCamerasMove)
{
    test::CTestCamera other; // a camera of another type code
    CSceneNodeAnimatorCameraFPS a(nullptr, 100, 500, 0, nullptr, 0, false);
    a.onEvent(key(0x26, true));
    a.animateNode(&other, 0);
    a.animateNode(&other, 100);
    EXPECT_EQ(vector3df(0, 0, 0), other.getPosition());
    EXPECT_EQ(vector3df(0, 0, 1), other.Target);
}

TEST(CameraOrbitAnimator, FirstStepAndTurning)
{
    intrusive_ptr<CFakeCursor> cursor(new CFakeCursor(), false);
    intrusive_ptr<CCameraSceneNode> cam = camera({5, 5, 5}, {0, 0, 0});
    CSceneNodeAnimatorCameraOrbit a(cursor.get(), -1500, 200, 1500);
    EXPECT_EQ(ESNAT_CAMERA_ORBIT, a.getType());
    a.animateNode(cam.get(), 0);
    expectNearCamera({70, 0, 0}, cam->getPosition(), 1e-4f);
    expectNearCamera({0, 1, 0}, cam->getUpVector(), 1e-5f);

    // Turn: a tenth of the screen to the right changes rotation x by +150 degrees.
    EXPECT_TRUE(a.onEvent(mouse(EMIE_LMOUSE_PRESSED_DOWN)));
    EXPECT_TRUE(a.isMouseKeyDown(0));
    a.animateNode(cam.get(), 1); // the drag starts here
    cursor->Relative = core::position2d<float>(0.6f, 0.5f);
    a.onEvent(mouse(EMIE_MOUSE_MOVED));
    a.animateNode(cam.get(), 2);
    const f32 rx = 150.0f * core::DEGTORAD;
    expectNearCamera({70 * std::cos(rx), 0, 70 * std::sin(rx)}, cam->getPosition(), 1e-2f);
    EXPECT_FLOAT_EQ(0.0f, a.getRotationX()) << "not committed while held";
    a.onEvent(mouse(EMIE_LMOUSE_LEFT_UP));
    a.animateNode(cam.get(), 3);
    EXPECT_NEAR(150.0f, a.getRotationX(), 1e-3f);
    expectNearCamera({70 * std::cos(rx), 0, 70 * std::sin(rx)}, cam->getPosition(), 1e-2f);
    // A release without motion commits nothing new.
    a.onEvent(mouse(EMIE_LMOUSE_PRESSED_DOWN));
    a.animateNode(cam.get(), 4);
    a.onEvent(mouse(EMIE_LMOUSE_LEFT_UP));
    a.animateNode(cam.get(), 5);
    EXPECT_NEAR(150.0f, a.getRotationX(), 1e-3f);
    // Read back from the placed camera: the same angles and distance.
    a.updateAnimationState();
    EXPECT_NEAR(150.0f, a.getRotationX(), 1e-2f);
    EXPECT_NEAR(70.0f, a.getCurrentZoom(), 1e-3f);
}

TEST(CameraOrbitAnimator, ZoomIsClampedAndCommittedOnRelease)
{
    intrusive_ptr<CFakeCursor> cursor(new CFakeCursor(), false);
    intrusive_ptr<CCameraSceneNode> cam = camera({0, 0, 0}, {0, 0, 0});
    CSceneNodeAnimatorCameraOrbit a(cursor.get(), -1500, 200, 1500);
    a.animateNode(cam.get(), 0);
    auto drag = [&](s32 press, s32 release, f32 fromX, f32 toX, f32* shownWhileHeld) {
        cursor->Relative = core::position2d<float>(fromX, 0.5f);
        a.onEvent(mouse(EMIE_MOUSE_MOVED));
        a.onEvent(mouse(press));
        a.animateNode(cam.get(), 1);
        cursor->Relative = core::position2d<float>(toX, 0.5f);
        a.onEvent(mouse(EMIE_MOUSE_MOVED));
        a.animateNode(cam.get(), 2);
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
    EXPECT_NEAR(0.1f, shown, 1e-5f);
    EXPECT_NEAR(90.0f, a.getCurrentZoom(), 1e-3f);
    // A total of 0.05 is kept on release although it shows 0.1 while held.
    drag(EMIE_MMOUSE_PRESSED_DOWN, EMIE_MMOUSE_LEFT_UP, 0.5f, 0.5f + 89.95f / 200.0f, &shown);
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
    expectNearCamera({80, 0, 0}, cam2->getPosition(), 1e-3f);
    expectNearCamera({0, 0, 0}, cam2->getTarget(), 1e-5f);
}

TEST(CameraOrbitAnimator, PanMovesTheTargetInTheViewPlane)
{
    intrusive_ptr<CFakeCursor> cursor(new CFakeCursor(), false);
    intrusive_ptr<CCameraSceneNode> cam = camera({0, 0, 0}, {0, 0, 0});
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
    expectNearCamera({0, 0, -10}, cam->getTarget(), 1e-3f);
    expectNearCamera({70, 0, -10}, cam->getPosition(), 1e-3f);
    a.onEvent(mouse(EMIE_RMOUSE_LEFT_UP));
    a.animateNode(cam.get(), 3);
    cursor->Relative = core::position2d<float>(0.5f, 0.5f);
    a.onEvent(mouse(EMIE_MOUSE_MOVED));
    a.animateNode(cam.get(), 4);
    expectNearCamera({0, 0, -10}, cam->getTarget(), 1e-3f); // committed on release
}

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
    EXPECT_NEAR(80.0f, orbit.getCurrentZoom(), 1e-3f) << "a tenth of the screen: half of 20";
}
