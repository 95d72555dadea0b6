// The mounted gun: yaw and pitch wrapped then held to their limits, a target behind it out of
// range, "machinegun_taken" for the NPC that had reserved it, a dead user freeing it, and the
// checkpoint block (a short one and an unknown parent leave the gun in place).
#include "engine/scene/CEmptySceneNode.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CGmObjPool.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "tools/golfile/lib/GolWriter.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"

#include <functional>
#include <gtest/gtest.h>

using vantry::core::vector3df;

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
