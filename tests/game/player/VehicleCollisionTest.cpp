// The vehicles' meeting point with the level: the frame conversion, the collision body's dirty
// bits, and the floor, wall and crash-mesh queries against a collision world our writer makes.
#include "game/player/CCollidable.h"
#include "game/player/CCollisionBodyCar.h"
#include "game/player/CCollisionManagerCar.h"
#include "game/player/VehicleFrame.h"
#include "tests/game/collision/CollisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using navfile::SCollisionRecord;
using vantry::core::aabbox3df;
using vantry::core::line3df;
using vantry::core::triangle3df;
using vantry::core::vector3df;

namespace {

const vector3df WorldUp(0, 0, 1);

// A manager that queries `world`; the instance is the test's own.
struct SVehicleWorld
{
    SCollisionWorld world;
    CCollisionManagerCar manager;
    SVehicleWorld() { manager.SetCollisionWorld(&world.World()); }
};

void AddFloorQuad(SVehicleWorld& w, float z, float half = 1000.0f, int id = 1)
{
    SCollisionRecord r;
    r.AddQuad(vector3df(-half, -half, z), vector3df(half, -half, z), vector3df(half, half, z),
              vector3df(-half, half, z), WorldUp);
    w.world.Add(r, id);
}

// A body of 100 x 40 x 30 (front, back, sides, height) at `p`, level.
void ShapeBody(CCollidable& b, const vector3df& p)
{
    b.m_front = b.m_back = 100.0f;
    b.m_sidePos = b.m_sideNeg = 40.0f;
    b.m_height = 30.0f;
    b.m_probeFront = b.m_probeBack = 80.0f;
    b.m_probeSidePos = b.m_probeSideNeg = 30.0f;
    b.m_position = p;
    b.m_flags = 0xFFFF;
}

} // namespace

TEST(VehicleFrame, SwapsYAndZAndKeepsTheWinding)
{
    const triangle3df world(vector3df(1, 2, 3), vector3df(4, 5, 6), vector3df(7, 8, 9));
    const triangle3df vehicle = VehicleFrame::FromWorld(world);
    EXPECT_EQ(vector3df(1, 3, 2), vehicle.pointA);
    EXPECT_EQ(vector3df(7, 9, 8), vehicle.pointB);
    EXPECT_EQ(vector3df(4, 6, 5), vehicle.pointC);
    // A floor facing world up faces vehicle up through the vehicle tests' (c - a) x (b - a).
    const triangle3df floor(vector3df(0, 0, 0), vector3df(0, 10, 0), vector3df(10, 0, 0));
    const vector3df worldFace = (floor.pointC - floor.pointA).crossProduct(floor.pointB - floor.pointA);
    ASSERT_GT(worldFace.Z, 0.0f);
    const triangle3df v = VehicleFrame::FromWorld(floor);
    const vector3df face = (v.pointC - v.pointA).crossProduct(v.pointB - v.pointA);
    EXPECT_GT(face.Y, 0.0f);
    EXPECT_EQ(vector3df(3, 1, 2), VehicleFrame::ToWorld(VehicleFrame::FromWorld(vector3df(3, 1, 2))));
}

TEST(VehicleCollisionBody, RecomputesOnlyWhatItsBitsAsk)
{
    CCollidable b;
    EXPECT_EQ(0xFFFFu, b.m_flags);
    ShapeBody(b, vector3df(0, 0, 0));
    b.ComputeCollisionBody();
    EXPECT_EQ(0u, b.m_flags);
    EXPECT_FLOAT_EQ(std::sqrt(100.0f * 100 + 40 * 40 + 30 * 30), b.m_radius);
    // Forward is +z and side +x once the axes are computed from angle 0.
    EXPECT_EQ(vector3df(40, 0, 100), b.m_contactPoints[0]);
    EXPECT_EQ(vector3df(-40, 0, -100), b.m_contactPoints[3]);

    const CCollidable before = b;
    b.m_position.set(50, 0, 0);  // moved without a bit: nothing recomputed
    b.ComputeCollisionBody();
    EXPECT_EQ(before.m_contactPoints[0], b.m_contactPoints[0]);
    b.m_flags = CCollidable::DIRTY_SNAP_PREVIOUS;  // alone it does nothing
    b.ComputeCollisionBody();
    EXPECT_EQ(before.m_contactPoints[0], b.m_contactPoints[0]);
    EXPECT_EQ(0u, b.m_flags);

    b.m_flags = CCollidable::DIRTY_MOVED;
    b.ComputeCollisionBody();
    EXPECT_FLOAT_EQ(before.m_contactPoints[0].X + 50.0f, b.m_contactPoints[0].X);
    EXPECT_EQ(before.m_contactPoints[0].X, b.m_prevContactPoints[0].X);  // trails by one
    EXPECT_FLOAT_EQ(-100.0f, b.m_box.MinEdge.Z);
}

