// The machines: the drone, the mech, the mounted gun, the laser turret and the cannon.
#include "engine/scene/CEmptySceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CGroupComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CCannonAIComponent.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/ai/CLaserTurretAIComponent.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CMechAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CCollisionComponent.h"
#include "game/collision/CNavPath.h"
#include "game/level/CGameCamera.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/ObjectEvents.h"
#include "game/render/CEffectsManager.h"
#include "game/render/CFpsParticleSystemSceneNode.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "platform/Rand.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/WalkBodySupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/support/CapturingLogger.h"
#include "tools/effectsfile/lib/EffectsFileWriter.h"
#include "tools/golfile/lib/GolWriter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using vantry::core::vector3df;

// The mounted gun: yaw and pitch wrapped then held to their limits, a target behind it out of
// range, "machinegun_taken" for the NPC that had reserved it, a dead user freeing it, and the
// checkpoint block (a short one and an unknown parent leave the gun in place).
namespace {

// A gun at the origin facing +y: yaw limit 60, pitch -10..30, turning 0.1 degrees a ms.
struct SGun
{
    SGun()
    {
        record.m_yawSpeed = 60.0f;
        record.m_pitchMin = -10.0f;
        record.m_pitchMax = 30.0f;
        record.m_value13 = 0.1f;
        record.m_burstMin = 500;
        record.m_burstMax = 501;
        gun = new CMachineGunAIComponent(&object);
        gun->SetTemplate(&record);
        object.AddComponent(gun);
        interactive = new CEventRecorder(56, &object);
        object.AddComponent(interactive);
        gun->Load(nullptr);
        gun->Init();
    }
    CComponentMachineGunAI record;
    CGameObject object{110};
    CMachineGunAIComponent* gun = nullptr;
    CEventRecorder* interactive = nullptr;
};

// A gun at the origin facing +y that sees all round to 5000 units (an awareness of its own), its
// record filled in by the test, taken by a gunner.
struct SSeeingGun
{
    explicit SSeeingGun(const std::function<void(CComponentMachineGunAI&)>& tune)
    {
        senses.m_sightDistance = senses.m_alertSightDistance = 5000.0f;
        senses.m_sightAngle = senses.m_alertSightAngle = 180.0f;
        awareness = new CAwarenessComponent(&object);
        awareness->SetTemplate(&senses);
        object.AddComponent(awareness);
        awareness->Load(nullptr);
        awareness->Init();
        record.m_yawSpeed = 60.0f;
        record.m_pitchMin = -10.0f;
        record.m_pitchMax = 30.0f;
        tune(record);
        gun = new CMachineGunAIComponent(&object);
        gun->SetTemplate(&record);
        object.AddComponent(gun);
        gun->Load(nullptr);
        gun->Init();
        gun->ActivateBy(&gunner);
    }
    void Frame()
    {
        awareness->Update(50);
        gun->Update(50);
    }
    CComponentAwareness senses;
    CComponentMachineGunAI record;
    CGameObject object{110};
    CGameObject gunner{120};
    CAwarenessComponent* awareness = nullptr;
    CMachineGunAIComponent* gun = nullptr;
};

} // namespace

TEST(MachineGun, TurnsWrapFirstThenHoldToTheLimits)
{
    CLevel level;
    SGun g;
    const struct
    {
        float start, delta, expected;
    } yaws[] = {{0.0f, 190.0f, -60.0f}, {0.0f, 50.0f, 50.0f}, {50.0f, 50.0f, 60.0f}, {0.0f, -70.0f, -60.0f}};
    for (const auto& y : yaws) {
        g.gun->RotateBodyYaw(-g.gun->GetYaw() + y.start);
        g.gun->RotateBodyYaw(y.delta);
        EXPECT_FLOAT_EQ(y.expected, g.gun->GetYaw()) << y.start << " + " << y.delta;
    }
    g.gun->RotateBodyPitch(45.0f);
    EXPECT_FLOAT_EQ(30.0f, g.gun->GetPitch());
    g.gun->RotateBodyPitch(-100.0f);
    EXPECT_FLOAT_EQ(-10.0f, g.gun->GetPitch());
}

TEST(MachineGun, RangeFollowsTheLimits)
{
    CLevel level;
    SGun g;
    const struct
    {
        const char* what;
        vector3df at;
        bool inRange;
    } targets[] = {
        {"ahead", {0, 1000, -90}, true},          // aim point at z 0 after 0.9 x 100
        {"behind", {0, -1000, -90}, false},
        {"40 degrees left", {-838, 1000, -90}, true},
        {"70 degrees right", {2747, 1000, -90}, false},
        {"high above", {0, 100, 1000}, false},
    };
    for (const auto& t : targets) {
        auto target = MakeActor(1, t.at.X, t.at.Y, t.at.Z, 1);
        target->m_bodyHeight = 100.0f;
        EXPECT_EQ(t.inRange, g.gun->IsTargetInRange(target.get())) << t.what;
    }
}

// A target without an actors-collision body (another turret, an emplacement) is aimed at by
// the height of its hit bodies, not at its feet: 500 units tall and 500 below the gun, its aim
// point (0.9 of the height up) lies within the gun's pitch, its base does not.
TEST(MachineGun, ATargetWithOnlyHitBodiesIsAimedAtByTheirHeight)
{
    CLevel level;
    SGun g;
    auto target = MakeActor(1, 0, 1000, -500, 1);
    CComponentTargetable record;
    record.m_targetable = true;
    auto* targetable = new CTargetableComponent(target.get());
    targetable->SetTemplate(&record);
    target->AddComponent(targetable);
    targetable->SetHeight(500.0f);
    EXPECT_FLOAT_EQ(500.0f, target->GetHeight());
    EXPECT_TRUE(g.gun->IsTargetInRange(target.get()));
}

TEST(MachineGun, TakingAReservedGunTellsItsReserverAndADeadUserFreesIt)
{
    CLevel level;
    SGun g;
    CGameObject reserver(120), taker(121);
    auto* heard = new CEventRecorder(62, &reserver);
    reserver.AddComponent(heard);
    reserver.AddListener(heard);
    g.gun->ReservedBy(&reserver);
    EXPECT_TRUE(g.gun->IsReserved());
    EXPECT_FALSE(g.gun->IsInUse());
    g.gun->ActivateBy(&taker);
    EXPECT_EQ(1, heard->Count(CGameObject::EVENT_SCRIPT));
    EXPECT_EQ(&taker, g.gun->GetUser());
    EXPECT_FALSE(g.interactive->IsEnabled());

    taker.SetDead(true);
    g.gun->Update(50);
    EXPECT_EQ(nullptr, g.gun->GetUser());
    EXPECT_FALSE(g.gun->IsInUse());
    EXPECT_FALSE(g.gun->IsReserved());
    EXPECT_EQ(CMachineGunAIComponent::STATE_IDLE, g.gun->GetState());
    EXPECT_TRUE(g.interactive->IsEnabled());
}

TEST(MachineGun, CheckpointBlockRestoresThePositionAndIgnoresWhatItCannotFind)
{
    CLevel level;
    SGun g;
    g.object.SetPosition(vector3df(10, 20, 30));
    CMemoryStream save(64);
    g.gun->SaveSave(&save);

    SGun h;
    CMemoryStream load(save.m_buffer, 20, false);
    h.gun->SaveLoad(&load);
    EXPECT_EQ(vector3df(10, 20, 30), h.object.GetPosition());

    // Short: nothing moves. An unknown parent (id 777, node "seat"): the gun stays put.
    SGun k;
    k.object.SetPosition(vector3df(1, 2, 3));
    CMemoryStream shortBlock(save.m_buffer, 11, false);
    k.gun->SaveLoad(&shortBlock);
    EXPECT_EQ(vector3df(1, 2, 3), k.object.GetPosition());
    CMemoryStream withParent(64);
    withParent.Write(5.0f);
    withParent.Write(6.0f);
    withParent.Write(7.0f);
    withParent.Write(-1);
    withParent.Write(777);
    withParent.Write(std::string("seat"));
    CMemoryStream readParent(withParent.m_buffer, 30, false);
    k.gun->SaveLoad(&readParent);
    EXPECT_EQ(vector3df(5, 6, 7), k.object.GetPosition());
    EXPECT_EQ(nullptr, k.object.GetSceneNode());
}

// A gun a car carries hangs under the car's mount node; its checkpoint names the car and that
// node, and loading it hangs a gun there again.
TEST(MachineGun, CheckpointHangsACarriedGunUnderItsCarriersNodeAgain)
{
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    CGameObject car(300);
    auto* carRoot = new vantry::scene::CEmptySceneNode(1);
    auto* mount = new vantry::scene::CEmptySceneNode(2);
    mount->setName("mg_mount");
    carRoot->addChild(mount);
    mount->drop();
    car.SetSceneNode(carRoot);
    car.SetZone(zone);
    level.GetZonesManager()->UpdateAddRemoveLists();
    ASSERT_EQ(&car, level.FindObjectInRooms(300));

    SGun g;
    g.object.SetSceneNode(new vantry::scene::CEmptySceneNode(3));
    mount->addChild(g.object.GetSceneNode());
    g.object.m_parentObject = &car;
    CMemoryStream save(64);
    g.gun->SaveSave(&save);

    SGun h;
    h.object.SetSceneNode(new vantry::scene::CEmptySceneNode(4));
    CMemoryStream load(save.m_buffer, save.m_position, false);
    h.gun->SaveLoad(&load);
    EXPECT_EQ(mount, h.object.GetSceneNode()->getParent());
    EXPECT_EQ(&car, h.object.m_parentObject);
}

