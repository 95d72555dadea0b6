// The NPC body's skills beyond shooting: the grenade thrown near the target, the stomp's
// shock wave and its distance band, the kamikaze, drones launched from the level pool, and the teleport
// timeline with its waypoint choice.
#include "engine/scene/CEmptySceneNode.h"
#include "game/ai/CAIComponent.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/LevelRecords.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/NPCTestSupport.h"
#include "tests/support/TargetDummy.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using vantry::core::vector3df;

namespace {

CContainerState SpecialState(const char* name)
{
    return npctest::NPCState(name);
}

struct SExplosions : IEventRecv
{
    void onEvent(const IEvent* e, const EventManager*) override
    {
        if (e->m_type == EvGrenadeExplode::TYPE)
            list.push_back(*static_cast<const EvGrenadeExplode*>(e));
    }
    std::vector<EvGrenadeExplode> list;
};

// The body's soldier with health, the stomp's three states and an untouched (melee) brain.
struct SSpecialNPC : npctest::SNPC
{
    explicit SSpecialNPC(const vector3df& position = vector3df(0, 0, 0))
        : SNPC({SpecialState("Idle"), SpecialState("AttackIdle"), SpecialState("FlyStartStomp"),
                SpecialState("FlyStomp"), SpecialState("FlyEndStomp")},
               position, false, true)
    {
        *brain->MutableRecord() = CComponentAI();
    }
};

} // namespace

TEST(NPCSpecial, GrenadeLandsWithinItsSpreadAroundTheTarget)
{
    CLevel level;
    auto target = MakeActor(1, 1000, 0, 0, 1);
    SSpecialNPC s;
    s.config.m_grenades = 300;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    // Thrown from the top of the body (z 180) towards x 1000: sideways is y, scaled by the
    // horizontal part of the unit throw direction; up is z.
    const float dx = vector3df(1000, 0, -180).normalize().X;
    std::vector<std::unique_ptr<CGameObject>> grenades;
    int minSide = 1000, maxSide = -1000, minUp = 1000, maxUp = -1000;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        grenades.push_back(std::make_unique<CGameObject>(40));
        s.npc->PrepareGrenade(grenades.back().get());
        g_nRandomSeed = seed;
        const int side = random(200) - 100;
        const int up = random(100) - 50;
        g_nRandomSeed = seed;
        s.npc->ThrowGrenade();
        ASSERT_EQ(300 - int(seed), s.npc->GetGrenadesLeft());
        EXPECT_EQ(nullptr, s.npc->GetPreparedGrenade());
        const vector3df aim = s.npc->GetLastGrenadeAim();
        EXPECT_FLOAT_EQ(1000.0f, aim.X) << seed;
        EXPECT_FLOAT_EQ(float(side) * dx, aim.Y) << seed;
        EXPECT_FLOAT_EQ(float(up), aim.Z) << seed;
        minSide = std::min(minSide, side);
        maxSide = std::max(maxSide, side);
        minUp = std::min(minUp, int(aim.Z));
        maxUp = std::max(maxUp, int(aim.Z));
    }
    EXPECT_GE(minSide, -100);
    EXPECT_LE(maxSide, 99);
    EXPECT_GE(minUp, -50);
    EXPECT_LE(maxUp, 49);
    EXPECT_LT(minSide, -80);
    EXPECT_GT(maxSide, 80);

    // None left, or nothing prepared: nothing is thrown.
    s.npc->PrepareGrenade(grenades.front().get());
    s.npc->ThrowGrenade();
    EXPECT_EQ(0, s.npc->GetGrenadesLeft());
    EXPECT_EQ(grenades.front().get(), s.npc->GetPreparedGrenade());
    s.npc->ReInit();
}

