// An AI car without a waypoint path chases the player across its zone's navigation mesh: on a
// written L-shaped mesh the line goes round the inner corner instead of cutting across it, the
// car drives it into the other arm, and a zone without a mesh, a target at the car or a target
// the mesh cannot lead to fall back as the car's planning says (straight line, arrived).
#include "game/ai/CAwarenessComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/VehicleFrame.h"
#include "tests/game/player/CarTestSupport.h"
#include "tools/navfile/lib/NavWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using vantry::core::vector3df;

namespace {

// An L of two arms on z = 0: along +x (x 0..6000, y 0..2000) and along +y (x 4000..6000,
// y 0..6000). Its inner corner is (4000, 2000).
navfile::SNavMesh ChaseLMesh()
{
    navfile::SNavMesh mesh;
    mesh.objectId = 59;
    mesh.vertices = {vector3df(0, 0, 0),       vector3df(4000, 0, 0),    vector3df(6000, 0, 0),
                     vector3df(0, 2000, 0),    vector3df(4000, 2000, 0), vector3df(6000, 2000, 0),
                     vector3df(4000, 6000, 0), vector3df(6000, 6000, 0)};
    mesh.cells = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {4, 5, 7}, {4, 7, 6}};
    navfile::BuildNavMesh(mesh);
    return mesh;
}

const vector3df kChaseCorner(4000.0f, 2000.0f, 0.0f);

// The car at (500, 1000) in the L's zone (with the mesh, or a zone without one), facing +x,
// with its AI; the player, 180 high, at `target` in the same zone.
struct SChase
{
    explicit SChase(bool withMesh, const vector3df& target = vector3df(5000.0f, 5500.0f, 0.0f))
    {
        CLevel& level = world.world.level;
        zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(7));
        if (withMesh) {
            const std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(ChaseLMesh());
            CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
            EXPECT_TRUE(level.LoadNavMeshRecord(&stream, zone));
        }
        car = world.AddCar(MakeCarRecord(), 500.0f, 1000.0f, -90.0f);
        object = world.carObjects[0].get();
        object->SetZone(zone);
        ai = new CCarAIComponent(object);
        object->AddComponent(ai);
        player.SetZone(zone);
        player.SetPosition(target);
        player.m_bodyHeight = 180.0f;  // a body of a level in centimetres, as the mesh is
        level.SetPlayer(&player);
    }
    ~SChase()
    {
        world.world.level.SetPlayer(nullptr);
        player.SetZone(nullptr);
        object->SetZone(nullptr);
    }
    // Physics-frame points of the line back in the world.
    vector3df LinePoint(int i) const { return VehicleFrame::ToWorld(ai->GetNavLine()[static_cast<std::size_t>(i)]); }

    SCarWorld world;
    CGameObject player{1};
    CZone* zone = nullptr;
    CCarPhysicsComponent* car = nullptr;
    CGameObject* object = nullptr;
    CCarAIComponent* ai = nullptr;
};

float HorizontalDistance(const vector3df& a, const vector3df& b)
{
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

} // namespace

TEST(CarChase, TheLineToThePlayerGoesRoundTheMeshsInnerCorner)
{
    SChase c(true);
    c.ai->StartDriveToPositionUsingNavMesh(c.player.GetPosition(), c.zone);
    EXPECT_FALSE(c.ai->m_arrived);
    EXPECT_FALSE(c.ai->m_stopped);
    const int n = static_cast<int>(c.ai->GetNavLine().size());
    ASSERT_GE(n, 3);
    EXPECT_LT(HorizontalDistance(c.LinePoint(0), c.object->GetPosition()), 1.0f);
    EXPECT_LT(HorizontalDistance(c.LinePoint(n - 1), c.player.GetPosition()), 1.0f);
    // A point at the corner, and no leg that leaves the L (every leg's midpoint lies in an arm).
    bool corner = false;
    for (int i = 0; i < n; ++i) {
        corner = corner || HorizontalDistance(c.LinePoint(i), kChaseCorner) < 150.0f;
        if (i + 1 < n) {
            const vector3df mid = (c.LinePoint(i) + c.LinePoint(i + 1)) * 0.5f;
            EXPECT_TRUE(mid.Y <= 2000.0f || mid.X >= 4000.0f) << "leg " << i;
        }
    }
    EXPECT_TRUE(corner);
    // The turn at the corner slows the car there.
    EXPECT_LT(c.ai->GetPointSpeeds()[0], 500);
    EXPECT_EQ(1, c.ai->m_currentPoint);
}

