// The bike mode: its engine model (gears climbed at full speed, shifts back for a slow bike,
// the walk down when lifting, hard steering as lifting), the synthesiser rpm and the motion
// loops' levels; riding in the walled sample room (steering limits, the 0.3 band about the road,
// speed held at the maximum, cornering, a wall crash, landings, alternate muzzles); the road of
// waypoints, the scripted curve and the checkpoint block.
#include "engine/scene/CCameraSceneNode.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/Capsule.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/CombatRecords.h"
#include "game/player/CPlayerBikeComponent.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "platform/Rand.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/game/player/ModeRoomSupport.h"
#include "tests/game/player/ScopedSettings.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/support/TargetDummy.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;

namespace {

constexpr int kBikeMs = 20;

// Maximum speed 0.5 units per ms (18 / 36); steering 0.005 per ms on the ground (0.1 a frame),
// turning 0.05, gravity 0.001, corner threshold 80 % of the full steering.
CComponentPlayerBikeComponent BikeRecord()
{
    CComponentPlayerBikeComponent r;
    r.m_accel = 0.005f;       // ground steering rate
    r.m_accelAlt = 0.0025f;   // air steering rate
    r.m_turnRate = 0.05f;     // ground turn rate
    r.m_turnRateAlt = 0.025f; // air turn rate
    r.m_maxSpeed = 18.0f;
    r.m_idleDecel = 0.001f;   // gravity
    r.m_leanDivisor = 0.01f;  // tilt rate
    r.m_slideThreshold = 80;
    r.m_slideFriction = 0.0f;
    r.m_slideFriction2 = 0.1f;
    return r;
}

struct SBikeRoom : SModeRoom
{
    // `scale` 0.01: the room and the player in metres (the record's speeds are the caller's).
    // `ledge`: the room with its platform and its ramp (x 600..800, rising along +y from y 400
    // to 700 and z 0 to 100).
    explicit SBikeRoom(float scale = 1.0f, bool ledge = false) : SModeRoom(ledge, scale), record(BikeRecord())
    {
        bike = new CPlayerBikeComponent(&player);
        player.AddComponent(bike);
        bike->SetLevelHasBike(true);
        bike->SetRecord(&record);
        bike->Init();
    }
    // Riding from `at` along +y (rotation 0), on the ground.
    void Ride(const vector3df& at)
    {
        player.SetPosition(at);
        player.SetRotation(vector3df(0, 0, 0));
        bike->m_direction = vector3df(0, 1, 0);
        bike->m_roadDirection = vector3df(0, 1, 0);
        pc->Enable(false);
        bike->Enable(true);
    }
    void Frames(int n, int ms = kBikeMs)
    {
        for (int i = 0; i < n; ++i)
            bike->Update(ms);
    }
    // A chain of waypoints (ids 11, 12, ...) at the points given, owned by the zones manager.
    std::vector<CWayPointObject*> Road(const std::vector<vector3df>& points)
    {
        std::vector<CWayPointObject*> road;
        for (std::size_t i = 0; i < points.size(); ++i) {
            auto* w = new CWayPointObject(nullptr);
            w->m_id = 11 + static_cast<int>(i);
            w->m_position[0] = points[i].X;
            w->m_position[1] = points[i].Y;
            w->m_position[2] = points[i].Z;
            world.level.GetZonesManager()->AddWayPoint(w);
            if (!road.empty())
                road.back()->m_next = w;
            road.push_back(w);
        }
        return road;
    }

    CComponentPlayerBikeComponent record;
    CPlayerBikeComponent* bike = nullptr;
};

// The bike ridden over the real sound manager: its engine's layers and its motion loops are
// constant waves, so the output's level says what plays and how loud.
class BikeSounds : public soundtest::SoundManagerTest
{
protected:
    // The output's level over a few fragments after each of n bike frames.
    int RideFrames(SBikeRoom& room, int n)
    {
        int level = 0;
        for (int i = 0; i < n; ++i) {
            room.Frames(1);
            level = Level(2);
        }
        return level;
    }
};

} // namespace

// --- Engine model ---

TEST(BikeEngine, FullSpeedClimbsEveryGearToItsFloorAndHoldsTheTop)
{
    SBikeRoom room;
    platform::SRand(7);
    const float max = room.bike->m_maxSpeed;
    ASSERT_FLOAT_EQ(0.5f, max);
    room.bike->m_engine = SBikeEngine();
    // The rpm each gear settles on when its shift down to the floor completes.
    static const int floors[] = {0, 2089, 3134, 4596, 6376};
    std::vector<int> gears;
    int lastGear = 0;
    for (int frame = 0; frame < 400; ++frame) {
        const bool wasShifting = room.bike->m_engine.shifting;
        room.bike->ComputeRPMAndGear(max, 50);
        const SBikeEngine& e = room.bike->m_engine;
        if (e.gear != lastGear) {
            gears.push_back(e.gear);
            lastGear = e.gear;
        }
        if (wasShifting && !e.shifting) {
            EXPECT_EQ(floors[e.gear], e.rpm) << "gear " << e.gear;
        }
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), gears);
    for (int frame = 0; frame < 40; ++frame) {
        room.bike->ComputeRPMAndGear(max, 50);
        EXPECT_GE(room.bike->m_engine.rpm, 10000);
        EXPECT_LE(room.bike->m_engine.rpm, 10500);
    }
}

TEST(BikeEngine, ASlowBikeInAHighGearShiftsBackToItsBandFirst)
{
    struct SCase { int gear; float speedShare; int newGear; int floor; };
    static const SCase cases[] = {
        {4, 0.3f, 2, 3134}, // T = 3150: band of gear 2
        {4, 0.1f, 1, 2089}, // T = 1050
        {4, 0.5f, 3, 4596}, // T = 5250
        {3, 0.15f, 1, 2089},
    };
    for (const SCase& c : cases) {
        SBikeRoom room;
        const float speed = room.bike->m_maxSpeed * c.speedShare;
        room.bike->m_engine.gear = c.gear;
        room.bike->m_engine.rpm = 9000;
        room.bike->m_engine.lastSpeed = speed;
        room.bike->ComputeRPMAndGear(speed, 50);
        EXPECT_EQ(c.newGear, room.bike->m_engine.gear) << c.gear << " " << c.speedShare;
        EXPECT_TRUE(room.bike->m_engine.shifting);
        for (int i = 0; i < 200 && room.bike->m_engine.shifting; ++i)
            room.bike->ComputeRPMAndGear(speed, 50);
        EXPECT_FALSE(room.bike->m_engine.shifting);
        EXPECT_EQ(c.floor, room.bike->m_engine.rpm) << c.gear << " " << c.speedShare;
    }
}