TEST(VehicleCollisionBody, ContactPointsStayLevelWhileProbesTilt)
{
    CCollidable b;
    ShapeBody(b, vector3df(0, 10, 0));
    b.m_rotation.set(0.3f, 0.0f, 0.0f);  // pitched
    b.ComputeCollisionBody();
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(10.0f, b.m_contactPoints[i].Y) << i;
    EXPECT_NE(b.m_floorPoints[0].Y, b.m_floorPoints[2].Y);
    // On equal distances the lower index wins; the points are read as they are.
    CCollidable c;
    c.m_contactPoints[0].set(100, 0, 0);
    c.m_contactPoints[1].set(0, 0, 1);
    c.m_contactPoints[2].set(0, 0, -1);
    c.m_contactPoints[3].set(-100, 0, 0);
    EXPECT_EQ(1, c.GetClosestContactPoint(vector3df(0, 0, 0)));
    EXPECT_EQ(2, c.GetClosestContactPoint(vector3df(0, 0, -0.5f)));
}

TEST(VehicleCollisionBody, CarBoxFromExtentsAndFromCorners)
{
    CCollisionBodyCar box;
    box.SetBox(vector3df(), vector3df(1, 0, 0), vector3df(0, 0, 1), 3.0f, 4.0f);
    EXPECT_FLOAT_EQ(5.0f, box.m_radius);

    // Half extent along A of 0.6 truncates to 0 and leaves that offset as it was.
    box.SetBoxFromVertices(vector3df(-0.6f, 0, -5), vector3df(0.6f, 0, -5), vector3df(0.6f, 0, 5),
                           vector3df(-0.6f, 0, 5));
    EXPECT_EQ(0.0f, box.m_halfA);
    EXPECT_FLOAT_EQ(0.6f, box.m_axisA.X);  // not normalised
    EXPECT_EQ(0.0f, box.m_halfB);          // corners 1 and 3 meet at the centre
}

TEST(VehicleCollisionManager, GatheringReportsTheWorldCountAndCopiesTheCapacity)
{
    SVehicleWorld w;
    SCollisionRecord walls;
    for (int i = 0; i < 300; ++i) {
        const float x = static_cast<float>(i);
        walls.AddQuad(vector3df(x, 0, 0), vector3df(x, 10, 0), vector3df(x, 10, 10), vector3df(x, 0, 10),
                      vector3df(-1, 0, 0), CCollisionManagerCar::WALL_TAG);
    }
    w.world.Add(walls, 2);
    AddFloorQuad(w, 0.0f);
    int count = 0;
    const aabbox3df box(-1, -1, -1, 400, 20, 20);  // vehicle frame: y up
    w.manager.GetWallCollisionTriangles(w.manager.m_wallTriangles, CCollisionManagerCar::WALL_CAPACITY, count, box,
                                        nullptr);
    EXPECT_EQ(600, count);
    int floors = 0;
    w.manager.GetFloorCollisionTriangles(w.manager.m_floorSections, CCollisionManagerCar::FLOOR_CAPACITY, floors, box,
                                         nullptr);
    EXPECT_EQ(2, floors);  // the walls are no floor
}