TEST(CarChase, WithoutAMeshOrAWayThePlanFallsBack)
{
    {
        SChase c(false);  // no mesh in the zone: straight at the player
        c.ai->StartDriveToPositionUsingNavMesh(c.player.GetPosition(), c.zone);
        ASSERT_EQ(2u, c.ai->GetNavLine().size());
        EXPECT_LT(HorizontalDistance(c.LinePoint(1), c.player.GetPosition()), 1.0f);
        EXPECT_FALSE(c.ai->m_arrived);
    }
    {
        SChase c(true, vector3df(500.5f, 1000.5f, 10.0f));  // within 1 of the car on every axis
        c.ai->StartDriveToPositionUsingNavMesh(c.player.GetPosition(), c.zone);
        EXPECT_TRUE(c.ai->m_arrived);
        EXPECT_TRUE(c.ai->GetNavLine().empty());
    }
    {
        SChase c(true);  // the target in no zone: no path, the car has arrived and brakes
        c.ai->StartDriveToPositionUsingNavMesh(c.player.GetPosition(), nullptr);
        EXPECT_TRUE(c.ai->m_arrived);
    }
}

TEST(CarChase, TheCarDrivesRoundTheCornerIntoThePlayersArm)
{
    SChase c(true);
    c.ai->m_state = 1;  // already noticed the player
    c.car->Update(50);  // grounds the car
    bool inTheOtherArm = false;
    bool cutTheCorner = false;
    for (int frame = 0; frame < 600 && !inTheOtherArm; ++frame) {
        c.ai->Update(50);
        c.car->Update(50);
        const vector3df p = c.object->GetPosition();
        inTheOtherArm = p.Y > 3000.0f && p.X > 3500.0f;
        // Far from the corner on the inside of the L: what a straight chase would cross.
        cutTheCorner = cutTheCorner || (p.X < 3000.0f && p.Y > 2500.0f);
    }
    EXPECT_TRUE(inTheOtherArm) << c.object->GetPosition().X << ", " << c.object->GetPosition().Y;
    EXPECT_FALSE(cutTheCorner);
}

TEST(CarChase, ACarWithoutAPathStartsWhenItsAwarenessNoticesThePlayer)
{
    // The car hears within `hearing` units; the player 200 units ahead of it, or far off.
    struct SCase { float hearing; bool starts; };
    static const SCase cases[] = {{1000.0f, true}, {100.0f, false}};
    for (const SCase& c : cases) {
        SChase chase(true, vector3df(700.0f, 1000.0f, 0.0f));
        chase.zone->m_activeCount = 1;  // a zone that sleeps perceives nothing
        CComponentAwareness record;
        record.m_hearingDistance = c.hearing;
        auto* awareness = new CAwarenessComponent(chase.object);
        awareness->SetTemplate(&record);
        chase.object->AddComponent(awareness);
        awareness->Load(nullptr);
        awareness->Init();
        chase.ai->Init();  // the awareness tracks the player
        EXPECT_EQ(&chase.player, awareness->GetTrackedTarget());
        for (int frame = 0; frame < 3; ++frame) {
            awareness->Update(50);
            chase.ai->Update(50);
        }
        EXPECT_EQ(c.starts ? 1 : 0, chase.ai->m_state) << c.hearing;
        EXPECT_EQ(c.starts, awareness->IsAlerted()) << c.hearing;
    }
}
