// The alien boss: its brain and body, its fight against the level, the tentacle it throws
// with and the objects it throws.
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/SRenderPass.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CTentacleAIComponent.h"
#include "game/ai/CThrowMotionComponent.h"
#include "game/ai/IThrownObjectMotion.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CCollisionComponent.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CGameCamera.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ObjectEvents.h"
#include "game/objects/ObjectRecords.h"
#include "game/render/CEffectsManager.h"
#include "game/render/CFpsParticleSystemSceneNode.h"
#include "game/render/CVeskSceneManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "platform/Rand.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/BossTestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/support/TargetDummy.h"
#include "tools/effectsfile/lib/EffectsFileWriter.h"
#include "tools/golfile/lib/GolWriter.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using vantry::core::vector3df;

// The alien boss: the attack sequence (its runner of ten tries, a drone attack with full slots,
// the forced shockwave), weapon changes and wrist turns, immunity by weapon group through the
// health component, the object events, the jump-point choice and its bounds, the jump arc, the
// teleport timeline, drones from the level pool, and a seeded fight that replays identically.
TEST(AlienBoss, NextAttackIndexWrapsAndSmallTables)
{
    struct SCase { int count; int i; int next; };
    static const SCase Cases[] = {
        {3, -1, 0}, {3, 0, 1}, {3, 1, 2}, {3, 2, 0}, {3, 7, 0}, {0, -1, 0}, {0, 0, 0}, {1, 0, 0},
    };
    SBoss s;
    s.boss->Load(nullptr);
    for (const SCase& c : Cases) {
        s.record.m_attackSequence.assign(static_cast<size_t>(c.count), CContainerAttack());
        EXPECT_EQ(c.next, s.boss->GetNextAttackIndex(c.i)) << c.count << " " << c.i;
    }
    EXPECT_EQ(0, Boss::GetHand(Boss::WEAPON_MACHINE_GUN));
    for (int w : {Boss::WEAPON_TELEKINESIS, Boss::WEAPON_LASER, Boss::WEAPON_ROCKET, Boss::WEAPON_NONE})
        EXPECT_EQ(1, Boss::GetHand(w)) << w;
    EXPECT_FLOAT_EQ(3.14159265f, Boss::GetWristAngle(Boss::WEAPON_TELEKINESIS));
    EXPECT_FLOAT_EQ(3.14159265f, Boss::GetWristAngle(Boss::WEAPON_ROCKET));
    EXPECT_EQ(0.0f, Boss::GetWristAngle(Boss::WEAPON_LASER));
    EXPECT_EQ(0.0f, Boss::GetWristAngle(Boss::WEAPON_MACHINE_GUN));
}

TEST(AlienBoss, ImmunityFollowsTheFirstGroupThatListsTheWeapon)
{
    SBoss s;
    CContainerWeaponSet a, b, c;
    a.m_weapons = {5, 6};
    b.m_weapons = {6, 7};
    c.m_weapons = {8};
    s.record.m_weaponSets = {a, b, c};
    s.Init();
    // Phase n guards group n - 1; phase 0 and phases beyond the groups change nothing.
    struct SPhase { int phase; bool on; uint32_t bits; };
    static const SPhase Phases[] = {{0, true, 0u}, {4, true, 0u}, {-1, true, 0u}, {2, true, 2u}, {3, true, 6u},
                                    {2, false, 4u}, {1, true, 5u}};
    for (const SPhase& p : Phases) {
        s.boss->SetInvulnerable(p.phase, p.on);
        EXPECT_EQ(p.bits, s.boss->GetInvulnerableBits()) << p.phase;
    }
    // Groups 0 and 2 are guarded: 6 stands in groups 0 and 1, and group 0 decides.
    struct SWeapon { int weapon; bool immune; };
    static const SWeapon Weapons[] = {{5, true}, {6, true}, {7, false}, {8, true}, {9, false}, {-1, false}};
    for (const SWeapon& w : Weapons) {
        CDamage d;
        d.m_weaponId = w.weapon;
        EXPECT_EQ(w.immune, s.boss->IsImmuneToDamage(d)) << w.weapon;
    }
    // The health component of the boss's template asks before it applies damage.
    CDamage hit;
    hit.m_amount = 100.0f;
    hit.m_weaponId = 5;
    s.object.ReceiveDamage(hit, false);
    EXPECT_EQ(1000.0f, s.health->GetHealth());
    hit.m_weaponId = 7;
    s.object.ReceiveDamage(hit, false);
    EXPECT_EQ(900.0f, s.health->GetHealth());
}

TEST(AlienBoss, AHurtIsNeverAHurtReaction)
{
    SBoss s;
    s.Init();
    CDamage d;
    d.m_reactionIndex = 3;
    d.m_interrupts = 1;
    s.boss->OnEvent(CHealthComponent::EVENT_HURT, &d);
    EXPECT_EQ(CDamage::REACTION_NONE, d.m_reactionIndex);
    EXPECT_EQ(0, d.m_interrupts);
    EXPECT_TRUE(s.boss->IsBusy());
    // The end of the hurt on a calm boss alerts it; on an alerted one it waits.
    s.boss->OnEvent(CHealthComponent::EVENT_HURT_END, nullptr);
    EXPECT_TRUE(s.awareness->IsAlerted());
    EXPECT_TRUE(s.In(Boss::S_TAUNT));  // the alert made it taunt
    EXPECT_TRUE(s.boss->IsBusy());
    s.boss->OnEvent(CHealthComponent::EVENT_HURT_END, nullptr);
    EXPECT_TRUE(s.In(Boss::S_WAIT));
}

TEST(AlienBoss, EventsTable)
{
    SBoss s;
    s.Init();
    // Alerted: taunts, busy until the taunt ends.
    s.awareness->Alert(true, false, s.player.get());
    EXPECT_TRUE(s.In(Boss::S_TAUNT));
    EXPECT_TRUE(s.boss->IsBusy());
    s.boss->OnEvent(15, nullptr);
    EXPECT_FALSE(s.boss->IsBusy());
    // A weapon change that ends keeps the boss busy; StartJump ends into Jump.
    s.boss->DoChangeWeapon(Boss::WEAPON_TELEKINESIS, Boss::S_TK_START);
    ASSERT_TRUE(s.In(Boss::S_CHANGE_WEAPON));
    s.boss->OnEvent(15, nullptr);
    EXPECT_TRUE(s.boss->IsBusy());
    s.states->SetState(s.Idx(Boss::S_START_JUMP));
    s.boss->OnEvent(15, nullptr);
    EXPECT_TRUE(s.In(Boss::S_JUMP));
    EXPECT_FALSE(s.boss->IsBusy());
    // A finished motion frees the boss; death enters Death.
    s.boss->OnEvent(CHealthComponent::EVENT_HURT, nullptr);
    s.boss->OnEvent(CMotionComponent::EVENT_MOTION_ENDED, nullptr);
    EXPECT_FALSE(s.boss->IsBusy());
    s.boss->OnEvent(CHealthComponent::EVENT_DEAD, nullptr);
    EXPECT_TRUE(s.In(Boss::S_DEATH));
    // Script orders: unknown state names change nothing.
    s.boss->SetStateByString("NoSuchState");
    EXPECT_TRUE(s.In(Boss::S_DEATH));
    s.boss->SetStateByString("wait");
    EXPECT_TRUE(s.In(Boss::S_WAIT));
}

TEST(AlienBoss, AttackSequenceRunsInOrderAndGivesUpAfterTenTries)
{
    struct SStep { int state; int weapon; int index; };
    struct SCase
    {
        const char* name;
        std::vector<int> kinds;
        std::vector<SStep> steps;  // one DoNextAttack each; state -1: nothing starts
    };
    const std::vector<SCase> Cases = {
        {"machine gun, rocket, laser",
         {Boss::ATTACK_MACHINE_GUN, Boss::ATTACK_ROCKET, Boss::ATTACK_LASER},
         {{Boss::S_MG_START, Boss::WEAPON_MACHINE_GUN, 0},
          {Boss::S_ROCKET_START, Boss::WEAPON_ROCKET, 1},
          // Wrist 1 stands at 0, the laser's angle: no weapon change.
          {Boss::S_LASER_START, Boss::WEAPON_LASER, 2},
          {Boss::S_MG_START, Boss::WEAPON_MACHINE_GUN, 0}}},
        // No throwable in the level: every try fails, the boss stays where it was.
        {"throws only", {Boss::ATTACK_THROW, Boss::ATTACK_THROW}, {{-1, Boss::WEAPON_NONE, 1}, {-1, Boss::WEAPON_NONE, 1}}},
        // No drone slot: nothing is entered but the attack counts.
        {"drones without slots", {Boss::ATTACK_DRONE, Boss::ATTACK_SHOCKWAVE},
         {{Boss::S_WAIT, Boss::WEAPON_NONE, 0}, {Boss::S_SHOCKWAVE, Boss::WEAPON_NONE, 1}}},
        {"unknown kinds are skipped", {9, Boss::ATTACK_ROCKET, -3},
         {{Boss::S_ROCKET_START, Boss::WEAPON_ROCKET, 1}, {Boss::S_ROCKET_START, Boss::WEAPON_ROCKET, 1}}},
        {"empty", {}, {{-1, Boss::WEAPON_NONE, 0}}},
    };
    for (const SCase& c : Cases) {
        SBoss s;
        s.record.m_attackSequence.clear();
        for (int k : c.kinds) {
            CContainerAttack a;
            a.m_kind = k;
            s.record.m_attackSequence.push_back(a);
        }
        s.Init();
        s.states->SetState(s.Idx(Boss::S_WAIT));
        int n = 0;
        for (const SStep& step : c.steps) {
            const bool started = s.boss->DoNextAttack();
            EXPECT_EQ(step.state >= 0, started) << c.name << " step " << n;
            EXPECT_EQ(s.Idx(step.state >= 0 ? step.state : Boss::S_WAIT), s.Slot0()) << c.name << " step " << n;
            EXPECT_EQ(step.weapon, s.boss->GetCurrentWeapon()) << c.name << " step " << n;
            EXPECT_EQ(step.index, s.boss->GetAttackIndex()) << c.name << " step " << n;
            if (started && step.state != Boss::S_WAIT)
                s.states->SetState(s.Idx(Boss::S_WAIT));
            ++n;
        }
    }
}

TEST(AlienBoss, PauseAndForcedShockwave)
{
    SBoss s;
    s.Sequence({Boss::ATTACK_ROCKET, Boss::ATTACK_DRONE});
    s.Init();
    s.Alert();
    s.states->SetState(s.Idx(Boss::S_WAIT));
    s.object.Update(50);  // in range: Wait, the next attack starts and the pause runs from 50
    EXPECT_TRUE(s.boss->IsTargetInRange());
    EXPECT_TRUE(s.In(Boss::S_ROCKET_START));
    EXPECT_EQ(50, s.boss->GetAttackPause());
    // The pause does not run during the attack state (type 9).
    s.boss->UpdateAttack(100);
    EXPECT_EQ(50, s.boss->GetAttackPause());
    s.states->SetState(s.Idx(Boss::S_WAIT));
    // The pause runs out once it exceeds the record's 1000 ms: 50 + 950 stays, 50 + 951 ends.
    s.boss->UpdateAttack(950);
    EXPECT_EQ(1000, s.boss->GetAttackPause());
    s.boss->UpdateNextAttack(50);
    EXPECT_TRUE(s.In(Boss::S_WAIT));
    s.boss->UpdateAttack(1);
    EXPECT_EQ(-1, s.boss->GetAttackPause());
    // The drone attack without slots still counts and starts the pause.
    s.boss->UpdateNextAttack(40);
    EXPECT_EQ(1, s.boss->GetAttackIndex());
    EXPECT_EQ(40, s.boss->GetAttackPause());

    // The target within close range forces the shockwave; the index stays.
    s.player->SetPosition(vector3df(200, 0, 0));
    s.boss->UpdateAttack(2000);  // the pause ends
    s.boss->UpdateAttack(10);
    EXPECT_TRUE(s.boss->IsShockwaveForced());
    EXPECT_TRUE(s.boss->DoNextAttack());
    EXPECT_TRUE(s.In(Boss::S_SHOCKWAVE));
    EXPECT_EQ(1, s.boss->GetAttackIndex());
    // The end of the shockwave clears the force.
    s.boss->OnEvent(15, nullptr);
    EXPECT_FALSE(s.boss->IsShockwaveForced());
}

