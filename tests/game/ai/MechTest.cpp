// The mech: the yaw convention and the torso's turn and limit, the sweep of the arms, the
// burst and salvo cycle with the rocket tubes in turn, heavy hits, "disable" and "enable",
// death, and the side-step between two mechs of one template.
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMechAIComponent.h"
#include "game/level/CLevel.h"
#include "game/script/CGameTrophy.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/game/ai/AITestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using vantry::core::vector3df;

namespace {

// A mech (template 26) with awareness, health 1000 and the mech brain, facing yaw 0.
struct SMech
{
    explicit SMech(int id = 30, const vector3df& at = vector3df(0, 0, 0))
        : object(id, 26)
    {
        object.SetPosition(at);
        object.m_bodyHeight = 400.0f;
        object.m_bodyRadius = 100.0f;
        awareness = new CAwarenessComponent(&object);
        awareness->SetTemplate(&senses);
        object.AddComponent(awareness);
        awareness->Load(nullptr);
        health = new CHealthComponent(&object);
        health->SetMaxHealth(1000.0f);
        health->ResetComponent();
        object.AddComponent(health);
        record.m_attackRange = 2000;
        record.m_burstMin = 2;
        record.m_burstMax = 3;
        record.m_salvoMin = 2;
        record.m_salvoMax = 3;
        record.m_fireRange = 5000;
        record.m_pitchSpeed = 1000.0f;
        record.m_torsoYawSpeed = 100.0f;
        record.m_torsoYawLimit = 90.0f;
        record.m_rotateAnimSpeed = 1.0f;
        for (int i = 0; i < 3; ++i) {
            CContainerMechRocketNode tube;
            tube.m_node = "tube_R";
            record.m_rocketNodes.push_back(tube);
        }
        mech = new CMechAIComponent(&object);
        mech->SetTemplate(&record);
        object.AddComponent(mech);
    }
    void Init()
    {
        mech->Load(nullptr);
        awareness->Init();
        mech->Init();
    }
    CComponentAwareness senses;
    CComponentMechAI record;
    CGameObject object;
    CAwarenessComponent* awareness = nullptr;
    CHealthComponent* health = nullptr;
    CMechAIComponent* mech = nullptr;
};

} // namespace

TEST(Mech, YawFacesPlusYAndTheTorsoTurnsTheShortWay)
{
    const struct
    {
        vector3df d;
        float yaw;
    } yaws[] = {{{0, 1, 0}, 0.0f}, {{-1, 0, 0}, 90.0f}, {{0, -1, 0}, 180.0f}, {{1, 0, 0}, 270.0f},
                {{-1, 1, 0}, 45.0f}, {{1, 1, 0}, 315.0f}};
    for (const auto& y : yaws)
        EXPECT_NEAR(y.yaw, CMechAIComponent::YawOfDirection(y.d), 1e-4f) << y.d.X << "," << y.d.Y;

    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    SMech m;
    m.Init();
    const struct
    {
        float bodyYaw;
        float torso;
        int ms;
        float expected;
    } turns[] = {
        {10.0f, 350.0f, 100, 0.0f},  // towards 10 through 0 (10 degrees a step)
        {10.0f, 0.0f, 100, 10.0f},   // arrives
        {10.0f, 5.0f, 100, 10.0f},   // within a step: exactly there
    };
    for (const auto& t : turns) {
        m.object.SetRotation(vector3df(0, 0, t.bodyYaw));
        m.mech->SetTorsoYaw(t.torso);
        m.mech->UpdateTorsoYaw(t.ms, false);
        EXPECT_NEAR(t.expected, m.mech->GetTorsoYaw(), 1e-3f) << t.torso;
    }
}