// The grenade made ready waits in the throwing hand: its node hangs on the record's throw
// node at the hand's origin, so the wind-up shows it in the hand rather than at the world's origin.
TEST(NPCSpecial, APreparedGrenadeHangsInTheThrowingHand)
{
    CLevel level;
    SSpecialNPC s;
    s.record.m_grenadeNode = "hand";
    auto* body = new vantry::scene::CEmptySceneNode(1);  // the objects own their nodes
    auto* hand = new vantry::scene::CEmptySceneNode(2);
    hand->setName("hand");
    hand->setPosition(vector3df(20, 0, 150));
    body->addChild(hand);
    hand->drop();
    s.object.SetSceneNode(body);
    s.config.m_grenades = 1;
    s.Init();
    CGameObject grenade(40);
    auto* shell = new vantry::scene::CEmptySceneNode(3);
    grenade.SetSceneNode(shell);
    grenade.SetPosition(vector3df(500, 500, 500));
    s.npc->PrepareGrenade(&grenade);
    EXPECT_EQ(hand, shell->getParent());
    EXPECT_EQ(vector3df(0, 0, 0), shell->getPosition());
    body->updateAbsolutePosition(true);
    EXPECT_EQ(vector3df(20, 0, 150), shell->getAbsolutePosition());
    s.npc->ReInit();
}

TEST(NPCSpecial, StompAndKamikazeExplodeAtTheOwner)
{
    GlobalEventManager bus;
    SExplosions recv;
    bus.attach(EvGrenadeExplode::TYPE, &recv);
    bus.UpdateEvents(0);
    CLevel level;
    SSpecialNPC s(vector3df(10, 20, 30));
    s.record.m_stompDamage = 55.0f;
    s.record.m_stompRadius = 250.0f;
    s.record.m_detonateDamage = 90;
    s.record.m_detonateRadius = 400;
    s.Init();

    CStatesSetComponent::SGameEvent key15{15, 0};
    s.object.OnEvent(7, &key15);
    bus.UpdateEvents(0);  // raised for the next delivery
    ASSERT_EQ(1u, recv.list.size());
    EXPECT_EQ(vector3df(10, 20, 30), recv.list[0].m_centre);
    EXPECT_FLOAT_EQ(55.0f, recv.list[0].m_damage);
    EXPECT_FLOAT_EQ(250.0f, recv.list[0].m_radius);
    EXPECT_EQ(&s.object, recv.list[0].m_source);
    EXPECT_FALSE(s.object.IsDead());

    s.npc->Detonate();
    bus.UpdateEvents(0);
    ASSERT_EQ(2u, recv.list.size());
    EXPECT_FLOAT_EQ(90.0f, recv.list[1].m_damage);
    EXPECT_FLOAT_EQ(400.0f, recv.list[1].m_radius);
    EXPECT_EQ(nullptr, recv.list[1].m_source);
    EXPECT_TRUE(s.object.IsDead());
}

// The stomp's shock wave lands around the stomper: its own side (the stomper at the centre, where
// the wave is strongest, and a squad mate beside it) is spared, the other side takes the falloff
// at its distance.
TEST(NPCSpecial, AStompHurtsTheOtherSideAndSparesTheStomperAndItsSquad)
{
    GlobalEventManager bus;
    CLevel level;
    CZone zone{4};
    zone.RegisterActive();
    SSpecialNPC s(vector3df(0, 0, 0));
    s.record.m_stompDamage = 60.0f;
    s.record.m_stompRadius = 300.0f;
    s.Init();
    CComponentTargetable bodyRecord;  // one capsule of radius 30 at the stomper's feet
    CContainerCapsule body;
    body.m_radius = 30.0f;
    body.m_damageFactor = 1.0f;
    body.m_flag = true;
    bodyRecord.m_targetable = true;
    bodyRecord.m_flag2 = true;
    bodyRecord.m_bodies = {body};
    auto* targetable = new CTargetableComponent(&s.object);
    targetable->SetTemplate(&bodyRecord);
    s.object.AddComponent(targetable);
    targetable->Load(nullptr);
    targetable->Init();
    targetable->OnObjActivate();
    targetable->Update(0);
    testsupport::STargetDummy mate(60, vector3df(100, 0, 0), 30.0f);
    testsupport::STargetDummy enemy(61, vector3df(-150, 0, 0), 30.0f);
    mate.object.m_team = 2;
    enemy.object.m_team = 1;
    for (CGameObject* o : {&s.object, &mate.object, &enemy.object})
        o->SetZone(&zone);
    for (int i = 0; i < 2; ++i) {
        zone.Update(0);
        bus.UpdateEvents(0);
    }
    ASSERT_EQ(2, s.object.m_team);

    CStatesSetComponent::SGameEvent key15{15, 0};
    s.object.OnEvent(7, &key15);
    bus.UpdateEvents(0);
    EXPECT_FLOAT_EQ(100.0f, s.health->GetHealth()) << "stomper";
    EXPECT_FLOAT_EQ(100.0f, mate.health->GetHealth()) << "squad mate";
    EXPECT_FLOAT_EQ(100.0f - 60.0f * 0.5f, enemy.health->GetHealth()) << "other side";
    for (CGameObject* o : {&s.object, &mate.object, &enemy.object})
        o->SetZone(nullptr);
}