// The shockwave attack's key raises one blast at the boss: its record's damage and radius, no
// flash, no weapon, no player of a match, damage type 1 (a blast, which shakes a hit player's
// view), no impact direction; the boss is its source and its attacker.
TEST(AlienBoss, TheShockwaveKeyRaisesANeutralBlastAtTheBoss)
{
    struct SBlasts : IEventRecv
    {
        void onEvent(const IEvent* e, const EventManager*) override
        {
            if (e->m_type == EvGrenadeExplode::TYPE)
                blasts.push_back(*static_cast<const EvGrenadeExplode*>(e));
        }
        std::vector<EvGrenadeExplode> blasts;
    };
    GlobalEventManager bus;
    SBlasts recv;
    bus.attach(EvGrenadeExplode::TYPE, &recv);
    bus.UpdateEvents(0);
    SBoss s;
    s.record.m_shockwaveDamage = 60;
    s.record.m_shockwaveRadius = 400;
    s.Sequence({Boss::ATTACK_SHOCKWAVE});
    s.Init();
    s.object.SetPosition(vector3df(100, 200, 0));
    s.states->SetState(s.Idx(Boss::S_WAIT));
    ASSERT_TRUE(s.boss->DoNextAttack());
    ASSERT_TRUE(s.In(Boss::S_SHOCKWAVE));
    const CStatesSetComponent::SGameEvent key{15, 0};
    s.boss->OnEvent(7, &key);
    bus.UpdateEvents(0);
    ASSERT_EQ(1u, recv.blasts.size());
    const EvGrenadeExplode& b = recv.blasts[0];
    EXPECT_EQ(vector3df(100, 200, 0), b.m_centre);
    EXPECT_EQ(60.0f, b.m_damage);
    EXPECT_EQ(400.0f, b.m_radius);
    EXPECT_EQ(0, b.m_flash);
    EXPECT_EQ(-1, b.m_flashDuration);
    EXPECT_EQ(&s.object, b.m_source);
    EXPECT_EQ(&s.object, b.m_attacker);
    EXPECT_EQ(-1, b.m_weaponId);
    EXPECT_EQ(-1, b.m_playerIndex);
    EXPECT_EQ(1, b.m_damageType);
    EXPECT_EQ(vector3df(0, 0, 0), b.m_direction);
    bus.detach(EvGrenadeExplode::TYPE, &recv);
}

TEST(AlienBoss, WeaponChangesTurnTheWristFirst)
{
    SBoss s;
    s.AddModel();
    s.Init();
    // The telekinesis needs wrist 1 at pi: 180 degrees a second, so a second of turning.
    s.boss->DoChangeWeapon(Boss::WEAPON_TELEKINESIS, Boss::S_TK_START);
    EXPECT_TRUE(s.In(Boss::S_CHANGE_WEAPON));
    EXPECT_TRUE(s.boss->IsBusy());
    EXPECT_EQ(s.Idx(Boss::S_TK_START), s.boss->GetPendingState());
    struct SStep { int dt; float wrist1; bool changing; };
    static const SStep Steps[] = {{500, 1.5707964f, true}, {400, 2.8274333f, true}, {400, 3.1415927f, true},
                                  {10, 3.1415927f, false}};
    for (const SStep& step : Steps) {
        s.boss->UpdateWrist(step.dt);
        EXPECT_NEAR(step.wrist1, s.boss->GetWrist(1), 1e-5f) << step.dt;
        EXPECT_EQ(0.0f, s.boss->GetWrist(0));
        EXPECT_EQ(step.changing, s.In(Boss::S_CHANGE_WEAPON)) << step.dt;
    }
    EXPECT_TRUE(s.In(Boss::S_TK_START));
    EXPECT_FALSE(s.boss->IsBusy());
    EXPECT_EQ(0, s.boss->GetAttackPause());
    // The rocket launcher needs pi too: already there, no change.
    s.boss->DoChangeWeapon(Boss::WEAPON_ROCKET, Boss::S_ROCKET_START);
    EXPECT_TRUE(s.In(Boss::S_ROCKET_START));
    // The laser turns wrist 1 back to 0; the machine gun's wrist 0 already stands at 0.
    s.boss->DoChangeWeapon(Boss::WEAPON_LASER, Boss::S_LASER_START);
    EXPECT_TRUE(s.In(Boss::S_CHANGE_WEAPON));
    s.boss->UpdateWrist(2000);
    EXPECT_EQ(0.0f, s.boss->GetWrist(1));
    s.boss->DoChangeWeapon(Boss::WEAPON_MACHINE_GUN, Boss::S_MG_START);
    EXPECT_TRUE(s.In(Boss::S_MG_START));

    // Without wrist nodes a change ends at once in the pending state.
    SBoss bare;
    bare.Init();
    bare.boss->DoChangeWeapon(Boss::WEAPON_TELEKINESIS, Boss::S_TK_START);
    bare.boss->UpdateWrist(1);
    EXPECT_TRUE(bare.In(Boss::S_TK_START));
    EXPECT_EQ(0.0f, bare.boss->GetWrist(1));
}

namespace {

std::vector<Boss::TJumpPoint> g_bossJumpPoints;

// The jump figures around a target at (12, 9, 0) m, 15 m from the boss: 18 m preferred, jump
// points at most 21 m away and at least 3 m from the boss and the target, jumps of 3 m at the
// least, in a level of `unitsPerMetre` units a metre.
void SetJumpRanges(SBoss& s, int unitsPerMetre)
{
    s.player->SetPosition(vector3df(12, 9, 0) * float(unitsPerMetre));
    s.record.m_preferredDistance = 18 * unitsPerMetre;
    s.record.m_jumpPointMinDistance = 3 * unitsPerMetre;
    s.record.m_jumpMinLength = 3 * unitsPerMetre;
    s.record.m_jumpPointMaxDistance = 21 * unitsPerMetre;
}

} // namespace

TEST(AlienBoss, JumpPointChoiceBounds)
{
    // Boss at the origin, target at (1200, 900, 0) (1500 away), preferred distance 1800: a
    // point must bring the boss no farther than 300 from it. Both distance bounds are 2100
    // (inclusive), minimum 300 from the target and from the boss; heights differ by 100 or more.
    struct SCase { vector3df point; bool taken; const char* why; };
    static const SCase Cases[] = {
        {vector3df(600, 900, 1800), true, "exactly 2100 from the boss"},
        {vector3df(600, 900, 1800.5f), false, "beyond 2100 from the boss"},
        {vector3df(-300, 900, 100), true, "100 higher"},
        {vector3df(-300, 900, 99.9f), false, "99.9 higher"},
        {vector3df(-300, 900, -100), true, "100 lower"},
        {vector3df(1300, 900, 200), false, "too near the target"},
        {vector3df(100, 100, 200), false, "too near the boss"},
        {vector3df(0, 900, 300), false, "farther from the preferred distance"},
    };
    for (const SCase& c : Cases) {
        SBoss s;
        SetJumpRanges(s, 100);
        CZone zone(1);
        s.object.m_zone = &zone;
        s.Init();
        CWayPointObject* wp = AddWayPoint(zone, 7, c.point);
        g_bossJumpPoints = {{wp, 0.0f}};
        Boss::SetJumpPointSource([](CZone*) { return &g_bossJumpPoints; });
        EXPECT_EQ(c.taken, s.boss->CanJump()) << c.why;
        if (c.taken) {
            EXPECT_EQ(wp, s.boss->GetJumpTarget()) << c.why;
            EXPECT_FLOAT_EQ(0.6f * c.point.getDistanceFrom(vector3df(1200, 900, 0)), s.boss->GetJumpLength()) << c.why;
        }
        s.object.m_zone = nullptr;
    }
    Boss::SetJumpPointSource(nullptr);
}

TEST(AlienBoss, JumpPointsAreTakenNearestTheTargetFirstAndWallsBlockThem)
{
    SBoss s;
    SetJumpRanges(s, 100);
    s.record.m_jumpCooldown = 3000;
    CZone zone(1);
    s.object.m_zone = &zone;
    s.Init();
    CWayPointObject* far = AddWayPoint(zone, 1, vector3df(600, 900, 1800));  // 1897 from the target
    CWayPointObject* near = AddWayPoint(zone, 2, vector3df(-300, 900, 100)); // 1503 from the target
    g_bossJumpPoints = {{far, 0.0f}, {near, 0.0f}};
    Boss::SetJumpPointSource([](CZone*) { return &g_bossJumpPoints; });
    ASSERT_TRUE(s.boss->CanJump());
    EXPECT_EQ(near, s.boss->GetJumpTarget());
    EXPECT_EQ(near, g_bossJumpPoints[0].waypoint);  // the list itself is sorted

    // A wall at x 900, between both points and the target: no jump.
    navfile::SCollisionRecord wall;
    wall.AddQuad(vector3df(900, -1000, -500), vector3df(900, 3000, -500), vector3df(900, 3000, 3000),
                 vector3df(900, -1000, 3000), vector3df(-1, 0, 0));
    wall.AddQuad(vector3df(900, 3000, -500), vector3df(900, -1000, -500), vector3df(900, -1000, 3000),
                 vector3df(900, 3000, 3000), vector3df(1, 0, 0));
    s.world.Add(wall, 5);
    EXPECT_FALSE(s.boss->CanJump());
    // A scripted jump starts the cool-down.
    s.boss->SetRandomJUMPTO({2});
    EXPECT_EQ(near, s.boss->GetJumpTarget());
    EXPECT_EQ(3000, s.boss->GetJumpCooldown());
    EXPECT_TRUE(s.In(Boss::S_START_JUMP));
    s.object.m_zone = nullptr;
    Boss::SetJumpPointSource(nullptr);
}

namespace {

// A scripted jump flown from its take-off key until the boss lands: the frames it took, its
// highest point and how far it still had to go when it began its landing (-1: it never did).
struct SJumpFlight
{
    int frames = 0;
    float peak = 0.0f;
    float leftAtEndJump = -1.0f;
};

SJumpFlight FlyScriptedJump(SBoss& s, const vector3df& point)
{
    const CStatesSetComponent::SGameEvent takeOff{5, 0};
    s.boss->OnEvent(7, &takeOff);
    s.boss->OnEvent(15, nullptr);
    SJumpFlight flight;
    EXPECT_TRUE(s.In(Boss::S_JUMP));
    while (s.boss->GetJumpTarget() != nullptr && flight.frames < 100) {
        s.object.Update(50);
        ++flight.frames;
        flight.peak = std::max(flight.peak, s.boss->GetJumpHeight());
        const vector3df p = s.object.GetPosition();
        if (s.In(Boss::S_END_JUMP) && flight.leftAtEndJump < 0.0f)
            flight.leftAtEndJump = vector3df(p.X, p.Y, 0).getDistanceFrom(vector3df(point.X, point.Y, 0));
    }
    return flight;
}

} // namespace

TEST(AlienBoss, ScriptedJumpFollowsItsArcAndLandsExactly)
{
    SBoss s;
    CZone zone(1);
    s.object.m_zone = &zone;
    s.record.m_jumpCooldown = 2000;
    s.Init();
    AddWayPoint(zone, 40, vector3df(3000, 4000, 0));  // 5000 away
    s.boss->EnableAI(false);
    s.boss->SetRandomJUMPTO({40});
    ASSERT_TRUE(s.In(Boss::S_START_JUMP));
    EXPECT_FLOAT_EQ(3000.0f, s.boss->GetJumpLength());
    // Nothing moves before the take-off key.
    s.object.Update(50);
    EXPECT_EQ(vector3df(0, 0, 0), s.object.GetPosition());
    const SJumpFlight flight = FlyScriptedJump(s, vector3df(3000, 4000, 0));  // 150 units a frame
    EXPECT_EQ(34, flight.frames);  // 33 steps of 150, the 34th lands on the point
    EXPECT_EQ(vector3df(3000, 4000, 0), s.object.GetPosition());
    EXPECT_NEAR(500.0f, flight.peak, 1.0f);
    EXPECT_GE(flight.leftAtEndJump, 0.0f);
    EXPECT_LT(flight.leftAtEndJump, 450.0f);  // entered once fewer than 300 remained before the step
    // The cool-down runs on while the AI is off.
    s.states->SetState(s.Idx(Boss::S_IDLE));
    s.object.Update(500);
    EXPECT_EQ(1500, s.boss->GetJumpCooldown());
    s.object.m_zone = nullptr;
}

