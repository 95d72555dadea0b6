// The two drivers of a car: the player's car mode (pedal ramps, the self-centring steering
// wheel, backing up after a stop) and the car AI (target speeds along a line, waypoint chains,
// one degree of steering per update, the end of a path, its checkpoint).
#include "game/objects/CWayPointObject.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/PlayerComponent.h"
#include "tests/game/player/CarTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using vantry::core::vector2df;
using vantry::core::vector3df;

namespace {

// The steering wheel's centre position: m_steeringWheel swings around a quarter turn, while the
// wheels' m_steeringAngle is zero there.
constexpr float HalfPi = 1.5707964f;

// The player object with its on-foot and car modes, driving `car`.
struct SPlayerInCar
{
    CGameObject player{1};
    PlayerComponent* onFoot = nullptr;
    CPlayerCarComponent* mode = nullptr;

    // The order matters: Init leaves the car mode disabled, SetCar gives it a car before its first
    // update, and the on-foot mode is switched off before the car mode goes on, so the two are not
    // enabled together. Both components are handed to the player by AddComponent and are not
    // deleted here.
    explicit SPlayerInCar(CGameObject* carObject)
    {
        onFoot = new PlayerComponent(&player);
        player.AddComponent(onFoot);
        mode = new CPlayerCarComponent(&player);
        player.AddComponent(mode);
        mode->Init();
        EXPECT_FALSE(mode->IsEnabled());
        mode->SetCar(carObject);
        onFoot->Enable(false);
        mode->Enable(true);
    }
};

// Links waypoints in the order of the points, and callers pass chain[0] as the head. The vector
// owns the objects while m_next holds plain pointers, so the chain must outlive any walk along it.
// Moving the vector out is harmless, since the objects themselves stay where they are.
std::vector<std::unique_ptr<CWayPointObject>> Chain(const std::vector<vector3df>& worldPoints)
{
    std::vector<std::unique_ptr<CWayPointObject>> chain;
    for (std::size_t i = 0; i < worldPoints.size(); ++i) {
        chain.push_back(std::make_unique<CWayPointObject>(nullptr));
        chain.back()->m_id = 500 + static_cast<int>(i);
        chain.back()->m_position[0] = worldPoints[i].X;
        chain.back()->m_position[1] = worldPoints[i].Y;
        chain.back()->m_position[2] = worldPoints[i].Z;
        if (i > 0)
            chain[i - 1]->m_next = chain[i].get();
    }
    return chain;
}

} // namespace

TEST(CarPlayerMode, PedalsRampPerFrame)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    SPlayerInCar p(world.carObjects[0].get());
    p.mode->SetMoveInput(0.0f, 1.0f);
    int frames = 0;
    // The throttle climbs 0.15 per millisecond, 4.95 in 33 ms. Twenty frames give 99, so the
    // twenty-first reaches the limit of 100. The frame cap only keeps a broken ramp from looping
    // forever.
    while (car->m_throttle < 100.0f && frames < 100) {
        p.mode->Update(33);
        ++frames;
    }
    EXPECT_EQ(21, frames);  // 4.95 per 33-ms frame
    EXPECT_EQ(CCarPhysicsComponent::INPUT_ACCEL, car->m_inputBits);
    p.mode->SetMoveInput(0.0f, 0.0f);
    p.mode->Update(33);
    EXPECT_FLOAT_EQ(100.0f - 9.9f, car->m_throttle);  // released: twice as fast
    EXPECT_EQ(0, car->m_inputBits);
    p.mode->SetMoveInput(0.0f, -1.0f);
    p.mode->Update(33);
    // The brake rises three times as fast as the throttle: 0.45 per millisecond, 14.85 in 33 ms.
    EXPECT_FLOAT_EQ(14.85f, car->m_brake);
    EXPECT_EQ(CCarPhysicsComponent::INPUT_BRAKE, car->m_inputBits);
}