TEST(NPCSpecial, StompDistancesAreInclusiveAndNeedTheAbilityStatesAndTimer)
{
    CLevel level;
    struct SCase
    {
        const char* what;
        float distance;
        bool stomp;  // brain ability
        int timer;
        bool expected;
    };
    const SCase cases[] = {
        {"at the minimum", 300.0f, true, -1, true},
        {"at the maximum", 800.0f, true, -1, true},
        {"inside", 500.0f, true, -1, true},
        {"too near", 299.0f, true, -1, false},
        {"too far", 801.0f, true, -1, false},
        {"without the ability", 500.0f, false, -1, false},
        {"timer running", 500.0f, true, 0, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto target = MakeActor(1, c.distance, 0, 0, 1);
        SSpecialNPC s;
        s.record.m_stompMinDistance = 300.0f;
        s.record.m_stompMaxDistance = 800.0f;
        s.Init();
        s.brain->MutableRecord()->m_hasStomp = c.stomp;
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_STOMP, c.timer);
        EXPECT_EQ(c.expected, s.npc->CanStomp(false));
    }
    // Without its three states an NPC never stomps.
    auto target = MakeActor(1, 500, 0, 0, 1);
    SSpecialNPC s;
    s.statesRecord.m_states.pop_back();
    s.record.m_stompMinDistance = 300.0f;
    s.record.m_stompMaxDistance = 800.0f;
    s.Init();
    s.brain->MutableRecord()->m_hasStomp = true;
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_STOMP, -1);
    EXPECT_FALSE(s.npc->CanStomp(false));
}

// A stomper standing 500 from its target, out of a blow's reach and within its stomp band,
// chooses the stomp as one on the move does, and its attack starts the stomp's leap.
TEST(NPCSpecial, AStandingStomperChoosesTheStompToo)
{
    CLevel level;
    for (bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moving" : "standing");
        auto target = MakeActor(1, 500, 0, 0, 1);
        SSpecialNPC s;
        s.record.m_stompMinDistance = 300.0f;
        s.record.m_stompMaxDistance = 800.0f;
        s.Init();
        s.brain->MutableRecord()->m_hasStomp = true;
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_STOMP, -1);
        if (moving)
            s.npc->SetMotion(CNPCComponent::MOTION_MOVE_IN_POSITION);
        ASSERT_EQ(moving, s.npc->GetMotion() != CNPCComponent::MOTION_STAND);
        ASSERT_TRUE(s.npc->ChooseAttack());
        EXPECT_EQ(s.State("FlyStomp"), s.npc->GetChosenAttackState());
        EXPECT_TRUE(s.npc->IsChoosenAttackWithMotionCombined());
        s.npc->Attack();
        EXPECT_EQ(CNPCComponent::MOTION_TRANSITION, s.npc->GetMotion());
    }
}

