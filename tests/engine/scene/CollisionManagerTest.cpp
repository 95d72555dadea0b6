#include "SceneTestSupport.h"

#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneCollisionManager.h"
#include "engine/video/IRenderTarget.h"
#include "tests/support/TriangleListSelector.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantry;
using namespace vantry::scene;
using core::vector3df;
using test::CTestNode;
using test::CTriangleListSelector;

namespace {

void expectNearCollision(const vector3df& expected, const vector3df& actual, f32 tolerance)
{
    EXPECT_NEAR(expected.X, actual.X, tolerance);
    EXPECT_NEAR(expected.Y, actual.Y, tolerance);
    EXPECT_NEAR(expected.Z, actual.Z, tolerance);
}

struct SCollisionFixture : test::SSceneFixture
{
    SCollisionFixture()
        : Collision(static_cast<CSceneCollisionManager*>(Manager->getSceneCollisionManager())),
          World(new CTriangleListSelector(), false)
    {
        Driver->pushRenderTarget(intrusive_ptr<video::IRenderTarget>(
            new video::CNullDriver::CFramebuffer(Driver.get(), core::dimension2d<int>(400, 300)),
            false));
        setViewport(core::rect<int>(0, 0, 200, 100));
    }
    ~SCollisionFixture() { Driver->popRenderTarget(); }
    void setViewport(const core::rect<int>& r) { Driver->getCurrentRenderTarget()->setViewport(r); }
    // A real camera at position looking at target, 90 degrees high, aspect 2, far 3000.
    CCameraSceneNode* addRealCamera(const vector3df& position, const vector3df& target)
    {
        CCameraSceneNode* camera = new CCameraSceneNode(-1, position, target, false);
        Manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        camera->setFOV(1.5707964f);
        camera->setAspectRatio(2.0f);
        camera->updateAbsolutePosition(false);
        camera->recalculateMatrices();
        Manager->setActiveCamera(camera);
        return camera;
    }
    // A floor at height y, its faces turned up, spanning -half..half in x and z.
    void addFloor(f32 y, f32 half = 100)
    {
        World->addQuad({-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half});
    }

    CSceneCollisionManager* Collision;
    intrusive_ptr<CTriangleListSelector> World;
};

// A projection of w = z, x and y unscaled (a 90-degree view with aspect 1), typed as numbers.
core::CMatrix4<f32> plainProjection()
{
    core::CMatrix4<f32> m;
    m.makeIdentity();
    f32* p = m.pointer();
    p[10] = 1.0f;
    p[11] = 1.0f;
    p[14] = -1.0f;
    p[15] = 0.0f;
    return m;
}

} // namespace

TEST(SceneCollisionManager, ManagerOwnsOneQueryObject)
{
    test::SSceneFixture f;
    ASSERT_NE(nullptr, f.Manager->getSceneCollisionManager());
    // Held by the manager alone; the driver carries one more reference while it lives.
    EXPECT_EQ(1, f.Manager->getSceneCollisionManager()->getReferenceCount());
}

TEST(SceneCollisionManager, ScreenCoordinatesOfWorldPoints)
{
    SCollisionFixture f;
    EXPECT_EQ(core::position2d<s32>(-1000, -1000),
              f.Collision->getScreenCoordinatesFrom3DPosition(vector3df(0, 0, 10), nullptr));
    test::CTestCamera* camera = f.addCamera();
    camera->Projection = plainProjection();
    struct Row
    {
        const char* what;
        vector3df point;
        core::position2d<s32> pixel;
    } rows[] = {
        {"on the axis: the centre", {0, 0, 10}, {100, 50}},
        {"half way right and a quarter up", {5, 2.5f, 10}, {150, 37}},
        {"left edge and bottom edge", {-10, -10, 10}, {0, 100}},
        {"behind the camera", {0, 0, -5}, {-10000, -10000}},
        // w = 0: the coordinates are taken as they are, without division.
        {"on the camera plane", {0.5f, 0.25f, 0}, {150, 37}},
        // Just in front of the camera plane the division sends the point billions of pixels
        // out: the offsets from the centre saturate at 10^9 pixels instead of overflowing.
        {"just in front of the camera, right and low", {1, -1, 1e-8f}, {1000000100, 1000000050}},
        {"just in front of the camera, left and high", {-1, 1, 1e-8f}, {-999999900, -999999950}},
        {"far out but representable", {1, 0, 1e-6f}, {100000100, 50}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.pixel, f.Collision->getScreenCoordinatesFrom3DPosition(r.point, nullptr));
    }
    // The viewport's corner is not added: only the half sizes count.
    f.setViewport(core::rect<int>(40, 30, 240, 130));
    EXPECT_EQ(core::position2d<s32>(150, 37),
              f.Collision->getScreenCoordinatesFrom3DPosition(vector3df(5, 2.5f, 10), nullptr));
    // An explicit camera wins over the active one.
    test::CTestCamera other;
    other.Projection = plainProjection();
    other.View.setTranslation(vector3df(-5, 0, 0));
    EXPECT_EQ(core::position2d<s32>(100, 50),
              f.Collision->getScreenCoordinatesFrom3DPosition(vector3df(5, 0, 10), &other));
}

