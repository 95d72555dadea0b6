// Vehicle against vehicle: the swept interval test, the two-rectangle separating-axis test on
// the worked cases, and the full response between two cars of given masses; the pair pass and
// the vehicle list.
#include "tests/game/player/CarTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using vantry::core::vector3df;

namespace {

CCollisionBodyCar Rect(const vector3df& centre, float halfA, float halfB)
{
    CCollisionBodyCar b;
    b.SetBox(centre, vector3df(1, 0, 0), vector3df(0, 0, 1), halfA, halfB);
    return b;
}

} // namespace

TEST(CarPair, SweptIntervalSaysWhichWayAndHowFar)
{
    struct SCase
    {
        float a0, a1, b0, b1, c0, c1;
        float result;
        float depth;
    };
    const SCase cases[] = {
        {-3, 3, 2, 8, 2, 8, -9.0f, 1.0f},   // B overlaps A's top by 1: sent up (negative) by 1 + 8
        {-3, 3, -8, -2, -8, -2, 9.0f, 1.0f}, // overlaps A's bottom by 1
        {-3, 3, 4, 10, 4, 10, 0.0f, -1.0f},  // misses
        {-3, 3, 4, 10, -1, 5, -12.0f, 4.0f}, // clear now, but swept from a depth of 4
    };
    for (const SCase& c : cases) {
        float depth = -1.0f;
        EXPECT_FLOAT_EQ(c.result, SweptSegmentOverlap(c.a0, c.a1, c.b0, c.b1, c.c0, c.c1, depth)) << c.b0;
        EXPECT_FLOAT_EQ(c.depth, depth) << c.b0;
    }
}

TEST(CarPair, EqualMassesAtRestSplitTheSeparation)
{
    const CCollisionBodyCar b1 = Rect(vector3df(0, 0, 0), 3, 1);
    const CCollisionBodyCar b2 = Rect(vector3df(5, 0, 0), 3, 1);
    vector3df push1, push2, contact, normal;
    int side1 = 0, side2 = 0;
    ASSERT_TRUE(CCollisionManagerCar::CollideBodies(b1, vector3df(), 0.5f, b2, vector3df(), 0.5f, push1, push2,
                                                    contact, side1, side2, normal));
    EXPECT_FLOAT_EQ(-4.5f, push1.X);  // away from body 2
    EXPECT_FLOAT_EQ(4.5f, push2.X);   // away from body 1
    EXPECT_EQ(0x10, side1);
    EXPECT_EQ(0x20 | 0x40, side2);
    EXPECT_EQ(vector3df(-1, 0, 0), normal);
    // Spheres that do not touch never reach the rectangles.
    EXPECT_FALSE(CCollisionManagerCar::TestCollideBodies(b1, Rect(vector3df(50, 0, 0), 3, 1), vector3df(), vector3df(),
                                                         0.5f, 0.5f));
    EXPECT_TRUE(CCollisionManagerCar::TestSpheres(vector3df(), 1.0f, vector3df(2, 0, 0), 1.0f));  // touching
}

TEST(CarPair, TheHeavierCarTakesThreeQuartersOfTheSeparation)
{
    SCarWorld world;
    CComponentCarPhysics heavy = MakeCarRecord();
    heavy.m_mass = 3000;
    CComponentCarPhysics light = MakeCarRecord();
    light.m_mass = 1000;
    CCarPhysicsComponent* a = world.AddCar(heavy, 0.0f, 0.0f);
    CCarPhysicsComponent* b = world.AddCar(light, 150.0f, 0.0f);  // side by side, overlapping 30
    const vector3df a0 = a->m_physicPosition, b0 = b->m_physicPosition;
    ASSERT_TRUE(world.Manager().CollideCars(*a, *b));
    const float da = (a->m_physicPosition - a0).getLength();
    const float db = (b->m_physicPosition - b0).getLength();
    EXPECT_NEAR(0.75f, da / (da + db), 1e-5f);
    EXPECT_NEAR(38.0f, da + db, 1e-3f);  // overlap 30 plus the margin of 8
    EXPECT_LT(a->m_physicPosition.X, a0.X);
    EXPECT_GT(b->m_physicPosition.X, b0.X);
    EXPECT_NE(0u, a->m_collisionFlags & 0xF0);  // its side of the contact
    EXPECT_NE(0u, b->m_collisionFlags & 0xF0);
}

TEST(CarPair, PairPassRemembersContactsForTwoSeconds)
{
    SCarWorld world;
    CCarPhysicsComponent* a = world.AddCar(MakeCarRecord(), 0.0f, 0.0f);
    CCarPhysicsComponent* b = world.AddCar(MakeCarRecord(), 150.0f, 0.0f);
    a->m_frameMs = b->m_frameMs = 500;
    world.Manager().Update(500);
    EXPECT_TRUE(a->IsInCollidedCars(b));
    EXPECT_TRUE(b->IsInCollidedCars(a));
    EXPECT_EQ(b, a->m_lastCarTouched);
    // Apart now: the memory ages 500 ms per pass and goes at the pass after it reached 2000.
    b->SetPhysicPosition(vector3df(100000, 0, 0));
    for (int pass = 0; pass < 3; ++pass)
        world.Manager().Update(500);
    EXPECT_EQ(2000, a->GetCollidedCarTime(b));
    world.Manager().Update(500);
    EXPECT_FALSE(a->IsInCollidedCars(b));
}

TEST(CarPair, DisabledCarsMeetNobodyButKeepTheirUpkeep)
{
    SCarWorld world;
    CCarPhysicsComponent* a = world.AddCar(MakeCarRecord(), 0.0f, 0.0f);
    CCarPhysicsComponent* b = world.AddCar(MakeCarRecord(), 150.0f, 0.0f);
    b->Enable(false);
    b->m_collisionFlags = 0x1000 | 0x8;
    world.Manager().Update(33);
    EXPECT_FALSE(a->IsInCollidedCars(b));
    EXPECT_EQ(0u, b->m_collisionFlags);  // ManageCollisions ran
}

TEST(CarPair, ADestroyedCarLeavesTheVehicleList)
{
    SCarWorld world;
    CCarPhysicsComponent* a = world.AddCar(MakeCarRecord(), 0.0f, 0.0f);
    CCarPhysicsComponent* b = world.AddCar(MakeCarRecord(), 150.0f, 0.0f);
    world.Manager().Update(33);
    ASSERT_TRUE(a->IsInCollidedCars(b));
    ASSERT_EQ(2u, world.Manager().GetCars().size());
    world.carObjects[1].reset();  // b goes with its object
    EXPECT_EQ(1u, world.Manager().GetCars().size());
    EXPECT_FALSE(a->IsInCollidedCars(b));
    world.Manager().Update(33);  // no freed car reached
    // The level's pre-initialisation empties the list; the car registers again on Init.
    world.Manager().Init();
    EXPECT_TRUE(world.Manager().GetCars().empty());
    a->Init();
    EXPECT_EQ(1u, world.Manager().GetCars().size());
}