// A manned gun that sees its target fires a rocket on its timer; a homing rocket locks on the
// target's first body and bends towards it, though the gun aims straight ahead.
TEST(MachineGun, AHomingRocketLocksOnTheTrackedTarget)
{
    GlobalEventManager bus;
    CLevel level;
    constexpr int kRocket = 90;
    auto rocketRecord = std::make_shared<CComponentProjectile>();
    rocketRecord->m_speed = 1000;
    rocketRecord->m_homingRate = 2.0f;
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{kRocket, "rocket", {}, {{0, true, nullptr}, {30, true, rocketRecord}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{kRocket, -1, 1, 0}};
    level.Create(&pools, &manager);
    level.RequestElementById(kRocket);
    level.InitPools(0, level.GetPoolsCount());

    CGameObject player(1);
    player.m_team = 1;
    player.SetPosition(vector3df(300, 1000, 0));
    CComponentTargetable targetRecord;
    targetRecord.m_targetable = true;
    targetRecord.m_lockable = true;
    CContainerCapsule body;
    body.m_radius = 20.0f;
    body.m_damageFactor = 1.0f;
    targetRecord.m_bodies = {body};
    auto* targetable = new CTargetableComponent(&player);
    targetable->SetTemplate(&targetRecord);
    player.AddComponent(targetable);
    targetable->Load(nullptr);
    targetable->Init();
    targetable->OnObjActivate();
    targetable->Update(0);
    level.SetPlayer(&player);

    SSeeingGun seeing([](CComponentMachineGunAI& record) {
        record.m_firesRockets = true;
        record.m_rocketTemplate = kRocket;
        record.m_rocketInterval = 100;
    });
    CMachineGunAIComponent* gun = seeing.gun;

    for (int f = 0; f < 4 && gun->GetState() != CMachineGunAIComponent::STATE_ROCKET; ++f)
        seeing.Frame();
    ASSERT_EQ(CMachineGunAIComponent::STATE_ROCKET, gun->GetState());
    CGmObjPool* pool = level.GetPoolForTemplateID(kRocket);
    ASSERT_NE(nullptr, pool);
    ASSERT_EQ(1u, pool->Used());
    auto* rocket = dynamic_cast<CProjectileComponent*>(pool->Slot(0)->GetComponent(CProjectileComponent::TYPE));
    ASSERT_NE(nullptr, rocket);
    ASSERT_TRUE(rocket->IsInFlight());
    EXPECT_NEAR(0.0f, rocket->GetDirection().X, 1e-4f);  // launched straight ahead
    for (int i = 0; i < 5; ++i)
        rocket->Update(50);
    EXPECT_GT(rocket->GetDirection().X, 0.1f) << "the rocket did not turn towards the gun's target";
    level.DestroyPools();
}

// A gun on a level base, on a base tilted sideways and on a carrier turned and pitched: its
// body, hung 50 above the base, turns until it points at the target, whatever the base's turn
// (the target lies ahead of the gun, in its limits, in the base's own frame).
TEST(MachineGun, TheBodyPointsAtItsTargetOnATurnedOrTiltedBase)
{
    struct SCase
    {
        const char* what;
        vector3df baseDegrees;  // pitch, roll, yaw
    };
    const SCase cases[] = {
        {"a level base", vector3df(0, 0, 0)},
        {"a base tilted 25 degrees sideways", vector3df(0, 25, 0)},
        {"a carrier turned 90 and pitched 15", vector3df(15, 0, 90)},
    };
    for (const SCase& c : cases) {
        GlobalEventManager bus;
        CLevel level;
        // The base's turn, as a matrix, puts the target ahead of the gun in its own frame.
        vantry::core::CMatrix4<float> turn;
        turn.setRotationDegrees(c.baseDegrees);
        vector3df ahead(300, 1000, 100);
        turn.rotateVect(ahead);
        CGameObject player(1);
        player.m_team = 1;
        player.SetPosition(ahead);
        level.SetPlayer(&player);
        SSeeingGun seeing([](CComponentMachineGunAI& record) {
            record.m_value13 = 0.1f;
            record.m_fireNode = "body";
            record.m_burstMin = record.m_burstMax = 10000;  // one burst for the whole test
        });
        auto* base = new vantry::scene::CEmptySceneNode(-1);
        auto* body = new vantry::scene::CEmptySceneNode(-1);
        body->setName("body");
        body->setPosition(vector3df(0, 0, 50));
        base->addChild(body);
        body->drop();
        seeing.object.SetSceneNode(base);
        seeing.object.SetRotation(c.baseDegrees);
        base->updateAbsolutePosition(true);
        seeing.gun->ReInit();
        seeing.gun->ActivateBy(&seeing.gunner);
        ASSERT_NE(nullptr, seeing.gun->GetBodyNode()) << c.what;
        vector3df check(300, 1000, 100);
        base->getAbsoluteTransformation().rotateVect(check);
        ASSERT_TRUE(check.equals(ahead, 1e-2f)) << c.what << ": the base's node turns as the object";
        for (int f = 0; f < 40; ++f)
            seeing.Frame();
        EXPECT_EQ(CMachineGunAIComponent::STATE_FIRING, seeing.gun->GetState()) << c.what;
        vector3df toTarget = ahead - body->getAbsolutePosition();
        toTarget.normalize();
        EXPECT_GT(seeing.gun->GetAimDirection().dotProduct(toTarget), 0.9999f)
            << c.what << ": aims at (" << seeing.gun->GetAimDirection().X << ", " << seeing.gun->GetAimDirection().Y
            << ", " << seeing.gun->GetAimDirection().Z << ")";
        level.SetPlayer(nullptr);
        seeing.object.SetSceneNode(nullptr);
        base->drop();
    }
}

// A gun whose record gives its burst and its pause one length each (the upper end of each range
// equal to the lower): it fires a burst of that length, then, once its stop clip has ended,
// waits that long before the next.
TEST(MachineGun, BurstAndPauseOfOneLengthEachRunThatLong)
{
    GlobalEventManager bus;
    CLevel level;
    CGameObject player(1);
    player.m_team = 1;
    player.SetPosition(vector3df(0, 1000, 0));
    level.SetPlayer(&player);
    SSeeingGun seeing([](CComponentMachineGunAI& record) {
        record.m_value13 = 0.1f;
        record.m_fireDelay = 100;
        record.m_burstMin = record.m_burstMax = 500;
        record.m_pauseMin = record.m_pauseMax = 300;
    });
    CMachineGunAIComponent* gun = seeing.gun;
    for (int f = 0; f < 4 && gun->GetState() != CMachineGunAIComponent::STATE_FIRING; ++f)
        seeing.Frame();
    ASSERT_EQ(CMachineGunAIComponent::STATE_FIRING, gun->GetState()) << "the gun never saw its target";
    EXPECT_EQ(500, gun->GetBurstTime());
    for (int f = 0; f < 9; ++f)
        seeing.Frame();
    EXPECT_EQ(CMachineGunAIComponent::STATE_FIRING, gun->GetState()) << "the burst ended early";
    seeing.Frame();
    ASSERT_EQ(CMachineGunAIComponent::STATE_STOPPING, gun->GetState()) << "the burst never ended";
    gun->OnEvent(0, nullptr);  // the stop clip has played
    ASSERT_EQ(CMachineGunAIComponent::STATE_WAITING, gun->GetState());
    for (int f = 0; f < 6; ++f)
        seeing.Frame();
    EXPECT_EQ(CMachineGunAIComponent::STATE_WAITING, gun->GetState()) << "the pause ended early";
    seeing.Frame();
    EXPECT_EQ(CMachineGunAIComponent::STATE_FIRING, gun->GetState()) << "the pause never ended";
}

namespace {

class MachineGunSound : public soundtest::SoundManagerTest
{
};

// The position of each emitter that plays.
std::vector<vector3df> PlayingAt(auvo::AuvoEngine* engine)
{
    std::vector<vector3df> at;
    auvo::EmitterHandle all[128];
    const int n = engine->GetAllEmitters(all, 128);
    for (int i = 0; i < n; ++i) {
        if (!engine->IsPlaying(all[i]))
            continue;
        float x = 0, y = 0, z = 0;
        engine->Get3DEmitterPosition(all[i], x, y, z);
        at.emplace_back(x, y, z);
    }
    return at;
}

} // namespace

TEST_F(MachineGunSound, TheBurstsEndSoundGoesWithAGunThatMoves)
{
    Start({soundtest::Effect("sfx_gun.wav", 1000), soundtest::Effect("sfx_gun_end.wav", 2000)});
    SGun g;
    g.record.m_fireSound = "sfx_gun.wav";
    g.record.m_burstEndSound = "sfx_gun_end.wav";
    g.gun->ReInit();  // the sounds are looked up by name
    g.gun->SetState(CMachineGunAIComponent::STATE_FIRING);
    ASSERT_EQ(std::vector<vector3df>{vector3df(0, 0, 0)}, PlayingAt(engine)) << "the burst";
    g.gun->StopFire();
    ASSERT_EQ(std::vector<vector3df>{vector3df(0, 0, 0)}, PlayingAt(engine)) << "the burst's end";
    // The car carrying the gun drives on: the end of the burst is heard where the gun now is.
    g.object.SetPosition(vector3df(300, 400, 0));
    g.gun->Update(50);
    EXPECT_EQ(std::vector<vector3df>{vector3df(300, 400, 0)}, PlayingAt(engine));
}

// The mech: the yaw convention and the torso's turn and limit, the sweep of the arms, the
// burst and salvo cycle with the rocket tubes in turn, heavy hits, "disable" and "enable",
// death, and the side-step between two mechs of one template.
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

// The mech's frame turns its torso: towards its target while it fires guns or rockets, cools
// down or turns on the spot, and back towards its body's forward while it walks.
TEST(Mech, ItsFrameTurnsTheTorsoToTheTargetWhileFightingAndToTheBodyWhileWalking)
{
    const struct
    {
        E_MECH_STATES state;
        float from;  // the torso's yaw before the frame
        bool towardsTarget;
    } cases[] = {
        {EMS_SHOOT, 0.0f, true},  {EMS_SHOOT_MISSILES, 0.0f, true}, {EMS_COOLDOWN, 0.0f, true},
        {EMS_ROTATE, 0.0f, true}, {EMS_FOLLOW, 30.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        CMechAIComponent::ResetSharedTurnLimit();
        CLevel level;
        auto player = MakeActor(1, -1000, 1000, 0, 1);  // yaw 45: within the torso's limit
        level.SetPlayer(player.get());
        SMech m;
        m.senses.m_sightAngle = m.senses.m_alertSightAngle = 360.0f;
        m.senses.m_sightDistance = m.senses.m_alertSightDistance = 5000.0f;
        m.Init();
        m.awareness->Update(50);
        ASSERT_TRUE(m.awareness->IsSeen());
        m.object.SetRotation(vector3df(0, 0, 0));
        m.mech->SetState(c.state);
        m.mech->SetTorsoYaw(c.from);
        m.mech->Update(100);  // 100 degrees a second: 10 degrees
        if (c.towardsTarget)
            EXPECT_NEAR(10.0f, m.mech->GetTorsoYaw(), 1e-3f);
        else
            EXPECT_NEAR(20.0f, m.mech->GetTorsoYaw(), 1e-3f);
        level.SetPlayer(nullptr);
    }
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

// A record that gives the burst or the salvo one size (both ends of its range equal) gets that
// size, and the gun plays its burst that many times plus one.
TEST(Mech, ABurstOrSalvoOfOneSizeHasThatSize)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    auto player = MakeActor(1, 0, 1000, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    SMech m;
    m.record.m_burstMin = m.record.m_burstMax = 3;
    m.record.m_salvoMin = m.record.m_salvoMax = 4;
    m.Init();
    m.mech->StartShoot(0);
    EXPECT_EQ(3, m.mech->GetBurstSize());
    int plays = 0;  // each end of "fire" is one play
    while (plays < 10 && m.mech->GetState() == EMS_SHOOT) {
        m.object.OnEvent(0, nullptr);
        ++plays;
    }
    EXPECT_EQ(EMS_COOLDOWN, m.mech->GetState());
    EXPECT_EQ(4, plays);
    m.mech->StartShootRockets(0);
    EXPECT_EQ(4, m.mech->GetBurstSize());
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
    const int hurt = CHealthComponent::EVENT_HURT, cooling = CHealthComponent::EVENT_HURT_COOLDOWN;
    const struct
    {
        E_MECH_STATES from;
        int event;  // a hit, or one in the health's hurt cool-down
        int type;
        float amount;
        E_MECH_STATES to;
    } hits[] = {
        {EMS_IDLE, hurt, DAMAGE_EXPLOSION, 151.0f, EMS_HURT},   // above 15 % of 1000
        {EMS_IDLE, hurt, DAMAGE_EXPLOSION, 150.0f, EMS_IDLE},   // exactly 15 %: no
        {EMS_IDLE, hurt, DAMAGE_SHOT, 900.0f, EMS_IDLE},        // not an explosion
        {EMS_ROTATE, hurt, DAMAGE_EXPLOSION, 500.0f, EMS_ROTATE},
        {EMS_ROTATE, cooling, DAMAGE_SHOT, 5.0f, EMS_ROTATE},   // not counted as a hit while turning
        {EMS_COOLDOWN, hurt, DAMAGE_EXPLOSION, 500.0f, EMS_HURT},
        {EMS_COOLDOWN, cooling, DAMAGE_EXPLOSION, 500.0f, EMS_HURT},
    };
    for (const auto& h : hits) {
        m.mech->SetState(h.from);
        CDamage d;
        d.m_type = h.type;
        d.m_amount = h.amount;
        m.object.OnEvent(h.event, &d);
        EXPECT_EQ(h.to, m.mech->GetState()) << h.event << " " << h.type << " " << h.amount;
        EXPECT_EQ(0, d.m_interrupts);  // the health component plays no hurt reaction
        EXPECT_EQ(h.from == EMS_ROTATE && h.event == hurt, m.mech->WasHitWhileTurning()) << h.event;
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

    // Death during a burst: the dead state, out of the controller, its zone let go to sleep,
    // one mech killed however often the death is told.
    CGameTrophy* const previous = CGameTrophy::Singleton;
    CGameTrophy trophy;
    std::unique_ptr<CZone> zone = StripZone();
    m.object.m_zone = zone.get();
    m.object.KeepCrtZoneActive(true);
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
    EXPECT_FALSE(m.object.m_keepZoneActive);
    EXPECT_FALSE(zone->IsActive());
    m.object.OnEvent(CGameObject::EVENT_DIED, &kill);
    EXPECT_EQ(1, trophy.m_nMechsKilled);
    m.object.m_zone = nullptr;
    CGameTrophy::Singleton = previous;
}

namespace {

// A mech over the walking skeleton's clips ("walk" plays, "half" is its health's hurt clip).
class MechOverClips : public walktest::CWalkBodyTest
{
protected:
    MechOverClips() : CWalkBodyTest("mechclips") {}
    void SetUp() override
    {
        CWalkBodyTest::SetUp();
        CContainerAnimation hurtClip;
        hurtClip.m_name = "half";
        hurtClip.m_speed = 1.0f;
        healthRecord.m_maxHealth = 1000.0f;
        healthRecord.m_hurtAnimations = {hurtClip};
        health = new CHealthComponent(object.get());
        health->SetTemplate(&healthRecord);
        object->AddComponent(health);
        health->Load(nullptr);
        mech = new CMechAIComponent(object.get());
        mech->SetTemplate(&record);
        object->AddComponent(mech);
        mech->Load(nullptr);
        animation->OnObjActivate();
        animation->Init();
        health->Init();
        mech->Init();
    }

    CComponentHealth healthRecord;
    CComponentMechAI record;
    CHealthComponent* health = nullptr;
    CMechAIComponent* mech = nullptr;
};

} // namespace

// The mech plays its clips itself: a hit lets the health component play no hurt clip over them.
TEST_F(MechOverClips, AHitPlaysNoHurtClipOverTheMechsOwn)
{
    ASSERT_EQ(animation->GetAnimnationIdFromName("walk"), animation->GetCurrentAnimationID(0));
    ASSERT_GE(animation->GetAnimnationIdFromName("half"), 0);
    CDamage shot;
    shot.m_type = DAMAGE_SHOT;
    shot.m_amount = 10.0f;
    object->ReceiveDamage(shot, false);
    ASSERT_FALSE(object->IsDead());
    EXPECT_EQ(animation->GetAnimnationIdFromName("walk"), animation->GetCurrentAnimationID(0));
    EXPECT_TRUE(health->IsIdle());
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

// The mech's own frame: the one that walks into another of its template this frame steps back
// to where it came from and walks round the other, 3 of its radii to the side away from it.
// Bumping into it again on the way round, it stops; an ordinary walk or a new set-up ends the
// way round. A target seen within range holds it from walking round anyone.
TEST(Mech, AMechWalkingIntoAnotherStepsBackAndWalksRoundIt)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    CAIController* ai = level.GetAIController();
    std::unique_ptr<CZone> zone = StripZone();  // x 0..2000, y 0..100
    SMech a(30, vector3df(990, 50, 0));
    SMech b(31, vector3df(1150, 50, 0));
    a.senses.m_sightAngle = a.senses.m_alertSightAngle = 90.0f;  // looks only at the end
    a.senses.m_sightDistance = a.senses.m_alertSightDistance = 5000.0f;
    auto* motion = new CMotionComponent(&a.object);
    a.object.AddComponent(motion);
    motion->Load(nullptr);
    for (SMech* m : {&a, &b}) {
        m->object.m_zone = zone.get();
        m->Init();
        ai->RegisterEnemy(&m->object);
    }
    motion->Init();
    a.mech->SetState(EMS_FOLLOW);
    // This frame's step of its walk (facing +y, walking sideways along +x) takes it within the
    // two radii of the other mech.
    a.object.ResetOldPosition();
    a.object.SetPosition(vector3df(1000, 50, 0));
    a.mech->Update(50);
    EXPECT_EQ(vector3df(990, 50, 0), a.object.GetPosition()) << "it did not step back";
    EXPECT_TRUE(a.mech->IsWalkingSideways()) << "it stood behind the other mech";
    EXPECT_EQ(EMS_FOLLOW, a.mech->GetState());
    EXPECT_NE(CMotionComponent::MODE_NONE, motion->GetMode());
    ASSERT_NE(nullptr, motion->GetPath());
    EXPECT_NEAR(850.0f, motion->GetPath()->GetDestination().X, 1.0f) << "not 3 radii beside the other, away from it";

    // Walking round it, it bumps into it again: it steps back and stops, it starts no other
    // walk round.
    a.object.ResetOldPosition();
    a.object.SetPosition(vector3df(1000, 50, 0));
    a.mech->Update(50);
    EXPECT_EQ(vector3df(990, 50, 0), a.object.GetPosition());
    EXPECT_TRUE(a.mech->IsWalkingSideways());
    EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode()) << "a second walk round";

    // An ordinary walk, and a new set-up, end the walk round: a later bump starts one again.
    auto player = MakeActor(1, 200, 50, 0, 1);  // unseen: nothing has looked yet
    player->m_bodyHeight = 180.0f;
    player->m_zone = zone.get();
    level.SetPlayer(player.get());
    a.awareness->SetTrackedTarget(player.get());
    a.awareness->SetLastPerceivedPosition(player->GetPosition(), zone.get());
    ASSERT_TRUE(a.mech->StartWalk());
    EXPECT_FALSE(a.mech->IsWalkingSideways()) << "after a walk";
    ASSERT_TRUE(a.mech->StartWalkLateral(&b.object));
    ASSERT_TRUE(a.mech->IsWalkingSideways());
    a.mech->Init();
    EXPECT_FALSE(a.mech->IsWalkingSideways()) << "after a new set-up";

    // With its target seen within its range it walks round nobody.
    zone->RegisterActive();  // a sleeping zone perceives nothing
    a.object.SetRotation(vector3df(0, 0, 0));   // facing +y again (its walks turned it)
    player->SetPosition(vector3df(990, 95, 0));  // just ahead of it
    a.awareness->Update(50);
    ASSERT_TRUE(a.awareness->IsSeen());
    a.mech->SetState(EMS_IDLE);
    EXPECT_FALSE(a.mech->StartWalkLateral(&b.object));
    EXPECT_EQ(EMS_IDLE, a.mech->GetState());
    level.SetPlayer(nullptr);
    for (SMech* m : {&a, &b})
        ai->UnregisterEnemy(&m->object);
}

// A mech walks after a target it sees beyond its attack range only for its follow time: then
// it stops and decides again (here it fires). One that does not see its target walks on.
TEST(Mech, AMechFollowsASeenTargetForItsFollowTimeThenDecidesAgain)
{
    for (bool seen : {true, false}) {
        SCOPED_TRACE(seen ? "seen" : "unseen");
        CMechAIComponent::ResetSharedTurnLimit();
        CLevel level;
        auto player = MakeActor(1, 500, seen ? 3000.0f : -3000.0f, 0, 1);  // ahead, or behind it
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        SMech m(30, vector3df(500, 50, 0));
        auto* motion = new CMotionComponent(&m.object);
        m.object.AddComponent(motion);
        motion->Load(nullptr);
        m.senses.m_sightAngle = m.senses.m_alertSightAngle = 90.0f;
        m.senses.m_sightDistance = m.senses.m_alertSightDistance = 5000.0f;
        m.record.m_followTime = 100;
        m.Init();
        motion->Init();
        m.awareness->Update(50);
        ASSERT_EQ(seen, m.awareness->IsSeen());
        m.mech->SetState(EMS_FOLLOW);
        motion->SetSpeed(1.0f);
        motion->StartFreeMove(vector3df(1500, 50, 0));
        m.object.ResetOldPosition();
        m.mech->Update(50);  // 50 ms of the follow time left
        EXPECT_EQ(EMS_FOLLOW, m.mech->GetState());
        EXPECT_NE(CMotionComponent::MODE_NONE, motion->GetMode());
        m.mech->Update(50);  // none left
        if (seen) {
            EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
            EXPECT_TRUE(m.mech->GetState() == EMS_SHOOT || m.mech->GetState() == EMS_MISSILE_POD) << m.mech->GetState();
        } else {
            EXPECT_EQ(EMS_FOLLOW, m.mech->GetState());
            EXPECT_NE(CMotionComponent::MODE_NONE, motion->GetMode());
        }
    }
}

// Firing its guns or its rockets, a mech that sees its target fires on; one that has lost
// sight of it decides again once the lost-target time has passed in the state (here it has no
// legs to follow, so it stands idle).
TEST(Mech, AMechThatLostItsTargetStopsFiringAfterTheLostTargetTime)
{
    for (bool rockets : {false, true}) {
        for (bool seen : {true, false}) {
            CMechAIComponent::ResetSharedTurnLimit();
            CLevel level;
            auto player = MakeActor(1, 0, seen ? 1000.0f : 9000.0f, 0, 1);  // ahead; the far one unseen
            player->m_bodyHeight = 180.0f;
            level.SetPlayer(player.get());
            SMech m;
            m.senses.m_sightAngle = m.senses.m_alertSightAngle = 90.0f;
            m.senses.m_sightDistance = m.senses.m_alertSightDistance = 5000.0f;
            m.record.m_value8 = 500;  // the lost-target time
            m.Init();
            m.awareness->Update(50);
            ASSERT_EQ(seen, m.awareness->IsSeen());
            const E_MECH_STATES firing = rockets ? EMS_SHOOT_MISSILES : EMS_SHOOT;
            if (rockets)
                m.mech->StartShootRockets(2);
            else
                m.mech->StartShoot(2);
            m.mech->Update(300);
            EXPECT_EQ(firing, m.mech->GetState()) << rockets << seen;
            m.mech->Update(200);  // 500 ms: not beyond the time yet
            EXPECT_EQ(firing, m.mech->GetState()) << rockets << seen;
            m.mech->Update(1);
            EXPECT_EQ(seen ? firing : EMS_IDLE, m.mech->GetState()) << rockets << seen;
        }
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

// A walk after a seen target is refused while its last known position lies nearer than the
// attack range; at the range itself the target is out of range, as for every other test of the
// range, and the mech walks.
TEST(Mech, AWalkStartsForASeenTargetAtOrBeyondTheAttackRange)
{
    const struct
    {
        float x;  // the target's x; the mech stands at x 500, range 1000
        bool walks;
    } cases[] = {{1499.0f, false}, {1500.0f, true}, {1700.0f, true}};
    for (const auto& c : cases) {
        CMechAIComponent::ResetSharedTurnLimit();
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();  // x 0..2000, y 0..100
        zone->RegisterActive();                     // a sleeping zone perceives nothing
        auto player = MakeActor(1, c.x, 50, 0, 1);
        player->m_bodyHeight = 180.0f;
        player->m_zone = zone.get();
        level.SetPlayer(player.get());
        SMech m(30, vector3df(500, 50, 0));
        auto* motion = new CMotionComponent(&m.object);
        m.object.AddComponent(motion);
        motion->Load(nullptr);
        m.object.m_zone = zone.get();
        m.record.m_attackRange = 1000;
        m.senses.m_sightAngle = m.senses.m_alertSightAngle = 360.0f;
        m.senses.m_sightDistance = m.senses.m_alertSightDistance = 5000.0f;
        m.Init();
        motion->Init();
        m.awareness->Update(50);
        ASSERT_TRUE(m.awareness->IsSeen()) << c.x;
        ASSERT_EQ(player->GetPosition(), m.awareness->GetLastPerceivedPosition()) << c.x;
        EXPECT_EQ(c.walks, m.mech->StartWalk()) << c.x;
        EXPECT_EQ(c.walks ? EMS_FOLLOW : EMS_IDLE, m.mech->GetState()) << c.x;
        level.SetPlayer(nullptr);
    }
}

// The mech's next move with its target seen ahead (no turn; without legs every walk fails and it
// stands idle): while another enemy fights hand to hand it holds back (and says so); with the
// approach flag a target at or beyond the range is walked to; else it attacks: the rocket pod
// when the draw is below the rocket chance and the target lies in the rocket band (both ends
// included), else the guns; with the target close it does nothing new.
TEST(Mech, ItsNextMoveFollowsTheMeleeSlotTheApproachFlagAndTheRocketBand)
{
    const struct
    {
        const char* what;
        bool meleeHeld;
        bool approach;
        float distance;
        float rocketChance;
        bool close;
        E_MECH_STATES after;
    } cases[] = {
        {"hand to hand elsewhere", true, false, 1000.0f, 1.0f, false, EMS_IDLE},
        {"hand to hand elsewhere, beyond the range, no legs to walk", true, false, 2500.0f, 1.0f, false, EMS_IDLE},
        {"approach, beyond the range", false, true, 2500.0f, 1.0f, false, EMS_IDLE},
        {"approach, in range", false, true, 1000.0f, 1.0f, false, EMS_MISSILE_POD},
        {"no approach, beyond the range", false, false, 2500.0f, 1.0f, false, EMS_MISSILE_POD},
        {"rocket band's near end", false, false, 800.0f, 1.0f, false, EMS_MISSILE_POD},
        {"nearer than the band", false, false, 799.0f, 1.0f, false, EMS_SHOOT},
        {"rocket band's far end", false, false, 2600.0f, 1.0f, false, EMS_MISSILE_POD},
        {"farther than the band", false, false, 2601.0f, 1.0f, false, EMS_SHOOT},
        {"no rocket chance", false, false, 1000.0f, 0.0f, false, EMS_SHOOT},
        {"target close", false, false, 1000.0f, 1.0f, true, EMS_COOLDOWN},
    };
    for (const auto& c : cases) {
        platform::SRand(1);
        CMechAIComponent::ResetSharedTurnLimit();
        CLevel level;
        CAIController* ai = level.GetAIController();
        auto player = MakeActor(1, 0, c.distance, 0, 1);
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        auto other = MakeActor(50, 5000, 5000, 0);
        SMech m;
        m.senses.m_sightAngle = m.senses.m_alertSightAngle = 90.0f;
        m.senses.m_sightDistance = m.senses.m_alertSightDistance = 5000.0f;
        m.senses.m_closeDistance = c.close ? 1500.0f : 0.0f;
        m.record.m_attackOnlyInRange = c.approach;
        m.record.m_missileChance = c.rocketChance;
        m.record.m_gunDistance = 800;
        m.record.m_missileDistance = 2600;
        m.Init();
        m.awareness->Update(50);
        ASSERT_TRUE(m.awareness->IsSeen()) << c.what;
        ASSERT_EQ(c.close, m.awareness->IsClose()) << c.what;
        if (c.meleeHeld)
            ai->SetMeleeEnemy(other.get());
        m.mech->SetState(EMS_COOLDOWN);  // a state CheckNext leaves only by a decision
        std::string said;
        {
            vantry::test::CCapturingLogger logged;
            m.mech->CheckNext();
            said = logged.text();
        }
        EXPECT_EQ(c.after, m.mech->GetState()) << c.what;
        EXPECT_EQ(c.meleeHeld, said.find(" MECH 30 didn't get ticket (active: ") != std::string::npos) << c.what << ": " << said;
        ai->SetMeleeEnemy(nullptr);
        level.SetPlayer(nullptr);
    }
}

namespace {

// A mech at x 500 of a strip zone (x 0..2000, y 0..100, kept awake: a sleeping zone perceives
// nothing), facing +x along it, with legs (a motion component) unless told otherwise; range
// 1000, no rocket chance, a lost-target time that never runs out, sight 90 degrees wide and
// 5000 deep. Its target, the player, stands at (x, 50).
struct SStripMech
{
    explicit SStripMech(float x, bool legs = true)
        : zone(StripZone()), player(MakeActor(1, x, 50, 0, 1)), m(30, vector3df(500, 50, 0))
    {
        CMechAIComponent::ResetSharedTurnLimit();
        zone->RegisterActive();
        player->m_bodyHeight = 180.0f;
        player->m_zone = zone.get();
        level.SetPlayer(player.get());
        m.object.SetRotation(vector3df(0, 0, 270));  // facing +x
        if (legs) {
            motion = new CMotionComponent(&m.object);
            m.object.AddComponent(motion);
            motion->Load(nullptr);
        }
        m.object.m_zone = zone.get();
        m.record.m_attackRange = 1000;
        m.record.m_missileChance = 0.0f;
        m.record.m_value8 = 1000000;  // the lost-target time
        m.senses.m_sightAngle = m.senses.m_alertSightAngle = 90.0f;
        m.senses.m_sightDistance = m.senses.m_alertSightDistance = 5000.0f;
    }
    ~SStripMech() { level.SetPlayer(nullptr); }
    // Sets it up and lets it look once: the player is then seen (ahead) or not (behind), never
    // heard, and its place is known either way.
    void Init()
    {
        m.Init();
        if (motion != nullptr)
            motion->Init();
        m.awareness->Update(50);
        m.awareness->SetLastPerceivedPosition(player->GetPosition(), zone.get());
    }
    CLevel level;
    std::unique_ptr<CZone> zone;
    std::unique_ptr<CGameObject> player;
    SMech m;
    CMotionComponent* motion = nullptr;
};

} // namespace

// The end of a cool-down, turn or hurt clip (the mech at x 500 faces +x along the strip, range
// 1000). Beyond the range: turn if it must, else walk, else decide. Within it: turn if it must,
// and decide in any case, so a target it no longer sees nor hears, behind it, is walked to
// instead of turned to; one seen ahead is attacked.
TEST(Mech, AtAClipsEndItTurnsWalksOrDecidesByTheTargetsRange)
{
    const struct
    {
        const char* what;
        float x;    // the target's x
        bool seen;  // else neither seen nor heard, its place known
        bool legs;  // else it cannot walk
        E_MECH_STATES after;
    } cases[] = {
        {"in range, seen ahead", 1200.0f, true, true, EMS_SHOOT},
        {"in range, lost behind", 100.0f, false, true, EMS_FOLLOW},
        {"beyond the range, seen ahead", 1800.0f, true, true, EMS_FOLLOW},
        {"beyond the range, seen ahead, no legs: it decides", 1800.0f, true, false, EMS_SHOOT},
    };
    for (E_MECH_STATES clip : {EMS_COOLDOWN, EMS_ROTATE, EMS_HURT}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(clip);
            SStripMech s(c.x, c.legs);
            s.Init();
            ASSERT_EQ(c.seen, s.m.awareness->IsSeen());
            ASSERT_FALSE(s.m.awareness->IsHeard());
            s.m.mech->SetState(clip);
            s.m.object.OnEvent(0, nullptr);  // the animation component: the clip ended
            EXPECT_EQ(c.after, s.m.mech->GetState());
        }
    }
}

// Deciding (the mech faces +x at x 500, range 1000): a lost target is walked to, and a mech
// without legs stands idle and lets its zone sleep; every other decision keeps the zone awake.
// While another enemy holds the hand-to-hand slot it attacks nothing: it walks to a target
// beyond its range and stands idle near one. With no target object at all the pod opens.
TEST(Mech, ItsDecisionKeepsOrReleasesItsZoneAndYieldsToTheHandToHandSlot)
{
    const struct
    {
        const char* what;
        float x;
        bool legs;
        bool meleeHeld;
        bool keptBefore;
        E_MECH_STATES after;
        bool keptAfter;
    } cases[] = {
        {"lost, no legs", 100.0f, false, false, true, EMS_IDLE, false},
        {"lost, walks to its place", 100.0f, true, false, true, EMS_FOLLOW, true},
        {"seen in range: fires", 1200.0f, true, false, false, EMS_SHOOT, true},
        {"slot held, beyond the range: walks", 1800.0f, true, true, false, EMS_FOLLOW, true},
        {"slot held, in range: stands", 1200.0f, true, true, false, EMS_IDLE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SStripMech s(c.x, c.legs);
        s.Init();
        auto other = MakeActor(50, 5000, 5000, 0);
        if (c.meleeHeld)
            s.level.GetAIController()->SetMeleeEnemy(other.get());
        s.m.object.KeepCrtZoneActive(c.keptBefore);
        s.m.mech->SetState(EMS_COOLDOWN);  // a state CheckNext leaves only by a decision
        s.m.mech->CheckNext();
        EXPECT_EQ(c.after, s.m.mech->GetState());
        EXPECT_EQ(c.keptAfter, s.m.object.m_keepZoneActive);
        s.level.GetAIController()->SetMeleeEnemy(nullptr);
        s.m.object.KeepCrtZoneActive(false);
    }

    SStripMech s(1200.0f);
    s.Init();
    s.m.awareness->SetTrackedTarget(nullptr);
    s.m.mech->CheckNextAttack();
    EXPECT_EQ(EMS_MISSILE_POD, s.m.mech->GetState()) << "no target object: rockets, whatever the chance";
}

// What each state's frame does (the mech faces +x at x 500, range 1000): following a target it
// sees within range it stops to decide; a waypoint walk stopped by anyone stands idle; firing
// and cooling down it turns to a target behind it; a target seen ahead lets a burst go on.
TEST(Mech, EachStatesFrameDecidesStandsOrTurnsAsItMust)
{
    const struct
    {
        const char* what;
        E_MECH_STATES from;
        float x;
        bool walking;
        E_MECH_STATES after;
    } cases[] = {
        {"following, seen in range", EMS_FOLLOW, 1200.0f, true, EMS_SHOOT},
        {"following, seen beyond the range", EMS_FOLLOW, 1800.0f, true, EMS_FOLLOW},
        {"waypoint walk, stopped", EMS_FOLLOW_WAYPOINT, 1800.0f, false, EMS_IDLE},
        {"waypoint walk, under way", EMS_FOLLOW_WAYPOINT, 1800.0f, true, EMS_FOLLOW_WAYPOINT},
        {"burst, target behind", EMS_SHOOT, 100.0f, false, EMS_ROTATE},
        {"salvo, target behind", EMS_SHOOT_MISSILES, 100.0f, false, EMS_ROTATE},
        {"cool-down, target behind", EMS_COOLDOWN, 100.0f, false, EMS_ROTATE},
        {"burst, target ahead", EMS_SHOOT, 1200.0f, false, EMS_SHOOT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SStripMech s(c.x);
        s.m.record.m_followTime = 1000000;  // the follow time does not run out here
        s.Init();
        if (c.walking) {
            s.motion->SetSpeed(1.0f);
            s.motion->StartFreeMove(vector3df(1900, 50, 0));
            ASSERT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
        }
        s.m.mech->SetState(c.from);
        s.m.object.ResetOldPosition();
        s.m.mech->Update(50);
        EXPECT_EQ(c.after, s.m.mech->GetState());
    }

    // A burst stops the legs.
    SStripMech s(1800.0f);
    s.Init();
    ASSERT_TRUE(s.m.mech->StartWalk());
    ASSERT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
    s.m.mech->StartShoot(2);
    EXPECT_EQ(CMotionComponent::MODE_NONE, s.motion->GetMode());
}

// An alert (awareness event 18) makes an idle or walking mech decide (here: fire at the target
// seen in range); firing, cooling down or disabled it ignores it. The end of a waypoint walk
// leaves it standing idle even with a target in sight, until something alerts it.
TEST(Mech, AnAlertMakesAnIdleOrWalkingMechDecide)
{
    const struct
    {
        E_MECH_STATES from;
        E_MECH_STATES after;
    } cases[] = {
        {EMS_IDLE, EMS_SHOOT},         {EMS_FOLLOW, EMS_SHOOT},     {EMS_FOLLOW_WAYPOINT, EMS_SHOOT},
        {EMS_COOLDOWN, EMS_COOLDOWN}, {EMS_DISABLED, EMS_DISABLED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        SStripMech s(1200.0f);
        s.Init();
        ASSERT_TRUE(s.m.awareness->IsSeen());
        s.m.mech->SetState(c.from);
        s.m.object.OnEvent(18, nullptr);
        EXPECT_EQ(c.after, s.m.mech->GetState());
    }

    SStripMech s(1200.0f);
    CZonesManager* zones = s.level.GetZonesManager();
    auto* wp = new CWayPointObject(nullptr);
    wp->m_id = 814;
    wp->m_position[0] = 1000.0f;
    wp->m_position[1] = 50.0f;
    wp->m_zone = s.zone.get();
    zones->AddWayPoint(wp);
    s.Init();
    ASSERT_TRUE(s.m.awareness->IsSeen());
    ASSERT_TRUE(s.m.mech->StartWalkToWaypoint(wp));
    s.motion->SetSpeed(10000.0f);
    for (int f = 0; f < 20 && s.motion->GetMode() != CMotionComponent::MODE_NONE; ++f)
        s.motion->Update(50);  // the motion component alone: its end reaches the mech as an event
    EXPECT_NEAR(1000.0f, s.m.object.GetPosition().X, 1.0f);
    EXPECT_EQ(EMS_IDLE, s.m.mech->GetState());
}

// The position test against the other mechs of its template (radii 100 each; the mech moved
// from (0, 0) to (10, 0) unless said): a mech within the two radii of the tested place blocks
// it when the move did not lead away from it, even square to the move, and one standing on the
// tested place blocks it whatever the move. A mech that did not move is never blocked.
TEST(Mech, APlaceIsBlockedByAMechOfItsTemplateItMovesTowards)
{
    const struct
    {
        const char* what;
        vector3df other;
        vector3df place;
        bool moved;
        bool safe;
    } cases[] = {
        {"ahead, within the radii", {150, 0, 0}, {10, 0, 0}, true, false},
        {"ahead, beyond the radii", {250, 0, 0}, {10, 0, 0}, true, true},
        {"behind, moving away", {-150, 0, 0}, {10, 0, 0}, true, true},
        {"square to the move", {0, 150, 0}, {10, 0, 0}, true, false},
        {"on the tested place, behind", {-50, 0, 0}, {-50, 0, 0}, true, false},
        {"ahead, but it did not move", {150, 0, 0}, {0, 0, 0}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMechAIComponent::ResetSharedTurnLimit();
        CLevel level;
        CAIController* ai = level.GetAIController();
        SMech a(30, vector3df(0, 0, 0));
        SMech b(31, c.other);
        for (SMech* m : {&a, &b})
            ai->RegisterEnemy(&m->object);
        a.object.ResetOldPosition();
        if (c.moved)
            a.object.SetPosition(vector3df(10, 0, 0));
        CGameObject* blocker = nullptr;
        EXPECT_EQ(c.safe, a.mech->IsPositionSafe(c.place, &blocker));
        EXPECT_EQ(c.safe ? nullptr : &b.object, blocker);
        for (SMech* m : {&a, &b})
            ai->UnregisterEnemy(&m->object);
    }
}

// The turn check: the torso limit of the first mech that checks holds for every mech after it,
// and a target exactly at the limit is turned to (with a limit of 180 degrees, one dead behind).
TEST(Mech, ItTurnsAtItsTorsoLimitAndTheFirstMechsLimitHoldsForAll)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    SMech first(30, vector3df(0, 0, 0));  // facing +y
    first.record.m_torsoYawLimit = 180.0f;
    first.Init();
    first.awareness->SetLastPerceivedPosition(vector3df(0, -1000, 0), nullptr);  // dead behind
    EXPECT_TRUE(first.mech->CheckTurn());
    EXPECT_EQ(EMS_ROTATE, first.mech->GetState());

    SMech second(31, vector3df(0, 0, 0));
    second.record.m_torsoYawLimit = 10.0f;  // not taken: the first mech's 180 holds
    second.Init();
    second.awareness->SetLastPerceivedPosition(vector3df(1000, 1000, 0), nullptr);  // 45 degrees off
    EXPECT_FALSE(second.mech->CheckTurn());
    EXPECT_EQ(EMS_IDLE, second.mech->GetState());

    // The way to the target is weighed on the ground: a target straight ahead but high above it
    // (72 degrees up, beyond a limit of 45) needs no turn.
    CMechAIComponent::ResetSharedTurnLimit();
    SMech third(32, vector3df(0, 0, 0));
    third.record.m_torsoYawLimit = 45.0f;
    third.Init();
    third.awareness->SetLastPerceivedPosition(vector3df(0, 1000, 3000), nullptr);
    EXPECT_FALSE(third.mech->CheckTurn());
    EXPECT_EQ(EMS_IDLE, third.mech->GetState());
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

// "target" aims the mech at an object of an awake zone; one whose zone sleeps gives it no
// target, and 0 (or no number) names the player.
TEST(Mech, TheTargetCommandFindsObjectsOfAwakeZonesOnly)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    auto player = MakeActor(1, 0, 3000, 0, 1);
    level.SetPlayer(player.get());
    CZone* awake = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    CZone* asleep = level.GetZonesManager()->AddZone(std::make_unique<CZone>(2));
    awake->m_activeCount = 1;
    CGameObject near(501);
    CGameObject far(502);
    near.SetZone(awake);
    far.SetZone(asleep);
    level.GetZonesManager()->UpdateAddRemoveLists();
    ASSERT_EQ(&far, level.FindObjectInRooms(502));
    SMech m;
    m.Init();
    const struct
    {
        const char* what;
        std::vector<SScriptEventValue> values;
        CGameObject* target;
    } cases[] = {
        {"an object of an awake zone", {{SScriptEventValue::Integer, 501}}, &near},
        {"an object of a sleeping zone", {{SScriptEventValue::Integer, 502}}, nullptr},
        {"0: the player", {{SScriptEventValue::Integer, 0}}, player.get()},
        {"no such object", {{SScriptEventValue::Integer, 777}}, nullptr},
        {"no number: the player", {}, player.get()},
    };
    for (const auto& c : cases) {
        m.awareness->SetTrackedTarget(&near);
        IC_Event_Script_Event target;
        target.name = "target";
        target.values = c.values;
        m.object.OnEvent(CGameObject::EVENT_SCRIPT, &target);
        EXPECT_EQ(c.target, m.awareness->GetTrackedTarget()) << c.what;
    }
}

namespace {

class MechSound : public soundtest::SoundManagerTest
{
};

} // namespace

// A mech taken anew in the middle of a burst (a spawner's ResetObject and Init) leaves the
// burst by its exit step: the muzzle flashes go out and the fire loop stops. Loaded again, it
// keeps the two flashes it owns; its frame runs theirs.
TEST_F(MechSound, TakenAnewMidBurstItsFlashesGoOutAndItsFireLoopStops)
{
    Start({soundtest::Effect("sfx_mech_loop.wav", 1000)});
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{CMechAIComponent::MUZZLE_FLASH_TEMPLATE, "mech flash", {}, {{0, true, nullptr}}}});
    level.SetObjectManager(std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
    SMech m;
    m.record.m_gunLoopSound = "sfx_mech_loop.wav";
    m.Init();
    ASSERT_NE(nullptr, m.mech->GetMuzzleFlash(true));
    ASSERT_NE(nullptr, m.mech->GetMuzzleFlash(false));
    m.mech->StartShoot(3);
    ASSERT_TRUE(m.mech->GetMuzzleFlash(true)->IsVisible());
    ASSERT_TRUE(m.mech->GetMuzzleFlash(false)->IsVisible());
    ASSERT_EQ(1u, PlayingAt(engine).size()) << "the fire loop";
    // Loaded again, it keeps the flashes it owns rather than losing them for a new pair.
    CGameObject* const flashes[2] = {m.mech->GetMuzzleFlash(true), m.mech->GetMuzzleFlash(false)};
    m.mech->Load(nullptr);
    EXPECT_EQ(flashes[0], m.mech->GetMuzzleFlash(true));
    EXPECT_EQ(flashes[1], m.mech->GetMuzzleFlash(false));

    m.object.ResetObject();
    m.object.Init(nullptr);
    EXPECT_EQ(EMS_IDLE, m.mech->GetState());
    EXPECT_FALSE(m.mech->GetMuzzleFlash(true)->IsVisible());
    EXPECT_FALSE(m.mech->GetMuzzleFlash(false)->IsVisible());
    EXPECT_TRUE(PlayingAt(engine).empty()) << "the fire loop outlived the burst";
    // The flashes are the mech's own objects: its frame runs theirs (while they are enabled).
    for (bool left : {true, false})
        m.mech->GetMuzzleFlash(left)->Enable(true);
    const int before = m.mech->GetMuzzleFlash(true)->m_time;
    m.mech->Update(40);
    EXPECT_EQ(before + 40, m.mech->GetMuzzleFlash(true)->m_time);
    EXPECT_EQ(before + 40, m.mech->GetMuzzleFlash(false)->m_time);
}

// Paralysis (bus event 45) pauses a burst's fire loop, its end (46) lets it play on; the mech
// does not ask which object was paralysed. Outside a burst there is no loop to pause.
TEST_F(MechSound, ParalysisPausesTheFireLoopAndItsEndResumesIt)
{
    Start({soundtest::Effect("sfx_mech_loop.wav", 1000)});
    CMechAIComponent::ResetSharedTurnLimit();
    std::unique_ptr<GlobalEventManager> bus;
    if (GlobalEventManager::Singleton == nullptr)
        bus.reset(new GlobalEventManager());
    CLevel level;
    SMech m;
    m.record.m_gunLoopSound = "sfx_mech_loop.wav";
    m.Init();
    GlobalEventManager::Singleton->UpdateEvents(0);  // the mech's attachment takes effect
    const SoundId loop = AuvoSoundManager::Singleton->GetSoundIdFromName("sfx_mech_loop.wav");
    ASSERT_NE(nullptr, loop);
    GlobalEventManager::Singleton->raiseAsync(EvObjectId(EvObjectId::PARALYZE, 999));  // nothing to pause
    m.mech->StartShoot(3);
    ASSERT_TRUE(AuvoSoundManager::Singleton->IsPlaying(loop));
    GlobalEventManager::Singleton->raiseAsync(EvObjectId(EvObjectId::PARALYZE, 999));
    EXPECT_FALSE(AuvoSoundManager::Singleton->IsPlaying(loop));
    GlobalEventManager::Singleton->raiseAsync(EvObjectId(EvObjectId::UNPARALYZE, 999));
    EXPECT_TRUE(AuvoSoundManager::Singleton->IsPlaying(loop));
    m.mech->StartCoolDown();
    EXPECT_FALSE(AuvoSoundManager::Singleton->IsPlaying(loop));
}

// The mech's sounds, each played where it stands and heard up to 7500 units: a step of its
// list on the "walk" key, the fire loop through a burst, the fire end when the burst is over and
// the cool-down's hiss when it starts.
TEST_F(MechSound, ItsStepsTheBurstsEndAndTheCoolDownEachPlayTheirSound)
{
    Start({soundtest::Effect("sfx_mech_loop.wav", 1000), soundtest::Effect("sfx_mech_end.wav", 1000),
           soundtest::Effect("sfx_mech_cool.wav", 1000), soundtest::Effect("sfx_mech_step.wav", 1000)});
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    SMech m(30, vector3df(100, 200, 0));
    m.record.m_gunLoopSound = "sfx_mech_loop.wav";
    m.record.m_gunStopSound = "sfx_mech_end.wav";
    m.record.m_cooldownSound = "sfx_mech_cool.wav";
    m.record.m_walkSounds.resize(2);
    m.record.m_walkSounds[0].m_name = "sfx_mech_step.wav";
    m.record.m_walkSounds[1].m_name = "no_such_sound.wav";  // left out of the list
    m.Init();
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    const SoundId loop = sounds->GetSoundIdFromName("sfx_mech_loop.wav");
    const SoundId end = sounds->GetSoundIdFromName("sfx_mech_end.wav");
    const SoundId cool = sounds->GetSoundIdFromName("sfx_mech_cool.wav");
    const SoundId step = sounds->GetSoundIdFromName("sfx_mech_step.wav");
    ASSERT_TRUE(loop != nullptr && end != nullptr && cool != nullptr && step != nullptr);

    const char* walk = "walk";
    m.object.OnEvent(6, &walk);
    EXPECT_TRUE(sounds->IsPlaying(step));
    m.mech->StartShoot(3);
    EXPECT_TRUE(sounds->IsPlaying(loop));
    EXPECT_FALSE(sounds->IsPlaying(end));
    EXPECT_FALSE(sounds->IsPlaying(cool));
    m.mech->StartCoolDown();
    EXPECT_FALSE(sounds->IsPlaying(loop));
    EXPECT_TRUE(sounds->IsPlaying(end));
    EXPECT_TRUE(sounds->IsPlaying(cool));

    EXPECT_EQ((std::vector<vector3df>(3, vector3df(100, 200, 0))), PlayingAt(engine)) << "step, end and hiss";
    auvo::EmitterHandle all[16];
    const int n = engine->GetAllEmitters(all, 16);
    for (int i = 0; i < n; ++i) {
        auvo::Auvo3DEmitterParameters placing;
        engine->Get3DEmitterParameters(all[i], placing);
        EXPECT_EQ(7500.0f, placing.maximumDistance) << i;
    }
}

// A salvo's rocket sound, still playing, starts again only when 200 ms of the salvo have passed
// since it last started; set up anew, the mech counts those 200 ms from nothing.
TEST_F(MechSound, ARocketSoundStillPlayingStartsAgainOnlyAfterItsInterval)
{
    Start({soundtest::Effect("sfx_mech_rocket.wav", 5000)});
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    auto player = MakeActor(1, 0, 1000, 0, 1);  // ahead: no turn
    level.SetPlayer(player.get());
    SMech m;
    m.record.m_missileSound = "sfx_mech_rocket.wav";
    m.record.m_value8 = 1000000;  // the lost-target time: the salvo goes on unseen
    m.Init();
    m.awareness->SetLastPerceivedPosition(player->GetPosition(), nullptr);
    m.mech->StartShootRockets(20);
    const char* key = "fire_R";
    m.object.OnEvent(6, &key);
    ASSERT_EQ(1u, PlayingAt(engine).size());
    m.mech->Update(150);
    m.object.OnEvent(6, &key);
    EXPECT_EQ(1u, PlayingAt(engine).size()) << "150 ms after";
    m.mech->Update(50);
    m.object.OnEvent(6, &key);
    EXPECT_EQ(2u, PlayingAt(engine).size()) << "200 ms after";
    m.mech->Update(150);
    m.mech->ReInit();
    m.mech->Update(50);
    ASSERT_EQ(EMS_SHOOT_MISSILES, m.mech->GetState());
    m.object.OnEvent(6, &key);
    EXPECT_EQ(2u, PlayingAt(engine).size()) << "50 ms after a new set-up";
    level.SetPlayer(nullptr);
}

// A turn clip's rotation (object event 3) turns the body and the torso by the same angle, each
// kept within [0, 360), and says both; outside a turn the event moves nothing.
TEST(Mech, ATurnClipTurnsTheBodyAndTheTorsoAlike)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    SMech m;
    m.Init();
    m.object.SetRotation(vector3df(0, 0, 350));
    m.mech->SetTorsoYaw(340.0f);
    const vector3df turn(0, 0, 30);
    m.object.OnEvent(3, &turn);  // idle: no turn
    EXPECT_FLOAT_EQ(350.0f, m.object.GetRotation().Z);
    EXPECT_FLOAT_EQ(340.0f, m.mech->GetTorsoYaw());
    m.mech->SetState(EMS_ROTATE);
    std::string said;
    {
        vantry::test::CCapturingLogger logged;
        m.object.OnEvent(3, &turn);
        said = logged.text();
    }
    EXPECT_NE(std::string::npos, said.find("rot.Z 20.000000 m_torsoYaw 10.000000")) << said;
    EXPECT_NEAR(20.0f, m.object.GetRotation().Z, 1e-3f);
    EXPECT_NEAR(10.0f, m.mech->GetTorsoYaw(), 1e-3f);
    const vector3df back(0, 0, -40);
    m.object.OnEvent(3, &back);
    EXPECT_NEAR(340.0f, m.object.GetRotation().Z, 1e-3f);
    EXPECT_NEAR(330.0f, m.mech->GetTorsoYaw(), 1e-3f);
}

// Built, the mech fights on the enemies' side. Set up anew (the level restarted in the middle of a
// fight), its torso faces the way its body does, its arms are parallel again, its tubes start
// again from the first, and a hit taken while it turned is forgotten.
TEST(Mech, SetUpAnewItsTorsoFacesItsBodyAndItsTubesStartOver)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    auto player = MakeActor(1, 0, 1000, 0, 1);
    level.SetPlayer(player.get());
    SMech m;
    EXPECT_EQ(2, m.object.m_team);
    // Its second arm stands to the right of its middle: aimed at a target ahead, the arms
    // converge.
    auto* root = new vantry::scene::CEmptySceneNode(1);
    auto* arm = new vantry::scene::CEmptySceneNode(2);
    arm->setName("arm2");
    arm->setPosition(vector3df(100, 0, 0));
    root->addChild(arm);
    arm->drop();
    m.object.SetSceneNode(root);  // the object takes the root's reference
    m.record.m_weaponsNode = "arm2";
    m.Init();
    m.awareness->SetLastPerceivedPosition(player->GetPosition(), nullptr);
    for (int i = 0; i < 3; ++i)
        m.mech->UpdateWeaponsPitch(50);
    ASSERT_FLOAT_EQ(3.0f, m.mech->GetConvergence());
    m.mech->StartShootRockets(3);
    const char* key = "fire_R";
    m.object.OnEvent(6, &key);
    ASSERT_EQ(1, m.mech->GetNextRocketIndex(false));
    m.mech->StartRotate(true);
    CDamage scratch;
    scratch.m_amount = 1.0f;
    m.object.OnEvent(CHealthComponent::EVENT_HURT, &scratch);
    ASSERT_TRUE(m.mech->WasHitWhileTurning());
    m.object.SetRotation(vector3df(0, 0, 450));
    m.mech->ReInit();
    EXPECT_NEAR(90.0f, m.mech->GetTorsoYaw(), 1e-3f);
    EXPECT_EQ(0, m.mech->GetNextRocketIndex(false));
    EXPECT_FALSE(m.mech->WasHitWhileTurning());
    EXPECT_EQ(0.0f, m.mech->GetConvergence()) << "its arms start parallel";
    level.SetPlayer(nullptr);
}

// Each change of state is said by its name ("Mech state: 0" for the disabled state, which has
// none); a state set again is no change: nothing is said, and its entry is not run again.
TEST(Mech, EachChangeOfStateIsSaidAndAStateSetAgainIsNoChange)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    SMech m;
    m.Init();
    struct SCase
    {
        E_MECH_STATES state;
        const char* said;  // null: nothing
    };
    const SCase cases[] = {{EMS_COOLDOWN, "Mech state: EMS_COOLDOWN"}, {EMS_COOLDOWN, nullptr},
                           {EMS_DISABLED, "Mech state: 0"}, {EMS_IDLE, "Mech state: EMS_IDLE"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        std::string said;
        {
            vantry::test::CCapturingLogger logged;
            m.mech->SetState(c.state);
            said = logged.text();
        }
        EXPECT_EQ(c.state, m.mech->GetState());
        if (c.said != nullptr)
            EXPECT_NE(std::string::npos, said.find(c.said)) << said;
        else
            EXPECT_EQ(std::string::npos, said.find("Mech state")) << said;
    }
}

// Activated alive, a mech joins the AI controller's enemies; deactivated it leaves them.
TEST(Mech, ActivationJoinsTheEnemiesAndDeactivationLeavesThem)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    CAIController* ai = level.GetAIController();
    SMech m;
    m.Init();
    m.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    EXPECT_TRUE(ai->IsEnemyRegistered(&m.object));
    m.object.OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);
    EXPECT_FALSE(ai->IsEnemyRegistered(&m.object));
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

// The "walk" command: without an id, or with one that names no waypoint, nothing changes (and
// the mech says which); with a waypoint the mech is activated and walks there with its zone kept
// awake, and arrived it stands idle and lets the zone sleep.
TEST(Mech, TheWalkCommandTakesItToItsWaypointWithItsZoneAwake)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    CZonesManager* zones = level.GetZonesManager();
    ASSERT_NE(nullptr, zones);
    std::unique_ptr<CZone> zone = StripZone();  // x 0..2000, y 0..100
    auto* wp = new CWayPointObject(nullptr);
    wp->m_id = 812;
    wp->m_position[0] = 1500.0f;
    wp->m_position[1] = 50.0f;
    wp->m_zone = zone.get();
    zones->AddWayPoint(wp);
    SMech m(30, vector3df(500, 50, 0));
    auto* motion = new CMotionComponent(&m.object);
    m.object.AddComponent(motion);
    motion->Load(nullptr);
    m.object.m_zone = zone.get();
    m.Init();
    motion->Init();
    ASSERT_EQ(EMS_IDLE, m.mech->GetState());

    IC_Event_Script_Event walk;
    walk.name = "walk";
    std::string said;
    {
        vantry::test::CCapturingLogger logged;
        m.object.OnEvent(CGameObject::EVENT_SCRIPT, &walk);
        walk.values = {{SScriptEventValue::Integer, 9999, nullptr}};
        m.object.OnEvent(CGameObject::EVENT_SCRIPT, &walk);
        said = logged.text();
    }
    EXPECT_NE(std::string::npos, said.find("Waypoiny 9999 not found. There should move mech 30")) << said;
    EXPECT_EQ(EMS_IDLE, m.mech->GetState());
    EXPECT_FALSE(m.object.IsActive());
    EXPECT_FALSE(zone->IsActive());

    walk.values[0].number = 812;
    m.object.OnEvent(CGameObject::EVENT_SCRIPT, &walk);
    EXPECT_EQ(EMS_FOLLOW_WAYPOINT, m.mech->GetState());
    EXPECT_TRUE(m.object.IsActive());
    EXPECT_TRUE(zone->IsActive()) << "its zone is kept awake on the way";
    ASSERT_NE(nullptr, motion->GetPath());
    EXPECT_NEAR(1500.0f, motion->GetPath()->GetDestination().X, 1.0f);

    // The frames of the game: the walk ends by itself in the motion component's update.
    motion->SetSpeed(10000.0f);
    for (int f = 0; f < 20 && motion->GetMode() != CMotionComponent::MODE_NONE; ++f)
        m.object.Update(50);
    EXPECT_NEAR(1500.0f, m.object.GetPosition().X, 1.0f) << "it did not arrive";
    EXPECT_EQ(EMS_IDLE, m.mech->GetState());
    EXPECT_FALSE(zone->IsActive()) << "leaving the walk lets the zone sleep";
}

// "disable" does not stop a walk under way; the walk's end, told by the motion component in the
// frames of the game, makes the mech decide again: here, with no target in sight or hearing and
// none to walk to, it stands idle and lets its zone sleep. Left disabled, it would never move
// again until a script enabled it.
TEST(Mech, DisabledOnItsWayItDecidesAgainWhenTheWalkEnds)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    CZonesManager* zones = level.GetZonesManager();
    ASSERT_NE(nullptr, zones);
    std::unique_ptr<CZone> zone = StripZone();  // x 0..2000, y 0..100
    auto* wp = new CWayPointObject(nullptr);
    wp->m_id = 813;
    wp->m_position[0] = 1500.0f;
    wp->m_position[1] = 50.0f;
    wp->m_zone = zone.get();
    zones->AddWayPoint(wp);
    SMech m(30, vector3df(500, 50, 0));
    auto* motion = new CMotionComponent(&m.object);
    m.object.AddComponent(motion);
    motion->Load(nullptr);
    m.object.m_zone = zone.get();
    m.Init();
    motion->Init();
    motion->SetSpeed(10000.0f);

    IC_Event_Script_Event walk;
    walk.name = "walk";
    walk.values = {{SScriptEventValue::Integer, 813, nullptr}};
    m.object.OnEvent(CGameObject::EVENT_SCRIPT, &walk);
    ASSERT_EQ(EMS_FOLLOW_WAYPOINT, m.mech->GetState());
    m.object.Update(50);
    IC_Event_Script_Event disable;
    disable.name = "disable";
    m.object.OnEvent(CGameObject::EVENT_SCRIPT, &disable);
    ASSERT_EQ(EMS_DISABLED, m.mech->GetState());
    ASSERT_NE(CMotionComponent::MODE_NONE, motion->GetMode()) << "the walk goes on";

    for (int f = 0; f < 20 && motion->GetMode() != CMotionComponent::MODE_NONE; ++f)
        m.object.Update(50);
    ASSERT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
    EXPECT_NEAR(1500.0f, m.object.GetPosition().X, 1.0f);
    EXPECT_EQ(EMS_IDLE, m.mech->GetState()) << "it stayed disabled";
    EXPECT_FALSE(zone->IsActive());
}

// The mech leaves what it joined as it goes: the motion component may outlive it on its object
// (a walk's end must not reach a deleted mech), and the object and the bus forget it too.
TEST(Mech, DeletedItLeavesItsMotionItsObjectAndTheBus)
{
    struct SWatchedBus : GlobalEventManager
    {
        std::vector<unsigned int> emptied;
        void OnReceiverDetached(unsigned int type, bool noReceiverLeft) override
        {
            if (noReceiverLeft)
                emptied.push_back(type);
        }
    } bus;
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    CGameObject object(30, 26);
    auto* motion = new CMotionComponent(&object);
    object.AddComponent(motion);
    motion->Load(nullptr);
    motion->Init();
    CComponentMechAI record;
    auto mech = std::make_unique<CMechAIComponent>(&object);
    mech->SetTemplate(&record);
    mech->Load(nullptr);
    mech->Init();
    bus.UpdateEvents(0);  // the paralysis events' receivers are listed at the bus's next pass
    const IComponent* gone = mech.get();
    ASSERT_TRUE(motion->HasMotionListener(gone));
    auto listens = [&object, gone] {
        for (int i = 0; i < object.GetListenerCount(); ++i)
            if (object.GetListener(i) == gone)
                return true;
        return false;
    };
    ASSERT_TRUE(listens());

    mech.reset();
    bus.UpdateEvents(0);
    EXPECT_FALSE(motion->HasMotionListener(gone)) << "a walk's end would reach a deleted mech";
    EXPECT_FALSE(listens()) << "the object would tell a deleted mech of its events";
    for (unsigned int paralysis : {45u, 46u})
        EXPECT_NE(bus.emptied.end(), std::find(bus.emptied.begin(), bus.emptied.end(), paralysis)) << paralysis;
}

// The torso's yaw turns the model's "body" node away from the body's own yaw, and the aim turns
// both arms the record names, the first in and the second out by the convergence.
TEST(Mech, ItsTorsoTurnsTheBodyNodeAndItsAimBothArms)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    auto player = MakeActor(1, 0, 1000, 0, 1);
    level.SetPlayer(player.get());
    SMech m;
    auto* root = new vantry::scene::CEmptySceneNode(1);
    vantry::scene::ISceneNode* nodes[3] = {};
    const char* const names[3] = {"arm1", "arm2", "body"};
    for (int i = 0; i < 3; ++i) {
        auto* node = new vantry::scene::CEmptySceneNode(2 + i);
        node->setName(names[i]);
        node->setPosition(vector3df(i == 0 ? -100.0f : (i == 1 ? 100.0f : 0.0f), 0, 0));
        root->addChild(node);
        nodes[i] = node;
        node->drop();
    }
    m.object.SetSceneNode(root);  // the object takes the root's reference
    m.record.m_torsoNode = "arm1";
    m.record.m_weaponsNode = "arm2";
    m.Init();
    m.awareness->SetLastPerceivedPosition(player->GetPosition(), nullptr);
    for (int i = 0; i < 3; ++i)
        m.mech->UpdateWeaponsPitch(50);
    ASSERT_GT(m.mech->GetConvergence(), 0.0f);
    m.mech->SetWeaponsNodeRotation();
    vector3df first, second;
    nodes[0]->getRotation().toEulerDegree(first);
    nodes[1]->getRotation().toEulerDegree(second);
    auto signedDegrees = [](float d) { return d > 180.0f ? d - 360.0f : d; };
    EXPECT_GT(std::fabs(signedDegrees(first.Z)), 1.0f) << "the first arm converges";
    EXPECT_NEAR(-signedDegrees(first.Z), signedDegrees(second.Z), 1e-2f) << "the arms turn alike, opposite ways";

    m.object.SetRotation(vector3df(0, 0, 0));
    m.mech->SetTorsoYaw(30.0f);
    m.mech->SetTorsoNodeRotation();
    vector3df body;
    nodes[2]->getRotation().toEulerDegree(body);
    EXPECT_NEAR(-30.0f, signedDegrees(body.Z), 1e-2f) << "the torso turns 30 degrees from the body";
    level.SetPlayer(nullptr);
}