TEST(VehicleFloor, ProbesFindTheFloorPlaneUnderThem)
{
    SVehicleWorld w;
    SCollisionRecord slope;
    // A ramp rising 1 unit per 10 along world x, from x = 0 to 1000.
    slope.AddQuad(vector3df(0, -500, 0), vector3df(1000, -500, 100), vector3df(1000, 500, 100), vector3df(0, 500, 0),
                  vector3df(-0.1f, 0, 1));
    w.world.Add(slope, 3);
    struct SCase
    {
        const char* what;
        vector3df probe;
        float above, below;
        bool found;
        float height;
    };
    const SCase cases[] = {
        {"on the slope", vector3df(500, 80, 0), 500, 10000, true, 50.0f},
        {"sunk 100 below", vector3df(200, -80, 0), 500, 10000, true, 20.0f},
        {"floor 600 above", vector3df(700, -530, 0), 500, 10000, false, -10530.0f},
        {"over a hole", vector3df(2000, 0, 0), 500, 10000, false, -10000.0f},
    };
    for (const SCase& c : cases) {
        vector3df p = c.probe;
        EXPECT_EQ(c.found, w.manager.TestFloorRay(p, c.above, c.below, true, nullptr, true)) << c.what;
        EXPECT_NEAR(c.height, p.Y, 1e-2f) << c.what;
        EXPECT_EQ(c.probe.X, p.X) << c.what;
        EXPECT_EQ(c.probe.Z, p.Z) << c.what;
    }
    vector3df untouched(500, 80, 0);
    EXPECT_TRUE(w.manager.TestFloorRay(untouched, 500, 10000, false, nullptr, true));
    EXPECT_EQ(vector3df(500, 80, 0), untouched);
}

TEST(VehicleFloor, FourProbesSetTheirHeights)
{
    SVehicleWorld w;
    AddFloorQuad(w, 25.0f);
    CCollidable b;
    ShapeBody(b, vector3df(0, 40, 0));
    EXPECT_TRUE(w.manager.TestFloorWithContactPoints(b, true, false, false));
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(25.0f, b.m_floorPoints[i].Y) << i;
    EXPECT_FLOAT_EQ(80.0f, b.m_floorPoints[0].Z);  // x and z stay
}

TEST(VehicleWalls, LookAheadRayGivesTheHorizontalCorrection)
{
    SVehicleWorld w;
    SCollisionRecord wall;
    // A wall in the world plane x = 100 facing -x, tagged for cars.
    wall.AddQuad(vector3df(100, -50, -50), vector3df(100, 50, -50), vector3df(100, 50, 50), vector3df(100, -50, 50),
                 vector3df(-1, 0, 0), CCollisionManagerCar::WALL_TAG);
    w.world.Add(wall, 4);
    CCollisionResult r;
    EXPECT_TRUE(w.manager.TestWallRay(line3df(vector3df(50, 10, 0), vector3df(102, 10, 0)), r));
    EXPECT_NEAR(2.0f, r.m_correction.getLength(), 1e-4f);
    EXPECT_LT(r.m_correction.X, 0.0f);
    EXPECT_EQ(0.0f, r.m_correction.Y);
    EXPECT_NEAR(100.0f, r.m_point.X, 1e-4f);
    // From behind the wall is no hit.
    CCollisionResult behind;
    EXPECT_FALSE(w.manager.TestWallRay(line3df(vector3df(150, 10, 0), vector3df(98, 10, 0)), behind));
}

TEST(VehicleWalls, FootprintIsPushedOutOfTwoWallsInACorner)
{
    SVehicleWorld w;
    SCollisionRecord walls;
    walls.AddQuad(vector3df(90, -500, -50), vector3df(90, 500, -50), vector3df(90, 500, 50), vector3df(90, -500, 50),
                  vector3df(-1, 0, 0), CCollisionManagerCar::WALL_TAG);
    walls.AddQuad(vector3df(-500, 30, -50), vector3df(500, 30, -50), vector3df(500, 30, 50), vector3df(-500, 30, 50),
                  vector3df(0, -1, 0), CCollisionManagerCar::WALL_TAG);
    w.world.Add(walls, 5);
    CCollidable b;
    ShapeBody(b, vector3df(0, 0, 0));
    b.m_rotation.set(0, 1.5707964f, 0);  // turned: its length runs along x
    b.m_flags = 0xFFFF;
    CCollisionResult r;
    EXPECT_TRUE(w.manager.TestWallHybrid(b, r, true));
    EXPECT_LE(b.m_position.X, -10.0f + 1e-3f);  // front 100 now clear of x = 90
    EXPECT_LE(b.m_position.Z, -10.0f + 1e-3f);  // side 40 clear of world y = 30
    EXPECT_LT(r.m_normal.X, 0.0f);  // the sum of both faces
    EXPECT_LT(r.m_normal.Z, 0.0f);
}

