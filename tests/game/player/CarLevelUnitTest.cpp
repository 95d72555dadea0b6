// The car in a level in centimetres and in a level in metres (its player a body of metres): the
// physics is the same in both, and the level sees its moves, its probes and its walls in its own
// unit, so a car at full throttle covers what its speed says, steers round as tightly, and
// driven into a wall stops against it on the floor.
#include "tests/game/player/CarTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using vantry::core::vector3df;

namespace {

constexpr int FrameMs = 33;

// The two levels: the player's body height and the level units in a metre.
struct SLevelUnit
{
    const char* what;
    float bodyHeight;
    float metre;
};
const SLevelUnit kLevelUnits[] = {{"a level in centimetres", 180.0f, 100.0f}, {"a level in metres", 1.8f, 1.0f}};

// A car world whose level's player is a body of the given height.
struct SUnitCarWorld
{
    explicit SUnitCarWorld(const SLevelUnit& unit)
    {
        player.m_bodyHeight = unit.bodyHeight;
        world.world.level.SetPlayer(&player);
    }
    ~SUnitCarWorld() { world.world.level.SetPlayer(nullptr); }

    // A solid block across the car's way: its near face at world y = `nearY`, `depth` metres
    // deep and 4 m high, its sides walls and its top a floor (a car's floor probes could stand
    // on it).
    void AddBlock(float nearY, float metre, float depth)
    {
        const float e = 50.0f * metre, farY = nearY + depth * metre, top = 4.0f * metre;
        navfile::SCollisionRecord block;
        const std::int8_t wall = CCollisionManagerCar::WALL_TAG;
        // The far face first: the car meets the faces in the world's order, not the nearest
        // first.
        block.AddQuad(vector3df(-e, farY, 0), vector3df(e, farY, 0), vector3df(e, farY, top),
                      vector3df(-e, farY, top), vector3df(0, 1, 0), wall);
        block.AddQuad(vector3df(-e, nearY, 0), vector3df(e, nearY, 0), vector3df(e, nearY, top),
                      vector3df(-e, nearY, top), vector3df(0, -1, 0), wall);
        block.AddQuad(vector3df(-e, nearY, top), vector3df(e, nearY, top), vector3df(e, farY, top),
                      vector3df(-e, farY, top), vector3df(0, 0, 1));
        world.world.Add(block, 3);
    }

    // `frames` frames at full throttle with the steering at `steering` (radians).
    void Drive(CCarPhysicsComponent& car, int frames, float steering = 0.0f)
    {
        for (int i = 0; i < frames; ++i) {
            car.m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
            car.SetCurrentThrottle(100.0f);
            car.SetSteeringAngle(steering);
            car.Update(FrameMs);
        }
    }

    SCarWorld world;
    CGameObject player{1};
};

float Heading(const CCarPhysicsComponent& car)
{
    return car.GetHeading();
}

} // namespace

// Full throttle from a standstill for two seconds: the same speeds in both levels, and the
// last second's travel in level units is what the speed says (m/s times the level's metre).
TEST(CarLevelUnit, AtFullThrottleTheCarCoversWhatItsSpeedSays)
{
    float speeds[2] = {0.0f, 0.0f};
    for (int u = 0; u < 2; ++u) {
        const SLevelUnit& unit = kLevelUnits[u];
        SCOPED_TRACE(unit.what);
        SUnitCarWorld w(unit);
        CCarPhysicsComponent* car = w.world.AddCar(MakeCarRecord());
        car->Update(FrameMs);  // grounds the car
        w.Drive(*car, 30);
        const vector3df from = car->GetOwner()->GetPosition();
        const float speedFrom = car->m_CurrentSpeed;
        w.Drive(*car, 30);
        const float travelled = car->GetOwner()->GetPosition().getDistanceFrom(from);
        const float meanMetresASecond = (speedFrom + car->m_CurrentSpeed) / 2.0f / 3.6f;
        const float seconds = 30.0f * FrameMs / 1000.0f;
        EXPECT_GT(car->m_CurrentSpeed, 30.0f) << "km/h";
        EXPECT_NEAR(meanMetresASecond * seconds * unit.metre, travelled, 0.1f * travelled);
        EXPECT_NEAR(0.0f, car->GetOwner()->GetPosition().Z, 0.05f * unit.metre) << "off the floor";
        speeds[u] = car->m_CurrentSpeed;
    }
    EXPECT_NEAR(speeds[0], speeds[1], 0.01f * speeds[0]);
}

