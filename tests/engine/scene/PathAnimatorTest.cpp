/*
 * Checks the circle, straight-line and spline animators by asking for a position at chosen times
 * and comparing it with one worked out by hand. A position depends on the time given and the
 * animator's own start time, not on earlier calls, so a path may list its times in any order. The
 * same paths are then used on animators that were cloned or loaded from attributes, which shows
 * whether the settings and the start time came across. The remaining cases cover input without a
 * usable path: no points, no travel time, or speeds that overflow.
 */
#include "SceneTestSupport.h"

#include "engine/io/CAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/scene/CSceneNodeAnimatorFlyCircle.h"
#include "engine/scene/CSceneNodeAnimatorFlyStraight.h"
#include "engine/scene/CSceneNodeAnimatorFollowSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace vantry;
using namespace vantry::scene;
using core::vector3df;
using test::CTestNode;

namespace {

// A quarter turn in radians. A speed of HalfPi / 100 therefore makes one quarter turn in 100 time
// units.
const f32 HalfPi = 1.5707963f;

// Compares by component within a tolerance, because the expected values are exact while the
// animators compute in f32.
void expectNearPath(const vector3df& expected, const vector3df& actual, f32 tolerance)
{
    EXPECT_NEAR(expected.X, actual.X, tolerance);
    EXPECT_NEAR(expected.Y, actual.Y, tolerance);
    EXPECT_NEAR(expected.Z, actual.Z, tolerance);
}

struct STimedPosition
{
    u32 time;
    vector3df position;
};

// One node is reused for all rows, so a row in which the animator fails to move it shows the
// previous row's position.
void expectPath(ISceneNodeAnimator& animator, std::initializer_list<STimedPosition> rows,
                f32 tolerance = 1e-3f)
{
    CTestNode node;
    for (const STimedPosition& r : rows) {
        SCOPED_TRACE("time " + std::to_string(r.time));
        animator.animateNode(&node, r.time);
        expectNearPath(r.position, node.getPosition(), tolerance);
    }
}

// Appends the number as a single character with that code, not as digits: code 1 gives "Point"
// followed by the character 1, which is not the text "Point1".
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
        // The axis of the circle. Its length does not matter: {0, 7, 0} with radius 2 still gives
        // 5 - 2 = 3, not a larger circle.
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
        // The start time is 1000, so 1100 is a quarter turn, 1200 a half and 1400 a full turn back
        // to the first point.
        CSceneNodeAnimatorFlyCircle animator(1000, r.centre, r.radius, r.speed, r.direction);
        EXPECT_EQ(ESNAT_FLY_CIRCLE, animator.getType());
        expectPath(animator, r.path);
        // Every point stays on the circle: distance from the centre is the radius.
        CTestNode node;
        // This is 2.34 quarter turns, a point between the axes, where two helper axes of unequal
        // length would show as a wrong distance.
        animator.animateNode(&node, 1234);
        // A zero direction spans no circle: the node sits on the centre, at distance 0 instead of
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
    ASSERT_EQ(4u, attributes.getAttributeCount());
    const char* names[] = {"Center", "Radius", "Speed", "Direction"};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_STREQ(names[i], attributes.getAttributeName(s32(i)));
    // The direction was given as {0, 2, 0} and is written at unit length.
    expectNearPath({0, 1, 0}, attributes.getVector3d("Direction"), 1e-6f);

    // Reading restarts the phase at time 0.
    CSceneNodeAnimatorFlyCircle loaded(0, {}, 0, 0, {0, 0, 1});
    loaded.deserializeAttributes(&attributes, nullptr);
    // Centre 1 minus radius 3 gives x = -2 at the start; a quarter turn takes 10 time units and
    // ends at {1, 0, -3}.
    expectPath(loaded, {{0, {-2, 0, 0}}, {10, {1, 0, -3}}});

    // A zero direction read from a file means "up".
    attributes.setAttribute("Direction", vector3df(0, 0.0000005f, 0));
    loaded.deserializeAttributes(&attributes, nullptr);
    expectPath(loaded, {{0, {-2, 0, 0}}});

    // The clone arrives with its creation reference, which the pointer adopts because of the false
    // argument.
    intrusive_ptr<ISceneNodeAnimator> copy(animator.createClone(), false);
    CTestNode a, b;
    for (u32 t : {500u, 517u, 900u}) {
        animator.animateNode(&a, t);
        copy->animateNode(&b, t);
        // Exact equality is fair here, since both animators do the same arithmetic from the same
        // start time of 500.
        EXPECT_EQ(a.getPosition(), b.getPosition());
    }
}