// Standing idle, a mech raises the alert for a target it sees, or only hears behind it.
TEST(Mech, IdleItRaisesTheAlertForATargetItSeesOrHears)
{
    for (bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "heard behind it" : "seen ahead");
        CMechAIComponent::ResetSharedTurnLimit();
        CLevel level;
        auto player = MakeActor(1, 0, behind ? -300.0f : 1500.0f, 0, 1);
        level.SetPlayer(player.get());
        SMech m;
        m.senses.m_sightAngle = m.senses.m_alertSightAngle = 90.0f;
        m.senses.m_sightDistance = m.senses.m_alertSightDistance = 5000.0f;
        m.senses.m_hearingDistance = 500.0f;
        m.Init();
        m.awareness->Update(50);
        ASSERT_EQ(!behind, m.awareness->IsSeen());
        ASSERT_TRUE(m.awareness->IsHeard() || m.awareness->IsSeen());
        ASSERT_FALSE(m.awareness->IsAlerted());
        ASSERT_EQ(EMS_IDLE, m.mech->GetState());
        m.mech->Update(50);
        EXPECT_TRUE(m.awareness->IsAlerted());
        level.SetPlayer(nullptr);
    }
}

// A target the mech only hears (ahead of it, beyond its sight) is walked to, never shot at.
TEST(Mech, ATargetItOnlyHearsIsNotShotAt)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    auto player = MakeActor(1, 0, 300, 0, 1);
    level.SetPlayer(player.get());
    SMech m;
    m.senses.m_sightAngle = m.senses.m_alertSightAngle = 90.0f;
    m.senses.m_sightDistance = m.senses.m_alertSightDistance = 100.0f;
    m.senses.m_hearingDistance = 500.0f;
    m.Init();
    m.awareness->Update(50);
    ASSERT_TRUE(m.awareness->IsHeard());
    ASSERT_FALSE(m.awareness->IsSeen());
    m.awareness->SetLastPerceivedPosition(player->GetPosition(), nullptr);  // straight ahead: no turn
    m.mech->CheckNext();
    EXPECT_NE(EMS_ROTATE, m.mech->GetState());
    EXPECT_NE(EMS_SHOOT, m.mech->GetState());
    EXPECT_NE(EMS_MISSILE_POD, m.mech->GetState());
    level.SetPlayer(nullptr);
}