TEST(NPCSpecial, DronesComeFromThePoolWithTheirOwnInstanceId)
{
    CLevel level;
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({{700, "drone", {}, {{0, true, nullptr}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{700, -1, 2, 0}};
    level.Create(&pools, &manager);
    SSpecialNPC s(vector3df(100, 0, 0));
    s.record.m_droneTemplate = 700;
    s.Init();
    for (int i = 0; i < 2; ++i) {
        CStatesSetComponent::SGameEvent key17{17, 0};
        s.object.OnEvent(7, &key17);
        CGameObject* drone = s.npc->GetActiveDrone();
        ASSERT_NE(nullptr, drone) << i;
        EXPECT_EQ(CNPCComponent::DRONE_INSTANCE_ID, drone->GetID());
        EXPECT_EQ(55555555, drone->GetID());
        EXPECT_EQ(i + 1, s.npc->GetDronesLaunched());
        EXPECT_EQ(vector3df(100, 0, 180), drone->GetPosition());  // the top of the body
        EXPECT_TRUE(drone->IsEnabled());
    }
    // A template the pools do not hold launches nothing.
    s.record.m_droneTemplate = 701;
    s.npc->DoDroneAttack();
    EXPECT_EQ(nullptr, s.npc->GetActiveDrone());
    EXPECT_EQ(2, s.npc->GetDronesLaunched());
    level.DestroyPools();
}

TEST(NPCSpecial, TeleportFadesOutJumpsToAMarkedWaypointAndFadesIn)
{
    CLevel level;
    CZone zone(3);
    auto target = MakeActor(1, 0, 0, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = &zone;
    // Waypoint 1 is not marked, 2 is disabled, 3 lies inside the soldier, 4 is the one.
    const struct
    {
        int id;
        float x;
        bool marked;
        bool enabled;
    } points[] = {{1, 300, false, true}, {2, 400, true, false}, {3, 1005, true, true}, {4, 600, true, true}};
    for (const auto& p : points) {
        auto* w = new CWayPointObject(&zone);
        w->m_id = p.id;
        w->m_position[0] = p.x;
        w->m_pointFlags[4] = p.marked;
        w->m_enabled = p.enabled;
        zone.AddWayPoint(w);
    }
    SSpecialNPC s(vector3df(1000, 0, 0));
    s.record.m_teleportDelayMin = 5000;
    s.record.m_teleportDelayMax = 5001;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTeleportMaterial(1);

    // The before-teleport timer starts at 0: the first try only reports success.
    EXPECT_EQ(0, s.npc->GetTimer(CNPCComponent::T_BEFORE_TELEPORT));
    EXPECT_TRUE(s.npc->TryToTeleport());
    EXPECT_FALSE(s.npc->IsTeleporting());
    s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
    ASSERT_TRUE(s.npc->TryToTeleport());
    ASSERT_TRUE(s.npc->IsTeleporting());
    ASSERT_NE(nullptr, s.npc->GetTeleportWaypoint());
    EXPECT_EQ(4, s.npc->GetTeleportWaypoint()->m_id);
    EXPECT_EQ(5000, s.npc->GetTimer(CNPCComponent::T_BEFORE_TELEPORT));

    // (elapsed ms, blend factor, fading out, x): 1500 ms out, the jump, 1500 ms in.
    const struct
    {
        int elapsed;
        float blend;
        bool fadingOut;
        float x;
    } timeline[] = {
        {500, 0.1f, true, 1000.0f},  {1000, -0.1f, true, 1000.0f}, {1500, -0.3f, true, 1000.0f},
        {2000, -0.3f, false, 600.0f}, {2500, -0.1f, false, 600.0f}, {3000, 0.1f, false, 600.0f},
        {3500, 0.3f, false, 600.0f},
    };
    for (const auto& row : timeline) {
        s.npc->UpdateTeleport(500);
        EXPECT_NEAR(row.blend, s.npc->GetTeleportBlend(), 1e-5f) << row.elapsed;
        EXPECT_EQ(row.fadingOut, s.npc->IsTeleportFadingOut()) << row.elapsed;
        EXPECT_FLOAT_EQ(row.x, s.object.GetPosition().X) << row.elapsed;
        EXPECT_TRUE(s.npc->IsTeleporting()) << row.elapsed;
    }
    s.npc->UpdateTeleport(500);
    EXPECT_FALSE(s.npc->IsTeleporting());

    // No marked, enabled waypoint away from the soldier: no teleport.
    zone.m_wayPoints.pop_back();
    s.object.SetPosition(vector3df(1000, 0, 0));
    s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
    EXPECT_FALSE(s.npc->TryToTeleport());
}

// A hurt soldier whose brain teleports takes the teleport to another firing point; it does
// not walk there.
TEST(NPCSpecial, AHurtTeleporterTeleports)
{
    CLevel level;
    CZone zone(3);
    auto target = MakeActor(1, 0, 0, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = &zone;
    auto* w = new CWayPointObject(&zone);
    w->m_id = 4;
    w->m_position[0] = 600;
    w->m_pointFlags[4] = true;
    zone.AddWayPoint(w);
    SSpecialNPC s(vector3df(1000, 0, 0));
    s.brain->MutableRecord()->m_hasRangeAttack = true;
    s.brain->MutableRecord()->m_useTeleport = true;
    s.record.m_repositionChance = 100;
    s.Init();
    s.brain->Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
    ASSERT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    CDamage shot;
    shot.m_amount = 5.0f;
    shot.m_type = DAMAGE_SHOT;
    shot.m_attacker = target.get();
    s.object.ReceiveDamage(shot, false);
    ASSERT_GT(s.health->GetHealth(), 0.0f);
    EXPECT_TRUE(s.npc->IsTeleporting());
    ASSERT_NE(nullptr, s.npc->GetTeleportWaypoint());
    EXPECT_EQ(4, s.npc->GetTeleportWaypoint()->m_id);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
}

TEST(NPCSpecial, AGunFromACarIsKeptAndAMannedGunIsLeftWhenTheTargetIsOutOfItsRange)
{
    CLevel level;
    auto target = MakeActor(1, 0, 1000, -90, 1);
    target->m_bodyHeight = 100.0f;
    CComponentMachineGunAI gunRecord;
    gunRecord.m_yawSpeed = 60.0f;
    gunRecord.m_pitchMin = -10.0f;
    gunRecord.m_pitchMax = 30.0f;
    for (bool fromCar : {true, false}) {
        SCOPED_TRACE(fromCar ? "from a car" : "may leave");
        CGameObject gunObject(130);
        auto* gun = new CMachineGunAIComponent(&gunObject);
        gun->SetTemplate(&gunRecord);
        gunObject.AddComponent(gun);
        gun->Load(nullptr);
        gun->Init();
        SSpecialNPC s;
        s.statesRecord.m_states.push_back(SpecialState("AttackMachineGun"));
        s.statesRecord.m_states.push_back(SpecialState("ExitMachineGun"));
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        // The awareness knows the target as seen.
        CAwarenessComponent::CTarget* entry = s.awareness->GetTarget(target.get());
        if (entry == nullptr)
            entry = s.awareness->AddTarget(target.get());
        ASSERT_NE(nullptr, entry);
        entry->flags |= CAwarenessComponent::TARGET_IN_USE | CAwarenessComponent::TARGET_SEEN;
        if (fromCar) {
            s.npc->UseMachineGunFromCar(&gunObject);
        } else {
            s.npc->UseMachineGunFromCar(&gunObject);
            s.npc->UseMachineGun(true);
        }
        ASSERT_TRUE(s.npc->IsUsingMachineGun());
        EXPECT_EQ(&s.object, gun->GetUser());
        EXPECT_TRUE(gun->IsInUse());
        EXPECT_EQ(&gunObject, s.object.m_usedObject);
        EXPECT_EQ(!fromCar, s.npc->MayLeaveMachineGun());
        // In range: kept either way.
        for (int i = 0; i < 3; ++i)
            s.npc->Update(600);
        EXPECT_TRUE(s.npc->IsUsingMachineGun());
        // Behind the gun: only an NPC that may leave gets up, within 500-1000 ms.
        target->SetPosition(vector3df(0, -1000, -90));
        for (int i = 0; i < 3; ++i)
            s.npc->Update(600);
        EXPECT_EQ(fromCar, s.npc->IsUsingMachineGun());
        EXPECT_EQ(fromCar, gun->IsInUse());
        EXPECT_EQ(fromCar ? &gunObject : nullptr, s.object.m_usedObject);
        target->SetPosition(vector3df(0, 1000, -90));
    }
    // Objects without a gun are ignored.
    SSpecialNPC s;
    s.Init();
    CGameObject notAGun(131);
    s.npc->UseMachineGunFromCar(&notAGun);
    s.npc->UseMachineGunFromCar(nullptr);
    EXPECT_FALSE(s.npc->IsUsingMachineGun());
}

TEST(NPCSpecial, FindsTheNearestFreeGunOfItsZoneThatCoversTheTarget)
{
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::unique_ptr<CZone>(new CZone(1)));
    auto target = MakeActor(1, 0, 1000, -90, 1);
    target->m_bodyHeight = 100.0f;
    CComponentMachineGunAI gunRecord;
    gunRecord.m_yawSpeed = 60.0f;
    gunRecord.m_pitchMin = -10.0f;
    gunRecord.m_pitchMax = 30.0f;
    // Three guns facing +y: near (x 100), far (x -300), and one beyond the search radius.
    struct SGunObject
    {
        SGunObject(int id, float x, CZone* zone, CComponentMachineGunAI* record) : object(id)
        {
            object.SetPosition(vector3df(x, 0, 0));
            object.m_zone = zone;
            gun = new CMachineGunAIComponent(&object);
            gun->SetTemplate(record);
            object.AddComponent(gun);
            gun->Load(nullptr);
            gun->Init();
        }
        CGameObject object;
        CMachineGunAIComponent* gun = nullptr;
    };
    SGunObject far(141, -300, zone, &gunRecord), near(140, 100, zone, &gunRecord), beyond(142, 900, zone, &gunRecord);
    ASSERT_EQ(3u, zone->GetMachineGuns().size());

    auto npcAt = [&](float x) {
        std::unique_ptr<npctest::SNPC> s(new npctest::SNPC(
            {SpecialState("Idle"), SpecialState("AttackIdle"), SpecialState("EnterMachineGun"),
             SpecialState("ExitMachineGun"), SpecialState("AttackMachineGun")},
            vector3df(x, 0, 0), true));
        s->object.m_zone = zone;
        s->record.m_interactiveDistance = 500.0f;
        s->config.m_canUseMachineGuns = true;
        s->Init();
        s->npc->SetCurrentTarget(target.get());
        s->npc->SetTimer(CNPCComponent::T_CHECK_GUNS, -1);
        return s;
    };
    auto a = npcAt(0);
    EXPECT_TRUE(a->npc->CheckInteractiveObjects());
    EXPECT_EQ(&near.object, a->npc->GetMachineGun());
    EXPECT_TRUE(near.gun->IsReserved());
    EXPECT_GE(a->npc->GetTimer(CNPCComponent::T_CHECK_GUNS), 0);  // the next search waits
    EXPECT_FALSE(a->npc->CheckInteractiveObjects());

    // A second soldier gets the other gun in reach; a third finds none.
    auto b = npcAt(0);
    EXPECT_TRUE(b->npc->CheckInteractiveObjects());
    EXPECT_EQ(&far.object, b->npc->GetMachineGun());
    auto c = npcAt(0);
    EXPECT_FALSE(c->npc->CheckInteractiveObjects());

    // A target behind every gun: no gun is taken. Without the states or the flag: no search.
    auto d = npcAt(800);
    target->SetPosition(vector3df(0, -1000, -90));
    EXPECT_FALSE(d->npc->CheckInteractiveObjects());
    EXPECT_EQ(nullptr, d->npc->GetMachineGun());
    target->SetPosition(vector3df(0, 1000, -90));
    auto e = npcAt(800);
    e->config.m_canUseMachineGuns = false;
    e->npc->LoadConfig(&e->config);
    EXPECT_FALSE(e->npc->CheckInteractiveObjects());
    EXPECT_FALSE(beyond.gun->IsReserved());

    // A gun taken out of the zone leaves its list.
    zone->RemoveObject(&beyond.object);
    zone->UpdateAddRemoveLists();  // it leaves at the zone's next update
    EXPECT_EQ(2u, zone->GetMachineGuns().size());
    zone->RemoveObject(&near.object);
    zone->RemoveObject(&far.object);
}

TEST(NPCSpecial, AShotOnTheWayToAMountedGunKeepsTheOrderAndTheGunItsOwn)
{
    // A soldier sent to a gun (as the script's "use_machinegun" does) that stops to shoot at the
    // target it has just picked: the order and the gun's reservation outlast the attack, and the
    // brain's next try walks on to the gun's seat, where the order used to be dropped with the
    // gun left reserved for nobody (or, kept, walked to wherever the fight had left the goal).
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::unique_ptr<CZone>(new CZone(1)));
    auto target = MakeActor(1, 0, 1000, -90, 1);
    CComponentMachineGunAI gunRecord;
    CGameObject gunObject(140);
    gunObject.SetPosition(vector3df(300, 0, 0));
    gunObject.m_zone = zone;
    auto* gun = new CMachineGunAIComponent(&gunObject);
    gun->SetTemplate(&gunRecord);
    gunObject.AddComponent(gun);
    gun->Load(nullptr);
    gun->Init();
    npctest::SNPC s({SpecialState("Idle"), SpecialState("AttackIdle"), SpecialState("Attack"),
                     SpecialState("EnterMachineGun"), SpecialState("ExitMachineGun"), SpecialState("AttackMachineGun")},
                    vector3df(0, 0, 0), true);
    s.object.m_zone = zone;
    s.config.m_canUseMachineGuns = true;
    s.Init();
    s.npc->SetCurrentTarget(target.get());

    s.npc->GoToMachineGun(&gunObject);
    ASSERT_EQ(CNPCComponent::GOAL_MACHINE_GUN, s.npc->GetGoalKind());
    ASSERT_TRUE(gun->IsReserved());
    // The fight moves its goal elsewhere (a search here), and it stops to shoot.
    s.npc->SearchTarget(vector3df(-500, -500, 0), zone);
    s.npc->Attack();
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK, s.npc->GetAction());
    EXPECT_EQ(CNPCComponent::GOAL_MACHINE_GUN, s.npc->GetGoalKind());
    EXPECT_EQ(&gunObject, s.npc->GetMachineGun());
    EXPECT_TRUE(gun->IsReserved());
    EXPECT_EQ(&s.object, gun->GetUser());

    // Its stand over, the brain's try takes the walk to the gun up again.
    s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
    s.npc->TryToAchiveGoal();
    EXPECT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction());
    EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    EXPECT_EQ(gunObject.GetPosition(), s.npc->GetGoalPosition());  // no seat node, no mesh: the gun's place
    zone->RemoveObject(&gunObject);
}

TEST(NPCSkills, AMeleeNPCWalksToAFreePlaceBesideItsTargetAndItsBlowsHurt)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    // The target: body 180 x 30 at the far end of the strip, with health and melee places
    // (four, 330 units around it).
    CGameObject player(1);
    player.SetPosition(vector3df(1500, 50, 0));
    player.m_team = 1;
    player.m_bodyRadius = 30.0f;
    player.m_bodyHeight = 180.0f;
    player.m_zone = zone.get();
    auto* health = new CHealthComponent(&player);
    health->SetMaxHealth(100.0f);
    health->ResetComponent();
    player.AddComponent(health);
    auto* targetable = new CTargetableComponent(&player);
    player.AddComponent(targetable);
    targetable->Init();
    ASSERT_EQ(4, targetable->GetMeleePositionCount());

    npctest::SNPC s({npctest::NPCState("Idle"), npctest::NPCState("Run"), npctest::NPCState("AttackIdle"),
                     npctest::NPCState("AttackMelee")},
                    vector3df(100, 50, 0));
    s.object.m_zone = zone.get();
    s.record.m_meleeDamage = 25.0f;
    s.record.m_meleeAngle = 90.0f;
    s.Init();
    s.motion->SetSpeed(2000.0f);
    s.npc->SetCurrentTarget(&player);
    npctest::SeenEntry(s.awareness, &player);
    ASSERT_FALSE(s.npc->IsTargetInMelee(&player));

    // Out of reach, the brain's defensive update sends it to the place on its side (once the
    // run-in-melee timer that starts at 0 has run out).
    s.npc->Update(50);
    EXPECT_FALSE(s.npc->HideFromThreats());
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    EXPECT_EQ(CNPCComponent::GOAL_REACH_MELEE, s.npc->GetGoalKind());
    EXPECT_GE(s.npc->GetMeleePosition(), 0);
    for (int i = 0; i < 100 && s.npc->GetMotion() != CNPCComponent::MOTION_STAND; ++i) {
        s.motion->Update(50);
        s.npc->Update(50);
    }
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_TRUE(s.npc->IsTargetInMelee(&player));
    EXPECT_LT(s.object.GetPosition().getDistanceFrom(player.GetPosition()), 400.0f);

    EXPECT_EQ(3, targetable->GetNoOfFreeMeleePositions());

    // Animation keys 12 and 13: a light and a heavy blow of the record's melee damage.
    for (const int key : {12, 13}) {
        const float before = health->GetHealth();
        CStatesSetComponent::SGameEvent blow;
        blow.code = key;
        s.object.OnEvent(7, &blow);
        EXPECT_FLOAT_EQ(before - 25.0f, health->GetHealth()) << key;
    }
    // Out of reach the blow misses.
    player.SetPosition(vector3df(1900, 50, 0));
    const float before = health->GetHealth();
    CStatesSetComponent::SGameEvent blow;
    blow.code = 12;
    s.object.OnEvent(7, &blow);
    EXPECT_FLOAT_EQ(before, health->GetHealth());

    // Another target (here none): the place beside this one is free again for others.
    s.npc->SetCurrentTarget(nullptr);
    EXPECT_EQ(-1, s.npc->GetMeleePosition());
    EXPECT_EQ(4, targetable->GetNoOfFreeMeleePositions());
}

