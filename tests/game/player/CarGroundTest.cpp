// A car meeting the level: off a ledge (air flags, landing) and along a wall (the slide, the
// spin away from it, never through it); the suspension's kicks.
#include "tests/game/player/CarTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using vantry::core::vector3df;

namespace {

// The fixture's floor ends at world y = 1000; 300 units below lies a second floor.
void AddLowerFloor(SCarWorld& world)
{
    navfile::SCollisionRecord lower;
    lower.AddQuad(vector3df(-5000, 1000, -300), vector3df(5000, 1000, -300), vector3df(5000, 90000, -300),
                  vector3df(-5000, 90000, -300), vector3df(0, 0, 1));
    world.world.Add(lower, 2);
}

} // namespace

TEST(CarGround, OffALedgeTheAxlesFlyAndLand)
{
    SCarWorld world(1000.0f);
    AddLowerFloor(world);
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord(), 0.0f, 600.0f);
    car->Update(50);
    car->SetStartingSpeed(15.0f);
    bool frontFlew = false, bothFlew = false, landed = false;
    float previousDrop = 0.0f;
    bool dropGrew = true;
    for (int i = 0; i < 60 && !landed; ++i) {
        const float before = car->m_physicPosition.Y;
        car->UpdatePhysics(50, true);
        const float drop = before - car->m_physicPosition.Y;
        frontFlew = frontFlew || (car->m_stateFlags & CCarPhysicsComponent::FLAG_FRONT_AIR);
        if ((car->m_stateFlags & CCarPhysicsComponent::FLAG_FRONT_AIR) &&
            (car->m_stateFlags & CCarPhysicsComponent::FLAG_REAR_AIR)) {
            bothFlew = true;
            dropGrew = dropGrew && drop >= previousDrop;
            previousDrop = drop;
        }
        landed = (car->m_stateFlags & CCarPhysicsComponent::FLAG_LANDED) != 0;
    }
    for (int i = 0; i < 20; ++i)
        car->UpdatePhysics(50, true);  // the rear axle comes down too
    EXPECT_TRUE(frontFlew);
    EXPECT_TRUE(bothFlew);
    EXPECT_TRUE(dropGrew);
    EXPECT_TRUE(landed);
    EXPECT_GT(car->m_lastFlightTime, 0);
    EXPECT_EQ(0u, car->m_stateFlags & (CCarPhysicsComponent::FLAG_FRONT_AIR | CCarPhysicsComponent::FLAG_REAR_AIR));
    EXPECT_NEAR(-300.0f, car->m_physicPosition.Y, 1.0f);
}

TEST(CarGround, AGlancingWallTurnsTheCarAwayAndHoldsItOut)
{
    SCarWorld world;
    navfile::SCollisionRecord wall;
    wall.AddQuad(vector3df(400, -5000, -100), vector3df(400, 5000, -100), vector3df(400, 5000, 300),
                 vector3df(400, -5000, 300), vector3df(-1, 0, 0), CCollisionManagerCar::WALL_TAG);
    world.world.Add(wall, 3);
    // Heading toward +x by 20 degrees off the wall's line.
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord(), 0.0f, 0.0f, -20.0f);
    car->Update(50);
    const float heading = car->GetHeading();
    car->SetStartingSpeed(10.0f);
    bool hit = false;
    float maxX = -1e9f;
    for (int i = 0; i < 40; ++i) {
        car->m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
        car->SetCurrentThrottle(50.0f);
        car->Update(50);
        hit = hit || car->m_wallSpin != 0.0f;
        maxX = std::max(maxX, car->m_collisionBody.m_contactPoints[0].X);
    }
    EXPECT_TRUE(hit);
    EXPECT_LE(maxX, 400.0f + 1.0f);
    EXPECT_LT(car->GetHeading(), heading);  // turned back toward the wall's line
}

TEST(CarGround, HardBrakingKicksTheFrontDownAndTheRearUp)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    car->Update(50);
    car->m_inputBits = CCarPhysicsComponent::INPUT_BRAKE;
    car->m_Fr.Z = -3.0f;  // last step's rear forward force per mass: x = -6
    for (auto& w : car->m_wheels)
        w.springSpeed = 0.0f;
    car->m_frameMs = 50;
    car->UpdateSuspension();
    // k = clamp(-6 / 0.2) = -1: 0.1 k on the rear springs' speed, -0.1 k on the front's.
    EXPECT_FLOAT_EQ(-0.1f, car->m_wheels[2].springSpeed);
    EXPECT_FLOAT_EQ(-0.1f, car->m_wheels[3].springSpeed);
    EXPECT_FLOAT_EQ(0.1f, car->m_wheels[0].springSpeed);
    EXPECT_FLOAT_EQ(0.1f, car->m_wheels[1].springSpeed);
    // A mild deceleration with the brake held kicks only on a change of 0.2 from the last step.
    for (auto& w : car->m_wheels)
        w.springSpeed = 0.0f;
    car->m_Fr.Z = -0.05f;
    car->m_kickMemory = 0.0f;
    car->UpdateSuspension();
    EXPECT_EQ(0.0f, car->m_wheels[2].springSpeed);
}