// A cool-down takes two smoke effects from the level's pool and hangs them under the first left
// and the first right gun muzzle; leaving it gives both back to the pool.
// The mech hears its animation component itself: set up, it stands in its "idle" clip; the end of
// each play of a burst's "fire" and a tube's key in a salvo come from the animation component's
// own update and events, not from the object's event dispatch. Each burst and salvo counts from
// its own start; the cool-down idles at four times the speed; the pod closes by playing its clip
// backwards, a heavy hit plays "hurt", and a turn plays the clip of the side its target lies on
// at the record's turn speed.
TEST(Mech, ItsAnimationComponentTellsItOfItsClipsEndsAndKeys)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    auto player = MakeActor(1, 0, 1000, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    SMech m;
    m.record.m_rotateAnimSpeed = 2.0f;
    CComponentAnimated clipsRecord;
    auto* anim = new CAnimationComponent(&m.object);
    m.object.AddComponent(anim);
    anim->Load(clipsRecord);
    anim->SetClips({{"fire", 0, 300}, {"idle", 1000, 2000}, {"missiles_pod_fire", 2000, 2300},
                    {"missiles_pod_extension", 3000, 3400}, {"hurt", 4000, 4500},
                    {"turn_left", 5000, 5500}, {"turn_right", 6000, 6500}});
    anim->Init();
    m.Init();
    EXPECT_EQ(anim->GetAnimnationIdFromName("idle"), anim->GetCurrentAnimationID());

    m.mech->StartShoot(1);  // "fire" plays twice, then the cool-down
    ASSERT_EQ(anim->GetAnimnationIdFromName("fire"), anim->GetCurrentAnimationID());
    for (int f = 0; f < 30 && m.mech->GetState() == EMS_SHOOT; ++f)
        anim->Update(50);
    EXPECT_EQ(EMS_COOLDOWN, m.mech->GetState());
    EXPECT_EQ(2, m.mech->GetShotsDone());
    EXPECT_EQ(anim->GetAnimnationIdFromName("idle"), anim->GetCurrentAnimationID());
    EXPECT_EQ(4, anim->GetCurrentAnimationSpeedOnSlot(0)) << "the cool-down idles at four times the speed";

    // A new burst counts its plays and its time from its start.
    m.mech->SetTimeInState(500);
    m.mech->StartShoot(1);
    EXPECT_EQ(0, m.mech->GetShotsDone());
    EXPECT_EQ(0, m.mech->GetTimeInState());

    m.mech->StartShootRockets(1);
    anim->HandleEvents("fire_R");
    EXPECT_EQ(0, m.mech->GetLastMuzzleIndex());
    anim->HandleEvents("fire_R");
    EXPECT_EQ(1, m.mech->GetLastMuzzleIndex());
    // A new salvo starts again at the first tube and from no time.
    m.mech->SetTimeInState(500);
    m.mech->StartShootRockets(1);
    EXPECT_EQ(0, m.mech->GetTimeInState());
    anim->HandleEvents("fire_R");
    EXPECT_EQ(0, m.mech->GetLastMuzzleIndex());

    // The pod closes by playing its clip backwards; a heavy blast then plays "hurt".
    m.mech->StartMissilePod(false);
    EXPECT_EQ(anim->GetAnimnationIdFromName("missiles_pod_extension"), anim->GetCurrentAnimationID());
    EXPECT_TRUE(anim->IsCurrentAnimPlayingBackward(0));
    CDamage blast;
    blast.m_type = DAMAGE_EXPLOSION;
    blast.m_amount = 200.0f;  // above 15 % of 1000
    m.object.OnEvent(CHealthComponent::EVENT_HURT, &blast);
    ASSERT_EQ(EMS_HURT, m.mech->GetState());
    EXPECT_EQ(anim->GetAnimnationIdFromName("hurt"), anim->GetCurrentAnimationID());

    // Its target behind it on its left (it faces +y): it turns with "turn_left", on its right
    // with "turn_right".
    for (float x : {-1000.0f, 1000.0f}) {
        m.awareness->SetLastPerceivedPosition(vector3df(x, -100, 0), nullptr);
        ASSERT_TRUE(m.mech->CheckTurn());
        EXPECT_EQ(EMS_ROTATE, m.mech->GetState());
        EXPECT_EQ(anim->GetAnimnationIdFromName(x < 0 ? "turn_left" : "turn_right"), anim->GetCurrentAnimationID()) << x;
        EXPECT_EQ(2, anim->GetCurrentAnimationSpeedOnSlot(0)) << "at the record's turn speed";
        EXPECT_TRUE(anim->HasCurrentAnimationRotationUpdate()) << "the clip turns the mech";
    }

    // Back to idle from a turn, it stands in its "idle" clip at the normal speed, looping.
    m.mech->StartIdle();
    ASSERT_EQ(EMS_IDLE, m.mech->GetState());
    EXPECT_EQ(anim->GetAnimnationIdFromName("idle"), anim->GetCurrentAnimationID());
    EXPECT_EQ(1, anim->GetCurrentAnimationSpeedOnSlot(0));
    EXPECT_TRUE(anim->IsCurrentAnimationLooping());

    // Disabled, it stands in its "idle" clip whatever it played.
    IC_Event_Script_Event disable;
    disable.name = "disable";
    m.object.OnEvent(CGameObject::EVENT_SCRIPT, &disable);
    ASSERT_EQ(EMS_DISABLED, m.mech->GetState());
    EXPECT_EQ(anim->GetAnimnationIdFromName("idle"), anim->GetCurrentAnimationID());
    EXPECT_EQ(1, anim->GetCurrentAnimationSpeedOnSlot(0));
    level.SetPlayer(nullptr);
}

