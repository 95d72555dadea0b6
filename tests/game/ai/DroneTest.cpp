// The drone: each steering term alone (history, follow, wall, hover, separation), the
// intercept aim, the fly-in at slow speeds, roaming into an attack, and the burst that waits
// for a projectile.
#include "game/ai/CAIGroup.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/collision/CCollisionComponent.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CWayPointObject.h"
#include "game/level/CZone.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using vantry::core::vector3df;

namespace {

// A drone at `at` with a record the test adjusts before Init.
struct SDrone
{
    explicit SDrone(const vector3df& at)
    {
        object.SetPosition(at);
        record.m_hoverMin = 100;
        record.m_hoverMax = 200;
        record.m_detectDistance = 500;
        record.m_targetDistanceMin = 200;
        record.m_targetDistanceMax = 400;
        record.m_trailSamples = 4;
        record.m_shotInterval = 100;
        record.m_burstMin = 3;
        record.m_burstMax = 4;
        record.m_projectileTemplate = 900;
        drone = new CDroneAIComponent(&object);
        drone->SetTemplate(&record);
        object.AddComponent(drone);
    }
    void Init()
    {
        drone->Load(nullptr);
        drone->Init();
    }
    CComponentDroneAI record;
    CGameObject object{60};
    CDroneAIComponent* drone = nullptr;
};

} // namespace

TEST(Drone, HistoryOfOneFollowsTheTargetAndLeadsByHalfItsStep)
{
    for (int samples : {1, 0, -5}) {
        SCOPED_TRACE(samples);
        SDrone d(vector3df(0, -300, 150));
        d.record.m_trailSamples = samples;
        d.record.m_followTarget = true;
        d.record.m_followDistance = 1.0e9f;  // no pull: only the lead
        d.Init();
        auto target = MakeActor(1, 0, 0, 0, 1);
        d.drone->SetTarget(target.get());
        // The ring place lies on the drone's side, at the mean ring distance and mid band.
        EXPECT_EQ(vector3df(0, -300, 150), d.drone->GetFollowOffset());
        target->SetPosition(vector3df(10, 0, 0));
        const vector3df lead = d.drone->FollowTarget(d.object.GetPosition(), 50);
        EXPECT_EQ(vector3df(10, 0, 0), d.drone->GetMeanTarget());
        EXPECT_EQ(vector3df(15, 0, 0), d.drone->GetSmoothedTarget());
        EXPECT_EQ(vector3df(15, 0, 0), lead);
    }
    // A history length far past the bound is held to it: the ring is sized, the mean stays
    // exact for a standing target.
    {
        SDrone big(vector3df(0, -300, 150));
        big.record.m_trailSamples = 2000000000;
        big.Init();
        auto still = MakeActor(1, 7, 8, 0, 1);
        big.drone->SetTarget(still.get());
        big.drone->FollowTarget(big.object.GetPosition(), 50);
        EXPECT_EQ(vector3df(7, 8, 0), big.drone->GetMeanTarget());
    }
    // Four samples: the mean moves by a quarter of the step; beyond the dead zone the pull is
    // desired x dt x rate.
    SDrone d(vector3df(0, -300, 150));
    d.record.m_followDistance = 0.0f;
    d.record.m_followRate = 0.001f;
    d.Init();
    auto target = MakeActor(1, 0, 0, 0, 1);
    d.drone->SetTarget(target.get());
    target->SetPosition(vector3df(40, 0, 0));
    const vector3df pull = d.drone->FollowTarget(d.object.GetPosition(), 100);
    EXPECT_EQ(vector3df(10, 0, 0), d.drone->GetMeanTarget());
    EXPECT_EQ(vector3df(30, 0, 0), d.drone->GetSmoothedTarget());
    // desired = (30, 0, 0) + (0, -300, 150) - (0, -300, 150) = (30, 0, 0).
    EXPECT_NEAR(3.0f, pull.X, 1e-5f);
    EXPECT_NEAR(0.0f, pull.Y, 1e-5f);
}

