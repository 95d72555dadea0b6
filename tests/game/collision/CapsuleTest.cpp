// Capsule and sphere tests and the segment helpers beneath them.
#include "game/collision/Capsule.h"

#include <gtest/gtest.h>

using vantry::core::vector3df;

TEST(Capsules, SegmentDistancesAndIntersections)
{
    // Results are squared distances. Beyond either end the nearest point is the end itself: x = -3
    // gives 9 and x = 11 gives 1.
    EXPECT_FLOAT_EQ(4.0f, SqDistPointSegment(vector3df(0, 0, 0), vector3df(10, 0, 0), vector3df(5, 2, 0)));
    EXPECT_FLOAT_EQ(9.0f, SqDistPointSegment(vector3df(0, 0, 0), vector3df(10, 0, 0), vector3df(-3, 0, 0)));
    EXPECT_FLOAT_EQ(1.0f, SqDistPointSegment(vector3df(0, 0, 0), vector3df(10, 0, 0), vector3df(11, 0, 0)));
    float s = 0, t = 0;
    vector3df c1, c2;
    // Crossing segments one unit apart.
    EXPECT_FLOAT_EQ(1.0f, ClosestPointSegmentSegment(vector3df(-1, 0, 0), vector3df(1, 0, 0), vector3df(0, -1, 1),
                                                     vector3df(0, 1, 1), s, t, c1, c2));
    // s and t are fractions along the first and second segment; these two cross at their middles.
    EXPECT_FLOAT_EQ(0.5f, s);
    EXPECT_FLOAT_EQ(0.5f, t);
    // Parallel segments, and both degenerate to points.
    EXPECT_FLOAT_EQ(4.0f, ClosestPointSegmentSegment(vector3df(0, 0, 0), vector3df(4, 0, 0), vector3df(1, 2, 0),
                                                     vector3df(3, 2, 0), s, t, c1, c2));
    // Both lengths are zero here, so no fraction can be found by dividing by them; the answer is 3
    // * 3 + 4 * 4.
    EXPECT_FLOAT_EQ(25.0f, ClosestPointSegmentSegment(vector3df(0, 0, 0), vector3df(0, 0, 0), vector3df(3, 4, 0),
                                                      vector3df(3, 4, 0), s, t, c1, c2));

    Capsule a;
    a.a = vector3df(0, 0, 0);
    a.b = vector3df(0, 0, 10);
    a.radius = 1.0f;
    Capsule b = a;
    // The axes overlap in z from 5 to 10, so the distance between them is the 3 in x.
    b.a = vector3df(3, 0, 5);
    b.b = vector3df(3, 0, 20);
    b.radius = 2.0f;
    EXPECT_TRUE(a.TestCapsuleIntersection(b));  // touching: distance 3 = 1 + 2
    b.radius = 1.99f;
    EXPECT_FALSE(a.TestCapsuleIntersection(b));
    Sphere sphere;
    sphere.centre = vector3df(2, 0, 5);
    sphere.radius = 1.0f;
    EXPECT_FALSE(a.TestSphereIntersection(sphere));  // touching does not count for spheres
    // The centre is 2 from the axis; the radii now add up to 2.01.
    sphere.radius = 1.01f;
    vector3df closest;
    EXPECT_TRUE(a.TestSphereIntersection(sphere, closest));
    // The reported point lies on the capsule's axis, not on its surface.
    EXPECT_EQ(vector3df(0, 0, 5), closest);
    // Passes 0.5 from the axis, inside the radius of 1; the next one passes at 2.
    EXPECT_TRUE(a.TestSegmentIntersection(vector3df(0.5f, -5, 8), vector3df(0.5f, 5, 8)));
    EXPECT_FALSE(a.TestSegmentIntersection(vector3df(2, -5, 5), vector3df(2, 5, 5)));
}