TEST(CarGround, SteeringLeanAtHalfLockAndHalfTheReference)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    car->Update(50);
    for (auto& w : car->m_wheels) {
        w.onGround = false;  // no spring step: only the kicks show
        w.springSpeed = 0.0f;
    }
    car->m_CurrentSpeed = 100.0f;  // half the reference of 200
    car->SetSteeringAngle(0.5f * car->GetMaxSteeringAngle());
    car->m_Fr.Z = 0.0f;
    car->m_kickMemory = 0.0f;
    car->UpdateSuspension();
    EXPECT_NEAR(0.125f, car->m_wheels[0].springSpeed, 1e-6f);
    EXPECT_NEAR(0.125f, car->m_wheels[2].springSpeed, 1e-6f);
    EXPECT_EQ(0.0f, car->m_wheels[1].springSpeed);
    vantry::core::quaternion q;
    car->GetBankTiltRotation(q, false, false);
    EXPECT_EQ(vantry::core::quaternion(), q);
}

TEST(CarGround, ASlideIsCaughtBySteeringIntoIt)
{
    struct SCase
    {
        const char* what;
        float steering;
        float yawAfter;
        bool slipCleared;
    };
    const SCase cases[] = {
        {"steered into the slide", 0.1f, 0.0f, true},
        {"wheel straight: the spin dies away", 0.0f, 1.0f * (1.0f - 0.75f * 0.05f), false},
    };
    for (const SCase& c : cases) {
        SCarWorld world;
        CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
        car->Update(50);
        // Sliding sideways at 10 m/s while rolling on at 20 m/s: rear slip atan(0.5) > 0.25.
        car->m_localVelocity.set(10.0f, 0.0f, 20.0f);
        car->m_CurrentSpeed = 72.0f;
        car->m_frontWheelSpeed = car->m_rearWheelSpeed = car->m_wheelSpeed = 20.0f;
        car->m_yawRate = 1.0f;
        car->SetSteeringAngle(c.steering);
        car->UpdatePhysics(50, true);
        EXPECT_NEAR(c.yawAfter, car->m_yawRate, 1e-5f) << c.what;
        EXPECT_EQ(c.slipCleared, car->m_rearSlip == 0.0f) << c.what;
    }
}

TEST(CarGround, AZeroStepMovesNothing)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    car->Update(50);
    car->SetStartingSpeed(20.0f);
    const vector3df before = car->m_physicPosition;
    car->UpdatePhysics(0, true);
    EXPECT_EQ(before, car->m_physicPosition);
    EXPECT_FLOAT_EQ(20.0f, car->m_localVelocity.Z);
}

// A far search (a car put on the ground) that meets no floor leaves the probes at their height;
// a near search that meets none still reports the drop below them (the car falls); over a floor
// both find it.
TEST(CarGround, AFarSearchOverNoFloorKeepsTheProbesHeight)
{
    struct SCase
    {
        const char* what;
        float worldY;  // the car's place; the floor ends at world y = 1000
        bool far;
        float expectedY;  // every probe's height after the search (physics y)
    };
    const SCase cases[] = {
        {"far, over the floor", 0.0f, true, 0.0f},
        {"near, over the floor", 0.0f, false, 0.0f},
        {"far, past the floor's end", 5000.0f, true, 10.0f},
        {"near, past the floor's end", 5000.0f, false, 10.0f - 10000.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SCarWorld world(1000.0f);
        CCarPhysicsComponent* car = world.AddCar(MakeCarRecord(), 0.0f, c.worldY);
        CCollidable& body = car->m_collisionBody;
        car->m_physicPosition.Y = 10.0f;
        body.m_position = car->m_physicPosition;
        body.m_flags |= CCollidable::DIRTY_BOX | CCollidable::DIRTY_CONTACTS;
        for (vector3df& p : body.m_floorPoints)
            p.Y = 10.0f;
        const bool found = world.Manager().TestFloorWithContactPoints(body, true, c.far, false);
        EXPECT_EQ(c.worldY == 0.0f, found);
        for (const vector3df& p : body.m_floorPoints)
            EXPECT_NEAR(c.expectedY, p.Y, 0.01f);
    }
}