TEST(Drone, InterceptAimMeetsTheTargetOrFallsBackToItsLastPosition)
{
    struct SCase
    {
        const char* what;
        vector3df velocity;  // target, units per ms
        float speed;         // projectile, units per ms
        vector3df aim;
    };
    const SCase cases[] = {
        {"standing target", vector3df(0, 0, 0), 1.0f, vector3df(1000, 0, 0)},
        // a = 0.75, b = 0, t = sqrt(0.75e6) / 0.75 = 1154.70.
        {"crossing target", vector3df(0, 0.5f, 0), 1.0f, vector3df(1000, 577.350f, 0)},
        {"as fast as the shot", vector3df(0, 1.0f, 0), 1.0f, vector3df(1000, 0, 0)},
        {"faster than the shot", vector3df(0, 2.0f, 0), 1.0f, vector3df(1000, 0, 0)},
        {"receding: no meeting in the past", vector3df(-0.5f, 0, 0), 1.0f, vector3df(666.667f, 0, 0)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SDrone d(vector3df(0, 0, 0));
        d.Init();
        d.drone->SetTargetMotion(vector3df(1000, 0, 0), c.velocity);
        const vector3df aim = d.drone->InterceptAim(c.speed);
        EXPECT_NEAR(c.aim.X, aim.X, 0.01f);
        EXPECT_NEAR(c.aim.Y, aim.Y, 0.01f);
        EXPECT_TRUE(std::isfinite(aim.X) && std::isfinite(aim.Y));
    }
}

TEST(Drone, WallHoverAndSeparationTermsEachAlone)
{
    // A floor at z 0 and a wall at x 500 facing -x.
    SCollisionWorld w;
    navfile::SCollisionRecord world;
    world.AddQuad(vector3df(-2000, -2000, 0), vector3df(2000, -2000, 0), vector3df(2000, 2000, 0),
                  vector3df(-2000, 2000, 0), vector3df(0, 0, 1));
    world.AddQuad(vector3df(500, 2000, -100), vector3df(500, -2000, -100), vector3df(500, -2000, 1000),
                  vector3df(500, 2000, 1000), vector3df(-1, 0, 0));
    w.Add(world, 5);

    SDrone d(vector3df(400, 0, 150));
    d.record.m_avoidLookAhead = 2.0f;
    d.record.m_avoidStrength = 0.01f;
    d.record.m_hoverProbe = 10.0f;
    d.record.m_hoverRate = 0.001f;
    d.record.m_minClearance = 20.0f;
    d.record.m_separationDistance = 100;
    d.record.m_separationStrength = 0.0001f;
    d.Init();
    // Standing still: no avoidance.
    EXPECT_EQ(vector3df(0, 0, 0), d.drone->WallAvoidance(vector3df(400, 0, 150), 50));
    // 50 units towards the wall: the probe of 100 meets it at 0.5 of its length.
    const vector3df push = d.drone->WallAvoidance(vector3df(450, 0, 150), 50);
    EXPECT_NEAR(-0.25f, push.X, 1e-4f);  // normal x dt x (1 - 0.5) x 0.01
    EXPECT_EQ(vector3df(450, 0, 150), d.drone->GetAvoidanceReference());
    // Along the wall: the probe misses it.
    EXPECT_EQ(vector3df(0, 0, 0), d.drone->WallAvoidance(vector3df(450, 50, 150), 50));

    struct SHover
    {
        float z;
        float dz;
    };
    const SHover hover[] = {
        {150.0f, 0.0f},          // within the band
        {50.0f, 50.0f * 0.05f},  // below it: (100 - 50) x 50 x 0.001
        {10.0f, 10.0f},          // below the minimum: lifted at once
        {205.0f, -0.25f},        // above: (200 - 205) x 50 x 0.001
        {400.0f, 0.0f},          // out of the probe's reach
    };
    for (const SHover& h : hover)
        EXPECT_NEAR(h.dz, d.drone->HoverHeight(vector3df(0, 0, h.z), 50).Z, 1e-4f) << h.z;

    EXPECT_EQ(vector3df(0, 0, 0), d.drone->GroupSeparation(vector3df(0, 0, 150), 50));
    CAIGroup group(1, false, false);
    auto mate = MakeActor(61, 60, 0, 150);
    auto far = MakeActor(62, 300, 0, 150);
    group.AddMember(&d.object);
    group.AddMember(mate.get());
    group.AddMember(far.get());
    d.drone->SetGroup(&group);
    // One mate 60 away: (100^2 - 60^2) along -x, x dt x rate.
    const vector3df away = d.drone->GroupSeparation(vector3df(0, 0, 150), 50);
    EXPECT_NEAR(-6400.0f * 50.0f * 0.0001f, away.X, 1e-3f);
    EXPECT_NEAR(0.0f, away.Y, 1e-6f);
}

TEST(Drone, FliesInEvenAtSpeedsBelowOneUnitPerFrame)
{
    CLevel level;
    CZonesManager* zones = level.GetZonesManager();
    ASSERT_NE(nullptr, zones);
    auto* wp = new CWayPointObject(nullptr);
    wp->m_id = 812;
    wp->m_position[0] = 100.0f;
    zones->AddWayPoint(wp);
    auto player = MakeActor(1, 5000, 0, 0, 1);
    level.SetPlayer(player.get());

    SDrone d(vector3df(0, 0, 0));
    d.Init();
    // 10 units a second in frames of 50 ms: half a unit per frame.
    IC_Event_Script_Event flySpawn;
    flySpawn.name = "fly_spawn";
    flySpawn.values = {{SScriptEventValue::Integer, 812, nullptr}, {SScriptEventValue::Integer, 10, nullptr}};
    d.object.OnEvent(CGameObject::EVENT_SCRIPT, &flySpawn);
    ASSERT_EQ(CDroneAIComponent::STATE_FLY_IN, d.drone->GetState());
    EXPECT_EQ(100, d.drone->GetFlyInDistance());
    int frames = 0;
    while (d.drone->GetState() == CDroneAIComponent::STATE_FLY_IN && frames < 1000) {
        d.drone->Update(50);
        ++frames;
    }
    EXPECT_EQ(201, frames);
    EXPECT_EQ(CDroneAIComponent::STATE_ROAM, d.drone->GetState());
    EXPECT_EQ(player.get(), d.drone->GetTarget());
    EXPECT_NEAR(100.5f, d.object.GetPosition().X, 1e-3f);

    // An unknown waypoint leaves the state; "giveUp" drifts off.
    flySpawn.values[0].number = 9999;
    d.object.OnEvent(CGameObject::EVENT_SCRIPT, &flySpawn);
    EXPECT_EQ(CDroneAIComponent::STATE_ROAM, d.drone->GetState());
    IC_Event_Script_Event giveUp;
    giveUp.name = "giveUp";
    d.object.OnEvent(CGameObject::EVENT_SCRIPT, &giveUp);
    EXPECT_EQ(CDroneAIComponent::STATE_GIVE_UP, d.drone->GetState());
    d.object.OnEvent(CGameObject::EVENT_DIED, nullptr);
    EXPECT_EQ(CDroneAIComponent::STATE_DEAD, d.drone->GetState());
}

TEST(Drone, RoamsUntilThePlayerComesNearThenBurstsWaitForAProjectile)
{
    CLevel level;
    auto player = MakeActor(1, 1000, 0, 0, 1);
    level.SetPlayer(player.get());
    SDrone d(vector3df(0, 0, 150));
    d.record.m_followDistance = 1.0e9f;
    d.Init();
    for (int i = 0; i < 5; ++i) {
        d.drone->Update(50);
        EXPECT_EQ(CDroneAIComponent::STATE_ROAM, d.drone->GetState()) << i;
    }
    d.drone->Update(0);
    player->SetPosition(d.object.GetPosition() + vector3df(300, 0, 0));
    d.drone->Update(50);
    ASSERT_EQ(CDroneAIComponent::STATE_ATTACK, d.drone->GetState());
    EXPECT_EQ(player.get(), d.drone->GetTarget());
    // Within the ring: the first due frame draws a burst (clear line), then the pool has no
    // projectile: nothing is fired and the timer is not reset.
    d.drone->Update(50);
    EXPECT_GE(d.drone->GetShotsLeft(), 3);
    EXPECT_LE(d.drone->GetShotsLeft(), 3);
    EXPECT_EQ(100, d.drone->GetFireTimer());
    const int burst = d.drone->GetShotsLeft();
    for (int i = 0; i < 4; ++i)
        d.drone->Update(50);
    EXPECT_EQ(burst, d.drone->GetShotsLeft());
    EXPECT_EQ(0, d.drone->GetShotsFired());
    EXPECT_LT(d.drone->GetFireTimer(), 1);
    EXPECT_EQ(-1, d.drone->GetFireSoundIndex());
}

TEST(Drone, AReinitialisedDroneFollowingATargetStartsItsTrailAtTheTarget)
{
    // A checkpoint restart re-initialises a drone that was following the player: the emptied
    // trail and the mean it steers by must agree, or the drone flies off.
    SDrone d(vector3df(0, -300, 150));
    d.record.m_followDistance = 1.0f;
    d.record.m_followRate = 0.001f;
    d.Init();
    auto target = MakeActor(1, 0, 0, 0, 1);
    d.drone->SetTarget(target.get());
    for (int i = 0; i < 6; ++i)
        d.drone->FollowTarget(d.object.GetPosition(), 50);
    // The drone is put back where it started while the player stands elsewhere.
    target->SetPosition(vector3df(500, 0, 0));
    d.object.SetPosition(vector3df(0, -300, 150));
    d.drone->ReInit();
    EXPECT_EQ(target.get(), d.drone->GetTarget());
    EXPECT_EQ(vector3df(500, 0, 0), d.drone->GetMeanTarget());
    EXPECT_EQ(vector3df(500, 0, 0), d.drone->GetSmoothedTarget());
    EXPECT_EQ(vector3df(0, -300, 150), d.drone->GetAvoidanceReference());
    // Frame after frame the mean stays on the standing target.
    for (int i = 0; i < 10; ++i)
        d.drone->FollowTarget(d.object.GetPosition(), 50);
    EXPECT_EQ(vector3df(500, 0, 0), d.drone->GetMeanTarget());
    // Without a target a re-initialisation leaves it without one.
    SDrone idle(vector3df(0, 0, 150));
    idle.Init();
    idle.drone->ReInit();
    EXPECT_EQ(nullptr, idle.drone->GetTarget());
}

TEST(Drone, ATargetOnAGunIsNotHiddenByTheGunItMans)
{
    // The target stands in a gun whose shield (a wall at x 500) lies between it and the
    // drone; a wall of the room at y 300 stands aside.
    SCollisionWorld w;
    navfile::SCollisionRecord shield;
    shield.AddQuad(vector3df(500, 200, -100), vector3df(500, -200, -100), vector3df(500, -200, 400),
                   vector3df(500, 200, 400), vector3df(-1, 0, 0));
    CCollisionComponent* gunBody = w.Add(shield, 110);
    CGameObject* gun = w.objects.back().get();
    auto player = MakeActor(1, 600, 0, 0, 1);
    w.level.SetPlayer(player.get());
    struct SCase { bool mans; bool burst; };
    const SCase cases[] = {{false, false}, {true, true}};
    for (const SCase& c : cases) {
        player->m_usedObject = c.mans ? gun : nullptr;
        SDrone d(vector3df(300, 0, 150));
        d.record.m_followDistance = 1.0e9f;
        d.Init();
        d.drone->Update(50);
        ASSERT_EQ(CDroneAIComponent::STATE_ATTACK, d.drone->GetState()) << c.mans;
        d.drone->Update(50);  // the first due frame tests the line of fire
        EXPECT_EQ(c.burst, d.drone->GetShotsLeft() > 0) << c.mans;
        EXPECT_TRUE(gunBody->IsEnabled()) << "the gun's collision is given back";
    }
    player->m_usedObject = nullptr;
}