TEST(CarPlayerMode, SteeringWheelTurnsAndReturnsToTheCentre)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    SPlayerInCar p(world.carObjects[0].get());
    const float m = car->m_maxSteeringAngle;
    p.mode->SetMoveInput(1.0f, 0.0f);  // right
    p.mode->Update(33);
    // One update turns the wheel by 6/110 of the car's maximum steering angle, away from the
    // centre at HalfPi.
    EXPECT_NEAR(HalfPi + m * 6.0f / 110.0f, car->m_steeringWheel, 1e-6f);
    EXPECT_GT(car->m_steeringAngle, 0.0f);
    EXPECT_EQ(CCarPhysicsComponent::INPUT_RIGHT, car->m_inputBits);
    // Counting starts at one because the update above already made the first step. 110 / 6 is 18.3
    // steps, so full lock takes 19. The small tolerance in the loop allows for rounding in the
    // summed steps.
    int frames = 1;
    while (car->m_steeringWheel < HalfPi + m - 1e-6f && frames < 50) {
        p.mode->Update(33);
        ++frames;
    }
    EXPECT_EQ(19, frames);  // full lock from the centre
    // Left while right of the centre: back to the centre first, then one step left.
    p.mode->SetMoveInput(-1.0f, 0.0f);
    p.mode->Update(33);
    EXPECT_NEAR(HalfPi - m * 6.0f / 110.0f, car->m_steeringWheel, 1e-6f);
    EXPECT_LT(car->m_steeringAngle, 0.0f);
    // No input: halfway back each frame, snapping within 0.0785 of the centre.
    p.mode->SetMoveInput(0.0f, 0.0f);
    // 0.4 is halved to 0.2, which is still outside the snapping range and stays. Below, 0.15 would
    // be halved to 0.075, inside the range, so the wheel lands on HalfPi itself and can be
    // compared exactly.
    car->m_steeringWheel = HalfPi + 0.4f;
    p.mode->Update(33);
    EXPECT_NEAR(HalfPi + 0.2f, car->m_steeringWheel, 1e-5f);
    car->m_steeringWheel = HalfPi + 0.15f;
    p.mode->Update(33);
    EXPECT_EQ(HalfPi, car->m_steeringWheel);
    EXPECT_EQ(0.0f, car->m_steeringAngle);
}

TEST(CarPlayerMode, HeldOnTheBrakeAtAStopTheBackPedalReverses)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    SPlayerInCar p(world.carObjects[0].get());
    // Grounds the car first, since its first update does not drive. The ten braked frames of 50 ms
    // that follow then add up to the 500 ms at rest after which the car counts as stuck.
    car->Update(50);
    p.mode->SetMoveInput(0.0f, -1.0f);
    for (int i = 0; i < 10; ++i) {
        p.mode->Update(50);
        car->Update(50);
    }
    ASSERT_TRUE(car->m_stuck);
    // In reverse the pedals swap roles: the new throttle continues from the old brake and the new
    // brake from the old throttle, so both are read before the update. With the brake at its limit
    // after ten frames (22.5 per frame), the throttle is min(100, 122.5) = 100.
    const float throttle = car->m_throttle, brake = car->m_brake;
    p.mode->Update(50);
    EXPECT_EQ(CCarPhysicsComponent::INPUT_REVERSE | CCarPhysicsComponent::INPUT_ACCEL, car->m_inputBits);
    EXPECT_FLOAT_EQ(std::min(100.0f, brake + 22.5f), car->m_throttle);
    EXPECT_FLOAT_EQ(std::max(0.0f, throttle - 15.0f), car->m_brake);
    car->Update(50);
    EXPECT_EQ(0, car->m_gear);  // reverse gear

    // A car driven by someone else ignores the player's steering and reverse.
    car->SetCarControlType(1);
    // Wheel and angle are put back to the centre first, so that any steering let through by the
    // player's mode would show up as a nonzero angle.
    car->m_steeringWheel = HalfPi;
    car->SetSteeringAngle(0.0f);
    p.mode->SetMoveInput(1.0f, -1.0f);
    p.mode->Update(50);
    EXPECT_EQ(0.0f, car->m_steeringAngle);
    EXPECT_EQ(0, car->m_inputBits & CCarPhysicsComponent::INPUT_REVERSE);
}