TEST(BikeEngine, LiftingWalksTheGearsDownEachShiftRisingToTheLowerCeiling)
{
    SBikeRoom room;
    room.bike->m_engine.gear = 3;
    room.bike->m_engine.rpm = 6000;
    room.bike->m_engine.accelerating = false;
    room.bike->m_engine.lastSpeed = 0.5f;
    static const int ceilings[] = {1462, 2720, 5432};
    std::vector<int> gears;
    float speed = 0.5f;
    for (int frame = 0; frame < 400; ++frame) {
        speed *= 0.999f;
        const int gear = room.bike->m_engine.gear;
        const bool wasShifting = room.bike->m_engine.shifting;
        room.bike->ComputeRPMAndGear(speed, 50);
        const SBikeEngine& e = room.bike->m_engine;
        EXPECT_FALSE(e.accelerating);
        if (e.gear != gear)
            gears.push_back(e.gear);
        if (wasShifting && !e.shifting) {
            EXPECT_EQ(ceilings[e.gear], e.rpm) << "gear " << e.gear;
        }
    }
    EXPECT_EQ((std::vector<int>{2, 1, 0}), gears);
    EXPECT_GE(room.bike->m_engine.rpm, 765);
    EXPECT_LT(room.bike->m_engine.rpm, 1080);
}

TEST(BikeEngine, HardSteeringAtHighRpmCountsAsLifting)
{
    struct SCase { float steering; int rpm; bool accelerating; };
    static const SCase cases[] = {
        {0.36f, 4596, false}, {0.36f, 4595, true}, {0.34f, 6000, true},
        {0.26f, 6376, false}, {0.26f, 6375, true}, {-0.5f, 7000, false},
    };
    for (const SCase& c : cases) {
        SBikeRoom room;
        room.bike->m_steering = c.steering;
        room.bike->m_engine.gear = 3;
        room.bike->m_engine.rpm = c.rpm;
        room.bike->m_engine.lastSpeed = 0.4f;
        room.bike->ComputeRPMAndGear(0.45f, 0);
        EXPECT_EQ(c.accelerating, room.bike->m_engine.accelerating) << c.steering << " " << c.rpm;
    }
}

TEST(BikeEngine, SynthesiserRpmAndMotionLoopLevels)
{
    EXPECT_EQ(680, CPlayerBikeComponent::SynthRpm(850));
    EXPECT_EQ(8400, CPlayerBikeComponent::SynthRpm(10500));
    EXPECT_EQ(8320, CPlayerBikeComponent::SynthRpm(10600));

    struct SCase { int loop; int rpm; float volume; float pitch; };
    const float v = 0.8f;
    const SCase cases[] = {
        {0, 750, v * 0.5f, 750.0f / 10500.0f},
        {0, 1500, v, 1500.0f / 10500.0f},
        {0, 1501, v * (1.0f * 0.75f / 8500.0f + 0.25f), 1501.0f / 10500.0f},
        {0, 10000, v, 10000.0f / 10500.0f},
        {0, 10001, v * 0.25f, 10001.0f / 10500.0f},
        {1, 3760, 0.0f, 3760.0f / 6000.0f},
        {1, 3761, v * 3761.0f / 5380.0f, 3761.0f / 6000.0f},
        {1, 6000, v, 1.0f},
        {2, 5380, v, 5380.0f / 3500.0f},
        {2, 5381, 0.0f, 5381.0f / 3500.0f},
        {3, 4500, v * 0.5f, 0.5f},
        {3, 12000, v, 12000.0f / 9000.0f},
    };
    for (const SCase& c : cases) {
        const SBikeLoopLevel l = CPlayerBikeComponent::LoopLevel(c.loop, c.rpm, v);
        EXPECT_FLOAT_EQ(c.volume, l.volume) << c.loop << " " << c.rpm;
        EXPECT_FLOAT_EQ(c.pitch, l.pitch) << c.loop << " " << c.rpm;
    }
}

// --- Riding ---

TEST(BikeRiding, FullSteeringTurnsTheBikeOnlyToTheBandAboutTheRoad)
{
    SBikeRoom room;
    room.Ride(vector3df(300, 60, 0));
    room.bike->m_moveX = 100.0f; // target 1.0, held at 0.6
    room.Frames(3);
    EXPECT_NEAR(0.3f, room.bike->m_steering, 1e-5f);
    room.Frames(30);
    EXPECT_FLOAT_EQ(0.6f, room.bike->m_steering);
    // c = direction x road side: the turning stops once it reaches 0.3, at most one turn
    // step (20 x 0.05 x 0.6 x 0.02 = 0.012 rad) past it.
    const float c = room.bike->m_direction.X;
    EXPECT_GE(c, 0.3f);
    EXPECT_LT(c, 0.3f + 0.013f);
    room.Frames(5);
    EXPECT_FLOAT_EQ(c, room.bike->m_direction.X);
    // Releasing returns the steering at 0.1 a frame.
    room.bike->m_moveX = 0.0f;
    room.Frames(2);
    EXPECT_NEAR(0.4f, room.bike->m_steering, 1e-5f);
    room.Frames(10);
    EXPECT_EQ(0.0f, room.bike->m_steering);
}

// Riding up the ramp, the bike's nose rises with the slope: its forward axis follows the ground
// up, and its up axis leans back from the vertical by the ramp's angle.
TEST(BikeRiding, UpARampTheBikesNoseRisesWithTheSlope)
{
    SBikeRoom room(1.0f, true);
    room.Ride(vector3df(700, 250, 0));
    room.bike->m_moveY = 100.0f;
    for (int i = 0; i < 200 && !(room.player.GetPosition().Y > 500.0f); ++i)
        room.Frames(1);
    ASSERT_GT(room.player.GetPosition().Y, 500.0f);
    ASSERT_LT(room.player.GetPosition().Y, 700.0f) << "still on the ramp";
    room.Frames(10);  // the tilt has turned all the way
    ASSERT_LT(room.player.GetPosition().Y, 700.0f) << "still on the ramp";
    vector3df slope(0, 3, 1);  // up the ramp
    slope.normalize();
    vector3df forward = room.player.m_axisY;
    forward.normalize();
    EXPECT_GT(forward.dotProduct(slope), 0.99f)
        << "forward (" << forward.X << ", " << forward.Y << ", " << forward.Z << ")";
}