TEST(SceneCollisionManager, PickRayRunsFromTheCameraToTheFarPlane)
{
    SCollisionFixture f;
    EXPECT_EQ(core::line3df(0, 0, 0, 0, 0, 0),
              f.Collision->getRayFromScreenCoordinates(core::position2d<s32>(10, 10), nullptr));
    f.addRealCamera(vector3df(0, 0, 0), vector3df(0, 0, 100));
    // 90 degrees high with aspect 2: the far plane at 3000 spans x +-6000 and y +-3000. The
    // camera's x axis is z x up, so the screen's left edge lies towards +x.
    struct Row
    {
        core::position2d<s32> pixel;
        vector3df end;
    } rows[] = {
        {{100, 50}, {0, 0, 3000}},
        {{0, 0}, {6000, 3000, 3000}},
        {{200, 100}, {-6000, -3000, 3000}},
        {{150, 25}, {-3000, 1500, 3000}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.pixel.X) + "," + std::to_string(r.pixel.Y));
        const core::line3df ray = f.Collision->getRayFromScreenCoordinates(r.pixel, nullptr);
        expectNearCollision(vector3df(0, 0, 0), ray.start, 1e-4f);
        expectNearCollision(r.end, ray.end, 1.0f);
    }
    // The ray back through the projection lands on the pixel it came from.
    const core::line3df ray =
        f.Collision->getRayFromScreenCoordinates(core::position2d<s32>(37, 81), nullptr);
    EXPECT_EQ(core::position2d<s32>(37, 81),
              f.Collision->getScreenCoordinatesFrom3DPosition(ray.getMiddle(), nullptr));
}

TEST(SceneCollisionManager, PickingByBoundingBox)
{
    SCollisionFixture f;
    const core::line3df ray(0, 0, 0, 0, 0, 100);
    ISceneNode* root = f.Manager->getRootSceneNode();
    auto pick = [&](s32 mask = 0, bool noDebug = false) {
        return f.Collision->getSceneNodeFromRayBB(ray, mask, noDebug, nullptr);
    };
    EXPECT_EQ(nullptr, pick());

    CTestNode* far = f.add("far", nullptr, vector3df(0, 0, 20));
    CTestNode* near = f.add("near", nullptr, vector3df(0, 0, 10));
    CTestNode* aside = f.add("aside", nullptr, vector3df(5, 0, 5));
    (void)aside;
    EXPECT_EQ(near, pick()) << "the nearer box wins; a box off the ray is never a candidate";
    CTestNode* twin = f.add("twin", nullptr, vector3df(0, 0, 10));
    EXPECT_EQ(near, pick()) << "equal distances keep the first in the child list";
    twin->remove();

    // An id mask admits nodes sharing a bit; the others are still descended into.
    near->setID(1);
    far->setID(2);
    EXPECT_EQ(far, pick(2));
    CTestNode* inside = f.add("inside", near, vector3df(0, 0, -5)); // world z = 5
    inside->updateAbsolutePosition(false);
    inside->setID(2);
    EXPECT_EQ(inside, pick(2)) << "a parent failing the mask still has its children tested";
    near->setIsDebugObject(true);
    EXPECT_EQ(inside, pick(0, true)) << "a debug parent still has its children tested";
    near->setIsDebugObject(false);

    // An invisible parent hides its subtree.
    near->setVisible(false);
    EXPECT_EQ(far, pick());
    near->setVisible(true);

    // A node scaled to nothing cannot be inverted: it and its subtree are skipped.
    near->setScale(vector3df(0, 0, 0));
    near->updateAbsolutePosition(true);
    EXPECT_EQ(far, pick());
    EXPECT_EQ(nullptr, f.Collision->getSceneNodeFromRayBB(ray, 0, false, far))
        << "the given root itself is never a candidate";
    (void)root;
}