TEST(CarPlayerMode, ADeadPlayerLeavesTheCar)
{
    SCarWorld world;
    world.AddCar(MakeCarRecord());
    SPlayerInCar p(world.carObjects[0].get());
    p.player.SetDead(true);
    // The mode notices the death in its own update and swaps the two components back, the reverse
    // of what SPlayerInCar set up.
    p.mode->Update(33);
    EXPECT_FALSE(p.mode->IsEnabled());
    EXPECT_TRUE(p.onFoot->IsEnabled());
}

TEST(CarAI, TargetSpeedsFollowTheTurns)
{
    // The angle between the two directions comes back in X, in radians. Exactly opposite
    // directions give -1 instead of pi, so callers must treat a negative X as a special value and
    // not as a small turn.
    const vector3df c = GetATAN2AngleComponents(vector2df(1, 0), vector2df(0, 1));
    EXPECT_NEAR(1.5707964f, c.X, 1e-6f);
    EXPECT_EQ(-1.0f, GetATAN2AngleComponents(vector2df(1, 0), vector2df(-1, 0)).X);

    SCarWorld world;
    world.AddCar(MakeCarRecord());
    CCarAIComponent ai(world.carObjects[0].get());
    struct SCase
    {
        const char* what;
        std::vector<vector3df> points;  // world
        std::vector<int> speeds;
    };
    // The speeds fit 500 * (1 - turn / 180) with a floor of 50, taking the line as closed and
    // storing under each point the turn at the next one. In the hairpin, 174.3 degrees would give
    // 15 and is raised to 50, 95.7 degrees gives 234, and the right angle back at the start gives
    // 250. Two points are not slowed at all.
    const SCase cases[] = {
        {"two points", {vector3df(0, 0, 0), vector3df(0, 1000, 0)}, {500, 500}},
        {"a square", {vector3df(0, 0, 0), vector3df(0, 1000, 0), vector3df(1000, 1000, 0), vector3df(1000, 0, 0)},
         {250, 250, 250, 250}},
        // About 174 degrees, then about 96, then a right angle.
        {"a hairpin", {vector3df(0, 0, 0), vector3df(0, 1000, 0), vector3df(100, 0, 0)}, {50, 234, 250}},
    };
    for (const SCase& k : cases) {
        auto chain = Chain(k.points);
        // The same AI is used for each case, so the call must replace the previous line and speeds
        // and set the target back to point 1, the first one ahead of the start.
        ai.InitNavLineFromWayPoints(chain[0].get());
        EXPECT_EQ(k.speeds, ai.GetPointSpeeds()) << k.what;
        EXPECT_EQ(1, ai.m_currentPoint) << k.what;
    }
}

TEST(CarAI, ALoopingWaypointChainIsCutAtItsFirstRepeat)
{
    SCarWorld world;
    world.AddCar(MakeCarRecord());
    CCarAIComponent ai(world.carObjects[0].get());
    auto chain = Chain({vector3df(0, 0, 0), vector3df(0, 1000, 0), vector3df(1000, 1000, 0)});
    chain[2]->m_next = chain[0].get();  // back to the start
    ai.InitNavLineFromWayPoints(chain[0].get());
    EXPECT_EQ(3u, ai.GetNavLine().size());
    // Here the walk never meets the head again. A check against the first waypoint alone would go
    // round the last two forever, so each new waypoint has to be compared with all those already
    // taken.
    chain[2]->m_next = chain[1].get();  // back into the middle
    ai.InitNavLineFromWayPoints(chain[0].get());
    EXPECT_EQ(3u, ai.GetNavLine().size());
    chain[0]->m_next = chain[0].get();  // onto itself
    ai.InitNavLineFromWayPoints(chain[0].get());
    EXPECT_EQ(1u, ai.GetNavLine().size());
}