TEST(FlyStraightAnimator, PositionOverTime)
{
    struct Row
    {
        const char* what;
        vector3df start, end;
        // The time for one way from start to end. With 10000 and looping, 12500 leaves 2500 of the
        // second way, a quarter, hence 25.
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
        // The start time comes last and is 0, so the times in the rows are elapsed times.
        CSceneNodeAnimatorFlyStraight animator(r.start, r.end, r.timeForWay, r.loop, 0);
        EXPECT_EQ(ESNAT_FLY_STRAIGHT, animator.getType());
        expectPath(animator, r.path, 1e-2f);
        CTestNode node;
        // Asks again with a fresh node shortly after the start; with a way of no time, a plain
        // division would give a value that is not a number.
        animator.animateNode(&node, 3);
        EXPECT_FALSE(std::isnan(node.getPosition().X));
    }
}

TEST(FlyStraightAnimator, TimeBeforeStartWrapsAndAttributesRoundTrip)
{
    // A time before the start time is a huge elapsed time, not a negative one.
    CSceneNodeAnimatorFlyStraight once({0, 0, 0}, {10, 0, 0}, 1000, false, 5000);
    // In u32, 4000 - 5000 is 4294966296, far beyond the 1000 of the way, so the node is at the
    // end.
    expectPath(once, {{4000, {10, 0, 0}}});

    io::CAttributes attributes;
    CSceneNodeAnimatorFlyStraight saved({1, 2, 3}, {1, 2, 13}, 2000, true, 100);
    saved.serializeAttributes(&attributes, nullptr);
    EXPECT_EQ(2000, attributes.getInt("TimeForWay"));
    EXPECT_TRUE(attributes.getBool("Loop"));

    // The start time of the reader stays.
    CSceneNodeAnimatorFlyStraight loaded({}, {}, 1, false, 1000);
    loaded.deserializeAttributes(&attributes, nullptr);
    // Counted from 1000, time 2000 is half of the way of 2000, so z is 3 + 5 = 8. Time 3000 is
    // back at the start because "Loop" was read as true.
    expectPath(loaded, {{1000, {1, 2, 3}}, {2000, {1, 2, 8}}, {3000, {1, 2, 3}}});

    // A file with "TimeForWay" 0 does not poison the position.
    attributes.setAttribute("TimeForWay", 0);
    loaded.deserializeAttributes(&attributes, nullptr);
    expectPath(loaded, {{1500, {1, 2, 13}}});

    intrusive_ptr<ISceneNodeAnimator> copy(saved.createClone(), false);
    // The clone does keep the start time of 100, unlike a loaded animator: 1100 is its halfway
    // point.
    expectPath(*copy, {{100, {1, 2, 3}}, {1100, {1, 2, 8}}});
}

TEST(FollowSplineAnimator, PositionOverTime)
{
    const vector3df a(0, 0, 0), b(10, 20, 0);
    struct Row
    {
        const char* what;
        std::vector<vector3df> points;
        // Control points passed per 1000 time units. Speed 2 reaches the next point after 500, so
        // four points close the loop at 2000.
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
        // With tightness 0.5 the tangents at the first two of the four points are {5, -5, 0} and
        // {5, 5, 0}. Halfway between them y is 0.125 * -5 - 0.125 * 5 = -1.25, the value expected
        // at time 250.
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
        // 1e38 times 100 seconds exceeds the f32 range and becomes infinity; an infinite speed
        // times zero elapsed time is not a number.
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
        CSceneNodeAnimatorFollowSpline animator(0, {{0, 0, 0}, {10, 20, 0}, {5, 5, 5}}, r.speed,
                                                0.5f);
        // The node starts away from the control points, so any position written by the animator
        // would be noticed.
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
    // Speed and tightness come first, then the three points, so the points start at index 2.
    ASSERT_EQ(5u, attributes.getAttributeCount());
    EXPECT_EQ(indexedName("Point", 1), attributes.getAttributeName(2));
    EXPECT_EQ(indexedName("Point", 3), attributes.getAttributeName(4));

    struct Row
    {
        const char* what;
        // Flag value 2 makes the writer append one extra point and makes the reader drop the last
        // one. Only a writer with it and a reader without it leave 3 + 1 = 4.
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
        // Compares the three real points only; the value of the extra entry is left open.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(points[i], loaded.getPoints()[i]);
        EXPECT_EQ(2.0f, out.getFloat("Speed"));
    }

    // Reading stops at the first missing name.
    io::CAttributes gap;
    gap.addFloat("Speed", 1, false);
    gap.addFloat("Tightness", 0.5f, false);
    // Code 3 is left out, so the entry with code 4 is not reached and two points remain.
    for (int code : {1, 2, 4})
        gap.addVector3d(indexedName("Point", code).c_str(), vector3df(f32(code), 0, 0), false);
    // Starts with three points, so a result of 2 also shows that reading replaces the old points
    // and does not append to them.
    CSceneNodeAnimatorFollowSpline loaded(0, points, 0, 0);
    loaded.deserializeAttributes(&gap, nullptr);
    EXPECT_EQ(2u, loaded.getPoints().size());

    intrusive_ptr<ISceneNodeAnimator> copy(saved.createClone(), false);
    expectPath(*copy, {{0, {1, 0, 0}}, {500, {2, 0, 0}}});
}