TEST(SceneCollisionManager, PickingFromScreenAndCamera)
{
    SCollisionFixture f;
    EXPECT_EQ(nullptr, f.Collision->getSceneNodeFromScreenCoordinatesBB(
                           core::position2d<s32>(100, 50), 0, false))
        << "no active camera: the ray is the zero segment";
    EXPECT_EQ(nullptr, f.Collision->getSceneNodeFromCameraBB(nullptr, 0, false));
    CCameraSceneNode* camera = f.addRealCamera(vector3df(0, 0, 0), vector3df(0, 0, 100));
    CTestNode* ahead = f.add("ahead", nullptr, vector3df(0, 0, 50));
    CTestNode* right = f.add("right", nullptr, vector3df(-60, 0, 50));
    EXPECT_EQ(ahead, f.Collision->getSceneNodeFromScreenCoordinatesBB(
                         core::position2d<s32>(100, 50), 0, false));
    EXPECT_EQ(ahead, f.Collision->getSceneNodeFromCameraBB(camera, 0, false));
    // A pixel right of the centre looks at x = -60 at depth 50: 60 / (2 * 50) of the half width.
    EXPECT_EQ(right, f.Collision->getSceneNodeFromScreenCoordinatesBB(
                         core::position2d<s32>(160, 50), 0, false));
}