// A cool-down takes two smokes from the pool, hangs them under the first left and the first right
// muzzle, each shown and set off again at the muzzle itself, and gives them back when it ends.
TEST(Mech, ACoolDownHangsTwoSmokesUnderTheFirstMuzzlesAndGivesThemBack)
{
    using namespace vantry;
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    effectsfile::SSystem puff;
    puff.sysMinLifeTime = puff.sysMaxLifeTime = 300;
    puff.emitter.minParticlesPerSecond = puff.emitter.maxParticlesPerSecond = 0;
    const effectsfile::Bytes effectBytes = effectsfile::WriteEffectsFile({{"gun_smoke", {puff}}});
    CEffectsManager effects;
    ASSERT_EQ(0, effects.Deserialize(effectBytes.data(), effectBytes.size()));
    auto look = std::make_shared<CComponentBuiltinEffect>();
    look->m_effectName = "gun_smoke";
    look->m_autoStart = false;  // set off by whoever uses it
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(
        {{CMechAIComponent::COOLDOWN_EFFECT_TEMPLATE, "mech smoke", {}, {{0, true, nullptr}, {CEffectComponent::TYPE, true, look}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{CMechAIComponent::COOLDOWN_EFFECT_TEMPLATE, -1, 3, 0}};
    level.Create(&pools, &manager);

    SMech m;
    // The model: two muzzles on each side; the record lists a second left one first.
    auto* root = new scene::CEmptySceneNode(1);
    scene::ISceneNode* muzzles[4] = {};
    const char* names[4] = {"gun_L1", "gun_R1", "gun_L2", "gun_R2"};
    for (int i = 0; i < 4; ++i) {
        auto* n = new scene::CEmptySceneNode(10 + i);
        n->setName(names[i]);
        root->addChild(n);
        n->drop();
        muzzles[i] = n;
    }
    m.object.SetSceneNode(root);  // the object takes the root's reference
    for (const auto& gun : {std::make_pair("gun_L1", true), std::make_pair("gun_R1", false),
                            std::make_pair("gun_L2", true), std::make_pair("gun_R2", false)}) {
        CContainerMechMachineGunNode node;
        node.m_node = gun.first;
        node.m_left = gun.second;
        m.record.m_machineGunNodes.push_back(node);
    }
    ASSERT_EQ(0, level.GetRequestCount(0));
    m.Init();
    ASSERT_EQ(1, level.GetRequestCount(0)) << "loading asks the pool for the smoke";
    level.InitPools(0, level.GetPoolsCount());
    CGmObjPool* smokes = level.GetPoolForTemplateID(CMechAIComponent::COOLDOWN_EFFECT_TEMPLATE);
    ASSERT_NE(nullptr, smokes);
    // Each smoke of an earlier cool-down has run out, hidden, away from its place.
    for (unsigned i = 0; i < 3; ++i) {
        auto* fx = dynamic_cast<CEffectComponent*>(smokes->Slot(i)->GetComponent(CEffectComponent::TYPE));
        ASSERT_NE(nullptr, fx);
        for (CFpsParticleSystemSceneNode* system : fx->GetSystems()) {
            system->onAnimate(1);
            system->onAnimate(401);
            system->setVisible(false);
            system->setPosition(vector3df(5, 6, 7));
        }
    }

    m.mech->StartCoolDown();
    ASSERT_EQ(EMS_COOLDOWN, m.mech->GetState());
    ASSERT_EQ(2u, smokes->Used());
    std::vector<const scene::ISceneNode*> parents;
    for (unsigned i = 0; i < 3; ++i)
        if (smokes->Slot(i)->m_inUse)
            parents.push_back(smokes->Slot(i)->GetSceneNode()->getParent());
    std::sort(parents.begin(), parents.end());
    std::vector<const scene::ISceneNode*> firsts = {muzzles[0], muzzles[1]};
    std::sort(firsts.begin(), firsts.end());
    EXPECT_EQ(firsts, parents) << "under the first left and the first right muzzle";
    for (unsigned i = 0; i < 3; ++i) {
        if (!smokes->Slot(i)->m_inUse)
            continue;
        auto* fx = dynamic_cast<CEffectComponent*>(smokes->Slot(i)->GetComponent(CEffectComponent::TYPE));
        ASSERT_EQ(1u, fx->GetSystems().size());
        EXPECT_TRUE(fx->GetSystems()[0]->isVisible()) << "shown";
        EXPECT_TRUE(fx->IsAlive()) << "set off again";
        EXPECT_EQ(vector3df(0, 0, 0), fx->GetSystems()[0]->getPosition()) << "at the muzzle itself";
    }

    m.mech->StartIdle();
    EXPECT_EQ(0u, smokes->Used()) << "both smokes go back to the pool";
    // The next cool-down takes its smokes from the pool again: the ones given back are not
    // the mech's any more.
    m.mech->StartCoolDown();
    EXPECT_EQ(2u, smokes->Used()) << "a second cool-down takes two smokes again";
    m.mech->StartIdle();
    EXPECT_EQ(0u, smokes->Used());

    // Reset while it cools (the level starts over), the mech forgets its smokes: the pool has
    // them back and may give them to others, whose smokes the mech's next state change must
    // leave alone.
    m.mech->StartCoolDown();
    ASSERT_EQ(2u, smokes->Used());
    level.ResetPools();
    m.mech->ResetComponent();
    ASSERT_EQ(0u, smokes->Used());
    ASSERT_NE(nullptr, level.GetElementById(CMechAIComponent::COOLDOWN_EFFECT_TEMPLATE));
    ASSERT_NE(nullptr, level.GetElementById(CMechAIComponent::COOLDOWN_EFFECT_TEMPLATE));
    m.mech->StartIdle();
    EXPECT_EQ(2u, smokes->Used()) << "another user's smokes stay taken";
    level.ResetPools();
}

// The walking keys of the mech's clips ("walk", and the guns' keys fired while walking) shake
// the camera as an explosion of strength 1 where the mech stands (within 4 m: 800 ms, 0.7);
// the guns' keys fired standing do not.
// The fire keys, walking or not, fire the guns in a burst and the tubes in a salvo, and nothing
// in another state.
TEST(Mech, ItsFireKeysWalkingOrNotFireItsGunsAndTubes)
{
    const struct
    {
        E_MECH_STATES state;
        const char* key;
        bool fires;
    } cases[] = {
        {EMS_SHOOT, "fire_L", true},           {EMS_SHOOT, "fire_L_walk", true},
        {EMS_SHOOT_MISSILES, "fire_R", true},  {EMS_SHOOT_MISSILES, "fire_R_walk", true},
        {EMS_IDLE, "fire_R_walk", false},      {EMS_SHOOT, "walk", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        CMechAIComponent::ResetSharedTurnLimit();
        CLevel level;
        auto player = MakeActor(1, 0, 1000, 0, 1);
        level.SetPlayer(player.get());
        SMech m;
        CContainerMechMachineGunNode gun;
        gun.m_node = "gun_L";
        gun.m_left = true;
        m.record.m_machineGunNodes.push_back(gun);
        m.Init();
        if (c.state == EMS_SHOOT)
            m.mech->StartShoot(3);
        else if (c.state == EMS_SHOOT_MISSILES)
            m.mech->StartShootRockets(3);
        ASSERT_EQ(c.state, m.mech->GetState());
        ASSERT_EQ(-1, m.mech->GetLastMuzzleIndex());
        m.object.OnEvent(6, &c.key);
        EXPECT_EQ(c.fires ? 0 : -1, m.mech->GetLastMuzzleIndex());
        level.SetPlayer(nullptr);
    }
}

TEST(Mech, ItsWalkingKeysShakeTheCamera)
{
    CLevel level;
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{CLevel::PLAYER_TEMPLATE, "player", {}, {}}, {CGameCamera::TEMPLATE, "camera", {}, {}}});
    level.SetObjectManager(std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
    level.CreatePlayers(1);
    CGameCamera* camera = level.GetCamera();
    ASSERT_NE(nullptr, camera);
    const vector3df at = camera->GetSceneNode() != nullptr ? camera->GetSceneNode()->getPosition() : camera->GetPosition();
    const struct
    {
        const char* key;
        bool shakes;
    } cases[] = {{"walk", true}, {"fire_L_walk", true}, {"fire_R_walk", true}, {"fire_L", false}, {"fire_R", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        CMechAIComponent::ResetSharedTurnLimit();
        SMech m(30, at);
        m.Init();
        camera->m_nShakeTime = -1;
        camera->m_fShakeIntensity = 0.0f;
        m.object.OnEvent(6, &c.key);
        if (c.shakes) {
            EXPECT_EQ(800, camera->m_nShakeTime);
            EXPECT_NEAR(0.7f, camera->m_fShakeIntensity, 1e-5f);
        } else {
            EXPECT_EQ(-1, camera->m_nShakeTime);
        }
    }
}

// The drone: each steering term alone (history, follow, wall, hover, separation), the
// intercept aim, the fly-in at slow speeds, roaming into an attack, and the burst that waits
// for a projectile.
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
        d.record.m_followRate = 0.01f;       // the pull the dead zone holds back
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
    {
        // An odd ring sum keeps its half unit: 201 and 400 put the ring place at 300.5.
        SDrone d(vector3df(0, -300, 150));
        d.record.m_targetDistanceMin = 201;
        d.record.m_targetDistanceMax = 400;
        d.Init();
        auto target = MakeActor(1, 0, 0, 0, 1);
        d.drone->SetTarget(target.get());
        EXPECT_FLOAT_EQ(-300.5f, d.drone->GetFollowOffset().Y);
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
        // a = 0.75, b = -500, disc = 1e6: t = 500 / 0.75 = 666.67.
        {"approaching", vector3df(-0.5f, 0, 0), 1.0f, vector3df(666.667f, 0, 0)},
        // a = 0.75, b = 500, disc = 1e6: t = 1500 / 0.75 = 2000.
        {"receding", vector3df(0.5f, 0, 0), 1.0f, vector3df(2000.0f, 0, 0)},
        // a = -3, b = -2000, disc = 1e6: t = -1000 / -3 = 333.33; the target runs into the shot.
        {"faster than the shot, coming at the drone", vector3df(-2.0f, 0, 0), 1.0f, vector3df(333.333f, 0, 0)},
        // a = -3, b = 2000, disc = 1e6: t = 3000 / -3 < 0, no meeting but in the past.
        {"faster than the shot, receding: no meeting in the past", vector3df(2.0f, 0, 0), 1.0f,
         vector3df(1000, 0, 0)},
        // a = 0, b = 1000: the meeting time would divide by zero; the drone aims where it saw it.
        {"as fast as the shot, receding", vector3df(1.0f, 0, 0), 1.0f, vector3df(1000, 0, 0)},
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
        {215.0f, 0.0f},          // the probe reaches 200 + 10 below the drone: no ground
        {400.0f, 0.0f},          // out of the probe's reach
        {-5.0f, 25.0f},          // dipped into the ground: the probe starts 10 above the drone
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

// Roaming, a drone moves by the sum of its terms: here below its hover band and 60 units from a
// squad mate, it rises and moves off the mate in the same step. Given up, it keeps its hover but
// no longer keeps off its mates.
TEST(Drone, RoamingItMovesByItsTermsTogetherAndGivenUpKeepsOnlyItsHover)
{
    SCollisionWorld w;
    navfile::SCollisionRecord floor;  // z 0
    floor.AddQuad(vector3df(-2000, -2000, 0), vector3df(2000, -2000, 0), vector3df(2000, 2000, 0),
                  vector3df(-2000, 2000, 0), vector3df(0, 0, 1));
    w.Add(floor, 5);
    for (int state : {CDroneAIComponent::STATE_ROAM, CDroneAIComponent::STATE_GIVE_UP}) {
        SCOPED_TRACE(state);
        SDrone d(vector3df(0, 0, 50));
        d.record.m_hoverProbe = 10.0f;
        d.record.m_hoverRate = 0.001f;
        d.record.m_minClearance = 20.0f;
        d.record.m_separationDistance = 100;
        d.record.m_separationStrength = 0.0001f;
        d.Init();
        CAIGroup group(1, false, false);
        auto mate = MakeActor(61, 60, 0, 50);
        group.AddMember(&d.object);
        group.AddMember(mate.get());
        d.drone->SetGroup(&group);
        d.drone->SetState(state);
        d.drone->Update(50);
        // Hover: (100 - 50) x 50 x 0.001 up; separation: (100^2 - 60^2) x 50 x 0.0001 along -x.
        const float off = state == CDroneAIComponent::STATE_ROAM ? -32.0f : 0.0f;
        EXPECT_NEAR(off, d.object.GetPosition().X, 1e-3f);
        EXPECT_NEAR(52.5f, d.object.GetPosition().Z, 1e-3f);
        if (state == CDroneAIComponent::STATE_ROAM) {
            EXPECT_NEAR(-32.0f / 50.0f, d.drone->GetVelocity().X, 1e-5f);
            EXPECT_NEAR(2.5f / 50.0f, d.drone->GetVelocity().Z, 1e-5f);
        }
    }
}

// A frame of no time (or a negative one) moves nothing, not even the lift out of the minimum
// clearance; a new target is aimed at where it stands until it is seen to move; a reset drone
// draws a new wandering direction at its next update.
TEST(Drone, NoTimeMovesNothingANewTargetIsAimedAtWhereItStandsAndAResetRedrawsTheWander)
{
    SCollisionWorld w;
    navfile::SCollisionRecord floor;  // z 0
    floor.AddQuad(vector3df(-2000, -2000, 0), vector3df(2000, -2000, 0), vector3df(2000, 2000, 0),
                  vector3df(-2000, 2000, 0), vector3df(0, 0, 1));
    w.Add(floor, 5);
    SDrone d(vector3df(0, 0, 10));
    d.record.m_hoverProbe = 10.0f;
    d.record.m_minClearance = 20.0f;
    d.record.m_wanderSpeed = 0.1f;
    d.record.m_wanderTimeMin = d.record.m_wanderTimeMax = 1000;
    d.Init();
    for (int dt : {0, -50}) {
        d.drone->Update(dt);
        EXPECT_EQ(vector3df(0, 0, 10), d.object.GetPosition()) << dt;
    }

    auto target = MakeActor(1, 100, 0, 0, 1);
    d.drone->SetTarget(target.get());
    EXPECT_EQ(vector3df(100, 0, 0), d.drone->InterceptAim(1.0f));

    platform::SRand(11);
    d.drone->SetTarget(nullptr);
    d.object.SetPosition(vector3df(0, 0, 150));
    d.drone->ResetAvoidanceReference();
    d.drone->Update(50);
    const vector3df first = d.drone->GetVelocity();
    d.drone->ResetComponent();
    d.drone->Update(50);
    EXPECT_NE(first, d.drone->GetVelocity()) << "a new direction after the reset";
}

// Attacking, a drone moves by its pull to its place on the ring and keeps off its squad mates in
// the same step, and its velocity is the step it took over the frame's time; beyond its outer
// ring it holds its fire.
TEST(Drone, AttackingItIsPulledToItsRingPlaceKeepsOffItsMatesAndMeasuresItsVelocity)
{
    vector3df moved[2];
    for (int withMate = 0; withMate < 2; ++withMate) {
        SCOPED_TRACE(withMate);
        SDrone d(vector3df(0, -600, 150));
        d.record.m_followDistance = 0.0f;
        d.record.m_followRate = 0.001f;
        d.record.m_separationDistance = 100;
        d.record.m_separationStrength = 0.0001f;
        d.Init();
        CAIGroup group(1, false, false);
        auto mate = MakeActor(61, 60, -600, 150);
        group.AddMember(&d.object);
        group.AddMember(mate.get());
        if (withMate == 1)
            d.drone->SetGroup(&group);
        auto target = MakeActor(1, 0, 0, 0, 1);
        d.drone->SetTarget(target.get());
        d.drone->SetState(CDroneAIComponent::STATE_ATTACK);
        const vector3df before = d.object.GetPosition();
        d.drone->Update(50);
        moved[withMate] = d.object.GetPosition() - before;
        EXPECT_GT(moved[withMate].Y, 0.0f) << "pulled towards its ring place";
        EXPECT_NEAR(moved[withMate].X / 50.0f, d.drone->GetVelocity().X, 1e-5f);
        EXPECT_NEAR(moved[withMate].Y / 50.0f, d.drone->GetVelocity().Y, 1e-5f);
        // 600 units from its target, beyond its outer ring of 400: it does not fire.
        EXPECT_EQ(0, d.drone->GetFireTimer());
        EXPECT_EQ(0, d.drone->GetShotsLeft());
    }
    // The mate 60 units along +x pushes it (100^2 - 60^2) x 50 x 0.0001 along -x.
    EXPECT_NEAR(-32.0f, moved[1].X - moved[0].X, 1e-3f);
}

// An attacking drone whose place on the ring around its target lies behind a wall is pulled
// towards the wall; its wall term pushes it back as it comes near, so it stops short of the wall
// instead of flying into it and through it.
TEST(Drone, AttackingItSteersOffAWallBetweenItAndItsPlaceOnTheRing)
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
    d.record.m_followDistance = 1.0f;
    d.record.m_followRate = 0.0005f;
    d.record.m_avoidLookAhead = 10.0f;
    d.record.m_avoidStrength = 0.2f;
    d.record.m_detectDistance = 0;
    d.Init();
    // The target stands 100 units in front of the drone, away from the wall: the drone's place on
    // the ring lies 300 units on the drone's side of it, at x 600, behind the wall.
    auto target = MakeActor(1, 300, 0, 0, 1);
    d.drone->SetTarget(target.get());
    d.drone->SetState(CDroneAIComponent::STATE_ATTACK);
    ASSERT_NEAR(600.0f, target->GetPosition().X + d.drone->GetFollowOffset().X, 1e-3f);
    float farthest = d.object.GetPosition().X;
    for (int i = 0; i < 400; ++i) {
        d.drone->Update(50);
        farthest = std::max(farthest, d.object.GetPosition().X);
    }
    EXPECT_GT(farthest, 450.0f);  // it did go towards its place
    EXPECT_LT(farthest, 500.0f);  // and never reached the wall
    EXPECT_EQ(CDroneAIComponent::STATE_ATTACK, d.drone->GetState());
}

// Roaming or given up, a drone steers off a wall its own motion since the last frame leads it
// into, as it does attacking; a drone put back elsewhere by a restart of the level measures that
// motion from where it now stands, so the jump of the restart itself pushes it nowhere.
TEST(Drone, RoamingGivenUpOrRestartedItSteersOnlyOffTheWallItsOwnMotionLeadsItInto)
{
    // A floor at z 0 and a wall at x 500 facing -x.
    SCollisionWorld w;
    navfile::SCollisionRecord world;
    world.AddQuad(vector3df(-2000, -2000, 0), vector3df(2000, -2000, 0), vector3df(2000, 2000, 0),
                  vector3df(-2000, 2000, 0), vector3df(0, 0, 1));
    world.AddQuad(vector3df(500, 2000, -100), vector3df(500, -2000, -100), vector3df(500, -2000, 1000),
                  vector3df(500, 2000, 1000), vector3df(-1, 0, 0));
    w.Add(world, 5);
    struct SCase
    {
        int state;
        bool restarted;  // set up anew at 450 after the level's restart, not flown there
        vector3df from;  // where it flew to (450, 0, 150) from
        float x;         // where the frame leaves it
    };
    // Flown 50 units towards the wall: the probe of 100 meets it at half its length, a push of
    // 1 x 50 x (1 - 0.5) x 0.01 away from it. No wandering, hovering inside its band. Sinking
    // towards the floor is no reason for a push: the probe looks ahead only level.
    const SCase cases[] = {
        {CDroneAIComponent::STATE_ROAM, false, vector3df(400, 0, 150), 449.75f},
        {CDroneAIComponent::STATE_GIVE_UP, false, vector3df(400, 0, 150), 449.75f},
        {CDroneAIComponent::STATE_ROAM, true, vector3df(0, 0, 150), 450.0f},
        {CDroneAIComponent::STATE_ROAM, false, vector3df(450, 0, 250), 450.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << (c.restarted ? " restarted" : "") << " from "
                                        << c.from.X << " " << c.from.Z);
        SDrone d(c.from);
        d.record.m_avoidLookAhead = 2.0f;
        d.record.m_avoidStrength = 0.01f;
        d.record.m_hoverProbe = 10.0f;
        d.record.m_hoverRate = 0.001f;
        d.record.m_minClearance = 20.0f;
        d.record.m_detectDistance = 0;
        d.Init();
        d.drone->SetState(c.state);
        d.object.SetPosition(vector3df(450, 0, 150));
        if (c.restarted)
            d.object.ReInit(nullptr);
        d.drone->Update(50);
        EXPECT_NEAR(c.x, d.object.GetPosition().X, 1e-4f);
        EXPECT_NEAR(150.0f, d.object.GetPosition().Z, 1e-4f);
    }
}

// Told to give up, a drone drifts off along its last motion, its velocity damped each frame by
// the record's rate, on top of its random drift (here the one it roamed with, no walls and no
// ground near). "giveUp" and GiveUp both do it.
TEST(Drone, GivenUpItDriftsOffAlongItsLastMotionSlowingDown)
{
    for (bool named : {true, false}) {
        CLevel level;  // no player to attack, nothing to hit
        SDrone d(vector3df(0, 0, 150));
        d.record.m_wanderSpeed = 0.1f;     // units per ms
        d.record.m_wanderTimeMin = 100000;  // one direction all along
        d.record.m_wanderTimeMax = 100001;
        d.record.m_giveUpDamping = 0.01f;   // half the velocity goes in a 50 ms frame
        d.Init();
        d.drone->Update(50);
        ASSERT_EQ(CDroneAIComponent::STATE_ROAM, d.drone->GetState());
        const vector3df v0 = d.drone->GetVelocity();  // the random drift alone
        ASSERT_NEAR(0.1f, v0.getLength(), 1e-5f);
        if (named) {
            IC_Event_Script_Event e;
            e.name = "giveUp";
            d.object.OnEvent(16, &e);
        } else {
            d.drone->GiveUp();
        }
        ASSERT_EQ(CDroneAIComponent::STATE_GIVE_UP, d.drone->GetState());
        const float share[] = {0.5f, 0.25f};
        for (float k : share) {
            const vector3df before = d.object.GetPosition();
            d.drone->Update(50);
            const vector3df v = d.drone->GetVelocity();
            EXPECT_NEAR(k * v0.X, v.X, 1e-5f);
            EXPECT_NEAR(k * v0.Y, v.Y, 1e-5f);
            EXPECT_NEAR(k * v0.Z, v.Z, 1e-5f);
            const vector3df moved = d.object.GetPosition() - before;
            const vector3df expected = v0 * 50.0f + v * 50.0f;
            EXPECT_NEAR(expected.X, moved.X, 1e-3f);
            EXPECT_NEAR(expected.Y, moved.Y, 1e-3f);
            EXPECT_NEAR(expected.Z, moved.Z, 1e-3f);
        }
    }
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

    // A second fly-in counts its way from its own start: back to the waypoint, 0.5 units away.
    wp->m_position[0] = 200.5f;
    d.object.OnEvent(CGameObject::EVENT_SCRIPT, &flySpawn);
    ASSERT_EQ(CDroneAIComponent::STATE_FLY_IN, d.drone->GetState());
    EXPECT_EQ(100, d.drone->GetFlyInDistance());
    EXPECT_FLOAT_EQ(0.0f, d.drone->GetFlyInTravelled());
    // Called without a speed, the fly-in goes on at the speed the drone already has.
    IC_Event_Script_Event noSpeed;
    noSpeed.name = "fly_spawn";
    noSpeed.values = {flySpawn.values[0]};
    d.object.OnEvent(CGameObject::EVENT_SCRIPT, &noSpeed);
    ASSERT_EQ(CDroneAIComponent::STATE_FLY_IN, d.drone->GetState());
    d.drone->Update(50);
    EXPECT_FLOAT_EQ(0.5f, d.drone->GetFlyInTravelled());
    d.drone->SetState(CDroneAIComponent::STATE_ROAM);

    // An unknown waypoint leaves the state and says so; "giveUp" drifts off.
    flySpawn.values[0].number = 9999;
    std::string said;
    {
        vantry::test::CCapturingLogger logged;
        d.object.OnEvent(CGameObject::EVENT_SCRIPT, &flySpawn);
        said = logged.text();
    }
    EXPECT_NE(std::string::npos, said.find("Drone fly_spawn but no  waypoint found 9999 ")) << said;
    EXPECT_EQ(CDroneAIComponent::STATE_ROAM, d.drone->GetState());
    IC_Event_Script_Event giveUp;
    giveUp.name = "giveUp";
    d.object.OnEvent(CGameObject::EVENT_SCRIPT, &giveUp);
    EXPECT_EQ(CDroneAIComponent::STATE_GIVE_UP, d.drone->GetState());
    d.object.OnEvent(CGameObject::EVENT_DIED, nullptr);
    EXPECT_EQ(CDroneAIComponent::STATE_DEAD, d.drone->GetState());
}

// A drone shot down hears of it only through its health component's death notice (the object
// does not pass that event on): killed by a blow while attacking, it stops where it is and fires
// no more.
TEST(Drone, ShotDownThroughItsHealthItStopsFlyingAndFiring)
{
    CLevel level;
    auto player = MakeActor(1, 1000, 0, 0, 1);
    level.SetPlayer(player.get());
    SDrone d(vector3df(0, 0, 150));
    auto* health = new CHealthComponent(&d.object);
    health->SetMaxHealth(10.0f);
    health->ResetComponent();
    d.object.AddComponent(health);
    d.Init();
    player->SetPosition(d.object.GetPosition() + vector3df(300, 0, 0));
    d.drone->Update(50);
    ASSERT_EQ(CDroneAIComponent::STATE_ATTACK, d.drone->GetState());
    CDamage shot;
    shot.m_amount = 50.0f;
    shot.m_type = DAMAGE_SHOT;
    d.object.ReceiveDamage(shot, false);
    ASSERT_TRUE(d.object.IsDead());
    EXPECT_EQ(CDroneAIComponent::STATE_DEAD, d.drone->GetState());
    const vector3df at = d.object.GetPosition();
    const int shots = d.drone->GetShotsLeft();
    for (int i = 0; i < 10; ++i)
        d.drone->Update(50);
    EXPECT_EQ(CDroneAIComponent::STATE_DEAD, d.drone->GetState());
    EXPECT_EQ(at, d.object.GetPosition());
    EXPECT_EQ(shots, d.drone->GetShotsLeft());
}

// A drone taken again from its pool (a soldier's drone attack resets the object before launching
// it) starts over: roaming, with no target and no shot due, whatever state it was left in.
TEST(Drone, ResetAsAPooledObjectItRoamsAgainWithNoTarget)
{
    CLevel level;
    auto player = MakeActor(1, 1000, 0, 0, 1);
    level.SetPlayer(player.get());
    for (int left : {CDroneAIComponent::STATE_ATTACK, CDroneAIComponent::STATE_GIVE_UP, CDroneAIComponent::STATE_DEAD}) {
        SCOPED_TRACE(left);
        SDrone d(vector3df(0, 0, 150));
        d.record.m_followDistance = 1.0e9f;
        d.Init();
        player->SetPosition(d.object.GetPosition() + vector3df(300, 0, 0));
        d.drone->Update(50);
        ASSERT_EQ(CDroneAIComponent::STATE_ATTACK, d.drone->GetState());
        d.drone->Update(50);
        ASSERT_NE(nullptr, d.drone->GetTarget());
        ASSERT_GT(d.drone->GetFireTimer(), 0);
        d.drone->SetState(left);
        d.object.ResetObject();
        EXPECT_EQ(CDroneAIComponent::STATE_ROAM, d.drone->GetState());
        EXPECT_EQ(nullptr, d.drone->GetTarget());
        EXPECT_EQ(0, d.drone->GetFireTimer());
    }
}

// A drone's squad is the one its group component joined: two drones of squad 5 keep apart,
// each pushed off the other by its separation term.
TEST(Drone, DronesOfOneSquadFromTheirGroupComponentsKeepApart)
{
    CLevel level;
    ASSERT_NE(nullptr, level.GetAIController());
    CComponentEnemyGroup squad;
    squad.m_groupId = 5;
    SDrone a(vector3df(0, 0, 150));
    SDrone b(vector3df(60, 0, 150));
    for (SDrone* d : {&a, &b}) {
        auto* g = new CGroupComponent(&d->object);
        d->object.AddComponent(g);
        g->SetTemplate(&squad);
        g->Load(nullptr);
        g->Init();
        ASSERT_NE(nullptr, g->GetGroup());
        d->record.m_separationDistance = 100;
        d->record.m_separationStrength = 0.0001f;
        d->Init();
    }
    // (100^2 - 60^2) along -x, x dt x rate, as for a squad handed over directly.
    const vector3df away = a.drone->GroupSeparation(vector3df(0, 0, 150), 50);
    EXPECT_NEAR(-6400.0f * 50.0f * 0.0001f, away.X, 1e-3f);
    EXPECT_NEAR(0.0f, away.Y, 1e-6f);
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
    // projectile: nothing is fired and the timer is not reset. Attacking, it faces the player.
    d.drone->Update(50);
    vector3df toPlayer = player->GetPosition() - d.object.GetPosition();
    toPlayer.normalize();
    EXPECT_NEAR(1.0f, d.object.m_axisY.dotProduct(toPlayer), 1e-4f);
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

namespace {

class DroneSound : public soundtest::SoundManagerTest
{
};

} // namespace

// A drone in reach of the player fires its burst one projectile at a time, each shot with the
// next of its fire sounds: the first shot with the first sound, and after the last sound the
// first again. Its record gives the burst and the pause one length each (the upper end of each
// range equal to the lower): the burst has that many shots and the pause lasts that long.
TEST_F(DroneSound, EachShotPlaysTheNextFireSoundStartingWithTheFirst)
{
    Start({soundtest::Effect("sfx_drone_a.wav", 1000), soundtest::Effect("sfx_drone_b.wav", 2000)});
    GlobalEventManager bus;
    CLevel level;
    constexpr int kShot = 900;
    auto shotRecord = std::make_shared<CComponentProjectile>();
    shotRecord->m_speed = 1000;
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{kShot, "shot", {}, {{0, true, nullptr}, {30, true, shotRecord}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{kShot, -1, 4, 0}};
    level.Create(&pools, &manager);
    auto player = MakeActor(1, 1000, 0, 0, 1);
    level.SetPlayer(player.get());

    SDrone d(vector3df(0, 0, 150));
    d.record.m_followDistance = 1.0e9f;
    d.record.m_burstMin = 3;
    d.record.m_burstMax = 3;
    d.record.m_burstPauseMin = 5000;
    d.record.m_burstPauseMax = 5000;
    d.record.m_fireSounds.resize(2);
    d.record.m_fireSounds[0].m_name = "sfx_drone_a.wav";
    d.record.m_fireSounds[1].m_name = "sfx_drone_b.wav";
    ASSERT_EQ(0, level.GetRequestCount(0));
    d.Init();
    EXPECT_EQ(1, level.GetRequestCount(0)) << "loaded, the drone asks the level for its shots";
    level.InitPools(0, level.GetPoolsCount());
    player->SetPosition(d.object.GetPosition() + vector3df(300, 0, 0));
    d.drone->Update(50);
    ASSERT_EQ(CDroneAIComponent::STATE_ATTACK, d.drone->GetState());
    EXPECT_EQ(-1, d.drone->GetFireSoundIndex());

    std::vector<int> soundOfShot;
    std::vector<int> frameOfShot;
    for (int f = 0; f < 40 && d.drone->GetShotsFired() < 3; ++f) {
        const int before = d.drone->GetShotsFired();
        d.drone->Update(50);
        if (d.drone->GetShotsFired() > before) {
            soundOfShot.push_back(d.drone->GetFireSoundIndex());
            frameOfShot.push_back(f);
        }
    }
    EXPECT_EQ((std::vector<int>{0, 1, 0}), soundOfShot);
    // The first frame draws the burst; then a shot each time the record's interval of 100 ms
    // has run out: every second 50-ms frame, the frame where it reaches zero included.
    EXPECT_EQ((std::vector<int>{2, 4, 6}), frameOfShot);
    for (const char* name : {"sfx_drone_a.wav", "sfx_drone_b.wav"})
        EXPECT_TRUE(AuvoSoundManager::Singleton->IsPlaying(AuvoSoundManager::Singleton->GetSoundIdFromName(name))) << name;
    // Each shot's sound is heard up to 5000 units away.
    {
        auvo::EmitterHandle all[16];
        const int n = engine->GetAllEmitters(all, 16);
        ASSERT_GT(n, 0);
        for (int i = 0; i < n; ++i) {
            auvo::Auvo3DEmitterParameters placing;
            engine->Get3DEmitterParameters(all[i], placing);
            EXPECT_EQ(5000.0f, placing.maximumDistance) << i;
        }
    }
    // Set up anew, the drone starts its sounds again from the first.
    d.drone->ReInit();
    EXPECT_EQ(-1, d.drone->GetFireSoundIndex());
    // The burst is over: the pause between bursts holds the next one back.
    EXPECT_EQ(0, d.drone->GetShotsLeft());
    EXPECT_EQ(5000, d.drone->GetFireTimer());
    // The drone fights on the enemies' team, and each shot is its own, aimed at the player
    // (standing still: the intercept is where it stands).
    EXPECT_EQ(2, d.object.m_team);
    int launched = 0;
    for (unsigned i = 0; i < 4; ++i) {
        CGameObject* slot = level.GetPoolForTemplateID(kShot)->Slot(i);
        auto* p = slot != nullptr ? dynamic_cast<CProjectileComponent*>(slot->GetComponent(CProjectileComponent::TYPE)) : nullptr;
        if (p == nullptr || p->GetAttacker() == nullptr)
            continue;
        ++launched;
        EXPECT_EQ(&d.object, p->GetAttacker());
        EXPECT_EQ(2, p->GetDamageType());
        vector3df toPlayer = player->GetPosition() - p->GetPreviousPosition();
        toPlayer.normalize();
        EXPECT_GT(p->GetDirection().dotProduct(toPlayer), 0.99f);
    }
    EXPECT_EQ(3, launched);
    level.DestroyPools();
}

// A wander interval of one length (both ends equal) keeps each random direction that long
// instead of drawing a new one every frame.
TEST(Drone, AWanderIntervalOfOneLengthKeepsItsDirectionThatLong)
{
    CLevel level;
    SDrone d(vector3df(0, 0, 150));
    d.record.m_wanderSpeed = 0.1f;
    d.record.m_wanderTimeMin = 1000;
    d.record.m_wanderTimeMax = 1000;
    d.Init();
    const vector3df first = d.drone->RandomMove(50);
    ASSERT_GT(first.getLengthSQ(), 0.0f);
    for (int i = 0; i < 18; ++i)  // 950 ms more: still within the interval
        EXPECT_EQ(first, d.drone->RandomMove(50)) << i;
    EXPECT_EQ(first, d.drone->RandomMove(50)) << "50 ms of the interval left";
    EXPECT_NE(first, d.drone->RandomMove(50)) << "a new direction as the interval runs out";
}

// The wander draws a whole direction, up and down as well as across, at its speed, and holds
// it for an interval drawn from the record's range.
TEST(Drone, ItsWanderDrawsAWholeDirectionForAnIntervalFromItsRange)
{
    CLevel level;
    SDrone d(vector3df(0, 0, 150));
    d.record.m_wanderSpeed = 0.1f;
    d.record.m_wanderTimeMin = 200;
    d.record.m_wanderTimeMax = 2000;
    d.Init();
    vector3df held = d.drone->RandomMove(1);
    int heldFor = 1;
    std::set<int> intervals;
    bool rose = false, fell = false;
    for (int ms = 0; ms < 60000 && intervals.size() < 30; ++ms) {
        const vector3df step = d.drone->RandomMove(1);
        if (step == held) {
            ++heldFor;
            continue;
        }
        EXPECT_GE(heldFor, 200);
        EXPECT_LE(heldFor, 2000);
        intervals.insert(heldFor);
        EXPECT_NEAR(0.1f, step.getLength(), 1e-4f);
        rose = rose || step.Z > 0.0f;
        fell = fell || step.Z < 0.0f;
        held = step;
        heldFor = 1;
    }
    EXPECT_TRUE(rose && fell) << "the wander goes up and down too";
    EXPECT_GT(intervals.size(), 5u) << "each interval is drawn from the range";
}

// The trail is a ring of the target's last N positions: the mean the drone steers by is their
// mean, and the smoothed point leads it by half the change over the ring.
TEST(Drone, ItsTrailIsARingOfTheTargetsLastPositions)
{
    CLevel level;
    auto at = [](int frame) { return 10.0f * float(std::max(frame, 0)); };  // the target's x
    for (int n : {1, 2, 4}) {
        SCOPED_TRACE(n);
        SDrone d(vector3df(0, -300, 150));
        d.record.m_trailSamples = n;
        d.Init();
        auto target = MakeActor(1, 0, 0, 0, 1);
        d.drone->SetTarget(target.get());
        for (int k = 1; k <= 9; ++k) {
            target->SetPosition(vector3df(at(k), 0, 0));
            d.drone->FollowTarget(d.object.GetPosition(), 50);
            float sum = 0.0f;
            for (int j = k - n + 1; j <= k; ++j)
                sum += at(j);
            const float mean = sum / float(n);
            EXPECT_NEAR(mean, d.drone->GetMeanTarget().X, 1e-3f) << k;
            EXPECT_NEAR(mean + 0.5f * (at(k) - at(k - n)), d.drone->GetSmoothedTarget().X, 1e-3f) << k;
        }
    }
}

// Attacking, a drone still keeps its hover band and still wanders, as when it roams.
TEST(Drone, AttackingItKeepsItsHoverBandAndWanders)
{
    SCollisionWorld w;
    navfile::SCollisionRecord floor;  // z 0
    floor.AddQuad(vector3df(-2000, -2000, 0), vector3df(2000, -2000, 0), vector3df(2000, 2000, 0),
                  vector3df(-2000, 2000, 0), vector3df(0, 0, 1));
    w.Add(floor, 5);
    vector3df moved[2];
    for (int wander = 0; wander < 2; ++wander) {
        SCOPED_TRACE(wander);
        SDrone d(vector3df(0, -600, 50));
        d.record.m_hoverProbe = 10.0f;
        d.record.m_hoverRate = 0.001f;
        d.record.m_minClearance = 20.0f;
        d.record.m_followRate = 0.0f;  // no pull to its ring place: only the hover and the wander
        d.record.m_wanderSpeed = wander == 1 ? 0.1f : 0.0f;
        d.record.m_wanderTimeMin = d.record.m_wanderTimeMax = 1000;
        d.Init();
        auto target = MakeActor(1, 0, 0, 0, 1);
        d.drone->SetTarget(target.get());
        d.drone->SetState(CDroneAIComponent::STATE_ATTACK);
        const vector3df before = d.object.GetPosition();
        d.drone->Update(50);
        moved[wander] = d.object.GetPosition() - before;
    }
    // Hover: (100 - 50) x 50 x 0.001 up, and nothing else without a wander.
    EXPECT_NEAR(0.0f, moved[0].X, 1e-4f);
    EXPECT_NEAR(0.0f, moved[0].Y, 1e-4f);
    EXPECT_NEAR(2.5f, moved[0].Z, 1e-3f);
    EXPECT_NEAR(5.0f, (moved[1] - moved[0]).getLength(), 1e-3f) << "a wander of 0.1 a ms for 50 ms";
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

// A drone leads a moving player: its shot flies at the point where shot and player meet, ahead
// of where the player was last seen.
TEST(Drone, ItsShotLeadsAPlayerOnTheMove)
{
    GlobalEventManager bus;
    CLevel level;
    constexpr int kShot = 900;
    auto shotRecord = std::make_shared<CComponentProjectile>();
    shotRecord->m_speed = 1000;
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{kShot, "shot", {}, {{0, true, nullptr}, {30, true, shotRecord}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{kShot, -1, 4, 0}};
    level.Create(&pools, &manager);
    auto player = MakeActor(1, 1000, 0, 0, 1);
    level.SetPlayer(player.get());
    SDrone d(vector3df(0, 0, 150));
    d.record.m_followDistance = 1.0e9f;
    d.Init();
    level.InitPools(0, level.GetPoolsCount());
    player->SetPosition(d.object.GetPosition() + vector3df(300, 0, -150));
    for (int f = 0; f < 40 && d.drone->GetShotsFired() < 1; ++f) {
        player->SetPosition(player->GetPosition() + vector3df(0, 20, 0));  // 400 units a second along +y
        d.drone->Update(50);
    }
    ASSERT_EQ(1, d.drone->GetShotsFired());
    CProjectileComponent* shot = nullptr;
    for (unsigned i = 0; i < 4 && shot == nullptr; ++i) {
        CGameObject* slot = level.GetPoolForTemplateID(kShot)->Slot(i);
        auto* p = slot != nullptr ? dynamic_cast<CProjectileComponent*>(slot->GetComponent(CProjectileComponent::TYPE)) : nullptr;
        if (p != nullptr && p->GetAttacker() != nullptr)
            shot = p;
    }
    ASSERT_NE(nullptr, shot);
    vector3df seen = player->GetPosition() - shot->GetPreviousPosition();
    seen.normalize();
    const vector3df dir = shot->GetDirection();
    EXPECT_LT(dir.dotProduct(seen), 0.99f) << "aimed where the player was, not where it will be";
    EXPECT_GT(dir.Y, seen.Y) << "the lead is along the player's run";
    level.DestroyPools();
}

// A drone's shot flies 10000 units at most: a fast shot past that is stopped at that distance
// from where it left the drone.
TEST(Drone, ItsShotFliesTenThousandUnitsAtMost)
{
    GlobalEventManager bus;
    CLevel level;
    constexpr int kShot = 900;
    auto shotRecord = std::make_shared<CComponentProjectile>();
    shotRecord->m_speed = 5000;
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{kShot, "shot", {}, {{0, true, nullptr}, {30, true, shotRecord}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{kShot, -1, 4, 0}};
    level.Create(&pools, &manager);
    auto player = MakeActor(1, 1000, 0, 0, 1);
    level.SetPlayer(player.get());
    SDrone d(vector3df(0, 0, 150));
    d.record.m_followDistance = 1.0e9f;
    d.Init();
    level.InitPools(0, level.GetPoolsCount());
    player->SetPosition(d.object.GetPosition() + vector3df(300, 0, 0));
    vector3df from;
    for (int f = 0; f < 40 && d.drone->GetShotsFired() < 1; ++f) {
        d.drone->Update(50);
        from = d.object.GetPosition();
    }
    ASSERT_EQ(1, d.drone->GetShotsFired());
    CProjectileComponent* shot = nullptr;
    for (unsigned i = 0; i < 4 && shot == nullptr; ++i) {
        CGameObject* slot = level.GetPoolForTemplateID(kShot)->Slot(i);
        auto* p = slot != nullptr ? dynamic_cast<CProjectileComponent*>(slot->GetComponent(CProjectileComponent::TYPE)) : nullptr;
        if (p != nullptr && p->GetAttacker() != nullptr)
            shot = p;
    }
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(from, shot->GetPosition());
    shot->Update(50);    // the launch frame
    shot->Update(3000);  // 15000 units of flight
    EXPECT_NEAR(10000.0f, shot->GetPosition().getDistanceFrom(from), 1.0f);
    level.DestroyPools();
}

// A shot pool whose objects have no projectile part gives the drone nothing to launch: each
// object it takes is handed straight back, so the pool is never drained by a burst that fires
// nothing.
TEST(Drone, APoolObjectWithoutAProjectileIsHandedBack)
{
    GlobalEventManager bus;
    CLevel level;
    constexpr int kShot = 900;
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({{kShot, "shot", {}, {{0, true, nullptr}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{kShot, -1, 4, 0}};
    level.Create(&pools, &manager);
    auto player = MakeActor(1, 1000, 0, 0, 1);
    level.SetPlayer(player.get());
    SDrone d(vector3df(0, 0, 150));
    d.record.m_followDistance = 1.0e9f;
    d.Init();
    level.InitPools(0, level.GetPoolsCount());
    CGmObjPool* pool = level.GetPoolForTemplateID(kShot);
    ASSERT_NE(nullptr, pool);
    ASSERT_EQ(4u, pool->Capacity());
    player->SetPosition(d.object.GetPosition() + vector3df(300, 0, 0));
    d.drone->Update(50);
    ASSERT_EQ(CDroneAIComponent::STATE_ATTACK, d.drone->GetState());
    d.drone->Update(50);  // the burst is drawn
    ASSERT_GT(d.drone->GetShotsLeft(), 0);
    for (int i = 0; i < 8; ++i)
        d.drone->Update(50);
    EXPECT_EQ(0, d.drone->GetShotsFired());
    EXPECT_EQ(0u, pool->Used()) << "pool objects left taken";
    level.DestroyPools();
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
    // A seat the player uses that itself rides the gun: the gun, what the seat rides, is set
    // aside as well.
    CGameObject seat(111);
    seat.m_usedObject = gun;
    struct SCase { bool mans; bool burst; CGameObject* uses; };
    const SCase cases[] = {{false, false, nullptr}, {true, true, gun}, {true, true, &seat}};
    for (const SCase& c : cases) {
        player->m_usedObject = c.uses;
        SDrone d(vector3df(300, 0, 150));
        d.record.m_followDistance = 1.0e9f;
        d.Init();
        d.drone->Update(50);
        ASSERT_EQ(CDroneAIComponent::STATE_ATTACK, d.drone->GetState()) << c.mans;
        d.drone->Update(50);  // the first due frame tests the line of fire
        EXPECT_EQ(c.burst, d.drone->GetShotsLeft() > 0) << c.mans;
        EXPECT_TRUE(gunBody->IsEnabled()) << "the gun's collision is given back";
    }
    // A gun whose collision was already off keeps it off after the drone's test.
    gunBody->Enable(false);
    player->m_usedObject = gun;
    {
        SDrone d(vector3df(300, 0, 150));
        d.record.m_followDistance = 1.0e9f;
        d.Init();
        d.drone->Update(50);
        ASSERT_EQ(CDroneAIComponent::STATE_ATTACK, d.drone->GetState());
        d.drone->Update(50);
        EXPECT_GT(d.drone->GetShotsLeft(), 0);
        EXPECT_FALSE(gunBody->IsEnabled()) << "the drone switched the gun's collision on";
    }
    gunBody->Enable(true);
    player->m_usedObject = nullptr;
}

// A drone joins the AI controller's enemies when it is activated, enabled and alive, and leaves
// them when it is deactivated; a disabled or a dead drone activated does not join.
TEST(Drone, ActivationJoinsTheEnemiesAndDeactivationLeavesThem)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    ASSERT_NE(nullptr, ai);
    struct SCase
    {
        const char* what;
        bool enabled;
        bool dead;
        bool joins;
    };
    const SCase cases[] = {
        {"enabled and alive", true, false, true},
        {"disabled", false, false, false},
        {"dead", true, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SDrone d(vector3df(0, 0, 150));
        d.Init();
        d.object.Enable(c.enabled);
        d.object.SetDead(c.dead);
        d.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
        EXPECT_EQ(c.joins, ai->IsEnemyRegistered(&d.object));
        d.object.OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);
        EXPECT_FALSE(ai->IsEnemyRegistered(&d.object));
    }
}

// The laser turret: headings (+y 0, +x 270, -x 90), the short way round through 0, the range
// edge, who it targets, and bolts at waypoints without a target.
namespace {

CContainerState TurretState(const char* name, int type)
{
    CContainerState s;
    s.m_name = name;
    s.m_type = type;
    s.m_loop = true;
    return s;
}

// A turret at the origin with an idle (2), attack (9) and death (31) state, range 1000 and a
// turn of 300 degrees a second; its head is a bare node.
struct STurret
{
    explicit STurret(bool friendly = false)
    {
        statesRecord.m_states = {TurretState("Idle", 2), TurretState("Attack", 9), TurretState("Death", 31)};
        states = new CStatesSetComponent(&object);
        states->SetTemplate(&statesRecord);
        object.AddComponent(states);
        states->Load(nullptr);
        record.m_shotRange = 1000;
        record.m_rotationSpeed = 300.0f;
        record.m_friendly = friendly;
        record.m_shotsPerPoint = 2;
        turret = new CLaserTurretAIComponent(&object);
        turret->SetTemplate(&record);
        object.AddComponent(turret);
        turret->Load(nullptr);
        states->Init();
        turret->Init();
        turret->SetNodes(head.get(), nullptr);
    }
    ~STurret() { turret->SetNodes(nullptr, nullptr); }
    CComponentStateSet statesRecord;
    CComponentLaserTurretAI record;
    CGameObject object{90};
    CStatesSetComponent* states = nullptr;
    CLaserTurretAIComponent* turret = nullptr;
    vantry::intrusive_ptr<vantry::scene::CEmptySceneNode> head{new vantry::scene::CEmptySceneNode(1), false};
};

} // namespace

TEST(LaserTurret, HeadingsAndTheShortWayRound)
{
    const struct
    {
        vector3df to;
        float heading;
    } headings[] = {{{0, 100, 0}, 0.0f}, {{100, 0, 0}, 270.0f}, {{-100, 0, 0}, 90.0f}, {{0, -100, 0}, 180.0f}};
    for (const auto& h : headings)
        EXPECT_NEAR(h.heading, CLaserTurretAIComponent::TargetHeading(vector3df(0, 0, 0), h.to), 1e-4f) << h.to.X;
    const struct
    {
        float from, to, step, expected;
    } turns[] = {
        {350.0f, 10.0f, 30.0f, 10.0f},  // through 0, one frame
        {350.0f, 10.0f, 15.0f, 5.0f},   // through 0, not back through 180
        {10.0f, 350.0f, 15.0f, 355.0f},
        {90.0f, 100.0f, 30.0f, 100.0f},
        {0.0f, 180.0f, 30.0f, 30.0f},   // exactly half a turn: the direct way, not across 0
    };
    for (const auto& t : turns)
        EXPECT_NEAR(t.expected, CLaserTurretAIComponent::TurnHeading(t.from, t.to, t.step), 1e-4f) << t.from << "->" << t.to;
}

TEST(LaserTurret, AttacksInsideTheRangeAndRetargetsThePlayer)
{
    CLevel level;
    auto player = MakeActor(1, 0, 1000, 0, 1);
    level.SetPlayer(player.get());
    STurret t;
    const int idle = t.states->GetStateIdx(2), attack = t.states->GetStateIdx(9);
    t.states->SetStateOnSlot(0, idle, 2, false);
    t.turret->Update(50);  // takes the player
    ASSERT_EQ(player.get(), t.turret->GetTarget());
    t.turret->Update(50);  // aimed (heading 0 already): exactly at the range: dropped
    EXPECT_EQ(nullptr, t.turret->GetTarget());
    EXPECT_EQ(idle, t.states->GetCurrentStateIdxOnSlot(0));
    t.turret->Update(50);  // an enemy turret takes the player again
    EXPECT_EQ(player.get(), t.turret->GetTarget());
    player->SetPosition(vector3df(0, 999, 0));
    t.turret->Update(50);
    EXPECT_EQ(attack, t.states->GetCurrentStateIdxOnSlot(0));

    // A bolt key: the bolt leaves for the target (no pool: none launched, the shot counts).
    CStatesSetComponent::SGameEvent key{0, 0};
    t.object.OnEvent(7, &key);
    EXPECT_EQ(1, t.turret->GetShotsLeft());
    EXPECT_NEAR(7000.0f, t.turret->GetLastBoltEnd().getLength(), 1.0f);
}

TEST(LaserTurret, AFriendlyTurretTurnsOnTheClosestEnemy)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    auto player = MakeActor(1, 0, 100, 0, 1);
    level.SetPlayer(player.get());
    auto far = MakeActor(2, 0, -800, 0, 2);
    auto near = MakeActor(3, 300, 0, 0, 2);
    ai->RegisterEnemy(far.get());
    ai->RegisterEnemy(near.get());
    STurret t(true);
    EXPECT_EQ(1, t.object.m_team);
    t.turret->Update(50);
    EXPECT_EQ(near.get(), t.turret->GetTarget());
    // 300 degrees a second: 15 a frame towards 270 (down through 360).
    t.turret->Update(50);
    EXPECT_NEAR(345.0f, t.turret->GetHeading(), 1e-3f);
}

// The cannon: a rocket from the pool, timed to land a given time after the shot, never slowed,
// and nothing without a rocket.
TEST(Cannon, SkipsTheFlightThatWouldLandTheRocketLate)
{
    CLevel level;
    CGameObject cannonObject(80);
    auto* cannon = new CCannonAIComponent(&cannonObject);
    cannonObject.AddComponent(cannon);
    cannon->Load(nullptr);
    cannon->Init();
    // No rockets in the level: nothing fires.
    EXPECT_EQ(-1, cannon->Fire(vector3df(3000, 0, 0), 1000));

    const struct
    {
        int speed;  // units per second
        int arrivalMs;
        int skipped;
    } cases[] = {
        {1000, 1000, 2000},  // 3000 units at 1 u/ms land after 3000 ms: 2000 skipped
        {1000, 0, 0},        // untimed
        {1000, -5, 0},
        {1000, 5000, 0},     // already faster than asked: not slowed
        {0, 1000, 0},        // a rocket that does not move has nothing to skip
    };
    for (const auto& c : cases) {
        auto record = std::make_shared<CComponentProjectile>();
        record->m_speed = c.speed;
        const std::vector<unsigned char> bytes =
            golfile::WriteLibrary({{CCannonAIComponent::ROCKET_TEMPLATE, "rocket", {}, {{0, true, nullptr}, {30, true, record}}}});
        CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        CComponentLevelPool pools;
        pools.m_pools = {{CCannonAIComponent::ROCKET_TEMPLATE, -1, 1, 0}};
        level.Create(&pools, &manager);
        EXPECT_EQ(c.skipped, cannon->Fire(vector3df(3000, 0, 0), c.arrivalMs)) << c.speed << " " << c.arrivalMs;
        level.DestroyPools();
    }
}

// The fire loop plays on as long as the burst lasts, past the end of its own clip, and stops
// with the burst.
TEST_F(MechSound, ItsFireLoopPlaysOnThroughABurstLongerThanTheLoop)
{
    Start({soundtest::Effect("sfx_mech_loop.wav", 1000, 2400)});  // 50 ms of sound
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    SMech m;
    m.record.m_gunLoopSound = "sfx_mech_loop.wav";
    m.Init();
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    const SoundId loop = sounds->GetSoundIdFromName("sfx_mech_loop.wav");
    ASSERT_NE(nullptr, loop);
    m.mech->StartShoot(3);
    ASSERT_TRUE(sounds->IsPlaying(loop));
    Run(20);  // 20 fragments: over 400 ms
    EXPECT_TRUE(sounds->IsPlaying(loop)) << "the loop ended mid-burst";
    m.mech->StartCoolDown();
    Run(2);
    EXPECT_FALSE(sounds->IsPlaying(loop));
}

// The script's "disable" stops the mech where it stands in its idle clip, whatever it played
// (here a burst's fire clip); the mech then waits.
TEST(Mech, TheScriptsDisableStandsItInItsIdleClip)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    SMech m;
    CComponentAnimated clipsRecord;
    auto* anim = new CAnimationComponent(&m.object);
    m.object.AddComponent(anim);
    anim->Load(clipsRecord);
    anim->SetClips({{"fire", 0, 300}, {"idle", 1000, 2000}});
    anim->Init();
    m.Init();
    m.mech->StartShoot(3);
    ASSERT_EQ(anim->GetAnimnationIdFromName("fire"), anim->GetCurrentAnimationID());
    IC_Event_Script_Event disable;
    disable.name = "disable";
    m.object.OnEvent(CGameObject::EVENT_SCRIPT, &disable);
    EXPECT_EQ(EMS_DISABLED, m.mech->GetState());
    EXPECT_EQ(anim->GetAnimnationIdFromName("idle"), anim->GetCurrentAnimationID());
    m.mech->Update(50);
    EXPECT_EQ(EMS_DISABLED, m.mech->GetState());
}

// An activation registers the mech with the enemies only while its object is enabled: a mech
// the level keeps disabled does not take part in the fight.
TEST(Mech, ActivatedWhileItsObjectIsDisabledItJoinsNoEnemies)
{
    for (bool enabled : {true, false}) {
        CMechAIComponent::ResetSharedTurnLimit();
        CLevel level;
        CAIController* ai = level.GetAIController();
        SMech m;
        m.Init();
        m.object.Enable(enabled);
        m.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
        EXPECT_EQ(enabled, ai->IsEnemyRegistered(&m.object)) << enabled;
        m.object.OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);
    }
}

// A dead mech answers nothing more: the end of a walk or a heavy blast that reaches it after its
// death leaves it dead, though its target stands in sight and in range.
TEST(Mech, DeadItAnswersNoWalkEndOrHeavyBlast)
{
    CDamage blast;
    blast.m_type = DAMAGE_EXPLOSION;
    blast.m_amount = 500.0f;  // alive, above 15 % of its health: a hurt
    const struct
    {
        int event;
        const CDamage* data;
    } cases[] = {{4, nullptr}, {CHealthComponent::EVENT_HURT, &blast}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        CMechAIComponent::ResetSharedTurnLimit();
        CLevel level;
        auto player = MakeActor(1, 0, 1500, 0, 1);
        level.SetPlayer(player.get());
        SMech m;
        m.senses.m_sightAngle = m.senses.m_alertSightAngle = 90.0f;
        m.senses.m_sightDistance = m.senses.m_alertSightDistance = 5000.0f;
        m.Init();
        m.awareness->Update(50);
        ASSERT_TRUE(m.awareness->IsSeen());
        CDamage kill;
        kill.m_amount = 100000.0f;
        m.object.ReceiveDamage(kill, true);
        ASSERT_TRUE(m.object.IsDead());
        if (m.mech->GetState() != EMS_DEAD)
            m.object.OnEvent(CGameObject::EVENT_DIED, &kill);
        ASSERT_EQ(EMS_DEAD, m.mech->GetState());
        CDamage copy = c.data != nullptr ? *c.data : CDamage();
        m.object.OnEvent(c.event, c.data != nullptr ? &copy : nullptr);
        EXPECT_EQ(EMS_DEAD, m.mech->GetState());
        level.SetPlayer(nullptr);
    }
}

// A "fly_spawn" to a waypoint the level does not have leaves a drone's fly-in as it was: it goes
// on to the waypoint it was sent to and only then roams.
TEST(Drone, AFlyInToAnUnknownWaypointLeavesTheRunningFlyInAlone)
{
    CLevel level;
    auto* wp = new CWayPointObject(nullptr);
    wp->m_id = 812;
    wp->m_position[0] = 100.0f;
    level.GetZonesManager()->AddWayPoint(wp);
    auto player = MakeActor(1, 5000, 0, 0, 1);
    level.SetPlayer(player.get());
    SDrone d(vector3df(0, 0, 0));
    d.Init();
    IC_Event_Script_Event flySpawn;
    flySpawn.name = "fly_spawn";
    flySpawn.values = {{SScriptEventValue::Integer, 812, nullptr}, {SScriptEventValue::Integer, 1000, nullptr}};
    d.object.OnEvent(CGameObject::EVENT_SCRIPT, &flySpawn);
    ASSERT_EQ(CDroneAIComponent::STATE_FLY_IN, d.drone->GetState());
    d.drone->Update(50);
    flySpawn.values[0].number = 9999;
    d.object.OnEvent(CGameObject::EVENT_SCRIPT, &flySpawn);
    EXPECT_EQ(CDroneAIComponent::STATE_FLY_IN, d.drone->GetState());
    for (int f = 0; f < 100 && d.drone->GetState() == CDroneAIComponent::STATE_FLY_IN; ++f)
        d.drone->Update(50);
    EXPECT_NEAR(100.0f, d.object.GetPosition().X, 1.0f);
    EXPECT_EQ(CDroneAIComponent::STATE_ROAM, d.drone->GetState());
    level.SetPlayer(nullptr);
}

// The pause between two bursts is drawn anew from the record's range each time.
TEST(Drone, ThePauseBetweenBurstsIsDrawnFromItsRange)
{
    GlobalEventManager bus;
    CLevel level;
    constexpr int kShot = 900;
    auto shotRecord = std::make_shared<CComponentProjectile>();
    shotRecord->m_speed = 1000;
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{kShot, "shot", {}, {{0, true, nullptr}, {30, true, shotRecord}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{kShot, -1, 8, 0}};
    level.Create(&pools, &manager);
    auto player = MakeActor(1, 1000, 0, 0, 1);
    level.SetPlayer(player.get());
    SDrone d(vector3df(0, 0, 150));
    d.record.m_followDistance = 1.0e9f;
    d.record.m_burstMin = 1;
    d.record.m_burstMax = 1;
    d.record.m_burstPauseMin = 100;
    d.record.m_burstPauseMax = 300;
    g_nRandomSeed = 1;  // the same draws whichever tests ran before
    d.Init();
    level.InitPools(0, level.GetPoolsCount());
    player->SetPosition(d.object.GetPosition() + vector3df(300, 0, 0));
    std::vector<int> pauses;
    for (int f = 0; f < 200 && pauses.size() < 6; ++f) {
        const int before = d.drone->GetShotsFired();
        player->SetPosition(d.object.GetPosition() + vector3df(300, 0, 0));
        d.drone->Update(50);
        if (d.drone->GetShotsFired() > before)
            pauses.push_back(d.drone->GetFireTimer());
    }
    ASSERT_EQ(6u, pauses.size());
    for (int p : pauses) {
        EXPECT_GE(p, 100);
        EXPECT_LE(p, 300);
    }
    EXPECT_NE(pauses.end(), std::find_if(pauses.begin(), pauses.end(), [&](int p) { return p != pauses[0]; }))
        << "every pause the same";
    level.SetPlayer(nullptr);
}

// A fire sound the sound archive does not hold is left out of the drone's cycle: each shot
// sounds, none falls silent.
TEST_F(DroneSound, AFireSoundTheArchiveLacksLeavesNoShotSilent)
{
    Start({soundtest::Effect("sfx_drone_a.wav", 1000), soundtest::Effect("sfx_drone_b.wav", 2000)});
    GlobalEventManager bus;
    CLevel level;
    constexpr int kShot = 900;
    auto shotRecord = std::make_shared<CComponentProjectile>();
    shotRecord->m_speed = 1000;
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{kShot, "shot", {}, {{0, true, nullptr}, {30, true, shotRecord}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{kShot, -1, 4, 0}};
    level.Create(&pools, &manager);
    auto player = MakeActor(1, 1000, 0, 0, 1);
    level.SetPlayer(player.get());
    SDrone d(vector3df(0, 0, 150));
    d.record.m_followDistance = 1.0e9f;
    d.record.m_burstMin = 2;
    d.record.m_burstMax = 2;
    d.record.m_burstPauseMin = 5000;
    d.record.m_burstPauseMax = 5000;
    d.record.m_fireSounds.resize(3);
    d.record.m_fireSounds[0].m_name = "sfx_drone_a.wav";
    d.record.m_fireSounds[1].m_name = "sfx_drone_missing.wav";
    d.record.m_fireSounds[2].m_name = "sfx_drone_b.wav";
    d.Init();
    level.InitPools(0, level.GetPoolsCount());
    player->SetPosition(d.object.GetPosition() + vector3df(300, 0, 0));
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    const SoundId a = sounds->GetSoundIdFromName("sfx_drone_a.wav");
    const SoundId b = sounds->GetSoundIdFromName("sfx_drone_b.wav");
    for (int f = 0; f < 40 && d.drone->GetShotsFired() < 2; ++f)
        d.drone->Update(50);
    ASSERT_EQ(2, d.drone->GetShotsFired());
    EXPECT_TRUE(sounds->IsPlaying(a));
    EXPECT_TRUE(sounds->IsPlaying(b)) << "the second shot fell silent";
    level.SetPlayer(nullptr);
}

// Sent by the script's "walk" to a waypoint where no walk starts (the one it stands on), the
// mech stays as it is, idle, its zone free to sleep: it does not wait in its walk for an end
// that never comes.
TEST(Mech, AWalkCommandThatStartsNoWalkLeavesItIdle)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    CZonesManager* zones = level.GetZonesManager();
    std::unique_ptr<CZone> zone = StripZone();  // x 0..2000, y 0..100
    auto* wp = new CWayPointObject(nullptr);
    wp->m_id = 812;
    wp->m_position[0] = 500.0f;
    wp->m_position[1] = 50.0f;  // where it stands
    wp->m_zone = zone.get();
    zones->AddWayPoint(wp);
    SMech m(30, vector3df(500, 50, 0));
    auto* motion = new CMotionComponent(&m.object);
    m.object.AddComponent(motion);
    motion->Load(nullptr);
    m.object.m_zone = zone.get();
    m.Init();
    motion->Init();
    IC_Event_Script_Event walk;
    walk.name = "walk";
    walk.values = {{SScriptEventValue::Integer, 812, nullptr}};
    m.object.OnEvent(CGameObject::EVENT_SCRIPT, &walk);
    ASSERT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
    EXPECT_EQ(EMS_IDLE, m.mech->GetState());
    EXPECT_FALSE(zone->IsActive());
}

// Alerted by a target beyond its torso's reach (heard behind it, or seen far to its side), the
// mech first turns its body toward it; it neither shoots from where it faces nor stands idle.
TEST(Mech, AlertedByATargetBeyondItsTorsosReachItTurnsFirst)
{
    struct SCase { const char* what; float x, y; };
    static const SCase Cases[] = {
        {"heard behind it", 0.0f, -300.0f},
        {"seen far to its side", 1500.0f, 200.0f},
    };
    for (const SCase& c : Cases) {
        SCOPED_TRACE(c.what);
        CMechAIComponent::ResetSharedTurnLimit();
        CLevel level;
        auto player = MakeActor(1, c.x, c.y, 0, 1);
        level.SetPlayer(player.get());
        SMech m;
        m.record.m_torsoYawLimit = 30.0f;
        m.senses.m_sightAngle = m.senses.m_alertSightAngle = 180.0f;
        m.senses.m_sightDistance = m.senses.m_alertSightDistance = 5000.0f;
        m.senses.m_hearingDistance = 500.0f;
        m.Init();
        m.awareness->Update(50);
        ASSERT_TRUE(m.awareness->IsHeard() || m.awareness->IsSeen());
        m.mech->Update(50);  // the alert, then its answer (event 18)
        EXPECT_EQ(EMS_ROTATE, m.mech->GetState());
        level.SetPlayer(nullptr);
    }
}

// Each burst the mech decides on draws its length from the record's range anew.
TEST(Mech, EachBurstDrawsItsLengthFromTheRange)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    auto player = MakeActor(1, 0, 1000, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    SMech m;
    m.record.m_burstMin = 2;
    m.record.m_burstMax = 6;
    m.record.m_missileChance = 0.0f;  // the guns each time
    m.senses.m_sightAngle = m.senses.m_alertSightAngle = 90.0f;
    m.senses.m_sightDistance = m.senses.m_alertSightDistance = 5000.0f;
    m.Init();
    m.awareness->Update(50);
    ASSERT_TRUE(m.awareness->IsSeen());
    g_nRandomSeed = 1;  // the same draws whichever tests ran before
    std::set<int> sizes;
    for (int i = 0; i < 8; ++i) {
        m.mech->CheckNext();
        ASSERT_EQ(EMS_SHOOT, m.mech->GetState());
        EXPECT_GE(m.mech->GetBurstSize(), 2);
        EXPECT_LE(m.mech->GetBurstSize(), 6);
        sizes.insert(m.mech->GetBurstSize());
        m.mech->StartIdle();
    }
    EXPECT_GT(sizes.size(), 1u) << "every burst as long";
    level.SetPlayer(nullptr);
}

// At the end of a cool-down, turn or hurt clip a mech whose target lies beyond its range and
// behind it turns toward it on the spot before it walks: it does not set off backwards.
TEST(Mech, AtAClipsEndATargetBeyondItsRangeBehindItIsTurnedToFirst)
{
    for (E_MECH_STATES clip : {EMS_COOLDOWN, EMS_ROTATE, EMS_HURT}) {
        SCOPED_TRACE(clip);
        SStripMech s(1800.0f);  // 1300 units along the strip from the mech at x 500
        s.m.object.SetRotation(vector3df(0, 0, 90));  // facing -x: the target behind it
        s.Init();
        ASSERT_FALSE(s.m.awareness->IsSeen());
        s.m.mech->SetState(clip);
        s.m.object.OnEvent(0, nullptr);  // the animation component: the clip ended
        EXPECT_EQ(EMS_ROTATE, s.m.mech->GetState());
    }
}

// A step sound the sound archive does not hold is left out of the mech's steps: every "walk"
// key sounds a step, none falls silent.
TEST_F(MechSound, AStepSoundTheArchiveLacksLeavesNoStepSilent)
{
    Start({soundtest::Effect("sfx_mech_step.wav", 1000)});
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    SMech m;
    m.record.m_walkSounds.resize(2);
    m.record.m_walkSounds[0].m_name = "no_such_sound.wav";
    m.record.m_walkSounds[1].m_name = "sfx_mech_step.wav";
    m.Init();
    g_nRandomSeed = 1;  // the same draws whichever tests ran before
    const char* walk = "walk";
    for (int i = 0; i < 8; ++i) {
        m.object.OnEvent(6, &walk);
        EXPECT_EQ(static_cast<size_t>(i + 1), PlayingAt(engine).size()) << "step " << i << " fell silent";
    }
}

// The record's missile chance is the share of attacks in the rocket band that open the pod: at
// one half, over a run of decisions, some open the pod and some fire the guns.
TEST(Mech, AtAMissileChanceOfOneHalfItUsesBothItsRocketsAndItsGuns)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    auto player = MakeActor(1, 0, 1000, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    SMech m;
    m.record.m_missileChance = 0.5f;
    m.record.m_gunDistance = 500;
    m.record.m_missileDistance = 3000;
    m.senses.m_sightAngle = m.senses.m_alertSightAngle = 90.0f;
    m.senses.m_sightDistance = m.senses.m_alertSightDistance = 5000.0f;
    m.Init();
    m.awareness->Update(50);
    ASSERT_TRUE(m.awareness->IsSeen());
    platform::SRand(1);  // the same draws whichever tests ran before
    int pods = 0, bursts = 0;
    for (int i = 0; i < 20; ++i) {
        m.mech->CheckNext();
        if (m.mech->GetState() == EMS_MISSILE_POD)
            ++pods;
        else if (m.mech->GetState() == EMS_SHOOT)
            ++bursts;
        m.mech->StartIdle();
    }
    EXPECT_EQ(20, pods + bursts);
    EXPECT_GE(pods, 4);
    EXPECT_GE(bursts, 4);
    level.SetPlayer(nullptr);
}

// A "walk" whose first value is no waypoint number (none at all, or a text) is not an order: the
// mech stays idle, says nothing, and does not walk to the waypoint of id 0.
TEST(Mech, AWalkCommandWithoutAWaypointNumberIsIgnored)
{
    struct SCase { const char* what; std::vector<SScriptEventValue> values; };
    const SCase Cases[] = {
        {"no value", {}},
        {"a text", {{SScriptEventValue::Text, 0, "812"}}},
    };
    for (const SCase& c : Cases) {
        SCOPED_TRACE(c.what);
        CMechAIComponent::ResetSharedTurnLimit();
        CLevel level;
        CZonesManager* zones = level.GetZonesManager();
        ASSERT_NE(nullptr, zones);
        std::unique_ptr<CZone> zone = StripZone();  // x 0..2000, y 0..100
        auto* wp = new CWayPointObject(nullptr);
        wp->m_id = 0;
        wp->m_position[0] = 1500.0f;
        wp->m_position[1] = 50.0f;
        wp->m_zone = zone.get();
        zones->AddWayPoint(wp);
        SMech m(30, vector3df(500, 50, 0));
        auto* motion = new CMotionComponent(&m.object);
        m.object.AddComponent(motion);
        motion->Load(nullptr);
        m.object.m_zone = zone.get();
        m.Init();
        motion->Init();
        ASSERT_EQ(EMS_IDLE, m.mech->GetState());
        IC_Event_Script_Event walk;
        walk.name = "walk";
        walk.values = c.values;
        std::string said;
        {
            vantry::test::CCapturingLogger logged;
            m.object.OnEvent(CGameObject::EVENT_SCRIPT, &walk);
            said = logged.text();
        }
        EXPECT_EQ("", said);
        EXPECT_EQ(EMS_IDLE, m.mech->GetState());
        EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
        EXPECT_FALSE(m.object.IsActive());
        EXPECT_FALSE(zone->IsActive());
    }
}

// A target it hears straight behind it, neither left nor right of it: the mech turns with
// "turn_right"; a target just to the left of straight behind, with "turn_left".
TEST(Mech, ATargetStraightBehindItIsTurnedToOnItsRight)
{
    struct SCase { const char* what; float x; const char* clip; };
    static const SCase Cases[] = {
        {"straight behind", 0.0f, "turn_right"},
        {"just left of behind", -20.0f, "turn_left"},
        {"just right of behind", 20.0f, "turn_right"},
    };
    for (const SCase& c : Cases) {
        SCOPED_TRACE(c.what);
        CMechAIComponent::ResetSharedTurnLimit();
        CLevel level;
        auto player = MakeActor(1, c.x, -300.0f, 0, 1);  // it faces +y
        level.SetPlayer(player.get());
        SMech m;
        CComponentAnimated clipsRecord;
        auto* anim = new CAnimationComponent(&m.object);
        m.object.AddComponent(anim);
        anim->Load(clipsRecord);
        anim->SetClips({{"idle", 1000, 2000}, {"turn_left", 5000, 5500}, {"turn_right", 6000, 6500}});
        anim->Init();
        m.record.m_torsoYawLimit = 30.0f;
        m.senses.m_hearingDistance = 500.0f;
        m.Init();
        m.awareness->Update(50);
        ASSERT_TRUE(m.awareness->IsHeard());
        m.mech->Update(50);  // the alert, then its answer
        ASSERT_EQ(EMS_ROTATE, m.mech->GetState());
        EXPECT_EQ(anim->GetAnimnationIdFromName(c.clip), anim->GetCurrentAnimationID());
        level.SetPlayer(nullptr);
    }
}

// At the end of its cool-down or hurt clip, a mech whose target (in range) is lost behind it turns
// toward where it was as it sets off there: it walks on in its turn clip, which turns its body.
TEST(Mech, AtAClipsEndItTurnsToALostTargetBehindItAsItWalksThere)
{
    for (E_MECH_STATES clip : {EMS_COOLDOWN, EMS_HURT}) {
        SCOPED_TRACE(clip);
        SStripMech s(100.0f);  // 400 units behind the mech at x 500, which faces +x
        CComponentAnimated clipsRecord;
        auto* anim = new CAnimationComponent(&s.m.object);
        s.m.object.AddComponent(anim);
        anim->Load(clipsRecord);
        anim->SetClips({{"idle", 1000, 2000}, {"hurt", 4000, 4500}, {"turn_left", 5000, 5500},
                        {"turn_right", 6000, 6500}});
        anim->Init();
        s.Init();
        ASSERT_FALSE(s.m.awareness->IsSeen());
        ASSERT_FALSE(s.m.awareness->IsHeard());
        s.m.mech->SetState(clip);
        s.m.object.OnEvent(0, nullptr);  // the animation component: the clip ended
        EXPECT_EQ(EMS_FOLLOW, s.m.mech->GetState());
        const int id = anim->GetCurrentAnimationID();
        EXPECT_TRUE(id == anim->GetAnimnationIdFromName("turn_left") || id == anim->GetAnimnationIdFromName("turn_right"))
            << id;
        EXPECT_TRUE(anim->HasCurrentAnimationRotationUpdate());
    }
}

// A mech that dies says so by its dead state's name, as every other change of state is said.
TEST(Mech, ItsDeathIsSaidByTheDeadStatesName)
{
    CMechAIComponent::ResetSharedTurnLimit();
    CLevel level;
    SMech m;
    m.Init();
    CGameTrophy* const previous = CGameTrophy::Singleton;
    CGameTrophy trophy;
    std::string said;
    {
        vantry::test::CCapturingLogger logged;
        CDamage kill;
        kill.m_amount = 100000.0f;
        m.object.ReceiveDamage(kill, true);
        ASSERT_TRUE(m.object.IsDead());
        if (m.mech->GetState() != EMS_DEAD)
            m.object.OnEvent(CGameObject::EVENT_DIED, &kill);
        said = logged.text();
    }
    EXPECT_EQ(EMS_DEAD, m.mech->GetState());
    EXPECT_NE(std::string::npos, said.find("Mech state: EMS_DEAD")) << said;
    CGameTrophy::Singleton = previous;
}
