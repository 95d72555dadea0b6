// Hit points drawn toward a body's core, frustum tests and the circle's distance.
#include "engine/scene/SViewFrustum.h"
#include "game/collision/Capsule.h"

#include <gtest/gtest.h>

using vantry::core::vector3df;

namespace {

struct SCoreCase
{
    const char* what;
    float offset;        // the shot passes this far from the body's centre (along +y)
    vector3df expected;  // where the hit lands
};

// A sphere body of radius 2 at the origin: its core has radius 0.4 at 0.2.
const SCoreCase CoreCases[] = {
    {"outside the core: drawn 0.4 toward the path", 1.0f, vector3df(0, 0.4f, 0)},
    {"inside the core: the path's own point", 0.3f, vector3df(0, 0.3f, 0)},
    {"through the centre: the centre", 0.0f, vector3df(0, 0, 0)},
};

vantry::scene::SViewFrustum BoxFrustum()
{
    // Six planes of the cube -10..10, normals pointing out.
    vantry::scene::SViewFrustum f;
    const vector3df normals[6] = {vector3df(1, 0, 0), vector3df(-1, 0, 0), vector3df(0, 1, 0),
                                  vector3df(0, -1, 0), vector3df(0, 0, 1), vector3df(0, 0, -1)};
    for (int i = 0; i < 6; ++i)
        f.Planes[i] = vantry::core::plane3df(normals[i], -10.0f);
    return f;
}

} // namespace

TEST(CollisionPrimitives, HitPointsAreDrawnTowardTheBodyCore)
{
    ASSERT_FLOAT_EQ(0.2f, g_BodyCoreSizeCoef);
    Sphere body;
    body.radius = 2.0f;
    Capsule capsuleBody;
    capsuleBody.a = vector3df(0, 0, -1);
    capsuleBody.b = vector3df(0, 0, 1);
    capsuleBody.radius = 2.0f;
    for (const SCoreCase& c : CoreCases) {
        Capsule shot;
        shot.a = vector3df(-50, c.offset, 0);
        shot.b = vector3df(50, c.offset, 0);
        shot.radius = 0.1f;
        vector3df c1, hit;
        EXPECT_TRUE(shot.TestSphereIntersection(body, c1, hit)) << c.what;
        EXPECT_NEAR(0.0f, (hit - c.expected).getLength(), 1e-6f) << c.what;
        EXPECT_TRUE(shot.TestCapsuleIntersection(capsuleBody, c1, hit)) << c.what;
        EXPECT_NEAR(0.0f, (hit - c.expected).getLength(), 1e-6f) << "capsule body: " << c.what;
    }
}

TEST(CollisionPrimitives, FrustumTestsKeepShapesThatTouchOrReachInside)
{
    const vantry::scene::SViewFrustum f = BoxFrustum();
    vector3df point;
    Sphere s;
    s.radius = 1.0f;
    s.centre = vector3df(11, 0, 0); // exactly its radius outside: still in (strictly greater)
    EXPECT_TRUE(s.TestFrustumIntersection(f, point));
    EXPECT_EQ(s.centre, point);
    s.centre = vector3df(11.01f, 0, 0);
    EXPECT_FALSE(s.TestFrustumIntersection(f, point));

    Capsule c;
    c.a = vector3df(0, 0, 0);
    c.b = vector3df(500, 0, 0); // one end far outside
    c.radius = 0.5f;
    EXPECT_TRUE(c.TestFrustumIntersection(f, point));
    EXPECT_EQ(vector3df(250, 0, 0), point);
    c.a = vector3df(20, 0, 0);
    EXPECT_FALSE(c.TestFrustumIntersection(f, point));
}

TEST(CollisionPrimitives, CircleDistanceToSegments)
{
    const Circle circle(vector3df(0, 0, 0), vector3df(0, 0, 2), 10.0f, 5.0f);
    EXPECT_EQ(vector3df(0, 0, 1), circle.normal);
    vector3df nearest;
    // In the circle's plane, crossing the rim: distance 0.
    EXPECT_FLOAT_EQ(0.0f, circle.GetDistanceTo(vantry::core::line3df(vector3df(0, 0, 0), vector3df(20, 0, 0)), nearest));
    // In the plane, outside: distance to the rim.
    EXPECT_FLOAT_EQ(5.0f, circle.GetDistanceTo(vantry::core::line3df(vector3df(15, -5, 0), vector3df(15, 5, 0)), nearest));
    EXPECT_NEAR(0.0f, (nearest - vector3df(10, 0, 0)).getLength(), 1e-5f);
    // A vertical segment above the rim: 3 above the circle's point.
    EXPECT_NEAR(3.0f, circle.GetDistanceTo(vantry::core::line3df(vector3df(10, 0, 3), vector3df(10, 0, 9)), nearest),
                1e-5f);
    EXPECT_NEAR(0.0f, (nearest - vector3df(10, 0, 0)).getLength(), 1e-5f);
}