// Against a target that stands in a level in metres (a body under 160 units high) the jump's
// fixed figures are metres: a jump point a metre above or below the boss is a ledge to leap
// to, and the leap of 50 units flies as the one of 5000 centimetres does (30 units a second,
// 5 high at its top, its landing begun with 3 left) instead of crossing the room in a frame.
TEST(AlienBoss, InALevelInMetresItsJumpsAreMetres)
{
    struct SPoint { float z; bool taken; };
    for (const SPoint& c : {SPoint{1.0f, true}, SPoint{-1.0f, true}, SPoint{0.99f, false}}) {
        SBoss s;
        s.player->m_bodyHeight = 1.8f;
        s.object.m_bodyHeight = 3.0f;
        SetJumpRanges(s, 1);
        CZone zone(1);
        s.object.m_zone = &zone;
        s.Init();
        CWayPointObject* wp = AddWayPoint(zone, 7, vector3df(-3, 9, c.z));
        g_bossJumpPoints = {{wp, 0.0f}};
        Boss::SetJumpPointSource([](CZone*) { return &g_bossJumpPoints; });
        EXPECT_EQ(c.taken, s.boss->CanJump()) << c.z;
        s.object.m_zone = nullptr;
    }
    Boss::SetJumpPointSource(nullptr);

    SBoss s;
    s.player->m_bodyHeight = 1.8f;
    s.object.m_bodyHeight = 3.0f;
    CZone zone(1);
    s.object.m_zone = &zone;
    s.Init();
    AddWayPoint(zone, 40, vector3df(30, 40, 0));  // 50 away
    s.boss->EnableAI(false);
    s.boss->SetRandomJUMPTO({40});
    const SJumpFlight flight = FlyScriptedJump(s, vector3df(30, 40, 0));  // 1.5 units a frame
    EXPECT_EQ(34, flight.frames);
    EXPECT_EQ(vector3df(30, 40, 0), s.object.GetPosition());
    EXPECT_NEAR(5.0f, flight.peak, 0.01f);
    EXPECT_GE(flight.leftAtEndJump, 0.0f);
    EXPECT_LT(flight.leftAtEndJump, 1.5f);  // fewer than 3 left before the step of 1.5
    s.object.m_zone = nullptr;
}

// The effect is the spawn's, sized to the boss (twice as wide as it is deep and high, a fiftieth
// of its height), and it shows 300 centimetres from the boss toward the player: 300 units in a
// level in centimetres, 3 in one in metres (a player under 160 units high).
TEST(AlienBoss, TheVanishShowsTheTeleportEffectSizedToTheBossBeforeIt)
{
    struct SCase { float player, boss, waypoint; vector3df scale; float ahead; };
    const SCase cases[] = {
        {180.0f, 300.0f, 800.0f, vector3df(12.0f, 6.0f, 6.0f), 300.0f},
        {1.8f, 3.0f, 8.0f, vector3df(0.12f, 0.06f, 0.06f), 3.0f},
    };
    for (const SCase& c : cases) {
        SBoss s;
        s.player->m_bodyHeight = c.player;
        s.object.m_bodyHeight = c.boss;
        SBossPools pools(s.level);
        CZone zone(1);
        s.object.m_zone = &zone;
        s.Init();
        CGmObjPool* effects = s.level.GetPoolForTemplateID(SBossPools::EFFECT);
        ASSERT_NE(nullptr, effects);
        effects->Slot(0)->SetSceneNode(new vantry::scene::CEmptySceneNode(1));  // the object takes it
        AddWayPoint(zone, 9, vector3df(c.waypoint, 0, 0));
        s.boss->StartTeleportTo(9);
        const CStatesSetComponent::SGameEvent vanish{44, 0};
        s.boss->OnEvent(7, &vanish);
        ASSERT_EQ(1u, effects->Used());
        const CGameObject* effect = effects->Slot(0);
        const vector3df scale = effect->GetSceneNode()->getScale();
        EXPECT_FLOAT_EQ(c.scale.X, scale.X) << c.player;
        EXPECT_FLOAT_EQ(c.scale.Y, scale.Y) << c.player;
        EXPECT_FLOAT_EQ(c.waypoint + c.ahead, effect->GetPosition().X) << c.player;  // the player is at x 1500
        EXPECT_EQ(0.0f, effect->GetPosition().Y) << c.player;
        s.object.m_zone = nullptr;
        s.level.ResetPools();
    }
}

TEST(AlienBoss, TeleportTimeline)
{
    struct SCase { int step; int shownAt; int idleAt; };
    // Shown at the first update that leaves the timer below 400, Idle once it has run out
    // (frame times that divide 560 end exactly at 0).
    static const SCase Cases[] = {{40, 5, 14}, {50, 4, 12}, {70, 3, 8}, {80, 3, 7}, {560, 1, 1}, {33, 5, 17}};
    for (const SCase& c : Cases) {
        SBoss s;
        CZone zone(1);
        s.object.m_zone = &zone;
        s.Init();
        AddWayPoint(zone, 3, vector3df(100, 100, 0));
        CWayPointObject* first = AddWayPoint(zone, 9, vector3df(800, 0, 50));
        AddWayPoint(zone, 9, vector3df(-800, 0, 50));
        s.boss->StartTeleportTo(9);
        ASSERT_TRUE(s.boss->IsTeleporting()) << c.step;
        EXPECT_TRUE(s.In(Boss::S_TELEPORT_START));
        EXPECT_EQ(560, s.boss->GetTeleportTimer());
        const CStatesSetComponent::SGameEvent vanish{44, 0};
        s.boss->OnEvent(7, &vanish);
        EXPECT_FALSE(s.object.IsVisible());
        EXPECT_TRUE(s.In(Boss::S_TELEPORT_END));
        EXPECT_EQ(vector3df(first->m_position[0], first->m_position[1], first->m_position[2]), s.object.GetPosition());
        int shown = 0, idle = 0;
        for (int k = 1; k <= 40 && idle == 0; ++k) {
            s.object.Update(c.step);
            if (shown == 0 && s.object.IsVisible())
                shown = k;
            if (idle == 0 && !s.boss->IsTeleporting()) {
                idle = k;
                EXPECT_TRUE(s.In(Boss::S_IDLE));
            }
        }
        EXPECT_EQ(c.shownAt, shown) << c.step;
        EXPECT_EQ(c.idleAt, idle) << c.step;
        s.object.m_zone = nullptr;
    }
    // Unknown ids and a vanish without a teleport change nothing.
    SBoss s;
    CZone zone(1);
    s.object.m_zone = &zone;
    s.Init();
    AddWayPoint(zone, 3, vector3df(100, 100, 0));
    s.boss->StartTeleportTo(4);
    EXPECT_FALSE(s.boss->IsTeleporting());
    const CStatesSetComponent::SGameEvent vanish{44, 0};
    s.boss->OnEvent(7, &vanish);
    EXPECT_TRUE(s.object.IsVisible());
    EXPECT_EQ(vector3df(0, 0, 0), s.object.GetPosition());
    s.object.m_zone = nullptr;
}

// In reach of its target but away from its preferred distance, the boss walks a step towards
// (or away from) it: 1400 units in a level in centimetres, 14 in one in metres (a target under
// 160 units high), where the full step would keep it waiting until it stood 1.4 km off.
TEST(AlienBoss, WalksAStepTowardsItsPreferredDistanceInTheLevelsUnits)
{
    struct SCase { float bodyHeight; float targetX; int preferred; int close; float step; };
    static const SCase Cases[] = {
        {1.8f, 140.0f, 10, 3, 14.0f},       // metres: 40 off, 30 beyond its 10: a 14-unit step
        {1.8f, 120.0f, 10, 3, -1.0f},        // 10 beyond: within a step, it waits
        {180.0f, 1900.0f, 300, 300, 1400.0f}, // centimetres: 1800 off, a 1400-unit step
        {180.0f, 1200.0f, 300, 300, -1.0f},   // 1100 off, 800 beyond: it waits
    };
    for (const SCase& c : Cases) {
        SBoss s;
        CZone zone(1);
        zone.SetNavMesh(StripNavMesh());
        zone.RegisterActive();
        s.object.m_zone = &zone;
        s.object.SetPosition(vector3df(100, 50, 0));
        s.player->m_zone = &zone;
        s.player->m_bodyHeight = c.bodyHeight;
        s.player->SetPosition(vector3df(c.targetX, 50, 0));
        s.record.m_preferredDistance = c.preferred;
        s.record.m_closeRange = c.close;
        s.Init();
        s.Alert();
        s.boss->UpdateMovement(50);
        if (c.step < 0.0f) {
            EXPECT_EQ(0, s.motion->GetMode()) << c.targetX;
            EXPECT_TRUE(s.In(Boss::S_WAIT)) << c.targetX;
        } else {
            EXPECT_NE(0, s.motion->GetMode()) << c.targetX;
            EXPECT_TRUE(s.In(Boss::S_FOLLOW_PLAYER)) << c.targetX;
            EXPECT_NEAR(c.step, s.motion->GetPathLength(), 0.5f) << c.targetX;
        }
        s.object.m_zone = nullptr;
        s.player->m_zone = nullptr;
    }
}

// The alien boss against the level: a telekinesis throw from the controller's throwables to
// the flight (with a tentacle from the level pool), a throw without a tentacle, drones in
// their slots, and a seeded fight whose trace two runs repeat exactly.
namespace {

// A thrown object that rises 100 units a frame to 200, is dragged in two frames and records
// what its thrower asked.
class CFakeThrowMotion : public CThrowMotionComponent
{
public:
    explicit CFakeThrowMotion(CGameObject* owner) : CThrowMotionComponent(owner) { SetElevateDist(200); }
    int GetThrowPhase() const override { return phase; }
    void StartElevate(CGameObject* by) override
    {
        phase = PHASE_RISING;
        risen = 0;
        thrower = by;
        log += "elevate ";
    }
    bool IsElevated() const override { return risen >= 200; }
    int GetElevateDist() const override { return CThrowMotionComponent::GetElevateDist(); }
    void StartDrag(const vector3df& point, float speed) override
    {
        phase = PHASE_DRAGGED;
        dragPoint = point;
        dragSpeed = speed;
        dragged = 0;
        log += "drag ";
    }
    bool IsDragEnded() const override { return dragged >= 2; }
    void StartMotion(CGameObject* at) override
    {
        phase = PHASE_FLYING;
        target = at;
        log += "throw ";
    }
    void AIUpdateObject(int) override
    {
        if (phase == PHASE_RISING)
            risen += 100;
        else if (phase == PHASE_DRAGGED)
            ++dragged;
    }
    int phase = PHASE_IDLE;
    int risen = 0;
    int dragged = 0;
    float dragSpeed = 0.0f;
    vector3df dragPoint{0, 0, 0};
    CGameObject* thrower = nullptr;
    CGameObject* target = nullptr;
    std::string log;
};

void BossKey(SBoss& s, int key, int argument = 0)
{
    const CStatesSetComponent::SGameEvent e{key, argument};
    s.boss->OnEvent(7, &e);
}

// The boss set to throw in an awake zone (a sleeping zone perceives nothing), and a crate 400
// units away in that zone with a recording throw motion. Start() starts the boss, offers it
// the crate and shows it the player; the boss leaves the zone with the scene.
struct SThrowScene
{
    explicit SThrowScene(SBoss& boss) : s(boss), motion(new CFakeThrowMotion(&crate))
    {
        zone.RegisterActive();
        s.object.m_zone = &zone;
        s.Sequence({Boss::ATTACK_THROW});
        crate.m_zone = &zone;
        crate.SetPosition(vector3df(0, 400, 0));
        crate.AddComponent(motion);
    }
    ~SThrowScene() { s.object.m_zone = nullptr; }
    void Start()
    {
        s.Init();
        s.ai.AddThrowableObject(&crate);
        s.Alert();
    }

    SBoss& s;
    CZone zone{1};
    CGameObject crate{77};
    CFakeThrowMotion* motion;
};

} // namespace

TEST(AlienBossFight, TelekinesisThrowFromTheThrowablesToTheFlight)
{
    SBoss s;
    SBossPools pools(s.level);
    SThrowScene scene(s);
    s.record.m_dragSpeed = 700;
    s.record.m_holdDistance = 150;
    scene.Start();
    CGameObject& crate = scene.crate;
    CFakeThrowMotion* motion = scene.motion;
    s.states->SetState(s.Idx(Boss::S_WAIT));

    // The attack takes the crate and turns the telekinesis wrist (no model: at once).
    s.object.Update(50);
    EXPECT_EQ(&crate, s.boss->GetThrowable());
    EXPECT_FALSE(s.ai.IsThrowableRegistered(&crate));
    EXPECT_TRUE(s.In(Boss::S_CHANGE_WEAPON));
    s.object.Update(50);
    EXPECT_TRUE(s.In(Boss::S_TK_START));
    // The throw key takes a tentacle and lifts the crate.
    BossKey(s, 2);
    ASSERT_NE(nullptr, s.boss->GetTentacle());
    EXPECT_EQ(1u, s.level.GetPoolForTemplateID(20)->Used());
    EXPECT_EQ(&s.object, motion->thrower);
    for (int i = 0; i < 6 && s.boss->GetTentacle() != nullptr; ++i)
        s.object.Update(50);
    EXPECT_EQ("elevate drag throw ", motion->log);
    // Dragged to 150 in front of the boss (facing the player, +x), raised by the rise distance.
    EXPECT_NEAR(150.0f, motion->dragPoint.X, 0.01f);
    EXPECT_NEAR(0.0f, motion->dragPoint.Y, 0.01f);
    EXPECT_EQ(200.0f, motion->dragPoint.Z);
    EXPECT_EQ(700.0f, motion->dragSpeed);
    EXPECT_EQ(s.player.get(), motion->target);
    EXPECT_TRUE(s.In(Boss::S_TK_STOP));
    EXPECT_EQ(nullptr, s.boss->GetThrowable());
    EXPECT_EQ(0u, s.level.GetPoolForTemplateID(20)->Used());
}