TEST(BikeRiding, ReversingTheInputSnapsTheSteeringToZeroFirst)
{
    SBikeRoom room;
    room.Ride(vector3df(500, 60, 0));
    room.bike->m_steering = 0.4f;
    room.bike->m_moveX = -100.0f;
    room.Frames(1);
    EXPECT_NEAR(-0.1f, room.bike->m_steering, 1e-6f);
}

TEST(BikeRiding, TheSpeedSettlesAtTheMaximumWhateverTheForwardInput)
{
    for (float forward : {0.0f, 100.0f, -100.0f}) {
        SBikeRoom room;
        room.Ride(vector3df(500, 60, 0));
        room.bike->m_moveY = forward;
        room.Frames(20);
        EXPECT_NEAR(0.5f, room.bike->m_velocity.getLength(), 1e-5f) << forward;
        EXPECT_GT(room.player.GetPosition().Y, 60.0f + 100.0f) << forward;
    }
}

TEST(BikeRiding, CorneringAboveTheThresholdSlowsButNeverBelowTheMinimum)
{
    SBikeRoom room;
    room.record.m_slideThreshold = 10; // 0.06 of steering
    room.record.m_slideFriction = 0.01f; // 12 % of the speed a frame at full steering
    room.Ride(vector3df(300, 60, 0));
    room.bike->m_velocity = vector3df(0, 0.5f, 0);
    room.bike->m_moveX = 100.0f;
    float last = 0.5f;
    for (int i = 0; i < 30; ++i) {
        room.Frames(1);
        const float m = room.bike->m_velocity.getLength();
        EXPECT_LE(m, last + 1e-6f);
        EXPECT_GE(m, 0.1f - 1e-6f);
        last = m;
    }
    EXPECT_NEAR(0.1f, last, 1e-5f);
}

TEST(BikeRiding, AHeadOnWallHitCrashesAGlancingOneDoesNot)
{
    SBikeRoom room;
    room.Ride(vector3df(500, 700, 0));
    room.bike->m_velocity = vector3df(0, 0.5f, 0);
    int frames = 0;
    while (room.bike->m_crashCount == 0 && frames < 20) {
        room.Frames(1);
        ++frames;
    }
    ASSERT_EQ(1, room.bike->m_crashCount);
    EXPECT_TRUE(room.bike->m_bouncing);
    // Twice the impact (about the full speed of 0.5) comes off the health.
    EXPECT_LT(room.health->GetHealth(), 100.0f);
    EXPECT_GT(room.health->GetHealth(), 98.5f);
    // Thrown back from the wall by the impact plus 2.5.
    EXPECT_LT(room.bike->m_velocity.Y, -2.0f);
    // Bouncing ends once the speed has fallen to 2.5.
    room.Frames(20);
    EXPECT_FALSE(room.bike->m_bouncing);
}

// The same head-on hit in a level in centimetres and in one in metres (the room, the body, the
// bike's speed and gravity a hundredth as large): the wall's push is a crash in both, it takes
// the same health, throws the bike back by the impact plus 2.5 centimetres a millisecond, and the
// bouncing ends as the speed falls to that figure.
TEST(BikeRiding, AHeadOnWallHitCrashesAlikeInALevelInMetres)
{
    struct SLevel
    {
        const char* what;
        float unit;  // level units in a centimetre
    };
    const SLevel levels[] = {{"a level in centimetres", 1.0f}, {"a level in metres", 0.01f}};
    float healthLost[2] = {0.0f, 0.0f};
    for (int l = 0; l < 2; ++l) {
        const float u = levels[l].unit;
        SCOPED_TRACE(levels[l].what);
        SBikeRoom room(u);
        room.record.m_maxSpeed = 18.0f * u;  // 0.5 cm a ms
        room.record.m_idleDecel = 0.001f * u;
        room.record.m_slideFriction2 = 0.1f * u;
        room.bike->ReInit();
        room.bike->m_targetSpeed = 0.5f * u;
        room.Ride(vector3df(500, 700, 0) * u);
        room.bike->m_velocity = vector3df(0, 0.5f * u, 0);
        int frames = 0;
        while (room.bike->m_crashCount == 0 && frames < 20) {
            room.Frames(1);
            ++frames;
        }
        ASSERT_EQ(1, room.bike->m_crashCount) << "the wall's push was no crash";
        EXPECT_TRUE(room.bike->m_bouncing);
        healthLost[l] = 100.0f - room.health->GetHealth();
        EXPECT_GT(healthLost[l], 0.0f);
        EXPECT_LT(healthLost[l], 1.5f);
        EXPECT_LT(room.bike->m_velocity.Y, -2.0f * u) << "not thrown back";
        EXPECT_GT(room.bike->m_velocity.Y, -4.0f * u) << "thrown back too hard";
        room.Frames(20);
        EXPECT_FALSE(room.bike->m_bouncing);
        EXPECT_LT(room.player.GetPosition().Y, 800.0f * u) << "through the wall";
    }
    EXPECT_NEAR(healthLost[0], healthLost[1], 0.05f * healthLost[0]);
}

TEST(BikeRiding, OnlyAHardLandingShakesTheCamera)
{
    struct SCase { float vz; bool shake; };
    static const SCase cases[] = {{-3.0f, true}, {-0.5f, false}};
    for (const SCase& c : cases) {
        SBikeRoom room;
        room.Ride(vector3df(500, 200, 40));
        room.bike->m_airborne = true;
        room.bike->m_velocity = vector3df(0, 0, c.vz);
        room.record.m_idleDecel = 0.0f; // no gravity: the landing speed is the one set
        int frames = 0;
        while (room.bike->m_airborne && frames < 40) {
            room.Frames(1);
            ++frames;
        }
        ASSERT_FALSE(room.bike->m_airborne) << c.vz;
        EXPECT_FLOAT_EQ(c.vz, room.bike->m_lastLandingSpeed);
        if (c.shake) {
            EXPECT_NE(0.0f, room.bike->m_shakeOffset.Z + room.bike->m_shakeVelocity.Z) << c.vz;
        } else {
            EXPECT_EQ(vector3df(0, 0, 0), room.bike->m_shakeVelocity) << c.vz;
        }
    }
}