TEST(NPCSpecial, AKamikazeRunsAtItsTargetAndBlowsUpOnTheWayInReach)
{
    GlobalEventManager bus;
    SExplosions recv;
    bus.attach(EvGrenadeExplode::TYPE, &recv);
    bus.UpdateEvents(0);
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 50, 0, 1, 30.0f);
    target->m_bodyHeight = 180.0f;
    target->m_zone = zone.get();
    SSpecialNPC s(vector3df(100, 50, 0));
    s.object.m_zone = zone.get();
    s.record.m_meleeAngle = 90.0f;
    s.record.m_detonateDamage = 90;
    s.record.m_detonateRadius = 400;
    s.Init();
    s.brain->MutableRecord()->m_hasKamikaze = true;
    s.motion->SetSpeed(1000.0f);
    s.npc->SetCurrentTarget(target.get());
    npctest::SeenEntry(s.awareness, target.get());
    // Out of reach, the brain's defensive update sends it at the target itself.
    EXPECT_FALSE(s.npc->HideFromThreats());
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    EXPECT_EQ(target->GetPosition(), s.npc->GetGoalPosition());
    int frames = 0;
    for (; frames < 100 && !s.object.IsDead(); ++frames) {
        s.motion->Update(50);
        s.npc->Update(50);
    }
    EXPECT_TRUE(s.object.IsDead()) << "it never blew up";
    // In reach (320 units and the target's radius), well short of the target.
    EXPECT_LT(s.object.GetPosition().X, 1500.0f - 150.0f);
    bus.UpdateEvents(0);
    ASSERT_EQ(1u, recv.list.size());
    EXPECT_FLOAT_EQ(90.0f, recv.list[0].m_damage);
}