TEST(Mech, TheTorsoStaysWithinItsLimitOfTheBody)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    auto player = MakeActor(1, 0, -1000, 0, 1);  // straight behind: yaw 180
    level.SetPlayer(player.get());
    SMech m;
    m.senses.m_sightAngle = m.senses.m_alertSightAngle = 360.0f;
    m.senses.m_sightDistance = m.senses.m_alertSightDistance = 5000.0f;
    m.Init();
    m.awareness->Update(50);
    ASSERT_TRUE(m.awareness->IsSeen());
    m.object.SetRotation(vector3df(0, 0, 0));
    m.mech->SetTorsoYaw(0.0f);
    m.mech->UpdateTorsoYaw(10000, true);
    EXPECT_NEAR(90.0f, m.mech->GetTorsoYaw(), 1e-3f);  // body 0 + limit 90
    m.object.SetRotation(vector3df(0, 0, 300));
    m.mech->SetTorsoYaw(300.0f);
    m.mech->UpdateTorsoYaw(10000, true);
    EXPECT_NEAR(210.0f, m.mech->GetTorsoYaw(), 1e-3f);  // body 300 - limit 90
}

TEST(Mech, ArmsSweepFromBelowTheTargetToAboveIt)
{
    const struct
    {
        float t;
        float k;
    } sweep[] = {{0.0f, -1.0f}, {250.0f, -0.5f}, {500.0f, 0.0f}, {750.0f, 0.5f}, {1000.0f, 0.8f}, {9000.0f, 0.8f}};
    for (const auto& s : sweep)
        EXPECT_FLOAT_EQ(s.k, CMechAIComponent::SweepFactor(s.t, 1000.0f)) << s.t;
    EXPECT_FLOAT_EQ(0.8f, CMechAIComponent::SweepFactor(0.0f, 0.0f));  // no sweep time: no division
}

TEST(Mech, BurstAndSalvoCycleWithTheTubesFiringInTurn)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    auto player = MakeActor(1, 0, 1000, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    SMech m;
    m.Init();
    ASSERT_EQ(EMS_IDLE, m.mech->GetState());

    std::vector<int> trace;
    auto finish = [&m, &trace]() {
        m.object.OnEvent(0, nullptr);
        trace.push_back(m.mech->GetState());
    };
    // Guns: "fire" plays burst + 1 times, then the cool-down.
    m.mech->StartShoot(2);
    for (int i = 0; i < 3; ++i)
        finish();
    EXPECT_EQ((std::vector<int>{EMS_SHOOT, EMS_SHOOT, EMS_COOLDOWN}), trace);
    EXPECT_EQ(0, m.mech->GetBurstSize());

    // Rockets: the pod opens, the salvo of 2 (drawn from 2..3) plays three times, the pod
    // closes, the cool-down follows. The right side's three tubes fire 0, 1, 2, 0.
    trace.clear();
    m.mech->StartMissilePod(true);
    finish();
    ASSERT_EQ(EMS_SHOOT_MISSILES, m.mech->GetState());
    std::vector<int> tubes;
    for (int i = 0; i < 4; ++i) {
        const char* key = "fire_R";
        m.object.OnEvent(6, &key);
        tubes.push_back(m.mech->GetLastMuzzleIndex());
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0}), tubes);
    for (int i = 0; i < 4; ++i)
        finish();
    EXPECT_EQ((std::vector<int>{EMS_SHOOT_MISSILES, EMS_SHOOT_MISSILES, EMS_SHOOT_MISSILES, EMS_MISSILE_POD, EMS_COOLDOWN}),
              trace);
    // The left side has no tube: its key fires nothing.
    m.mech->StartShootRockets(1);
    const char* left = "fire_L";
    m.object.OnEvent(6, &left);
    EXPECT_EQ(0, m.mech->GetNextRocketIndex(true));
}