// A hit while riding reaches the player as one on foot does, through the bike (the on-foot
// component, disabled, hears nothing from the health component): a shot from ahead and the
// bike's own wall crash each show their indicator and mark the player hurt; under god mode the
// health comes back whole.
TEST(BikeRiding, HitsWhileRidingReachThePlayerAsOnFoot)
{
    for (const bool god : {false, true}) {
        SCOPED_TRACE(god ? "god mode" : "no cheats");
        SScopedSettings scoped;
        scoped.settings->m_cheats = god;
        SBikeRoom room;
        room.Ride(vector3df(500, 400, 0));
        room.base->m_damaged = false;
        room.base->m_lastIndicator = -1;
        CDamage shot;
        shot.m_amount = 10.0f;
        shot.m_type = DAMAGE_SHOT;
        shot.m_direction = vector3df(0, -100, 0);  // flying back along the bike's heading
        room.player.ReceiveDamage(shot, false);
        EXPECT_TRUE(room.base->m_damaged);
        EXPECT_NE(-1, room.base->m_lastIndicator);
        EXPECT_NE(CPlayerBaseComponent::INDICATOR_NO_DIRECTION, room.base->m_lastIndicator);
        EXPECT_FLOAT_EQ(god ? 100.0f : 90.0f, room.health->GetHealth());

        // The wall crash: a hit from nowhere, the red flash.
        room.player.SetPosition(vector3df(500, 700, 0));
        room.bike->m_velocity = vector3df(0, 0.5f, 0);
        room.base->m_lastIndicator = -1;
        for (int frames = 0; room.bike->m_crashCount == 0 && frames < 20; ++frames)
            room.Frames(1);
        ASSERT_EQ(1, room.bike->m_crashCount);
        EXPECT_EQ(CPlayerBaseComponent::INDICATOR_NO_DIRECTION, room.base->m_lastIndicator);
        if (god)
            EXPECT_FLOAT_EQ(100.0f, room.health->GetHealth());
        else
            EXPECT_LT(room.health->GetHealth(), 90.0f);
    }
}

TEST(BikeRiding, EachFirePressFiresOneShotFromAlternateMuzzles)
{
    SBikeRoom room;
    room.world.level.Init();  // the interfaces, whose on-foot one notes a shot for the tutorials
    room.Ride(vector3df(500, 60, 0));
    CLevelInterfaceNormal* foot = room.world.level.GetInterfaces()->Normal();
    foot->m_shot = false;
    std::vector<bool> sides;
    for (int press = 0; press < 3; ++press) {
        room.bike->m_firePressed = true;
        room.bike->m_fireHeld = true;
        room.Frames(2);
        sides.push_back(room.bike->m_lastShotLeft);
    }
    EXPECT_EQ(3, room.bike->m_shotCount);
    EXPECT_EQ((std::vector<bool>{false, true, false}), sides);
    EXPECT_TRUE(foot->m_shot);
}

// --- Road, scripted move, checkpoint ---

TEST(BikeRoad, PassingTheTargetsPlaneMovesTheTargetOnAndEndsAtTheRoadsEnd)
{
    SBikeRoom room;
    const std::vector<CWayPointObject*> road =
        room.Road({vector3df(500, 0, 0), vector3df(500, 200, 0), vector3df(700, 400, 0)});
    room.bike->SetRoad(road[0]);
    EXPECT_EQ(road[1], room.bike->m_roadTarget);
    EXPECT_EQ(vector3df(0, 1, 0), room.bike->m_roadDirection);
    // The plane at the target faces the mean of the two legs: unit(0, 200, 0) + (200, 200, 0).
    const vector3df n = vector3df(200, 400, 0).normalize();
    EXPECT_NEAR(n.X, room.bike->m_planeNormal.X, 1e-6f);
    EXPECT_NEAR(n.Y, room.bike->m_planeNormal.Y, 1e-6f);
    EXPECT_NEAR(-n.dotProduct(vector3df(500, 200, 0)), room.bike->m_planeDistance, 1e-3f);

    room.Ride(vector3df(500, 100, 0));
    room.bike->SetRoad(road[0]); // Ride set the road direction by hand
    room.Frames(20);             // 0.5 x 20 x 20 = 200 units along +y
    EXPECT_EQ(road[2], room.bike->m_roadTarget);
    const vector3df leg = vector3df(200, 200, 0).normalize();
    EXPECT_NEAR(leg.X, room.bike->m_roadDirection.X, 1e-6f);

    room.bike->SetRoad(road[2]); // no next waypoint: no road
    EXPECT_EQ(nullptr, room.bike->m_roadTarget);
}

TEST(BikeRoad, TheScriptedCurveIsHermiteAndEndsOnItsEndPoint)
{
    SBikeRoom room;
    room.player.SetPosition(vector3df(0, 0, 0));
    room.bike->m_direction = vector3df(0, 1, 0);
    room.bike->StartMoveTo(vector3df(0, 1000, 0), vector3df(1, 0, 0), "ride");
    EXPECT_EQ(CPlayerBikeComponent::STATE_SCRIPTED_MOVE, room.bike->GetState());
    EXPECT_FLOAT_EQ(0.5f, room.bike->m_curveStep);
    vector3df p;
    ASSERT_TRUE(room.bike->GetNextMoveToPoint(p));
    // u = 0.5: 0.5 start + 0.125 (2000, along y) + 0.5 end - 0.125 (2000, along x).
    EXPECT_NEAR(-250.0f, p.X, 1e-3f);
    EXPECT_NEAR(750.0f, p.Y, 1e-3f);
    ASSERT_TRUE(room.bike->GetNextMoveToPoint(p));
    EXPECT_EQ(vector3df(0, 1000, 0), p);
    vector3df untouched(7, 7, 7);
    EXPECT_FALSE(room.bike->GetNextMoveToPoint(untouched));
    EXPECT_EQ(vector3df(7, 7, 7), untouched);
}