TEST(AlienBossFight, ADeathDuringAThrowTakesTheTentacleWithIt)
{
    SBoss s;
    SBossPools pools(s.level);
    SThrowScene scene(s);
    scene.Start();
    s.states->SetState(s.Idx(Boss::S_WAIT));
    s.object.Update(50);
    s.object.Update(50);
    BossKey(s, 2);
    ASSERT_NE(nullptr, s.boss->GetTentacle());
    ASSERT_EQ(1u, s.level.GetPoolForTemplateID(20)->Used());

    // Shot dead while the crate rises: the Death state, and the tentacle back in its pool
    // rather than left hanging from the corpse (the crate's own flight ends with its thrower).
    CDamage shot;
    shot.m_amount = 5000.0f;
    s.object.ReceiveDamage(shot, false);
    EXPECT_TRUE(s.In(Boss::S_DEATH));
    EXPECT_EQ(nullptr, s.boss->GetTentacle());
    EXPECT_EQ(nullptr, s.boss->GetThrowable());
    EXPECT_EQ(0u, s.level.GetPoolForTemplateID(20)->Used());
}

// Shot while the crate rises, its throw's wait state playing on: a hit makes the boss busy and
// no hurt reaction comes to end it (the boss refuses them), and nothing but the throw ends the
// wait. The lift goes on through the hit: the crate is thrown, the wait gives way to the stop,
// whose end frees the boss, which attacks again after its pause.
TEST(AlienBossFight, AHitDuringTheLiftDoesNotHoldTheThrowForGood)
{
    SBoss s;
    SBossPools pools(s.level);
    SThrowScene scene(s);
    s.statesRecord.m_states[Boss::S_TK_STOP].m_loop = false;
    s.statesRecord.m_states[Boss::S_TK_STOP].m_nextState = "Wait";
    scene.Start();
    s.states->SetState(s.Idx(Boss::S_WAIT));
    s.object.Update(50);
    s.object.Update(50);
    ASSERT_TRUE(s.In(Boss::S_TK_START));
    BossKey(s, 2);
    ASSERT_NE(nullptr, s.boss->GetTentacle());
    s.states->SetState(s.Idx(Boss::S_TK_WAIT));  // the start chains into its looping wait

    CDamage shot;
    shot.m_amount = 10.0f;
    s.object.ReceiveDamage(shot, false);
    EXPECT_TRUE(s.boss->IsBusy());
    for (int i = 0; i < 10 && s.boss->GetTentacle() != nullptr; ++i)
        s.object.Update(50);
    EXPECT_EQ("elevate drag throw ", scene.motion->log);
    EXPECT_EQ(nullptr, s.boss->GetTentacle());
    EXPECT_TRUE(s.In(Boss::S_TK_STOP));
    // The stop's end frees the boss.
    s.boss->OnEvent(15, nullptr);
    EXPECT_FALSE(s.boss->IsBusy());
}

// Shot dead after it chose a crate but before the throw key lifted it: the crate goes back to
// the throwables, for another thrower to find, instead of staying with the corpse.
TEST(AlienBossFight, ADeathBeforeTheLiftGivesTheChosenObjectBack)
{
    SBoss s;
    SBossPools pools(s.level);
    SThrowScene scene(s);
    scene.Start();
    s.states->SetState(s.Idx(Boss::S_WAIT));
    s.object.Update(50);
    ASSERT_EQ(&scene.crate, s.boss->GetThrowable());
    ASSERT_FALSE(s.ai.IsThrowableRegistered(&scene.crate));
    CDamage shot;
    shot.m_amount = 5000.0f;
    s.object.ReceiveDamage(shot, false);
    EXPECT_TRUE(s.In(Boss::S_DEATH));
    EXPECT_EQ(nullptr, s.boss->GetThrowable());
    EXPECT_TRUE(s.ai.IsThrowableRegistered(&scene.crate));
    EXPECT_EQ("", scene.motion->log);  // never lifted
}