TEST(Mech, HeavyHitsDisableAndDeath)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    SMech m;
    m.Init();
    const struct
    {
        E_MECH_STATES from;
        int type;
        float amount;
        E_MECH_STATES to;
    } hits[] = {
        {EMS_IDLE, DAMAGE_EXPLOSION, 151.0f, EMS_HURT},   // above 15 % of 1000
        {EMS_IDLE, DAMAGE_EXPLOSION, 150.0f, EMS_IDLE},   // exactly 15 %: no
        {EMS_IDLE, DAMAGE_SHOT, 900.0f, EMS_IDLE},        // not an explosion
        {EMS_ROTATE, DAMAGE_EXPLOSION, 500.0f, EMS_ROTATE},
        {EMS_COOLDOWN, DAMAGE_EXPLOSION, 500.0f, EMS_HURT},
    };
    for (const auto& h : hits) {
        m.mech->SetState(h.from);
        CDamage d;
        d.m_type = h.type;
        d.m_amount = h.amount;
        m.object.OnEvent(CHealthComponent::EVENT_HURT, &d);
        EXPECT_EQ(h.to, m.mech->GetState()) << h.type << " " << h.amount;
        EXPECT_EQ(0, d.m_interrupts);  // the health component plays no hurt reaction
        EXPECT_EQ(h.from == EMS_ROTATE, m.mech->WasHitWhileTurning());
        m.mech->Update(10);  // a turn's update clears the flag
        EXPECT_FALSE(h.from == EMS_ROTATE && m.mech->WasHitWhileTurning());
        m.mech->SetState(EMS_IDLE);
        m.mech->Update(10);
    }

    IC_Event_Script_Event disable;
    disable.name = "disable";
    m.object.OnEvent(CGameObject::EVENT_SCRIPT, &disable);
    EXPECT_EQ(EMS_DISABLED, m.mech->GetState());
    m.object.OnEvent(18, nullptr);  // alerts are ignored
    m.mech->Update(50);
    EXPECT_EQ(EMS_DISABLED, m.mech->GetState());
    IC_Event_Script_Event enable;
    enable.name = "enable";
    m.object.OnEvent(CGameObject::EVENT_SCRIPT, &enable);
    EXPECT_EQ(EMS_IDLE, m.mech->GetState());

    // Death during a burst: the dead state, out of the controller.
    CAIController* ai = level.GetAIController();
    ai->RegisterEnemy(&m.object);
    m.mech->StartShoot(3);
    CDamage kill;
    kill.m_amount = 100000.0f;
    m.object.ReceiveDamage(kill, true);
    ASSERT_TRUE(m.object.IsDead());
    if (m.mech->GetState() != EMS_DEAD)
        m.object.OnEvent(CGameObject::EVENT_DIED, &kill);
    EXPECT_EQ(EMS_DEAD, m.mech->GetState());
    EXPECT_EQ(0, ai->GetEnemyCount());
}

TEST(Mech, AMechWalkingIntoAnotherOfItsTemplateIsBlocked)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    CAIController* ai = level.GetAIController();
    SMech a(30, vector3df(0, 0, 0));
    SMech b(31, vector3df(150, 0, 0));
    CGameObject other(32, 99);  // another template
    other.SetPosition(vector3df(-150, 0, 0));
    other.m_bodyRadius = 100.0f;
    a.Init();
    b.Init();
    for (CGameObject* o : {&a.object, &b.object, &other})
        ai->RegisterEnemy(o);
    const struct
    {
        const char* what;
        vector3df from, to;
        bool safe;
    } moves[] = {
        {"standing still", {0, 0, 0}, {0, 0, 0}, true},
        {"towards the other mech", {-10, 0, 0}, {0, 0, 0}, false},
        {"away from it", {10, 0, 0}, {0, 0, 0}, true},
        {"towards a mech of another template", {10, 0, 0}, {0, 0, 0}, true},
    };
    for (const auto& mv : moves) {
        a.object.SetPosition(mv.from);
        a.object.ResetOldPosition();
        a.object.SetPosition(mv.to);
        CGameObject* blocker = nullptr;
        EXPECT_EQ(mv.safe, a.mech->IsPositionSafe(mv.to, &blocker)) << mv.what;
        EXPECT_EQ(mv.safe ? nullptr : &b.object, blocker) << mv.what;
    }
}