TEST(BikeRoad, AScriptedMoveRidesAtTheMaximumSpeedAndStopsOnTheEnd)
{
    struct SCase { float length; };
    static const SCase cases[] = {{300.0f}, {2000.0f}, {5100.0f}};
    for (const SCase& c : cases) {
        SBikeRoom room;
        room.Ride(vector3df(0, 0, 0));
        const vector3df end(0, c.length, 0);
        room.bike->StartMoveTo(end, vector3df(0, 1, 0), "ride");
        vector3df last = room.player.GetPosition();
        int frames = 0;
        while (room.player.GetPosition() != end && frames < 2000) {
            room.Frames(1);
            // Never faster than the maximum speed (10 units a frame).
            EXPECT_LE(room.player.GetPosition().getDistanceFrom(last), 10.0f + 1e-3f) << c.length;
            last = room.player.GetPosition();
            ++frames;
        }
        EXPECT_EQ(end, room.player.GetPosition()) << c.length;
        EXPECT_GE(frames, static_cast<int>(c.length / 10.0f)) << c.length;
        room.Frames(5);
        EXPECT_EQ(end, room.player.GetPosition()) << c.length;
        EXPECT_EQ(CPlayerBikeComponent::STATE_SCRIPTED_MOVE, room.bike->GetState());
    }
}

// The bike's model (which carries the bike's camera and cockpit) hangs on the scene's root:
// along a scripted curve it must be carried with the rider frame by frame, turns included.
TEST(BikeRoad, TheBikeModelRidesTheScriptedCurveWithThePlayer)
{
    SBikeRoom room;
    room.bike->SetBikeObjects(std::make_unique<CGameObject>(16), nullptr, nullptr, nullptr);
    room.Ride(vector3df(0, 0, 0));
    CGameObject* model = room.bike->GetBikeObject();
    ASSERT_NE(nullptr, model);
    room.bike->StartMoveTo(vector3df(400, 1200, 0), vector3df(1, 0, 0), "ride");
    int frames = 0;
    bool turned = false;
    while (room.player.GetPosition() != vector3df(400, 1200, 0) && frames < 500) {
        room.Frames(1);
        ++frames;
        ASSERT_EQ(room.player.GetPosition(), model->GetPosition()) << "frame " << frames;
        ASSERT_EQ(room.player.GetRotation(), model->GetRotation()) << "frame " << frames;
        turned = turned || room.player.GetRotation().Z != 0.0f;
    }
    EXPECT_EQ(vector3df(400, 1200, 0), model->GetPosition());
    EXPECT_TRUE(turned);
}

TEST(BikeCheckpoint, ARoundTripRestoresTheRideAndMovesTheRoadOnACutBlockNothing)
{
    std::vector<unsigned char> block;
    {
        SBikeRoom room;
        const std::vector<CWayPointObject*> road =
            room.Road({vector3df(500, 0, 0), vector3df(500, 300, 0), vector3df(500, 600, 0), vector3df(500, 800, 0)});
        room.Ride(vector3df(500, 100, 0));
        room.bike->SetRoad(road[0]);
        room.bike->m_velocity = vector3df(0, 0.5f, 0);
        room.Frames(4);
        room.record.m_slideThreshold = 55;
        CMemoryStream out(256);
        room.bike->SaveSave(&out);
        ASSERT_FALSE(out.HasError());
        // 2 x 12 + 4 + 2 x 12 + 4 + 1 + 10 x 4
        ASSERT_EQ(97u, out.m_size);
        block.assign(out.m_buffer, out.m_buffer + out.m_size);
    }
    SBikeRoom room;
    const std::vector<CWayPointObject*> road =
        room.Road({vector3df(500, 0, 0), vector3df(500, 300, 0), vector3df(500, 600, 0), vector3df(500, 800, 0)});
    room.Ride(vector3df(100, 100, 0));
    for (std::size_t cut : {std::size_t(0), std::size_t(30), std::size_t(60), std::size_t(96)}) {
        CMemoryStream in(block.data(), static_cast<unsigned int>(cut), false);
        room.bike->SaveLoad(&in);
        EXPECT_EQ(vector3df(100, 100, 0), room.player.GetPosition()) << cut;
        EXPECT_EQ(nullptr, room.bike->m_roadTarget) << cut;
        EXPECT_EQ(80, room.bike->GetRecord()->m_slideThreshold) << cut;
    }
    CMemoryStream in(block.data(), static_cast<unsigned int>(block.size()), false);
    room.bike->SaveLoad(&in);
    EXPECT_FALSE(in.HasError());
    EXPECT_NEAR(100.0f + 4 * 10.0f, room.player.GetPosition().Y, 1.0f);
    EXPECT_NEAR(0.5f, room.bike->m_velocity.getLength(), 1e-5f);
    EXPECT_EQ(vector3df(0, 1, 0), room.bike->m_direction);
    EXPECT_EQ(55, room.bike->GetRecord()->m_slideThreshold);
    // Saved with waypoint 12 as the target: loading sets the road from it, one waypoint on.
    EXPECT_EQ(road[2], room.bike->m_roadTarget);
}

TEST(BikeEngine, TheSynthesiserGetsTheBikeColumnAndFourFifthsOfTheRpm)
{
    SBikeRoom room;
    CSInitParameters params(5, 4);
    room.bike->FillEngineSoundParameters(params);
    EXPECT_EQ((std::vector<int>{2100, 2800, 3850, 5950, 8050}), params.m_onNaturalRpm);
    EXPECT_EQ((std::vector<int>{0, 2089, 3134, 4596, 6376}), params.m_onLowRpm);
    EXPECT_EQ((std::vector<int>{2689, 3680, 5432, 7275, 10500}), params.m_onHighRpm);
    EXPECT_EQ((std::vector<int>{875, 2100, 2800, 5950}), params.m_offNaturalRpm);
    EXPECT_EQ((std::vector<int>{0, 1080, 2245, 4649}), params.m_offLowRpm);
    EXPECT_EQ((std::vector<int>{1462, 2720, 5432, 10500}), params.m_offHighRpm);
    EXPECT_EQ(0, params.m_minRpm);
    EXPECT_EQ(10500, params.m_maxRpm);
    EXPECT_EQ(100, params.m_startupPriority);
    EXPECT_EQ(50, params.m_priority);
    EXPECT_EQ(-1, params.m_ignoredGearA);
    EXPECT_EQ(0, params.m_ignoredGearB);
    EXPECT_TRUE(params.m_filterRpm);
    EXPECT_FLOAT_EQ(5000.0f, params.m_emitterParams.maximumDistance);

    room.Ride(vector3df(500, 60, 0));
    EXPECT_EQ(850, room.bike->m_engine.rpm);
    room.Frames(5);
    const CSUpdateParameters& update = room.bike->GetEngineSoundUpdate();
    EXPECT_EQ(2, update.m_command);
    EXPECT_EQ(CPlayerBikeComponent::SynthRpm(room.bike->m_engine.rpm), update.m_rpm);
    EXPECT_EQ(room.bike->m_engine.gear, update.m_gear);
    EXPECT_EQ(room.player.GetPosition(), update.m_position);
    room.bike->Enable(false);
    EXPECT_EQ(0, room.bike->GetEngineSoundUpdate().m_command);
}