// Shot dead while its laser fires: the beam goes out with the boss. The corpse's update does not
// reach the laser update any more, which alone hid the beam.
TEST(AlienBossFight, ADeathWhileTheLaserFiresPutsTheBeamOut)
{
    SBoss s;
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{Boss::LASER_SHOT_TEMPLATE, "laser shot", {}, {{0, true, nullptr}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{Boss::LASER_SHOT_TEMPLATE, -1, 4, 0}};
    s.level.Create(&pools, &manager);
    s.AddModel();
    s.Init();
    s.Alert();
    s.states->SetState(s.Idx(Boss::S_WAIT));
    vantry::scene::ISceneNode* muzzle = s.model->getSceneNodeFromName("muzzle");
    ASSERT_NE(nullptr, muzzle);
    ASSERT_EQ(1u, muzzle->getChildren().size());  // the beam
    const vantry::scene::ISceneNode* beam = &muzzle->getChildren().front();

    BossKey(s, 25, 1);  // the laser switches on
    ASSERT_TRUE(s.boss->IsLaserFiring());
    s.boss->Update(50);
    ASSERT_TRUE(beam->isVisible());

    CDamage shot;
    shot.m_amount = 5000.0f;
    s.object.ReceiveDamage(shot, false);
    ASSERT_TRUE(s.In(Boss::S_DEATH));
    s.boss->Update(50);
    EXPECT_FALSE(beam->isVisible());
    EXPECT_FALSE(s.boss->IsLaserFiring());
    s.level.DestroyPools();
}

TEST(AlienBossFight, AThrowWithoutATentacleGivesTheObjectBack)
{
    SBoss s;  // no level pools
    SThrowScene scene(s);
    scene.Start();
    CGameObject& crate = scene.crate;
    ASSERT_TRUE(s.boss->CanDoThrowAttack());
    EXPECT_FALSE(s.ai.IsThrowableRegistered(&crate));
    // Asked again before the lift started, the boss keeps the same object.
    EXPECT_TRUE(s.boss->CanDoThrowAttack());
    s.boss->DoChangeWeapon(Boss::WEAPON_TELEKINESIS, Boss::S_TK_START);
    BossKey(s, 2);
    EXPECT_EQ(nullptr, s.boss->GetThrowable());
    EXPECT_TRUE(s.ai.IsThrowableRegistered(&crate));
    EXPECT_TRUE(s.In(Boss::S_TK_STOP));
}

TEST(AlienBossFight, DronesFillTheirSlotsFromTheLast)
{
    SBoss s;
    SBossPools pools(s.level);
    s.record.m_droneSlots = 2;
    s.record.m_droneTemplate = SBossPools::DRONE;
    s.record.m_droneHeightMin = 300;
    s.record.m_droneHeightMax = 100;
    s.object.SetPosition(vector3df(10, 20, 30));
    s.Init();
    s.states->SetState(s.Idx(Boss::S_DRONE_WAIT));
    platform::SRand(11);
    const int r1 = platform::Rand() % 100, r2 = platform::Rand() % 100;
    platform::SRand(11);
    BossKey(s, 17);
    BossKey(s, 17);
    ASSERT_NE(nullptr, s.boss->GetDrones()[1]);
    ASSERT_NE(nullptr, s.boss->GetDrones()[0]);
    EXPECT_EQ(Boss::DRONE_INSTANCE_ID + 1, s.boss->GetDrones()[1]->GetID());
    EXPECT_EQ(Boss::DRONE_INSTANCE_ID, s.boss->GetDrones()[0]->GetID());
    // Between the bounds, whatever their order: 100 + r x 0.01 x 200 above the boss.
    EXPECT_FLOAT_EQ(30.0f + 100.0f + float(r1) * 0.01f * 200.0f, s.boss->GetDrones()[1]->GetPosition().Z);
    EXPECT_FLOAT_EQ(30.0f + 100.0f + float(r2) * 0.01f * 200.0f, s.boss->GetDrones()[0]->GetPosition().Z);
    // Each drone keeps the point it was launched from as its own; the template's record, which
    // every drone of the template shares, keeps its place.
    for (CGameObject* drone : {s.boss->GetDrones()[0], s.boss->GetDrones()[1]}) {
        ASSERT_NE(nullptr, drone->m_baseRecord);
        EXPECT_FLOAT_EQ(drone->GetPosition().Z, drone->m_baseRecord->m_position[2]);
    }
    const auto* shared = dynamic_cast<const CComponentBase*>(pools.manager->GetObjects().at(SBossPools::DRONE).at(0).m_templateRecord);
    ASSERT_NE(nullptr, shared);
    EXPECT_FLOAT_EQ(0.0f, shared->m_position[2]);
    EXPECT_TRUE(s.In(Boss::S_DRONE_WAIT));
    // No slot left: the launch fails and the attack stops.
    BossKey(s, 17);
    EXPECT_TRUE(s.In(Boss::S_DRONE_STOP));
    EXPECT_EQ(2u, s.level.GetPoolForTemplateID(SBossPools::DRONE)->Used());
    // A dead drone frees its slot at the next update.
    s.boss->GetDrones()[0]->SetDead(true);
    s.object.Update(50);
    EXPECT_EQ(nullptr, s.boss->GetDrones()[0]);
    EXPECT_NE(nullptr, s.boss->GetDrones()[1]);
}

namespace {

// One seeded fight of 180 frames: the attack sequence runs, its attack states end after six
// frames (firing their key first), the player walks off and comes back, a scripted jump and
// a teleport happen. Returns the trace, one line per frame.
std::string BossFightTrace(int padding)
{
    std::vector<std::unique_ptr<char[]>> shift;
    for (int i = 0; i < padding; ++i)
        shift.emplace_back(new char[64 + 48 * i]);
    g_nRandomSeed = 5;
    platform::SRand(5);
    SBoss s;
    SBossPools pools(s.level);
    CZone zone(1);
    zone.RegisterActive();  // a sleeping zone perceives nothing
    s.object.m_zone = &zone;
    s.Sequence({Boss::ATTACK_MACHINE_GUN, Boss::ATTACK_DRONE, Boss::ATTACK_ROCKET, Boss::ATTACK_LASER,
                Boss::ATTACK_SHOCKWAVE});
    s.record.m_droneSlots = 1;
    s.record.m_droneTemplate = SBossPools::DRONE;
    s.record.m_droneHeightMin = 100;
    s.record.m_droneHeightMax = 400;
    s.record.m_attackInterval = 300;
    navfile::SNavMesh strip = navfile::SampleStrip(-1000.0f, 6000.0f, 14);
    navfile::BuildNavMesh(strip);
    std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(strip);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    if (!mesh->Create(&stream))
        return "no navigation mesh";
    zone.SetNavMesh(std::move(mesh));
    s.object.SetPosition(vector3df(0, 50, 0));
    s.player->SetPosition(vector3df(1500, 50, 0));
    s.Init();
    s.motion->SetSpeed(400.0f);
    s.player->m_zone = &zone;
    for (int id : {11, 12, 13})
        AddWayPoint(zone, id, vector3df(float(300 * id), float(-100 * id), 0));
    AddWayPoint(zone, 20, vector3df(-500, 500, 0));
    s.Alert();
    std::ostringstream trace;
    int inAttack = 0;
    for (int frame = 0; frame < 180; ++frame) {
        if (frame == 50)
            s.player->SetPosition(vector3df(5000, 50, 0));
        if (frame == 70)
            s.player->SetPosition(vector3df(1400, 50, 0));
        if (frame == 90) {
            s.boss->EnableAI(false);
            s.boss->SetRandomJUMPTO({11, 12, 13});
            BossKey(s, 5);
        }
        if (frame == 91)
            s.boss->OnEvent(15, nullptr);  // StartJump ends into Jump
        if (frame == 125) {
            s.boss->EnableAI(true);
            s.states->SetState(s.Idx(Boss::S_WAIT));
            s.boss->StartTeleportTo(20);
        }
        if (frame == 127)
            BossKey(s, 44);
        const int state = s.Slot0();
        const bool attacking = state == s.Idx(Boss::S_MG_START) || state == s.Idx(Boss::S_ROCKET_START) ||
                               state == s.Idx(Boss::S_LASER_START) || state == s.Idx(Boss::S_DRONE_START) ||
                               state == s.Idx(Boss::S_SHOCKWAVE);
        inAttack = attacking ? inAttack + 1 : 0;
        if (inAttack == 6) {
            if (state == s.Idx(Boss::S_DRONE_START))
                BossKey(s, 17);
            else if (state == s.Idx(Boss::S_LASER_START))
                BossKey(s, 25, 1);
            else if (state == s.Idx(Boss::S_SHOCKWAVE))
                BossKey(s, 15);
            else
                BossKey(s, 1);
            s.boss->OnEvent(15, nullptr);
            s.states->SetState(s.Idx(Boss::S_WAIT));
        }
        s.object.Update(50);
        const vector3df p = s.object.GetPosition();
        char line[256];
        std::snprintf(line, sizeof line, "%d s%d w%d i%d p%d b%d r%d j%.2f t%d %.2f %.2f %.2f d%d\n", frame, s.Slot0(),
                      s.boss->GetCurrentWeapon(), s.boss->GetAttackIndex(), s.boss->GetAttackPause(),
                      int(s.boss->IsBusy()), int(s.boss->IsTargetInRange()), double(s.boss->GetJumpHeight()),
                      s.boss->GetTeleportTimer(), double(p.X), double(p.Y), double(p.Z),
                      s.boss->GetDrones()[0] != nullptr ? s.boss->GetDrones()[0]->GetID() : -1);
        trace << line;
    }
    s.object.m_zone = nullptr;
    s.player->m_zone = nullptr;
    s.level.ResetPools();  // the drone joined the zone, which goes first
    return trace.str();
}

} // namespace

TEST(AlienBossFight, ASeededFightReplaysIdentically)
{
    const std::string a = BossFightTrace(0);
    const std::string b = BossFightTrace(7);
    EXPECT_EQ(a, b);
    // The fight went through its attacks, a drone, the jump and the teleport.
    for (int state : {Boss::S_MG_START, Boss::S_ROCKET_START, Boss::S_LASER_START, Boss::S_SHOCKWAVE, Boss::S_JUMP,
                      Boss::S_TELEPORT_END, Boss::S_FOLLOW_PLAYER}) {
        const std::string mark = " s" + std::to_string(state) + " ";  // the states are listed in their order
        EXPECT_NE(std::string::npos, a.find(mark)) << Boss::StateNames[state];
    }
    EXPECT_NE(std::string::npos, a.find(" d" + std::to_string(Boss::DRONE_INSTANCE_ID)));
}

// The tentacle: growth at its speed in whole segments, each segment placed on the tip of the
// one before and pointed at the target, the last one stretched over the grown part; a target
// that comes closer drops segments at once; short and zero distances; segments without joints.
namespace {

// A level with the boss pools, a tentacle taken from them, and its two end nodes.
struct STentacle
{
    explicit STentacle(const vector3df& to, bool models = true) : pools(level, 1000, 8, models)
    {
        object = level.GetElementById(20);
        tentacle = object != nullptr ? dynamic_cast<CTentacleAIComponent*>(object->GetComponent(54)) : nullptr;
        anchor = new vantry::scene::CEmptySceneNode(1);
        target = new vantry::scene::CEmptySceneNode(2);
        target->setPosition(to);
    }
    ~STentacle()
    {
        anchor->drop();
        target->drop();
    }
    unsigned SegmentsOut() { return level.GetPoolForTemplateID(21)->Used(); }
    float ScaleOfLast() const
    {
        const CGameObject* last = tentacle->GetParts().back();
        return last->GetSceneNode() != nullptr ? last->GetSceneNode()->getScale().Y : -1.0f;
    }

    CLevel level;
    SBossPools pools;
    CGameObject* object = nullptr;
    CTentacleAIComponent* tentacle = nullptr;
    vantry::scene::CEmptySceneNode* anchor = nullptr;
    vantry::scene::CEmptySceneNode* target = nullptr;
};

bool NearVec(const vector3df& a, const vector3df& b, float tolerance = 0.01f)
{
    return a.getDistanceFrom(b) <= tolerance;
}

} // namespace

TEST(Tentacle, AimRotationTurnsTheSegmentAxisOntoTheDirection)
{
    static const vector3df Directions[] = {
        vector3df(1, 0, 0), vector3df(0, 1, 0), vector3df(0, -1, 0), vector3df(0, 0, 1),
        vector3df(0.6f, 0.8f, 0), vector3df(0.48f, -0.6f, 0.64f),
    };
    for (const vector3df& d : Directions) {
        const vantry::core::quaternion q = CTentacleAIComponent::AimRotation(d);
        EXPECT_NEAR(1.0f, q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W, 1e-5f) << d.X << " " << d.Y << " " << d.Z;
        // Placed on an object, the segment's tip (100 along (0, -1, 0)) lies along d.
        CGameObject segment(1);
        segment.SetSceneNode(SBossPools::Segment());
        segment.SetRotationQauternion(q);
        segment.GetSceneNode()->updateAbsolutePosition(true);
        const vantry::scene::ISceneNode* tip = segment.GetSceneNode()->getSceneNodeFromName("tip");
        ASSERT_NE(nullptr, tip);
        EXPECT_TRUE(NearVec(d * 100.0f, tip->getAbsolutePosition(), 0.05f))
            << d.X << " " << d.Y << " " << d.Z << " -> " << tip->getAbsolutePosition().X << " "
            << tip->getAbsolutePosition().Y << " " << tip->getAbsolutePosition().Z;
    }
}

TEST(Tentacle, GrowsInWholeSegmentsAndShrinksAtOnce)
{
    STentacle t(vector3df(350, 0, 0));
    ASSERT_NE(nullptr, t.tentacle);
    t.tentacle->Init(t.anchor, t.target);
    EXPECT_FLOAT_EQ(350.0f, t.tentacle->GetDistance());
    EXPECT_FLOAT_EQ(100.0f, t.tentacle->GetSegmentLength());
    EXPECT_EQ(1u, t.tentacle->GetParts().size());
    EXPECT_NE(nullptr, t.tentacle->GetRoot());
    // 1000 units a second, 90 ms a frame: 90 units a frame (lengths that are whole segments
    // sit on the float edge of the segment length measured through the rotated model).
    struct SFrame { float targetX; float length; size_t parts; float lastScale; bool reached; };
    static const SFrame Frames[] = {
        {350, 90, 1, 0.9f, false}, {350, 180, 2, 0.8f, false}, {350, 270, 3, 0.7f, false},
        {350, 350, 4, 0.5f, true}, {350, 350, 4, 0.5f, true},
        // Closer: whole segments go at once. Farther again: it grows at its speed.
        {120, 120, 2, 0.2f, true}, {500, 210, 3, 0.1f, false},
    };
    int n = 0;
    for (const SFrame& f : Frames) {
        t.target->setPosition(vector3df(f.targetX, 0, 0));
        t.tentacle->Update(90);
        EXPECT_NEAR(f.length, t.tentacle->GetLength(), 1e-3f) << "frame " << n;
        EXPECT_EQ(f.parts, t.tentacle->GetParts().size()) << "frame " << n;
        EXPECT_NEAR(f.lastScale, t.ScaleOfLast(), 1e-4f) << "frame " << n;
        EXPECT_EQ(f.reached, t.tentacle->ReachedDestination()) << "frame " << n;
        EXPECT_EQ(f.parts, t.SegmentsOut()) << "frame " << n;
        ++n;
    }
    // Each segment stands on the tip of the one before, along the line to the target.
    t.tentacle->Update(0);
    const auto& parts = t.tentacle->GetParts();
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_TRUE(NearVec(vector3df(100.0f * float(i), 0, 0), parts[i]->GetPosition(), 0.05f)) << i;
    t.tentacle->RemoveParts();
    EXPECT_EQ(0u, t.SegmentsOut());
    EXPECT_EQ(0u, t.level.GetPoolForTemplateID(22)->Used());
    EXPECT_TRUE(t.tentacle->GetParts().empty());
}

TEST(Tentacle, ShortZeroAndJointlessDistances)
{
    {
        // Shorter than a segment: the one segment is scaled down to the grown fraction.
        STentacle t(vector3df(0, 0, 40));
        t.tentacle->Init(t.anchor, t.target);
        t.tentacle->Update(100);
        EXPECT_EQ(1u, t.tentacle->GetParts().size());
        EXPECT_NEAR(0.4f, t.ScaleOfLast(), 1e-5f);
        EXPECT_TRUE(t.tentacle->ReachedDestination());
    }
    {
        // Both nodes at one point: the only segment stays, scaled to nothing.
        STentacle t(vector3df(0, 0, 0));
        t.tentacle->Init(t.anchor, t.target);
        for (int i = 0; i < 3; ++i)
            t.tentacle->Update(100);
        EXPECT_EQ(1u, t.tentacle->GetParts().size());
        EXPECT_EQ(0.0f, t.ScaleOfLast());
        EXPECT_TRUE(t.tentacle->ReachedDestination());
    }
    {
        // Segments without their joints have no length: one segment, and the length still
        // reaches the target instead of adding segments forever.
        STentacle t(vector3df(1000, 0, 0), false);
        t.tentacle->Init(t.anchor, t.target);
        EXPECT_EQ(0.0f, t.tentacle->GetSegmentLength());
        for (int i = 0; i < 12; ++i)
            t.tentacle->Update(100);
        EXPECT_EQ(1u, t.tentacle->GetParts().size());
        EXPECT_TRUE(t.tentacle->ReachedDestination());
        EXPECT_EQ(1u, t.SegmentsOut());
    }
    {
        // Without nodes nothing is taken.
        STentacle t(vector3df(100, 0, 0));
        t.tentacle->Init(nullptr, t.target);
        t.tentacle->Update(100);
        EXPECT_TRUE(t.tentacle->GetParts().empty());
        EXPECT_EQ(0u, t.SegmentsOut());
    }
}

// Thrown objects: the rise and the drag the thrower drives, the flight that ends on the
// target, on a wall or after ten seconds, the one destruction a throw ends in, and the
// thrower's death.
namespace {

struct SThrowBus : IEventRecv
{
    void onEvent(const IEvent* e, const EventManager*) override
    {
        if (e->m_type == EvObjectId::THROWABLE_DIED)
            died.push_back(static_cast<const EvObjectId*>(e)->m_instanceId);
        else if (e->m_type == EvGrenadeExplode::TYPE)
            explosions.push_back(*static_cast<const EvGrenadeExplode*>(e));
    }
    std::vector<int> died;
    std::vector<EvGrenadeExplode> explosions;
};

CHealthComponent* ThrowAddHealth(CGameObject& o, float maxHealth)
{
    auto* health = new CHealthComponent(&o);
    health->SetMaxHealth(maxHealth);
    health->ResetComponent();
    o.AddComponent(health);
    return health;
}

// A crate (radius 20) with a throw record: flight 1000 u/s, damage 40, blast radius 300,
// rising straight up 100 units at 300 u/s.
struct SThrown
{
    explicit SThrown(const vector3df& at = vector3df(0, 0, 0))
    {
        bus.attach(EvObjectId::THROWABLE_DIED, &recv);
        bus.attach(EvGrenadeExplode::TYPE, &recv);
        bus.UpdateEvents(0);
        object.SetPosition(at);
        object.m_bodyRadius = 20.0f;
        record.m_speed = 1000.0f;
        record.m_damage = 40;
        record.m_radius = 300;
        record.m_elevateDir[2] = 1.0f;
        record.m_elevateDist = 100;
        record.m_elevateSpeed = 300;
        motion = new CThrowMotionComponent(&object);
        motion->SetTemplate(&record);
        object.AddComponent(motion);
        motion->Load(nullptr);
        motion->Init();
    }
    GlobalEventManager bus;
    SThrowBus recv;
    CComponentThrowMotion record;
    CGameObject object{77};
    CThrowMotionComponent* motion = nullptr;
};

} // namespace

TEST(ThrownObject, RisesToItsDistanceThenIsDraggedPastItsPointByAtMostOneStep)
{
    SThrown t(vector3df(0, 0, 0));
    CGameObject thrower(5);
    t.motion->StartElevate(&thrower);
    EXPECT_EQ(CThrowMotionComponent::STATE_RISING, t.motion->GetState());
    // 300 u/s: 60 units in 200 ms, then the last 40 only.
    const float risen[] = {60.0f, 100.0f, 100.0f};
    for (float expected : risen) {
        t.motion->AIUpdateObject(200);
        EXPECT_FLOAT_EQ(expected, t.motion->GetElevated());
        EXPECT_FLOAT_EQ(expected, t.object.GetPosition().Z);
    }
    EXPECT_TRUE(t.motion->IsElevated());

    // Drag 100 units along x at 1000 u/s in steps of 60: the object passes the point by 20.
    t.motion->StartDrag(vector3df(100, 0, 100), 1000.0f);
    EXPECT_FLOAT_EQ(100.0f, t.motion->GetDragLength());
    t.motion->AIUpdateObject(60);
    EXPECT_FALSE(t.motion->IsDragEnded());
    t.motion->AIUpdateObject(60);
    EXPECT_TRUE(t.motion->IsDragEnded());
    EXPECT_FLOAT_EQ(100.0f, t.motion->GetDragged());
    EXPECT_FLOAT_EQ(120.0f, t.object.GetPosition().X);
    // The flight is the component's own update; the thrower's step does nothing there.
    t.motion->StartMotion(nullptr);
    const vector3df before = t.object.GetPosition();
    t.motion->AIUpdateObject(50);
    EXPECT_EQ(before, t.object.GetPosition());
}

// The flight meets its target where the target's hit bodies are: a target without any (a
// prop, a waypoint) is not hit, and the throw ends on what lies behind it or by time. A blast
// names no weapon and no player and is of damage type 1.
// In flight the object turns 90 degrees a second about each of its three axes while it flies
// straight at its target's head height.
TEST(ThrownObject, InFlightItSpinsNinetyDegreesASecondAboutEachAxis)
{
    CLevel level;
    SThrown t(vector3df(0, 0, 0));
    CGameObject thrower(5);
    auto target = MakeActor(8, 0, 5000, -180, 1);
    target->m_bodyHeight = 180.0f;  // the head at the throw's height
    t.motion->StartElevate(&thrower);
    t.motion->StartMotion(target.get());
    const vector3df start = t.object.GetRotation();
    t.motion->Update(500);
    const vector3df turned = t.object.GetRotation() - start;
    EXPECT_NEAR(45.0f, turned.X, 1e-3f);
    EXPECT_NEAR(45.0f, turned.Y, 1e-3f);
    EXPECT_NEAR(45.0f, turned.Z, 1e-3f);
    EXPECT_NEAR(500.0f, t.object.GetPosition().Y, 1e-2f);  // 1000 u/s along +y
}

TEST(ThrownObject, FlightEndsOnTheTargetsBodiesOnAWallOrAfterTenSeconds)
{
    struct SCase
    {
        const char* what;
        vector3df target;  // the target's feet
        bool bodies;       // the target has a hit body around the point the throw aims at
        bool wall;         // a wall across x = 500
        bool lift;         // the target is lifted away once the throw is on its way
        int frames;        // of 50 ms
        bool hit;          // the target takes the damage
        int explosions;
    };
    const SCase cases[] = {
        {"target in the open", vector3df(400, 0, -180), true, false, false, 20, true, 0},
        // Straight through where it stands: the flight times out at the 201st frame.
        {"target without hit bodies", vector3df(400, 0, -180), false, false, false, 202, false, 1},
        {"wall before the target", vector3df(800, 0, -180), true, true, false, 20, false, 1},
        // Aimed at a target above that is then lifted away: nothing on the line; the flight
        // time passes 10000 at the 201st frame and the next update ends it.
        {"nothing on the line", vector3df(0, 0, 10000), true, false, true, 202, false, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SCollisionWorld w;
        if (c.wall) {
            navfile::SCollisionRecord wall;
            wall.AddQuad(vector3df(500, -300, -300), vector3df(500, 300, -300), vector3df(500, 300, 300),
                         vector3df(500, -300, 300), vector3df(-1, 0, 0));
            w.Add(wall, 5);
        }
        SThrown t;
        CGameObject target(9);
        target.SetPosition(c.target);
        target.m_bodyHeight = 180.0f;
        target.m_bodyRadius = 30.0f;
        CComponentHealth healthRecord;
        CComponentTargetable targetRecord;
        // The body's middle at the height the throw aims at (the target's height above its feet).
        CHealthComponent* health = c.bodies ? testsupport::MakeTarget(target, healthRecord, targetRecord, 30.0f, 100.0f, 180.0f).health
                                            : ThrowAddHealth(target, 100.0f);
        t.motion->StartMotion(&target);
        EXPECT_EQ(c.wall, t.motion->HasWallPoint());
        if (c.lift) {
            target.SetPosition(vector3df(0, 5000, 10000));
            if (auto* targetable = dynamic_cast<CTargetableComponent*>(target.GetComponent(CTargetableComponent::TYPE)))
                targetable->Update(0);
        }
        EXPECT_FLOAT_EQ(1000.0f, t.motion->GetVelocity().getLength());
        int endedAt = -1;
        for (int f = 0; f < c.frames && endedAt < 0; ++f) {
            t.motion->Update(50);
            if (t.motion->GetState() == CThrowMotionComponent::STATE_DESTROYED)
                endedAt = f;
        }
        ASSERT_GE(endedAt, 0);
        if (c.frames > 100) {
            EXPECT_EQ(201, endedAt);
        }
        t.bus.UpdateEvents(0);
        EXPECT_EQ(std::vector<int>{77}, t.recv.died);
        EXPECT_FLOAT_EQ(c.hit ? 60.0f : 100.0f, health->GetHealth());
        ASSERT_EQ(size_t(c.explosions), t.recv.explosions.size());
        if (c.explosions > 0) {
            const EvGrenadeExplode& e = t.recv.explosions[0];
            EXPECT_FLOAT_EQ(40.0f, e.m_damage);
            EXPECT_FLOAT_EQ(300.0f, e.m_radius);
            EXPECT_EQ(&t.object, e.m_source);
            EXPECT_EQ(0, e.m_flash);
            EXPECT_EQ(-1, e.m_flashDuration);
            EXPECT_EQ(-1, e.m_weaponId);
            EXPECT_EQ(-1, e.m_playerIndex);
            EXPECT_EQ(1, e.m_damageType);
            EXPECT_EQ(vector3df(0, 0, 0), e.m_direction);
        }
        EXPECT_FALSE(t.object.IsVisible());
    }
}

// Thrown when its thrower has lost its target, a crate has nothing to aim at: it hangs where
// the drag left it, turning, and blows up there once its flight time has run out, telling of
// its end as any other throw does.
TEST(ThrownObject, ThrownAtNoTargetItHangsWhereItIsThenBlowsUpThere)
{
    CLevel level;
    SThrown t(vector3df(0, 0, 0));
    CGameObject thrower(5);
    t.motion->StartElevate(&thrower);
    for (int f = 0; f < 3; ++f)
        t.motion->AIUpdateObject(200);
    ASSERT_TRUE(t.motion->IsElevated());
    const vector3df at = t.object.GetPosition();
    t.motion->StartMotion(nullptr);
    EXPECT_EQ(vector3df(0, 0, 0), t.motion->GetVelocity());
    EXPECT_FALSE(t.motion->HasWallPoint());
    int endedAt = -1;
    for (int f = 0; f < 210 && endedAt < 0; ++f) {
        t.motion->Update(50);
        EXPECT_EQ(at, t.object.GetPosition());
        if (t.motion->GetState() == CThrowMotionComponent::STATE_DESTROYED)
            endedAt = f;
    }
    EXPECT_EQ(201, endedAt);  // the flight time passes 10000 at the 201st frame
    EXPECT_NE(vector3df(0, 0, 0), t.object.GetRotation());
    t.bus.UpdateEvents(0);
    EXPECT_EQ(std::vector<int>{77}, t.recv.died);
    ASSERT_EQ(1u, t.recv.explosions.size());
    EXPECT_EQ(at, t.recv.explosions[0].m_centre);
}

TEST(ThrownObject, IsDestroyedOnceWhateverEndsItAndWithItsDeadThrower)
{
    // A timeout and a target hit in the same update: one end, no damage, one notice.
    {
        SThrown t;
        CGameObject target(9);
        target.SetPosition(vector3df(100000, 0, 0));
        target.m_bodyHeight = 10.0f;
        target.m_bodyRadius = 30.0f;
        CHealthComponent* health = ThrowAddHealth(target, 100.0f);
        t.motion->StartMotion(&target);
        t.motion->Update(10001);  // the flight time passes its bound
        target.SetPosition(t.object.GetPosition() + vector3df(10, 0, 0));
        t.motion->Update(50);
        t.motion->Destroy(true);
        t.motion->Update(50);
        t.bus.UpdateEvents(0);
        EXPECT_EQ(std::vector<int>{77}, t.recv.died);
        EXPECT_EQ(1u, t.recv.explosions.size());
        EXPECT_FLOAT_EQ(100.0f, health->GetHealth());
    }
    // The thrower dies while the object rises, while it is dragged and while it flies.
    for (int phase = 0; phase < 3; ++phase) {
        SCOPED_TRACE(phase);
        SThrown t;
        CGameObject thrower(5);
        CGameObject target(9);
        target.SetPosition(vector3df(0, 100000, 0));
        t.motion->StartElevate(&thrower);
        if (phase >= 1)
            t.motion->StartDrag(vector3df(0, 0, 500), 100.0f);
        if (phase == 2)
            t.motion->StartMotion(&target);
        t.motion->Update(50);
        EXPECT_NE(CThrowMotionComponent::STATE_DESTROYED, t.motion->GetState());
        thrower.SetDead(true);
        t.motion->Update(50);
        EXPECT_EQ(CThrowMotionComponent::STATE_DESTROYED, t.motion->GetState());
        t.bus.UpdateEvents(0);
        EXPECT_EQ(std::vector<int>{77}, t.recv.died);
        EXPECT_EQ(1u, t.recv.explosions.size());
    }
}

// A crate that misses its target blows up as a blast of no one: everything within its radius is
// hurt by the falloff at its distance, the thrower that dragged it in front of itself and its
// drone by the wall as much as a soldier of the other side.
TEST(ThrownObject, ACrateThatMissesHurtsEveryoneNearItsBlastTheThrowersSideToo)
{
    SCollisionWorld w;
    navfile::SCollisionRecord wall;  // across x = 500
    wall.AddQuad(vector3df(500, -300, -300), vector3df(500, 300, -300), vector3df(500, 300, 300),
                 vector3df(500, -300, 300), vector3df(-1, 0, 0));
    w.Add(wall, 5);
    SThrown t(vector3df(300, 0, 0));
    CZone zone{4};
    zone.RegisterActive();
    struct SCase
    {
        const char* what;
        int id;
        vector3df at;
        int team;
        float taken;  // 40 x (1 - distance to the blast at x 500 / 300)
    };
    const SCase cases[] = {
        {"thrower", 10, vector3df(250, 0, 0), 2, 40.0f * (1.0f - 250.0f / 300.0f)},
        {"thrower's drone", 11, vector3df(500, 150, 0), 2, 20.0f},
        {"soldier of the other side", 12, vector3df(500, -150, 0), 1, 20.0f},
    };
    std::vector<std::unique_ptr<testsupport::STargetDummy>> near;
    for (const SCase& c : cases) {
        near.push_back(std::make_unique<testsupport::STargetDummy>(c.id, c.at, 20.0f));
        near.back()->object.m_team = c.team;
        near.back()->object.SetZone(&zone);
    }
    for (int i = 0; i < 2; ++i) {
        zone.Update(0);
        t.bus.UpdateEvents(0);
    }
    CGameObject target(9);  // behind the wall
    target.SetPosition(vector3df(800, 0, -180));
    target.m_bodyHeight = 180.0f;
    t.motion->StartElevate(&near[0]->object);
    t.motion->StartMotion(&target);
    for (int f = 0; f < 10 && t.motion->GetState() != CThrowMotionComponent::STATE_DESTROYED; ++f)
        t.motion->Update(50);
    ASSERT_EQ(CThrowMotionComponent::STATE_DESTROYED, t.motion->GetState());
    t.bus.UpdateEvents(0);
    ASSERT_EQ(1u, t.recv.explosions.size());
    EXPECT_NEAR(500.0f, t.recv.explosions[0].m_centre.X, 0.5f);
    EXPECT_EQ(nullptr, t.recv.explosions[0].m_attacker);
    EXPECT_EQ(&t.object, t.recv.explosions[0].m_source);
    for (size_t i = 0; i < near.size(); ++i) {
        EXPECT_NEAR(100.0f - cases[i].taken, near[i]->health->GetHealth(), 0.1f) << cases[i].what;
        near[i]->object.SetZone(nullptr);
    }
}

TEST(ThrownObject, TheThrowStopsTheObjectsOwnCollisionAndAResetStartsOver)
{
    SThrown t;
    auto* collision = new CCollisionComponent(&t.object);
    t.object.AddComponent(collision);
    // A model with a lifted look, so that the reset has nodes to forget.
    auto* root = new vantry::scene::CEmptySceneNode(1);
    auto* lifted = new vantry::scene::CEmptySceneNode(3);
    lifted->setName("crate_lifted");
    root->addChild(lifted);
    lifted->drop();
    t.object.SetSceneNode(root);  // the object takes it
    t.record.m_hiddenNode = "crate_lifted";
    t.motion->ReInit();
    // Lifted part of the way, dragged part of the way, thrown and ended.
    CGameObject thrower(5);
    CGameObject target(9);
    target.SetPosition(vector3df(0, 1000, 0));
    t.motion->StartElevate(&thrower);
    t.motion->AIUpdateObject(200);
    t.motion->StartDrag(t.object.GetPosition() + vector3df(0, 300, 0), 1000.0f);
    t.motion->AIUpdateObject(100);
    t.motion->StartMotion(&target);
    EXPECT_FALSE(collision->IsEnabled());
    t.motion->Destroy(false);
    t.motion->ResetComponent();
    EXPECT_EQ(CThrowMotionComponent::STATE_IDLE, t.motion->GetState());
    EXPECT_FLOAT_EQ(0.0f, t.motion->GetSpeed());
    EXPECT_FLOAT_EQ(0.0f, t.motion->GetElevated());
    EXPECT_FLOAT_EQ(0.0f, t.motion->GetDragged());
    EXPECT_FLOAT_EQ(1.0f, t.motion->GetDragLength());
    EXPECT_EQ(nullptr, t.motion->GetThrower());
    // Its nodes are forgotten until it is set up again: a lift before that shows no look.
    lifted->setVisible(false);
    t.motion->StartElevate(&thrower);
    EXPECT_FALSE(lifted->isVisible());
    t.motion->ResetComponent();
    t.motion->ReInit();
    EXPECT_FLOAT_EQ(1000.0f, t.motion->GetSpeed());
}

// A lift, a drag or a throw started again (the thrower took the object up anew) counts from its
// own start: the height risen, the distance dragged, the flight time and the wall on the line.
TEST(ThrownObject, EachPhaseStartedAgainCountsFromItsOwnStart)
{
    SCollisionWorld w;
    navfile::SCollisionRecord wall;  // across x = 500
    wall.AddQuad(vector3df(500, -300, -300), vector3df(500, 300, -300), vector3df(500, 300, 300),
                 vector3df(500, -300, 300), vector3df(-1, 0, 0));
    w.Add(wall, 5);
    SThrown t;
    CGameObject thrower(5);
    t.motion->StartElevate(&thrower);
    t.motion->AIUpdateObject(200);  // 60 of its 100 units
    ASSERT_FLOAT_EQ(60.0f, t.motion->GetElevated());
    t.motion->StartElevate(&thrower);
    EXPECT_FLOAT_EQ(0.0f, t.motion->GetElevated());
    t.motion->AIUpdateObject(200);
    EXPECT_FLOAT_EQ(60.0f, t.motion->GetElevated());
    EXPECT_FALSE(t.motion->IsElevated());

    const vector3df point = t.object.GetPosition() + vector3df(100, 0, 0);
    t.motion->StartDrag(point, 1000.0f);
    t.motion->AIUpdateObject(60);
    ASSERT_FLOAT_EQ(60.0f, t.motion->GetDragged());
    t.motion->StartDrag(point, 1000.0f);
    EXPECT_FLOAT_EQ(0.0f, t.motion->GetDragged());
    EXPECT_FALSE(t.motion->IsDragEnded());

    // At the height of the crate (z 120): one target behind the wall, one the other way.
    CGameObject behindWall(9);
    behindWall.SetPosition(vector3df(800, 0, 120 - 180));
    behindWall.m_bodyHeight = 180.0f;
    CGameObject open(10);
    open.SetPosition(vector3df(-800, 0, 120 - 180));
    open.m_bodyHeight = 180.0f;
    t.motion->StartMotion(&behindWall);
    ASSERT_TRUE(t.motion->HasWallPoint());
    t.motion->Update(50);
    ASSERT_EQ(50, t.motion->GetFlightTime());
    t.motion->StartMotion(&open);
    EXPECT_FALSE(t.motion->HasWallPoint());
    EXPECT_EQ(0, t.motion->GetFlightTime());
}

// A crate whose model's root is unnamed and whose throw record names no lifted look: lifting it
// keeps the model shown, and an empty entry among the object's ignored nodes hides nothing
// (looked up by the empty name, both would be the unnamed root, the whole model).
TEST(ThrownObject, ARecordThatNamesNoNodeHidesNoneOfTheModel)
{
    SThrown t;
    auto* root = new vantry::scene::CEmptySceneNode(1);
    auto* body = new vantry::scene::CEmptySceneNode(2);
    body->setName("crate");
    root->addChild(body);
    body->drop();
    t.object.SetSceneNode(root);
    t.record.m_shownNode = "crate";
    t.record.m_hiddenNode = "";
    t.motion->ReInit();
    CGameObject thrower(5);
    t.motion->StartElevate(&thrower);
    EXPECT_TRUE(root->isVisible());
    EXPECT_TRUE(body->isVisible());

    t.object.SetIgnoredNodes({"", "crate"});
    t.object.ShowIgnoredNodes(false);
    EXPECT_TRUE(root->isVisible());
    EXPECT_FALSE(body->isVisible());
}

namespace {

// A distortion's material: its renderer has the parameter a scrolling distortion moves,
// "TexFactorY", and the screen texture it distorts, "ScreenTexture".
vantry::intrusive_ptr<vantry::video::CMaterial> ScrollingMaterial()
{
    using namespace vantry;
    video::SShaderParameterDef def;
    def.Name = "TexFactorY";
    def.Type = u16(video::ESPT_CONSTANT);
    def.ValueType = u8(video::ESPVT_FLOAT);
    def.ArraySize = 1;
    def.Offset = 0;
    video::SShaderParameterDef screen;
    screen.Name = "ScreenTexture";
    screen.Type = u16(video::ESPT_CONSTANT);
    screen.ValueType = u8(video::ESPVT_SAMPLER2D);
    screen.ArraySize = 1;
    screen.Offset = video::detail::SShaderParameterTypeInspection::ValueTypeSize[video::ESPVT_FLOAT];
    const video::SShaderParameterDef* defs[] = {&def, &screen};
    intrusive_ptr<video::IShader> shader(new test::CMaterialTestShader(1, "shader", nullptr, {}));
    video::SRenderPass pass;
    pass.Shader = shader;
    video::detail::material_renderer_manager::STechniqueList list;
    list.Entries[0].Name = "main";
    list.Entries[0].PassCount = 1;
    list.Entries[0].Passes = &pass;
    list.Count = 1;
    intrusive_ptr<video::CMaterialRenderer> renderer = video::CMaterialRenderer::allocate(
        nullptr, 0, "distortion", list, 2, defs,
        video::detail::SShaderParameterTypeInspection::ValueTypeSize[video::ESPVT_FLOAT] +
            video::detail::SShaderParameterTypeInspection::ValueTypeSize[video::ESPVT_SAMPLER2D],
        0, nullptr);
    return video::CMaterial::allocate(renderer, "distortion", 0);
}

float TexFactorY(const vantry::intrusive_ptr<vantry::video::CMaterial>& m)
{
    float v = -1.0f;
    m->getParameter(m->getMaterialRenderer()->getParameterID("TexFactorY", 0), 0u, v);
    return v;
}

} // namespace

// A crate set up without scrolling starts its lifted look's distortion scrolling when it rises:
// the rise collects the scrolling materials again, and the object's updates move them.
TEST(ThrownObject, TheLiftedLooksDistortionScrollsOnceTheCrateRises)
{
    using namespace vantry;
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<video::CMaterial> distortion = ScrollingMaterial();
    SThrown t;
    auto* root = new scene::CEmptySceneNode(1);
    auto* body = new scene::CEmptySceneNode(2);
    body->setName("crate");
    root->addChild(body);
    body->drop();
    intrusive_ptr<scene::CMesh> mesh = adopt(new scene::CMesh());
    mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                        distortion, nullptr);
    auto* lifted = new scene::CMeshSceneNode(mesh, 3, vector3df(0, 0, 0), core::quaternion(), vector3df(1, 1, 1));
    lifted->setName("crate_lifted");
    root->addChild(lifted);
    lifted->drop();
    t.object.InitSceneNode(root, false, false, false, false);
    t.record.m_shownNode = "crate";
    t.record.m_hiddenNode = "crate_lifted";
    t.motion->ReInit();
    ASSERT_FALSE(lifted->isVisible());

    // Not lifted: nothing scrolls.
    distortion->setParameter(distortion->getMaterialRenderer()->getParameterID("TexFactorY", 0), 0u, 0.0f);
    t.object.Update(500);
    EXPECT_EQ(0.0f, TexFactorY(distortion));

    CGameObject thrower(5);
    t.motion->StartElevate(&thrower);
    EXPECT_TRUE(lifted->isVisible());
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i) {
        t.object.Update(100);
        seen.push_back(TexFactorY(distortion));
    }
    EXPECT_GT(seen[0], 0.0f);
    EXPECT_GT(seen[1], seen[0]);
    EXPECT_GT(seen[2], seen[1]);
    t.object.SetSceneNode(nullptr);
    root->drop();
}