TEST(VehicleCrashMesh, FloorsPushUpByTheDepthAtEntry)
{
    SVehicleWorld w;
    const triangle3df floors[2] = {
        triangle3df(vector3df(-500, 3, -500), vector3df(500, 3, -500), vector3df(-500, 3, 500)),
        triangle3df(vector3df(500, 3, 500), vector3df(-500, 3, 500), vector3df(500, 3, -500)),
    };
    for (const triangle3df& t : floors)
        ASSERT_GT((t.pointC - t.pointA).crossProduct(t.pointB - t.pointA).Y, 0.0f);
    CCollidable b;
    ShapeBody(b, vector3df(0, 0, 0));
    CCollisionResult r;
    EXPECT_TRUE(w.manager.TestMesh(floors, 1, b, r, true));
    EXPECT_NEAR(3.0f, b.m_position.Y, 1e-4f);

    CCollidable twice;
    ShapeBody(twice, vector3df(0, 0, 0));
    CCollisionResult r2;
    EXPECT_TRUE(w.manager.TestMesh(floors, 2, twice, r2, true));
    EXPECT_NEAR(6.0f, twice.m_position.Y, 1e-4f);

    CCollisionResult empty;
    empty.m_point.set(1, 2, 3);
    EXPECT_FALSE(w.manager.TestMesh(floors, 0, twice, empty, true));
    EXPECT_EQ(vector3df(1, 2, 3), empty.m_point);
}

TEST(VehicleWalls, FootprintTestRejectsWhatItCannotTouch)
{
    SVehicleWorld w;
    CCollidable b;
    ShapeBody(b, vector3df());
    b.ComputeCollisionBody();
    vector3df contact, push;
    // Entirely above the body's 30 units: rejected by the boxes.
    const triangle3df above(vector3df(-50, 40, 50), vector3df(50, 40, 50), vector3df(0, 60, 50));
    EXPECT_FALSE(w.manager.CheckAxisAlignedBoxWithTriangle(b, above, contact, push));
    // A wall holding a footprint diagonal in its plane: no hit.
    const triangle3df along(vector3df(20, 0, 50), vector3df(60, 0, 150), vector3df(20, 40, 50));
    EXPECT_FALSE(w.manager.CheckAxisAlignedBoxWithTriangle(b, along, contact, push));
    // Across the front, facing the body: pushed back by the 10 units it reaches past z = 90.
    const triangle3df across(vector3df(-500, -10, 90), vector3df(500, -10, 90), vector3df(0, 500, 90));
    EXPECT_TRUE(w.manager.CheckAxisAlignedBoxWithTriangle(b, across, contact, push));
    EXPECT_NEAR(10.0f, push.getLength(), 1e-3f);
    EXPECT_EQ(0.0f, push.Y);
}

TEST(VehicleCrashMesh, WallsAndFloorsOfTheWorldPushATumblingBody)
{
    SVehicleWorld w;
    AddFloorQuad(w, 5.0f);  // 5 units above the body's bottom
    SCollisionRecord wall;
    wall.AddQuad(vector3df(95, -500, -50), vector3df(95, 500, -50), vector3df(95, 500, 200), vector3df(95, -500, 200),
                 vector3df(-1, 0, 0), CCollisionManagerCar::WALL_TAG);
    w.world.Add(wall, 6);
    CCollidable b;
    ShapeBody(b, vector3df(0, 0, 0));
    b.m_rotation.set(0.0f, 1.5707964f, 0.0f);
    b.m_flags = 0xFFFF;
    CCollisionResult r;
    EXPECT_TRUE(w.manager.UpdateCrashCollisions(b, r, true));
    // Each of the floor quad's two triangles pushes by the depth at entry: 5 and 5.
    EXPECT_NEAR(10.0f, b.m_position.Y, 1e-2f);
    EXPECT_LT(b.m_position.X, -4.0f);          // out of the wall (its front reached x = 100)
}