TEST_F(BikeSounds, TheRiddenBikesEngineAndMotionLoopSoundAndStopWithTheBike)
{
    // "sfx_chopper.wav" at level 9000 sounds at 9000 x min(rpm / 9000, 1): the output reads the
    // engine model's rpm. The engine's nine layers alone: the synthesiser plays them.
    const char* const layers[9] = {"sfx_sb_onidle.wav", "sfx_sb_onverylow.wav", "sfx_sb_onlow.wav",
                                   "sfx_sb_onmid.wav",  "sfx_sb_onhigh.wav",    "sfx_sb_idle.wav",
                                   "sfx_sb_offidle.wav", "sfx_sb_offverylow.wav", "sfx_sb_offmid.wav"};
    struct SCase { const char* what; bool chopper; bool engine; };
    const SCase Cases[] = {{"motion loop", true, false}, {"engine layers", false, true}};
    for (const SCase& c : Cases) {
        std::vector<soundtest::SSoundFile> files;
        if (c.chopper)
            files.push_back(soundtest::Effect("sfx_chopper.wav", 9000));
        for (int i = 0; c.engine && i < 9; ++i)
            files.push_back(soundtest::Effect(layers[i], 3000));
        Start(files);
        {
            SBikeRoom room;
            EXPECT_EQ(0, Level()) << c.what << ": the bike is not ridden yet";
            room.Ride(vector3df(500, 60, 0));
            const int first = RideFrames(room, 1);
            const int rpm = room.bike->m_engine.rpm;
            if (c.chopper) {
                EXPECT_NEAR(rpm, first, 60) << c.what << " at " << rpm << " rpm";
                const int later = RideFrames(room, 8);
                EXPECT_NEAR(std::min(room.bike->m_engine.rpm, 9000), later, 60)
                    << c.what << " at " << room.bike->m_engine.rpm << " rpm";
                EXPECT_GT(later, first) << c.what << ": the rpm climbs with the speed";
            } else {
                EXPECT_GT(std::abs(RideFrames(room, 8)), 300) << c.what;
            }
            room.bike->Enable(false);
            Run(20);  // the engine's fade-out
            EXPECT_EQ(0, Level()) << c.what << ": silent once off the bike";
        }
        manager.reset();
    }
}

// Getting off the bike and on again: the engine idles audibly from the first frames of the
// second ride, as on the first (stopping the engine must not leave its sounds switched off
// until the revolutions have run one way for ten frames).
TEST_F(BikeSounds, TheEngineSoundsAgainWhenThePlayerMountsTheBikeASecondTime)
{
    const char* const layers[9] = {"sfx_sb_onidle.wav", "sfx_sb_onverylow.wav", "sfx_sb_onlow.wav",
                                   "sfx_sb_onmid.wav",  "sfx_sb_onhigh.wav",    "sfx_sb_idle.wav",
                                   "sfx_sb_offidle.wav", "sfx_sb_offverylow.wav", "sfx_sb_offmid.wav"};
    std::vector<soundtest::SSoundFile> files;
    for (const char* layer : layers)
        files.push_back(soundtest::Effect(layer, 3000));
    Start(files);
    {
        SBikeRoom room;
        for (int ride = 1; ride <= 2; ++ride) {
            room.Ride(vector3df(500, 60, 0));
            EXPECT_GT(std::abs(RideFrames(room, 3)), 300) << "ride " << ride;
            room.bike->Enable(false);
            Run(20);  // the engine's fade-out
            EXPECT_EQ(0, Level()) << "ride " << ride << ": silent once off the bike";
        }
    }
    manager.reset();
}

// The bike's shots aim at the closest target its camera sees, in the walled sample room: a
// target in view draws the aim point to it, one behind the room's wall is left alone (the
// shot flies straight), the nearer of two wins, and without a camera nothing is aimed at.
namespace {

// A living target of one sphere body (radius 20).
struct SBikeAimTarget : testsupport::STargetDummy
{
    SBikeAimTarget(int id, const vector3df& at) : STargetDummy(id, at, 20.0f) {}
};

// The bike at (500, 100) in the room, its camera at eye height looking along +y; an active
// zone holds the targets.
struct SBikeAimRoom : SModeRoom
{
    SBikeAimRoom()
    {
        g_BodyCoreSizeCoef = 0.2f;
        bike = new CPlayerBikeComponent(&player);
        player.AddComponent(bike);
        bike->SetLevelHasBike(true);
        bike->SetRecord(&record);
        bike->Init();
        player.SetPosition(vector3df(500, 100, 0));
        camera = new vantry::scene::CCameraSceneNode(-1, vector3df(500, 100, 160), vector3df(500, 700, 160), false);
        camera->setUpVector(vector3df(0, 0, 1));
        camera->setAspectRatio(1024.0f / 600.0f);
        camera->recalculateMatrices();
        zone = world.level.GetZonesManager()->AddZone(std::make_unique<CZone>(7));
        zone->RegisterActive();
    }
    ~SBikeAimRoom()
    {
        for (CGameObject* o : std::vector<CGameObject*>(zone->m_objects))
            zone->RemoveObject(o);
        zone->UpdateAddRemoveLists();
        camera->drop();
    }
    void Add(int id, const vector3df& at)
    {
        targets.push_back(std::make_unique<SBikeAimTarget>(id, at));
        zone->AddObject(&targets.back()->object);
        zone->UpdateAddRemoveLists();  // listed from the next frame on
    }
    CGameObject* Aim(vector3df& aimPoint)
    {
        const vector3df origin(500, 100, 160);
        aimPoint = origin + vector3df(0, 10000, 0);
        return bike->GetTarget(vector3df(0, 1, 0), origin, aimPoint);
    }