TEST(SceneCollisionManager, SegmentAgainstTriangles)
{
    SCollisionFixture f;
    vector3df point(7, 7, 7);
    core::triangle3df triangle;
    EXPECT_FALSE(f.Collision->getCollisionPoint(core::line3df(0, 0, 0, 0, 0, 20), nullptr, point,
                                                triangle));
    // A wall at z = 10 and a smaller one at z = 5, listed second.
    f.World->add({-10, -10, 10}, {10, -10, 10}, {0, 10, 10});
    struct Row
    {
        const char* what;
        core::line3df segment;
        bool hit;
        vector3df point;
    } rows[] = {
        {"through the wall", {0, 0, 0, 0, 0, 20}, true, {0, 0, 10}},
        {"backwards through the wall", {0, 0, 20, 0, 0, 0}, true, {0, 0, 10}},
        {"ends before the wall", {0, 0, 0, 0, 0, 5}, false, {}},
        {"starts beyond the wall", {0, 0, 11, 0, 0, 20}, false, {}},
        {"ends exactly on the wall", {0, 0, 0, 0, 0, 10}, false, {}},
        {"parallel to the wall", {-5, 0, 10, 5, 0, 10}, false, {}},
        {"zero length", {0, 0, 10, 0, 0, 10}, false, {}},
        {"on the bottom edge", {0, -10, 0, 0, -10, 20}, true, {0, -10, 10}},
        {"beside the triangle", {9, 9, 0, 9, 9, 20}, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        point.set(7, 7, 7);
        EXPECT_EQ(r.hit, f.Collision->getCollisionPoint(r.segment, f.World.get(), point, triangle));
        if (r.hit)
            expectNearCollision(r.point, point, 1e-4f);
        else
            EXPECT_EQ(vector3df(7, 7, 7), point) << "outputs untouched without a hit";
    }
    f.World->add({-1, -1, 5}, {1, -1, 5}, {0, 1, 5});
    ASSERT_TRUE(f.Collision->getCollisionPoint(core::line3df(0, 0, 0, 0, 0, 20), f.World.get(),
                                               point, triangle));
    expectNearCollision(vector3df(0, 0, 5), point, 1e-4f);
    EXPECT_EQ(f.World->Triangles[1], triangle) << "the nearest hit, though listed later";
}

TEST(SceneCollisionManager, LowestRoot)
{
    struct Row
    {
        f32 a, b, c, bound;
        bool found;
        f32 root;
    } rows[] = {
        {1, -3, 2, 10, true, 1},    // roots 1 and 2: the smaller
        {1, -3, 2, 1.5f, true, 1},
        {1, -3, 2, 1, false, 0},    // both at or beyond the bound (strict)
        {1, 1, -2, 10, true, 1},    // roots -2 and 1: the positive one
        {1, -1, -2, 1.5f, false, 0}, // roots -1 and 2
        {1, 0, 1, 10, false, 0},    // no real root
        {0, 1, 1, 10, false, 0},    // not quadratic
        {1, 2, 1, 10, false, 0},    // double root at -1
    };
    for (const Row& r : rows) {
        f32 root = -99;
        EXPECT_EQ(r.found, CSceneCollisionManager::getLowestRoot(r.a, r.b, r.c, r.bound, root));
        if (r.found) {
            EXPECT_FLOAT_EQ(r.root, root);
        }
    }
}

TEST(SceneCollisionManager, SlideAgainstFloorWallsAndRamp)
{
    SCollisionFixture f;
    const vector3df unit(1, 1, 1);
    const vector3df noGravity(0, 0, 0);
    const f32 gap = 0.0005f;
    core::triangle3df triangle;
    const core::triangle3df untouched({9, 9, 9}, {9, 9, 9}, {9, 9, 9});
    bool falling = true;

    // No selector, or a zero radius: the start comes back and nothing else is written.
    triangle = untouched;
    EXPECT_EQ(vector3df(1, 2, 3),
              f.Collision->getCollisionResultPosition(nullptr, {1, 2, 3}, unit, {0, -5, 0},
                                                      triangle, falling, gap, {0, -1, 0}));
    EXPECT_EQ(vector3df(1, 2, 3),
              f.Collision->getCollisionResultPosition(f.World.get(), {1, 2, 3}, {1, 0, 1},
                                                      {0, -5, 0}, triangle, falling, gap,
                                                      {0, -1, 0}));
    EXPECT_TRUE(falling);
    EXPECT_EQ(untouched, triangle);

    f.addFloor(0);
    // A wall at z = 5 facing the origin, and a ramp rising 1 in 1 beyond x = 10.
    f.World->addQuad({-100, -100, 5}, {100, -100, 5}, {100, 100, 5}, {-100, 100, 5});
    f.World->addQuad({10, 0, -100}, {30, 20, -100}, {30, 20, 4}, {10, 0, 4});

    struct Row
    {
        const char* what;
        vector3df position;
        vector3df radius;
        vector3df velocity;
        vector3df gravity;
        vector3df expected;
        f32 tolerance;
        bool falling;
    } rows[] = {
        {"free fall in the air", {0, 50, 0}, unit, {0, 0, 0}, {0, -1, 0}, {0, 49, 0}, 1e-4f, true},
        {"landing stops at the floor", {0, 1.5f, 0}, unit, {0, 0, 0}, {0, -1, 0}, {0, 1, 0}, 2e-3f,
         false},
        {"a tall ellipsoid rests on its half height", {0, 2.5f, 0}, {1, 2, 1}, {0, 0, 0},
         {0, -1, 0}, {0, 2, 0}, 3e-3f, false},
        {"walking on the floor keeps the height", {0, 1.0005f, -20}, unit, {3, 0, 0}, {0, -0.1f, 0},
         {3, 1, -20}, 3e-3f, false},
        {"into the wall stops before it", {0, 2, 0}, unit, {0, 0, 10}, noGravity, {0, 2, 4}, 2e-3f,
         false},
        {"along the wall slides sideways", {0, 2, 0}, unit, {6, 0, 6}, noGravity, {6, 2, 4}, 2e-2f,
         false},
        {"up the ramp lifts the body", {5, 1.0005f, 0}, unit, {10, 0, 0}, noGravity, {0, 0, 0}, 0,
         false},
        {"through a wall from behind", {0, 2, 10}, unit, {0, 0, -10}, noGravity, {0, 2, 0}, 1e-4f,
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        falling = !r.falling;
        const vector3df result = f.Collision->getCollisionResultPosition(
            f.World.get(), r.position, r.radius, r.velocity, triangle, falling, gap, r.gravity);
        EXPECT_EQ(r.falling, falling);
        if (r.tolerance > 0) {
            expectNearCollision(r.expected, result, r.tolerance);
        } else {
            // The ramp: the body ends higher than it started and no further than it moved.
            EXPECT_GT(result.Y, 2.0f);
            EXPECT_LT(result.X, 15.0f);
            EXPECT_GT(result.X, 9.0f);
        }
    }

    // With gravity, the triangle reported is the one the gravity pass touched: the floor.
    triangle = untouched;
    f.Collision->getCollisionResultPosition(f.World.get(), {0, 1.5f, -20}, unit, {0, 0, 0},
                                            triangle, falling, gap, {0, -1, 0});
    EXPECT_FALSE(falling);
    EXPECT_EQ(0.0f, triangle.pointA.Y);
    EXPECT_EQ(0.0f, triangle.pointB.Y);
    EXPECT_EQ(0.0f, triangle.pointC.Y);
    // A fall that touches nothing keeps the previous triangle.
    triangle = untouched;
    f.Collision->getCollisionResultPosition(f.World.get(), {0, 50, -20}, unit, {0, 0, 0}, triangle,
                                            falling, gap, {0, -1, 0});
    EXPECT_TRUE(falling);
    EXPECT_EQ(untouched, triangle);
}

TEST(SceneCollisionManager, SlideInACornerStaysInside)
{
    // Pushing hard into a corner of floor and two walls needs several slide levels; the body
    // ends inside the room whatever level stopped it.
    SCollisionFixture f;
    f.addFloor(0);
    f.World->addQuad({-100, -100, 5}, {100, -100, 5}, {100, 100, 5}, {-100, 100, 5});
    f.World->addQuad({5, -100, -100}, {5, 100, -100}, {5, 100, 100}, {5, -100, 100});
    core::triangle3df triangle;
    bool falling = true;
    const vector3df result = f.Collision->getCollisionResultPosition(
        f.World.get(), {0, 1.0005f, 0}, {1, 1, 1}, {40, -40, 40}, triangle, falling, 0.0005f,
        {0, -1, 0});
    EXPECT_FALSE(falling);
    EXPECT_LE(result.X, 4.0f + 1e-3f);
    EXPECT_LE(result.Z, 4.0f + 1e-3f);
    EXPECT_GE(result.Y, 1.0f - 1e-3f);
}