TEST(Mech, InRangeOnlyNearerThanTheAttackRange)
{
    CLevel level;
    SMech m;
    m.Init();
    CGameObject target(40);
    EXPECT_TRUE(m.mech->CheckAim());
    m.awareness->SetTrackedTarget(nullptr);
    EXPECT_FALSE(m.mech->IsInRange()); // nothing to be in range of
    m.awareness->SetTrackedTarget(&target);
    const struct
    {
        vector3df at;
        bool inRange;
    } cases[] = {
        {{0, 0, 0}, true},
        {{1999, 0, 0}, true},
        {{0, 2000, 0}, false},      // exactly the range: out
        {{1200, 1600, 0}, false},   // 2000 on the diagonal
        {{1200, 1599, 0}, true},
        {{0, 0, 2500}, false},      // height counts
    };
    for (const auto& c : cases) {
        target.SetPosition(c.at);
        EXPECT_EQ(c.inRange, m.mech->IsInRange()) << c.at.X << "," << c.at.Y << "," << c.at.Z;
    }
}

TEST(Mech, AFollowTimeAtTheIntsLowestRunsDownWithoutWrapping)
{
    // The follow time is the record's, any int32; its timer runs down in every update of the
    // follow state (the sanitizer build stops on an int that wraps).
    CLevel level;
    SMech m;
    m.record.m_followTime = INT32_MIN;
    m.Init();
    m.mech->SetState(EMS_FOLLOW);
    ASSERT_EQ(EMS_FOLLOW, m.mech->GetState());
    for (int i = 0; i < 3; ++i)
        m.mech->Update(50);
}

// A hit tells the mech where its target stands even when it cannot see it: the walk that
// follows heads there, not to where the target was last seen.
TEST(Mech, AHitTellsTheMechWhereItsUnseenTargetStands)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    auto player = MakeActor(1, 9000, 4000, 0, 1);
    level.SetPlayer(player.get());
    SMech m;
    m.Init();
    ASSERT_EQ(player.get(), m.awareness->GetTrackedTarget());
    ASSERT_FALSE(m.awareness->IsSeen());
    CDamage d;
    d.m_type = DAMAGE_SHOT;
    d.m_amount = 5.0f;
    m.object.OnEvent(CHealthComponent::EVENT_HURT, &d);
    EXPECT_EQ(vector3df(9000, 4000, 0), m.awareness->GetLastPerceivedPosition());
    EXPECT_TRUE(m.awareness->IsAlerted());
}

// Mechs brought down in the level count for the mech-slayer achievement: the second one earns
// it at the next achievements frame.
TEST(Mech, TwoMechsDownEarnTheirAchievementAtTheNextFrame)
{
    const int MechSlayerRow = 0;
    CGameTrophy* const previous = CGameTrophy::Singleton;
    for (int downed : {1, 2}) {
        CMechAIComponent::ResetSharedTurnLimit();
        CGameTrophy trophy;
        trophy.LevelAchievementsSetEnabled(true);
        CLevel level;
        std::vector<std::unique_ptr<SMech>> mechs;
        for (int i = 0; i < downed; ++i) {
            mechs.push_back(std::make_unique<SMech>(30 + i, vector3df(1000.0f * float(i), 0, 0)));
            mechs.back()->Init();
            CDamage kill;
            kill.m_amount = 100000.0f;
            mechs.back()->object.ReceiveDamage(kill, true);
            ASSERT_TRUE(mechs.back()->object.IsDead());
        }
        trophy.Update(33);
        EXPECT_EQ(downed >= 2, trophy.m_achievements[MechSlayerRow].done != 0) << downed;
    }
    CGameTrophy::Singleton = previous;
}