    CComponentPlayerBikeComponent record;
    CPlayerBikeComponent* bike = nullptr;
    vantry::scene::CCameraSceneNode* camera = nullptr;
    CZone* zone = nullptr;
    std::vector<std::unique_ptr<SBikeAimTarget>> targets;
};

} // namespace

TEST(BikeAim, ShotsAimAtTheClosestTargetInViewThatNoWallHides)
{
    struct SCase { const char* what; std::vector<vector3df> targets; int expected; };
    const SCase cases[] = {
        {"a target in view", {vector3df(540, 600, 150)}, 0},
        {"a target behind the room's far wall", {vector3df(500, 1200, 150)}, -1},
        {"the nearer of two", {vector3df(460, 650, 150), vector3df(540, 400, 150)}, 1},
        {"behind the wall, and one in view", {vector3df(500, 1200, 150), vector3df(560, 700, 150)}, 1},
    };
    for (const SCase& c : cases) {
        SBikeAimRoom room;
        room.bike->SetBikeCamera(room.camera);
        for (std::size_t i = 0; i < c.targets.size(); ++i)
            room.Add(50 + static_cast<int>(i), c.targets[i]);
        vector3df aimPoint;
        CGameObject* aimed = room.Aim(aimPoint);
        if (c.expected < 0) {
            EXPECT_EQ(nullptr, aimed) << c.what;
            EXPECT_FLOAT_EQ(10100.0f, aimPoint.Y) << c.what;  // straight ahead
        } else {
            ASSERT_NE(nullptr, aimed) << c.what;
            EXPECT_EQ(&room.targets[static_cast<std::size_t>(c.expected)]->object, aimed) << c.what;
            EXPECT_LT(aimPoint.getDistanceFrom(c.targets[static_cast<std::size_t>(c.expected)]), 40.0f) << c.what;
        }
    }
    // Without a camera the bike sees no target.
    SBikeAimRoom room;
    room.Add(50, vector3df(540, 600, 150));
    vector3df aimPoint;
    if (room.bike->GetBikeCamera() == nullptr) {
        EXPECT_EQ(nullptr, room.Aim(aimPoint));
    }
}

// The bike's clips on a model that has them: the bike idles on "idle2"; steering plays
// "idle_to_turn_left" or "idle_to_turn_right" once and moves it by the steering's share of the
// clip's length (backwards when the handlebar returns), back to the centre it idles again, a
// turn to the other side restarts the other clip; a scripted move plays its named clip; the
// speed dial's needle runs over its clip's frames.
namespace mf = ov::modelfile;

namespace {

constexpr int kClipFrameMs = 20;

// A model with the bike's clips over a 3000 ms timeline: the handlebar clips are 600 ms long.
bool WriteBikeClipModels()
{
    mf::SModelDesc bike = mf::WalkingSkeleton();
    bike.clips = {{"idle2", 0, 1000}, {"idle_to_turn_left", 1000, 1600}, {"idle_to_turn_right", 1600, 2200},
                  {"bike_jump", 2200, 3000}};
    mf::SModelDesc dial = mf::WalkingSkeleton();
    dial.clips = {{"needle", 0, 101}};
    return mf::WriteBytes("bike_clips.bdae", mf::WriteModelFile(bike)) &&
           mf::WriteBytes("bike_dial_clips.bdae", mf::WriteModelFile(dial));
}

std::unique_ptr<CGameObject> AnimatedObject(int id, const char* file, const char* clip, bool loop)
{
    auto object = std::make_unique<CGameObject>(id);
    CComponentAnimated record;
    record.m_fileName = file;
    record.m_defaultAnimation = clip;
    record.m_defaultSpeed = 1.0f;
    record.m_defaultLoop = loop;
    auto* animation = new CAnimationComponent(object.get());
    object->AddComponent(animation);
    animation->Load(record);
    return object;
}

CAnimationComponent* ClipsOf(CGameObject* object)
{
    return object != nullptr ? dynamic_cast<CAnimationComponent*>(object->GetComponent(CAnimationComponent::TYPE))
                             : nullptr;
}

// The walled room with a bike whose record steers 0.1 a frame (Bike tests' tuning), riding
// along +y from (500, 60).
struct SBikeClipRoom : SModeRoom
{
    SBikeClipRoom()
    {
        EXPECT_TRUE(WriteBikeClipModels());
        record.m_accel = 0.005f;
        record.m_accelAlt = 0.0025f;
        record.m_turnRate = 0.05f;
        record.m_turnRateAlt = 0.025f;
        record.m_maxSpeed = 18.0f;
        record.m_idleDecel = 0.001f;
        record.m_leanDivisor = 0.01f;
        record.m_slideThreshold = 80;
        record.m_slideFriction2 = 0.1f;
        bike = new CPlayerBikeComponent(&player);
        player.AddComponent(bike);
        bike->SetLevelHasBike(true);
        bike->SetRecord(&record);
        // The bike's record idles on its idle clip, looping; the dial's would loop, but the bike
        // runs its needle once.
        bike->SetBikeObjects(AnimatedObject(16, "bike_clips.bdae", "idle2", true),
                             AnimatedObject(17, "bike_dial_clips.bdae", "needle", true), nullptr, nullptr);
        bike->Init();
        player.SetPosition(vector3df(500, 60, 0));
        player.SetRotation(vector3df(0, 0, 0));
        bike->m_direction = vector3df(0, 1, 0);
        bike->m_roadDirection = vector3df(0, 1, 0);
        pc->Enable(false);
        bike->Enable(true);
    }
    CAnimationComponent* Clips() const { return ClipsOf(bike->GetBikeObject()); }
    std::string Clip() const
    {
        const char* name = Clips()->GetAnimnationNameFromID(Clips()->GetCurrentAnimationID());
        return name != nullptr ? name : "";
    }

    CComponentPlayerBikeComponent record;
    CPlayerBikeComponent* bike = nullptr;
};

// The models live in a folder of their own, read through the engine's model cache.
class BikeClips : public ov::test::CModelFolderTest
{
protected:
    BikeClips() : CModelFolderTest("bikeclips") {}
};

} // namespace