TEST(CarAI, DrivesAWaypointPathToItsEndOneDegreeOfSteeringAtATime)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    auto* ai = new CCarAIComponent(world.carObjects[0].get());
    world.carObjects[0]->AddComponent(ai);
    auto chain = Chain({vector3df(0, 0, 0), vector3df(300, 3000, 0), vector3df(300, 6000, 0)});
    // Init is not called here, so the path and the line made from it are both set by hand.
    ai->m_waypointPath = chain[0].get();
    ai->InitNavLineFromWayPoints(chain[0].get());
    car->Update(50);
    float previous = ai->m_steering;
    int frames = 0;
    bool sawLastPoint = false;
    while (!ai->m_stopped && frames < 1200) {
        ai->Update(50);
        car->Update(50);
        // The limit is one degree in radians, with a little room for float rounding. It holds for
        // each update, whatever its length in milliseconds.
        EXPECT_LE(std::fabs(ai->m_steering - previous), 0.017453292f + 1e-6f) << frames;
        previous = ai->m_steering;
        // Must be noted during the drive, because the current point is back at 0 once the path has
        // ended.
        sawLastPoint = sawLastPoint || ai->m_currentPoint == 2;
        ++frames;
    }
    EXPECT_TRUE(ai->m_stopped);
    EXPECT_TRUE(ai->m_arrived);
    EXPECT_TRUE(sawLastPoint);
    EXPECT_EQ(0, ai->m_currentPoint);
    EXPECT_GT(world.carObjects[0]->GetPosition().Y, 5000.0f);
    // Stopped: it brakes and steers straight.
    ai->Update(50);
    EXPECT_EQ(CCarPhysicsComponent::INPUT_BRAKE, car->m_inputBits);
    EXPECT_EQ(0.0f, car->m_steeringAngle);
}

TEST(CarAI, CheckpointKeepsPointStopAndScriptSettings)
{
    SCarWorld world;
    world.AddCar(MakeCarRecord());
    CCarAIComponent ai(world.carObjects[0].get());
    auto chain = Chain({vector3df(0, 0, 0), vector3df(0, 1000, 0), vector3df(1000, 1000, 0)});
    ai.InitNavLineFromWayPoints(chain[0].get());
    ai.m_currentPoint = 2;
    ai.StopCar();
    ai.SetCarSpeed(80.0f);
    ai.SetCarAcceleration(0.5f);
    ai.SetCarBrakeSpeed(2.0f);
    CMemoryStream out(8);
    ai.SaveSave(&out);
    // 21 bytes in all. The points of the line are not among them, so whoever loads must build the
    // line again.
    EXPECT_EQ(4 + 4 + 1 + 12, out.m_size);

    CCarAIComponent loaded(world.carObjects[0].get());
    // The line is rebuilt before loading, so that the saved index 2 refers to a line that has a
    // third point.
    loaded.InitNavLineFromWayPoints(chain[0].get());
    CMemoryStream in(out.m_buffer, static_cast<unsigned int>(out.m_size), false);
    loaded.SaveLoad(&in);
    EXPECT_EQ(2, loaded.m_currentPoint);
    EXPECT_TRUE(loaded.m_stopped);
    EXPECT_EQ(80.0f, loaded.m_speedLimit);
    EXPECT_EQ(0.5f, loaded.m_accelFactor);
    EXPECT_EQ(2.0f, loaded.m_brakeFactor);

    CCarAIComponent shortBlock(world.carObjects[0].get());
    // One byte short, and no value is taken over, not even those that were read completely: the
    // stop flag stays false and the speed limit keeps its default of -1.
    CMemoryStream cut(out.m_buffer, static_cast<unsigned int>(out.m_size - 1), false);
    shortBlock.SaveLoad(&cut);
    EXPECT_FALSE(shortBlock.m_stopped);
    EXPECT_EQ(-1.0f, shortBlock.m_speedLimit);
}
