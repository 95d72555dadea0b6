// The alien boss: the attack sequence (its runner of ten tries, a drone attack with full slots,
// the forced shockwave), weapon changes and wrist turns, immunity by weapon group through the
// health component, the object events, the jump-point choice and its bounds, the jump arc, the
// teleport timeline, drones from the level pool, and a seeded fight that replays identically.
#include "engine/scene/CEmptySceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/LevelRecords.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "platform/Rand.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/BossTestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

using vantry::core::vector3df;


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