TEST_F(BikeClips, TheBikeIdlesAndTakesItsHandlebarLengthAndDialFramesFromItsClips)
{
    SBikeClipRoom room;
    ASSERT_NE(nullptr, room.Clips());
    EXPECT_EQ(600, room.bike->GetHandlebarLength());
    EXPECT_EQ("idle2", room.Clip());
    EXPECT_TRUE(room.Clips()->IsCurrentAnimationLooping());
    EXPECT_EQ(100, room.bike->GetDialLastFrame());
    CAnimationComponent* dial = ClipsOf(room.bike->GetDialObject());
    ASSERT_NE(nullptr, dial);
    EXPECT_FALSE(dial->IsCurrentAnimationLooping());
}

TEST_F(BikeClips, SteeringMovesTheHandlebarClipsByTheSteeringsShareOfTheirLength)
{
    SBikeClipRoom room;
    // Frames of 20 ms; the steering moves 0.1 a frame towards the input (held at 0.6), and the
    // handlebar clip stands at 600 x steering / 0.6 ms. Steps are truncated to whole ms, and
    // the float steering is a little under its tenths: each step may lose a millisecond.
    struct SClipStep { float moveX; const char* clip; int clipTime; int step; bool looping; };
    const SClipStep steps[] = {
        {100.0f, "idle_to_turn_right", 100, 100, false},  // from the centre: the clip from its start
        {100.0f, "idle_to_turn_right", 200, 100, false},
        {100.0f, "idle_to_turn_right", 300, 100, false},
        {0.0f, "idle_to_turn_right", 200, -100, false},   // released: the clip runs back
        {0.0f, "idle_to_turn_right", 100, -100, false},
        {0.0f, "idle2", 20, kClipFrameMs, true},          // centred: idling, the frame time
        {-100.0f, "idle_to_turn_left", 100, 100, false},  // the other way: its own clip
        {-100.0f, "idle_to_turn_left", 200, 100, false},
        {100.0f, "idle_to_turn_right", 100, 100, false},  // reversed: snaps to 0, other clip
    };
    int row = 0;
    for (const SClipStep& s : steps) {
        room.bike->m_moveX = s.moveX;
        room.bike->Update(kClipFrameMs);
        EXPECT_EQ(s.clip, room.Clip()) << "row " << row;
        EXPECT_NEAR(s.step, room.bike->GetAnimationStep(), 1) << "row " << row;
        EXPECT_NEAR(s.clipTime, room.Clips()->GetCurrentAnimationTime(0), 3) << "row " << row;
        EXPECT_EQ(s.looping, room.Clips()->IsCurrentAnimationLooping()) << "row " << row;
        ++row;
    }
}

TEST_F(BikeClips, FullSteeringHoldsTheTurnClipAtItsEndAndAScriptedMovePlaysItsOwnClip)
{
    SBikeClipRoom room;
    room.bike->m_moveX = 100.0f;
    for (int f = 0; f < 10; ++f)
        room.bike->Update(kClipFrameMs);
    EXPECT_FLOAT_EQ(600.0f, room.bike->GetHandlebarTime());
    EXPECT_EQ(0, room.bike->GetAnimationStep());
    EXPECT_EQ("idle_to_turn_right", room.Clip());
    // At the clip's end but for the milliseconds the truncated steps lost (one per step).
    EXPECT_NEAR(599, room.Clips()->GetCurrentAnimationTime(0), 6);

    room.bike->StartMoveTo(vector3df(500, 600, 0), vector3df(0, 1, 0), "bike_jump");
    EXPECT_EQ(CPlayerBikeComponent::STATE_SCRIPTED_MOVE, room.bike->GetState());
    EXPECT_EQ("bike_jump", room.Clip());
    EXPECT_FALSE(room.Clips()->IsCurrentAnimationLooping());
}

// The bike's engine layers are opened by name from the sound archive, streamed or into memory:
// nine files in a fixed order (five on, then four off layers), a file missing from the archive
// or an unknown mode leaving its layer without data.
namespace {

class BikeLayerData : public soundtest::SoundManagerTest
{
};

// A short silent stereo wave: only its opening matters here.
ov::test::Bytes BikeLayerSilence()
{
    return ov::test::WritePcmWave(2, 48000, std::vector<std::int16_t>(2 * 4800, 0));
}

} // namespace

TEST_F(BikeLayerData, NineLayersInOrderAndMissingOnesLeftEmpty)
{
    // Every layer file except the last off layer.
    std::vector<soundtest::SSoundFile> files;
    for (const char* name : CPlayerBikeComponent::ON_LAYERS)
        files.push_back(soundtest::SSoundFile{ov::test::SoundTableRow{name, 1, 0, 1, 0, 0}, BikeLayerSilence()});
    for (int i = 0; i < 3; ++i)
        files.push_back(soundtest::SSoundFile{ov::test::SoundTableRow{CPlayerBikeComponent::OFF_LAYERS[i], 1, 0, 1, 0, 0},
                                              BikeLayerSilence()});
    Start(files);
    SModeRoom room;
    CComponentPlayerBikeComponent record;
    record.m_maxSpeed = 18.0f;
    auto* bike = new CPlayerBikeComponent(&room.player);
    room.player.AddComponent(bike);
    bike->SetLevelHasBike(true);
    bike->SetRecord(&record);
    bike->Init(); // opens the sound engine side

    struct SCase { int mode; bool opened; };
    static const SCase cases[] = {{1, true}, {0, true}, {2, false}, {-1, false}};
    for (const SCase& c : cases) {
        CSInitParameters params(5, 4);
        for (int i = 0; i < 5; ++i)
            params.m_onData[i] = 99;
        for (int i = 0; i < 4; ++i)
            params.m_offData[i] = 99;
        bike->GetDataHandles(&params, c.mode, 0);
        std::vector<int> seen;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(c.opened, params.m_onData[i] >= 0) << "mode " << c.mode << " on layer " << i;
            seen.push_back(params.m_onData[i]);
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c.opened, params.m_offData[i] >= 0) << "mode " << c.mode << " off layer " << i;
            seen.push_back(params.m_offData[i]);
        }
        EXPECT_EQ(-1, params.m_offData[3]) << "mode " << c.mode << ": not in the archive";
        if (c.opened) {
            // One data source per layer, opened in the layers' order.
            for (std::size_t i = 1; i < seen.size(); ++i)
                EXPECT_EQ(seen[i - 1] + 1, seen[i]) << "mode " << c.mode << " layer " << i;
        }
    }
}
