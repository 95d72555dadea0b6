// Swept-ellipsoid collide and slide in the sample room our writer makes, and the actors
// collision component's sizes.
#include "game/app/Application.h"
#include "game/collision/CActorsCollisionComponent.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/objects/ByteFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using navfile::SCollisionRecord;
using vantry::core::vector3df;

namespace {

// A standing actor: radii 30 x 30 x 90 (its feet at the position).
const vector3df Radii(30, 30, 90);

struct SSlide : ::testing::Test
{
    SSlide()
    {
        Application::GetInstance()->m_frameStep = 33;
        w.Add(navfile::SampleRoom());
    }
    ~SSlide() override { Application::GetInstance()->m_frameStep = 0; }

    vector3df Move(const vector3df& from, const vector3df& to, bool gravity, bool* noGround = nullptr,
                   vector3df* normal = nullptr)
    {
        vector3df out, n(9, 9, 9);
        bool none = false;
        EXPECT_TRUE(w.World().CollideEllipsoidWithWorld(from, to, Radii, out, n, none, gravity));
        if (noGround)
            *noGround = none;
        if (normal)
            *normal = n;
        return out;
    }

    SCollisionWorld w;
};

} // namespace

TEST_F(SSlide, AWallStopsTheMoveJustShortAndASlantedMoveSlidesAlongIt)
{
    // Straight into the wall at x 1000: the sphere stops 0.05 (ellipsoid units) short.
    const vector3df end = Move(vector3df(900, 400, 1), vector3df(1100, 400, 1), false);
    EXPECT_NEAR(1000.0f - 30.0f - 0.05f * 30.0f, end.X, 0.05f);
    EXPECT_NEAR(400.0f, end.Y, 1e-3f);
    vector3df normal;
    ASSERT_TRUE(w.World().GetLastCollisionNormal(normal));
    EXPECT_NEAR(-1.0f, normal.X, 1e-5f);

    // At 45 degrees into the same wall: stopped in x, the y part of the move survives.
    const vector3df slid = Move(vector3df(900, 300, 1), vector3df(1100, 500, 1), false);
    EXPECT_GT(slid.X, 966.0f);
    EXPECT_LT(slid.X, 970.0f);
    EXPECT_GT(slid.Y, 450.0f);
    EXPECT_LE(w.World().GetLastSweepCount(), 5);
}

TEST_F(SSlide, SweepsStopAfterFiveAndStandingStillSkipsTheMove)
{
    // Into the corner at (1000, 800) at a shallow angle: at most five sweeps.
    Move(vector3df(800, 700, 1), vector3df(1400, 900, 1), false);
    EXPECT_LE(w.World().GetLastSweepCount(), 5);
    EXPECT_GE(w.World().GetLastSweepCount(), 2);

    const vector3df here(500, 500, 7);
    bool noGround = true;
    EXPECT_EQ(here, Move(here, here, false, &noGround));
    EXPECT_FALSE(noGround);
    EXPECT_EQ(0, w.World().GetLastSweepCount());
}

TEST_F(SSlide, GravityProbesThirtyThreeMillisecondsAndFallsOffTheLedge)
{
    // The probe at dt 33 is 33 * 9.8 * 0.02 = 6.468 units down.
    bool noGround = false;
    vector3df normal;
    // Standing 5 above the floor: within the probe, lands on it, resting 0.05 (ellipsoid
    // units: 4.5 world units at a z radius of 90) above it.
    vector3df end = Move(vector3df(500, 500, 5), vector3df(500, 500, 5), true, &noGround, &normal);
    EXPECT_FALSE(noGround);
    EXPECT_NEAR(4.5f, end.Z, 1e-3f);
    EXPECT_EQ(vector3df(0, 0, 1), normal);
    // 6.6 above: out of reach of one probe, falls the full 6.468.
    end = Move(vector3df(500, 500, 6.6f), vector3df(500, 500, 6.6f), true, &noGround, &normal);
    EXPECT_TRUE(noGround);
    EXPECT_NEAR(6.6f - 6.468f, end.Z, 1e-3f);
    EXPECT_EQ(vector3df(0, 0, 1), normal);

    // Walking off the platform's edge (x 300, 100 high): frame after frame the actor drops.
    vector3df feet(250, 200, 100);
    int framesInAir = 0;
    for (int frame = 0; frame < 60; ++frame) {
        feet = Move(feet, feet + vector3df(5, 0, 0), true, &noGround);
        framesInAir += noGround ? 1 : 0;
    }
    EXPECT_GT(feet.X, 400.0f);
    EXPECT_LT(feet.Z, 4.6f); // down on the floor (resting at most 0.05 z radii above it)
    EXPECT_GE(feet.Z, 0.0f);
    EXPECT_GT(framesInAir, 10);
}

TEST_F(SSlide, TheGroundNormalIsTheMostUpwardOfTheTrianglesLandedOn)
{
    // At the ramp's foot (the floor and the ramp meet at y 400): both are hit by the probe.
    bool noGround = true;
    vector3df normal;
    Move(vector3df(700, 395, 3), vector3df(700, 395, 3), true, &noGround, &normal);
    EXPECT_FALSE(noGround);
    EXPECT_EQ(vector3df(0, 0, 1), normal);
    // On the ramp alone: its own normal (0, -1, 3) made unit length.
    Move(vector3df(700, 550, 53), vector3df(700, 550, 53), true, &noGround, &normal);
    EXPECT_FALSE(noGround);
    EXPECT_NEAR(3.0f / std::sqrt(10.0f), normal.Z, 1e-4f);
    EXPECT_NEAR(-1.0f / std::sqrt(10.0f), normal.Y, 1e-4f);
}

TEST(ActorsCollision, SizesFollowTheObjectsScale)
{
    SBytes record;
    record.f32(0.5f).f32(1.8f).f32(7.0f);
    CGameObject object(3);
    object.m_scale = vector3df(1, 2, 3);
    CActorsCollisionComponent actors(&object);
    SFixtureStream f(record.m_bytes);
    ASSERT_TRUE(actors.Load(&f.m_stream));
    EXPECT_EQ(0.0f, actors.GetRadius()); // before Init
    actors.Init();
    EXPECT_FLOAT_EQ(1.0f, actors.GetRadius());
    EXPECT_FLOAT_EQ(5.4f, actors.GetHeight());
    EXPECT_FLOAT_EQ(7.0f, actors.GetDamage());
    EXPECT_FLOAT_EQ(1.0f, object.GetRadius());
    EXPECT_FLOAT_EQ(5.4f, object.GetHeight());
    CActorsCollisionComponent none(&object);
    none.Load(nullptr); // no shared record either
    none.Init();
    EXPECT_EQ(0.0f, none.GetDamage());
}