// Lifted, a crate shows only its lifted look, drawn through the level's render target (the
// screen texture its distortion bends, on the layer drawn after the scene); its resting look is
// hidden. Set up again from the pool, it rests once more.
TEST(ThrownObject, LiftedItShowsOnlyItsLiftedLookDrawnThroughTheLevelsTarget)
{
    using namespace vantry;
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    CLevel level;
    video::STextureDesc desc;
    desc.PixelFormat = video::EPF_R8G8B8A8;
    desc.Width = desc.Height = 64;
    intrusive_ptr<video::ITexture> screen = driver->createTexture("levelRTT", desc);
    ASSERT_TRUE(screen);
    level.SetRenderTarget(screen, 320.0f, 200.0f);
    intrusive_ptr<video::CMaterial> distortion = ScrollingMaterial();
    SThrown t;
    auto* root = new scene::CEmptySceneNode(1);
    auto* body = new scene::CEmptySceneNode(2);
    body->setName("crate");
    root->addChild(body);
    body->drop();
    intrusive_ptr<scene::CMesh> mesh = adopt(new scene::CMesh());
    mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                        distortion, nullptr);
    auto* lifted = new scene::CMeshSceneNode(mesh, 3, vector3df(0, 0, 0), core::quaternion(), vector3df(1, 1, 1));
    lifted->setName("crate_lifted");
    root->addChild(lifted);
    lifted->drop();
    t.object.InitSceneNode(root, false, false, false, false);
    t.record.m_shownNode = "crate";
    t.record.m_hiddenNode = "crate_lifted";
    t.motion->ReInit();
    EXPECT_TRUE(body->isVisible());
    EXPECT_FALSE(lifted->isVisible());
    EXPECT_EQ(0, lifted->getRenderingLayer());

    CGameObject thrower(5);
    t.motion->StartElevate(&thrower);
    EXPECT_FALSE(body->isVisible());
    EXPECT_TRUE(lifted->isVisible());
    EXPECT_EQ(10000, lifted->getRenderingLayer());
    EXPECT_EQ(1 | 8, t.object.m_materialFlags & (1 | 8)) << "scrolling, drawn through the target";
    intrusive_ptr<video::ITexture> bound;
    distortion->getParameter(distortion->getMaterialRenderer()->getParameterID("ScreenTexture", 0), 0u, bound);
    EXPECT_EQ(screen, bound);

    t.motion->ResetComponent();
    t.motion->ReInit();
    EXPECT_TRUE(body->isVisible());
    EXPECT_FALSE(lifted->isVisible());
    t.object.SetSceneNode(nullptr);
    root->drop();
}