// Up to speed, then a second at a fifth of a radian of steering: the car turns by the same
// angle in both levels, on a circle of the same radius in metres (its travel over its turn),
// as tight as a car's.
TEST(CarLevelUnit, SteeringTurnsTheCarOnTheSameCircleInBothLevels)
{
    float turns[2] = {0.0f, 0.0f};
    float radii[2] = {0.0f, 0.0f};
    for (int u = 0; u < 2; ++u) {
        const SLevelUnit& unit = kLevelUnits[u];
        SCOPED_TRACE(unit.what);
        SUnitCarWorld w(unit);
        CCarPhysicsComponent* car = w.world.AddCar(MakeCarRecord());
        car->Update(FrameMs);
        w.Drive(*car, 30);
        const float before = Heading(*car);
        float travelled = 0.0f;
        for (int i = 0; i < 30; ++i) {
            const vector3df from = car->GetOwner()->GetPosition();
            w.Drive(*car, 1, 0.2f);
            travelled += car->GetOwner()->GetPosition().getDistanceFrom(from);
        }
        float turn = Heading(*car) - before;
        if (turn > 3.14159265f)
            turn -= 6.2831853f;
        if (turn < -3.14159265f)
            turn += 6.2831853f;
        EXPECT_GT(std::fabs(turn), 0.5f) << "radians: the car barely turned";
        turns[u] = turn;
        radii[u] = travelled / unit.metre / std::fabs(turn);
        EXPECT_LT(radii[u], 30.0f) << "metres: the car's circle is far too wide";
    }
    EXPECT_NEAR(turns[0], turns[1], 0.05f * std::fabs(turns[0]));
    EXPECT_NEAR(radii[0], radii[1], 0.05f * radii[0]);
}

// Driven at a 4 m wall 20 m ahead, a block a metre deep or a wall 20 cm thin (whose far face
// the car's nose reaches within one step): the car stops against its near face, its front never
// past it, and stays on the floor (its probes never stand it on the wall's top).
TEST(CarLevelUnit, DrivenIntoAWallTheCarStopsAgainstItOnTheFloor)
{
    for (const SLevelUnit& unit : kLevelUnits) {
        for (const float depth : {1.0f, 0.2f}) {
            SCOPED_TRACE(unit.what);
            SCOPED_TRACE(depth);
            SUnitCarWorld w(unit);
            const float wallY = 20.0f * unit.metre;
            w.AddBlock(wallY, unit.metre, depth);
            CCarPhysicsComponent* car = w.world.AddCar(MakeCarRecord());
            car->Update(FrameMs);
            float highest = -1e9f;
            float furthest = -1e9f;
            float fastest = 0.0f;
            for (int i = 0; i < 150; ++i) {
                w.Drive(*car, 1);
                const vector3df p = car->GetOwner()->GetPosition();
                highest = std::max(highest, p.Z);
                furthest = std::max(furthest, p.Y);
                fastest = std::max(fastest, car->m_CurrentSpeed);
            }
            EXPECT_GT(fastest, 40.0f) << "km/h: the car met the wall at a crawl";
            EXPECT_LT(highest, 0.1f * unit.metre) << "the car climbed onto the wall";
            EXPECT_LT(furthest, wallY) << "the car's centre passed the wall";
            const float front = car->GetOwner()->GetPosition().Y + car->m_frontExtent;
            EXPECT_LT(front, wallY + 0.1f * unit.metre) << "the car's front is through the wall";
            EXPECT_GT(front, wallY - 0.5f * unit.metre) << "the car stopped short of the wall";
        }
    }
}