// A crate set up again while it flies (its record's speed changed meanwhile) keeps its course at
// the new speed.
TEST(ThrownObject, SetUpAgainInFlightItKeepsItsCourseAtItsRecordsSpeed)
{
    CLevel level;
    SThrown t;
    CGameObject target(9);
    target.SetPosition(vector3df(300, 400, -180));
    target.m_bodyHeight = 180.0f;
    t.motion->StartMotion(&target);
    ASSERT_FLOAT_EQ(1000.0f, t.motion->GetVelocity().getLength());
    t.record.m_speed = 500.0f;
    t.motion->ReInit();
    EXPECT_FLOAT_EQ(500.0f, t.motion->GetSpeed());
    EXPECT_NEAR(300.0f, t.motion->GetVelocity().X, 1e-3f);
    EXPECT_NEAR(400.0f, t.motion->GetVelocity().Y, 1e-3f);
    EXPECT_NEAR(0.0f, t.motion->GetVelocity().Z, 1e-3f);
    // At rest it stays at rest.
    SThrown resting;
    resting.motion->ReInit();
    EXPECT_EQ(vector3df(0, 0, 0), resting.motion->GetVelocity());
}

// A crate's blast belongs to no zone: its effect hangs under the game scene's global root.
TEST(ThrownObject, ItsBlastHangsUnderTheGameScenesGlobalRoot)
{
    using namespace vantry;
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<CVeskSceneManager> scene(new CVeskSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                                           false);
    CLevel level;
    level.SetSceneManager(scene.get());
    effectsfile::SSystem fire;
    fire.sysMinLifeTime = fire.sysMaxLifeTime = 300;
    fire.emitter.minParticlesPerSecond = fire.emitter.maxParticlesPerSecond = 0;
    const effectsfile::Bytes effectBytes = effectsfile::WriteEffectsFile({{"blast_fire", {fire}}});
    CEffectsManager effects;
    ASSERT_EQ(0, effects.Deserialize(effectBytes.data(), effectBytes.size()));
    auto look = std::make_shared<CComponentBuiltinEffect>();
    look->m_effectName = "blast_fire";
    look->m_autoStart = false;  // set off by whoever uses it
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{CLevel::EXPLOSION_TEMPLATE, "blast", {}, {{0, true, nullptr}, {CEffectComponent::TYPE, true, look}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{CLevel::EXPLOSION_TEMPLATE, -1, 1, 0}};
    level.Create(&pools, &manager);
    level.RequestElementById(CLevel::EXPLOSION_TEMPLATE);
    level.InitPools(0, level.GetPoolsCount());
    CGmObjPool* blasts = level.GetPoolForTemplateID(CLevel::EXPLOSION_TEMPLATE);
    ASSERT_NE(nullptr, blasts);
    auto* fx = dynamic_cast<CEffectComponent*>(blasts->Slot(0)->GetComponent(CEffectComponent::TYPE));
    ASSERT_NE(nullptr, fx);
    ASSERT_EQ(1u, fx->GetSystems().size());
    // The blast of an earlier crate has run out and is hidden.
    for (CFpsParticleSystemSceneNode* system : fx->GetSystems()) {
        system->onAnimate(1);
        system->onAnimate(401);
        system->setVisible(false);
    }
    ASSERT_FALSE(fx->IsAlive());

    SThrown t(vector3df(40, 0, 0));
    t.motion->Destroy(false);
    ASSERT_EQ(1u, blasts->Used());
    const scene::ISceneNode* node = blasts->Slot(0)->GetSceneNode();
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(scene->getGlobalRootNode(), node->getParent());
    EXPECT_FLOAT_EQ(40.0f, blasts->Slot(0)->GetPosition().X);
    EXPECT_TRUE(fx->GetSystems()[0]->isVisible()) << "the blast is shown";
    EXPECT_TRUE(fx->IsAlive()) << "and set off again";
    level.ResetPools();
    level.SetSceneManager(nullptr);
}

namespace {

// Hears what the health component tells its hurt listeners.
struct SHurtSpy : IComponent
{
    explicit SHurtSpy(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return 127; }  // a listener needs a type of its own
    void OnEvent(int id, const void* data) override
    {
        if (id == CHealthComponent::EVENT_HURT && data != nullptr)
            hurts.push_back(*static_cast<const CDamage*>(data));
    }
    std::vector<CDamage> hurts;
};

} // namespace

// A crate that meets its target hurts it with a blow of its own kind (damage type 9, any hurt
// reaction, interrupting, from no one) and tells of its end at once, before the bus's next
// update, as scripts waiting for it expect.
TEST(ThrownObject, ADirectHitIsABlowOfItsOwnKindAndItsEndIsToldAtOnce)
{
    SThrown t;
    CGameObject target(9);
    target.SetPosition(vector3df(400, 0, -180));
    target.m_bodyHeight = 180.0f;
    target.m_bodyRadius = 30.0f;
    CComponentHealth healthRecord;
    CComponentTargetable targetRecord;
    CHealthComponent* health = testsupport::MakeTarget(target, healthRecord, targetRecord, 30.0f, 100.0f, 180.0f).health;
    auto* spy = new SHurtSpy(&target);
    target.AddComponent(spy);
    health->AddHurtListener(spy);
    t.motion->StartMotion(&target);
    for (int f = 0; f < 20 && t.motion->GetState() != CThrowMotionComponent::STATE_DESTROYED; ++f)
        t.motion->Update(50);
    ASSERT_EQ(CThrowMotionComponent::STATE_DESTROYED, t.motion->GetState());
    EXPECT_EQ(std::vector<int>{77}, t.recv.died) << "told only at the bus's next update";
    ASSERT_EQ(1u, spy->hurts.size());
    const CDamage& blow = spy->hurts[0];
    EXPECT_EQ(9, blow.m_type);
    EXPECT_FLOAT_EQ(40.0f, blow.m_amount);
    EXPECT_EQ(CDamage::REACTION_RANDOM, blow.m_reactionIndex);
    EXPECT_EQ(1, blow.m_interrupts);
    EXPECT_EQ(nullptr, blow.m_attacker);
    EXPECT_EQ(vector3df(0, 0, 0), blow.m_direction);
    t.bus.UpdateEvents(0);
    EXPECT_EQ(std::vector<int>{77}, t.recv.died);
    EXPECT_TRUE(t.recv.explosions.empty());
}

// Loaded with or without a stream, a crate asks the level to hold an explosion for its end.
TEST(ThrownObject, LoadingItAsksTheLevelToHoldAnExplosion)
{
    CLevel level;
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{CLevel::EXPLOSION_TEMPLATE, "blast", {}, {{0, true, nullptr}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{CLevel::EXPLOSION_TEMPLATE, -1, 1, 0}};
    level.Create(&pools, &manager);
    ASSERT_EQ(0, level.GetRequestCount(0));
    SThrown t;
    EXPECT_EQ(1, level.GetRequestCount(0));
    level.DestroyPools();
}

namespace {

class ThrownObjectSound : public soundtest::SoundManagerTest
{
};

} // namespace

// The blast of a crate plays one of the record's explosion sounds where the crate ended, heard
// up to 5000 units from there, and shakes the camera as an explosion of strength 2 there (within 4 m: 800 ms, 0.7 x 2).
TEST_F(ThrownObjectSound, ItsBlastPlaysOneOfItsSoundsWhereItEndedAndShakesTheCamera)
{
    Start({soundtest::Effect("crash_a.wav", 1000), soundtest::Effect("crash_b.wav", 1000)});
    CLevel level;
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({{CLevel::EXPLOSION_TEMPLATE, "blast", {}, {{0, true, nullptr}}},
                                                                    {CLevel::PLAYER_TEMPLATE, "player", {}, {}},
                                                                    {CGameCamera::TEMPLATE, "camera", {}, {}}});
    level.SetObjectManager(std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
    CComponentLevelPool pools;
    pools.m_pools = {{CLevel::EXPLOSION_TEMPLATE, -1, 1, 0}};
    level.Create(&pools, level.GetObjectManager());
    level.CreatePlayers(1);
    ASSERT_NE(nullptr, level.GetCamera());
    CGameCamera* camera = level.GetCamera();
    camera->m_nShakeTime = -1;
    // The crate ends where the camera is.
    const vector3df at = camera->GetSceneNode() != nullptr ? camera->GetSceneNode()->getPosition() : camera->GetPosition();
    SThrown t(at);
    t.record.m_explodeSounds.resize(2);
    t.record.m_explodeSounds[0].m_name = "crash_a.wav";
    t.record.m_explodeSounds[1].m_name = "crash_b.wav";
    level.InitPools(0, level.GetPoolsCount());
    t.motion->Destroy(false);
    auvo::EmitterHandle all[8];
    const int n = engine->GetAllEmitters(all, 8);
    ASSERT_EQ(1, n);
    float x = 0, y = 0, z = 0;
    engine->Get3DEmitterPosition(all[0], x, y, z);
    EXPECT_EQ(at, vector3df(x, y, z));
    // Placed in the world (not at the listener), heard up to 5000 units away, fading from its
    // own place at the ordinary rate, in the effects' group.
    auvo::Auvo3DEmitterParameters placing;
    engine->Get3DEmitterParameters(all[0], placing);
    EXPECT_EQ(0, placing.relativeToListener);
    EXPECT_EQ(5000.0f, placing.maximumDistance);
    EXPECT_EQ(1.0f, placing.referenceDistance);
    EXPECT_EQ(1.0f, placing.rolloffFactor);
    EXPECT_EQ(1, engine->GetGroup(all[0]));
    EXPECT_EQ(800, camera->m_nShakeTime);
    EXPECT_NEAR(1.4f, camera->m_fShakeIntensity, 1e-5f);
    level.ResetPools();
}

// A crate meets a wall and its target within its own radius: a step that ends 15 units short of
// the wall (radius 20) blows it up there, on the near side; a target whose body passes 10 units
// beside its line is hit. Its blast goes out with the bus's pass, not inside the crate's update
// (the zone's update loop goes on untouched by what the blast kills).
TEST(ThrownObject, ItMeetsAWallOrATargetWithinItsOwnRadius)
{
    struct SCase
    {
        const char* what;
        bool wall;      // a wall across x = 500
        float beside;   // the target moved this far off the line once the throw is on its way
        bool hit;
    };
    const SCase cases[] = {
        {"a step ends 15 units short of the wall", true, 0.0f, false},
        {"the target's body passes 10 units beside the line", false, 40.0f, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SCollisionWorld w;
        if (c.wall) {
            navfile::SCollisionRecord wall;
            wall.AddQuad(vector3df(500, -300, -300), vector3df(500, 300, -300), vector3df(500, 300, 300),
                         vector3df(500, -300, 300), vector3df(-1, 0, 0));
            w.Add(wall, 5);
        }
        SThrown t(vector3df(-15, 0, 0));  // steps of 50 units end at x = 35, 85 ... 485
        CGameObject target(9);
        target.SetPosition(vector3df(800, 0, -180));
        target.m_bodyHeight = 180.0f;
        target.m_bodyRadius = 30.0f;
        CComponentHealth healthRecord;
        CComponentTargetable targetRecord;
        CHealthComponent* health = testsupport::MakeTarget(target, healthRecord, targetRecord, 30.0f, 100.0f, 180.0f).health;
        t.motion->StartMotion(&target);
        ASSERT_EQ(c.wall, t.motion->HasWallPoint());
        if (c.beside > 0.0f) {
            target.SetPosition(vector3df(800, c.beside, -180));
            if (auto* targetable = dynamic_cast<CTargetableComponent*>(target.GetComponent(CTargetableComponent::TYPE)))
                targetable->Update(0);
        }
        int endedAt = -1;
        for (int f = 0; f < 30 && endedAt < 0; ++f) {
            t.motion->Update(50);
            if (t.motion->GetState() == CThrowMotionComponent::STATE_DESTROYED)
                endedAt = f;
        }
        ASSERT_GE(endedAt, 0) << "it flew on";
        EXPECT_FLOAT_EQ(c.hit ? 60.0f : 100.0f, health->GetHealth());
        if (c.wall) {
            EXPECT_NEAR(485.0f, t.object.GetPosition().X, 1e-2f);
            EXPECT_TRUE(t.recv.explosions.empty()) << "the blast went out inside the update";
        }
        t.bus.UpdateEvents(0);
        EXPECT_EQ(c.hit ? 0u : 1u, t.recv.explosions.size());
    }
}

// Each crate's blast draws its sound from the record's list: over a few crates each of the two
// sounds is heard.
TEST_F(ThrownObjectSound, EachBlastDrawsItsSoundFromTheList)
{
    Start({soundtest::Effect("crash_a.wav", 1000), soundtest::Effect("crash_b.wav", 1000)});
    CLevel level;
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({{CLevel::EXPLOSION_TEMPLATE, "blast", {}, {{0, true, nullptr}}}});
    level.SetObjectManager(std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
    CComponentLevelPool pools;
    pools.m_pools = {{CLevel::EXPLOSION_TEMPLATE, -1, 8, 0}};
    level.Create(&pools, level.GetObjectManager());
    level.InitPools(0, level.GetPoolsCount());
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    const SoundId a = sounds->GetSoundIdFromName("crash_a.wav");
    const SoundId b = sounds->GetSoundIdFromName("crash_b.wav");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    platform::SRand(1);  // the same draws whichever tests ran before
    for (int i = 0; i < 8; ++i) {
        SThrown t(vector3df(100.0f * static_cast<float>(i), 0, 0));
        t.record.m_explodeSounds.resize(2);
        t.record.m_explodeSounds[0].m_name = "crash_a.wav";
        t.record.m_explodeSounds[1].m_name = "crash_b.wav";
        t.motion->Destroy(false);
    }
    EXPECT_TRUE(sounds->IsPlaying(a));
    EXPECT_TRUE(sounds->IsPlaying(b));
    level.ResetPools();
}
